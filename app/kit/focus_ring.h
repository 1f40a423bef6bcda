#pragma once
// How the keyboard's focus shows on the views that paint themselves: a ring
// in the accent colour, on a contrasting outline, just inside a shape's
// edge. paintFocusRing draws it for a delegate or a widget's own painting;
// FocusRing lays it over a widget whose children would paint over a ring
// the widget drew (a tile's cover) or whose fill hides the style's own (the
// accent-filled button), or whose style's focus is faint (a flat button).
// Over small text a ring just inside the edge would cover letters (accents,
// descenders), over a slim control (a slider, a field) its contents: there
// FocusRing::outside lays it just outside them.
// Both show only while FocusVisibility says rings show.
//
// A ring never lies on a splitter, which would take it for a pane and give
// it a handle: it lies on the nearest ancestor that is not one. It changes
// the widget it lies on only from a queued call of its own, never while the
// event that moved it runs: that event may come from a show in progress,
// which walks the children of the widgets it shows.
//
// GUI thread only.

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

class QCheckBox;
class QPainter;

namespace sorvalind {

// `color` invalid: the accent. Paints nothing while rings are off. The ring
// lies on an outline of black or white, whichever stands out from its
// colour, so that it shows on any background.
void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color = {});
// How far a ring around text (FocusRing::outside) lies outside the words:
// its whole width and a little room, so that no letter touches it. A line of
// other words beside them needs that much room between, or the ring covers
// it.
inline constexpr int focusRingTextOutset = 6;
// The outline's colour beneath a ring of `ring`.
QColor focusRingOutline(const QColor& ring);

class FocusRing final : public QWidget {
    Q_OBJECT
public:
    // Shows while `watched` has the focus and rings show, over `around` (`watched` itself
    // or one of its descendants), in `color` (the accent when invalid).
    FocusRing(QWidget* watched, QWidget* around, qreal radius, QColor color = {});

    // What the ring goes round, in `around`'s coordinates; empty: no ring.
    using Area = std::function<QRect()>;
    // A ring just outside `area` (all of `around` when empty), on the
    // nearest ancestor with room for it, so that it covers none of it.
    static FocusRing* outside(QWidget* watched, QWidget* around, Area area = {});
    // Outside a check box's box and words, not its whole row.
    static FocusRing* outside(QCheckBox* box);

    // Places the ring again: for a text area that changed with no move or
    // resize of a widget.
    void follow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The widget a ring over a child of `parent` lies on: `parent`, or the
    // nearest ancestor that is not a splitter.
    static QWidget* holder(QWidget* parent);
    // The widget the ring lies on: `around`'s holder, or for a ring around
    // text the nearest ancestor that holds it whole.
    QWidget* host(const QRect& ring) const;
    // Places the ring; when it must lie on another widget, it moves there
    // from a queued call and hides meanwhile, unless `mayMove`.
    void place(bool mayMove);
    void moveLater();

    QPointer<QWidget> watched_;
    QPointer<QWidget> around_;
    qreal radius_;
    QColor color_;
    // Set for a ring around text.
    Area area_;
    bool outside_ = false;
    bool moveQueued_ = false;
};

} // namespace sorvalind
