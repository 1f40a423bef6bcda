#pragma once
// The artist credits of an album, a song or the playing track as one line:
// names with an identifier are links in the given colour, separated by ", "
// in the secondary colour; a name without an identifier is plain secondary
// text; no credits show the fallback text. The line is painted as runs, each
// with its own hit rectangle; what does not fit ends in "…", and a link cut
// short stays a link over the part that shows. A link shows the pointing
// hand and the tooltip "Show <name>"; clicking it emits the artist. Tab
// and Shift+Tab step through the links that show, one at a time, with a
// ring around the focused one; Return or Enter presses it (Space stays the
// player's). A screen reader finds each link as a child with Press.
//
// GUI thread only.

#include "kit/focus_ring.h"
#include "library/artist.h"
#include "reader/accessible_items.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace sorvalind {

struct ArtistLinkRun {
    QString text;
    QRectF rect;                       // in the line's coordinates, top at 0
    std::optional<std::size_t> artist; // the credit's position, for links only
};

// The runs of one line at most `width` wide.
std::vector<ArtistLinkRun> layoutArtistLinks(const std::vector<Artist>& artists, const QString& fallback,
                                             const QFontMetricsF& metrics, qreal width);

class ArtistLinks : public QWidget, public AccessibleItems {
    Q_OBJECT

public:
    explicit ArtistLinks(QWidget* parent = nullptr);

    void setArtists(std::vector<Artist> artists, QString fallback);
    void setLinkColor(const QColor& color);
    const std::vector<Artist>& artists() const noexcept { return artists_; }
    std::vector<ArtistLinkRun> runs() const;
    // The link under `point`, if any.
    std::optional<std::size_t> linkAt(const QPointF& point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The link the keyboard is on, as a credit's position.
    std::optional<std::size_t> focusedLink() const noexcept { return focused_; }
    // The links that show, in order.
    int accessibleItemCount() const override;
    AccessibleItem accessibleItem(int index) const override;
    void pressAccessibleItem(int index) override;

signals:
    // A link was clicked: the credit's identifier and its position.
    void artistClicked(const QString& id, int index);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void changed();
    // Where the line's box starts.
    qreal lineTop() const;
    // The runs that are links, in order.
    std::vector<ArtistLinkRun> linkRuns() const;
    // Tells a reader of it at once unless `tell` is false.
    void focusLink(std::optional<std::size_t> artist, bool tell = true);
    void press(std::size_t artist);

    std::vector<Artist> artists_;
    QString fallback_;
    QColor linkColor_;
    std::optional<std::size_t> pressed_;
    std::optional<std::size_t> focused_;
    QPointer<FocusRing> ring_;
};

} // namespace sorvalind
