#pragma once
// Paints every row of the downloads page, buttons included: the section
// headings, "Cancel All Transfers", a job's title, status line, "Pause" or
// "Retry", cancel button and progress, and a record's cover, texts, size and
// play button. hit() gives the button under a point from the same geometry
// the painting uses; the list tells the delegate which button the pointer
// is over and which one is held down, and the delegate's help event gives
// the buttons' tooltips.
//
// GUI thread only; the model must outlive the delegate.

#include "songs/cover_images.h"
#include "songs/downloads_model.h"

#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QRegion>
#include <QStaticText>
#include <QStyledItemDelegate>

#include <array>
#include <optional>
#include <string>
#include <unordered_map>

namespace sorvalind {

class AppModel;

enum class DownloadsHit { none, cancelAll, pause, retry, cancel, play };

class DownloadsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr const char* cancelAllHelp =
        "Clear the download queue and stop active transfers. Completed downloads are kept.";

    DownloadsDelegate(AppModel* model, const DownloadsModel& rows, QObject* parent = nullptr);

    // "Pause" while the job is downloading or verifying, else "Retry".
    static DownloadsHit jobAction(const DownloadJob& job);
    DownloadsHit hit(const QRect& cell, int row, const QPoint& point) const;
    // The button's rectangle in a row, empty when the row has none.
    QRect buttonRect(const QRect& cell, int row, DownloadsHit button) const;

    void setPointer(int row, DownloadsHit hovered, DownloadsHit pressed);
    // Where the sweep of an indeterminate bar is, 0 to 1.
    void setSweep(double sweep) { sweep_ = sweep; }
    // The part of the view being painted, none for all of it: parts of a
    // row outside it are not drawn.
    void setExposed(std::optional<QRegion> exposed) { exposed_ = std::move(exposed); }
    // What a change of a job's transfer figures alone repaints: its status
    // line, from where the line changes when the view already shows the
    // start, and its bar, the span the bar's end moves over when the view
    // shows the bar (the whole cell for a row that is not a job).
    std::array<QRect, 2> progressParts(const QRect& cell, int row) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    CoverImages& covers() noexcept { return covers_; }

signals:
    void coverArrived();

private:
    enum class FontSlot { heading, body, caption, callout };
    // The fonts the rows use and the widths of the fixed button texts,
    // worked out once for the application font: a progress tick repaints
    // rows many times a second.
    struct Fonts {
        bool ready = false;
        QFont application;
        QFont heading;
        QFont body;
        QFont caption;
        QFont callout;
        int pauseWidth = 0;
        int retryWidth = 0;
        int cancelAllWidth = 0;
        qreal captionAscent = 0;
        qreal captionMaxWidth = 0;
        const QFont& operator[](FontSlot slot) const;
    };
    const Fonts& fonts() const;
    int textButtonWidth(DownloadsHit button) const;
    bool exposed(const QRect& rect) const { return !exposed_ || exposed_->intersects(rect); }

    void paintButton(QPainter& painter, const QRect& rect, const QString& text, const QString& symbol,
                     bool destructive, int row, DownloadsHit button, const QPalette& palette) const;
    // A bar with round ends across `rect`; whole pixels, as a tick moves it
    // on every repaint.
    void fillBar(QPainter& painter, const QRect& rect, const QColor& color) const;
    // How much of `track` a job's bar fills, in whole pixels.
    static int doneWidth(const QRect& track, const DownloadJob& job);
    // A job's status line in two parts: what stays while the transfer goes
    // on, and its last part, which a tick changes.
    struct StatusLine {
        QString stable;
        QString changing;
    };
    const StatusLine& statusLine(const DownloadJob& job) const;
    // The stable part laid out whole, as the status line draws it: a copy,
    // which shares the layout and outlives the cache's next entries.
    QStaticText statusHead(const StatusLine& line) const;
    // The status line, or the job's error. The stable part is drawn apart
    // from the changing one, so that a tick need not draw it again.
    void paintStatus(QPainter& painter, const QRect& rect, const DownloadJob& job, int row,
                     const QColor& color) const;
    // `text` elided to the rect's width and placed in it by `alignment`.
    void drawText(QPainter& painter, const QRect& rect, const QString& text, FontSlot font,
                  const QColor& color, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) const;

    // Texts elided and laid out once: a progress tick repaints rows whose
    // titles and buttons have not changed, and laying a text out costs more
    // than drawing it.
    class ElidedTexts {
    public:
        const QStaticText& get(const QString& text, const QFont& font, FontSlot slot, int width);
        void clear() { kept_.clear(); }

    private:
        struct Key {
            QString text;
            FontSlot font;
            int width;
            bool operator==(const Key&) const = default;
        };
        friend size_t qHash(const Key& key, size_t seed) noexcept {
            return qHashMulti(seed, key.text, static_cast<int>(key.font), key.width);
        }
        QHash<Key, QStaticText> kept_;
    };

    struct BarKey {
        int height;
        qreal ratio;
        quint64 color;
        bool operator==(const BarKey&) const = default;
        friend size_t qHash(const BarKey& key, size_t seed) noexcept {
            return qHashMulti(seed, key.height, key.ratio, key.color);
        }
    };

    const DownloadsModel& rows_;
    mutable CoverImages covers_;
    mutable ElidedTexts elidedTexts_;
    mutable Fonts fonts_;
    mutable std::unordered_map<std::string, StatusLine> statusLines_;
    // By row, the stable part of the status line the view shows whole.
    mutable QHash<int, QString> paintedHeads_;
    // By row, the width of the bar's filled part the view shows.
    mutable QHash<int, int> paintedDone_;
    // The round ends of bars, drawn once.
    mutable QHash<BarKey, QPixmap> barEnds_;
    std::optional<QRegion> exposed_;
    int pointerRow_ = -1;
    DownloadsHit hovered_ = DownloadsHit::none;
    DownloadsHit pressed_ = DownloadsHit::none;
    double sweep_ = 0.35;
};

} // namespace sorvalind
