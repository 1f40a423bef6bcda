#pragma once
// How the keyboard's focus shows on the views that paint themselves: a ring
// in the accent colour, on a contrasting outline, just inside a shape's
// edge. paintFocusRing draws it for a delegate or a widget's own painting;
// FocusRing lays it over a widget whose children would paint over a ring
// the widget drew (a tile's cover) or whose fill hides the style's own (the
// accent-filled button), or whose style's focus is faint (a flat button).
// Both show only while FocusVisibility says rings show.
//
// GUI thread only.

#include <QColor>
#include <QPointer>
#include <QWidget>

class QPainter;

namespace sorvalind {

// `color` invalid: the accent. Paints nothing while rings are off. The ring
// lies on an outline of black or white, whichever stands out from its
// colour, so that it shows on any background.
void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color = {});
// The outline's colour beneath a ring of `ring`.
QColor focusRingOutline(const QColor& ring);

class FocusRing final : public QWidget {
    Q_OBJECT
public:
    // Shows while `watched` has the focus and rings show, over `around` (`watched` itself
    // or one of its descendants), in `color` (the accent when invalid).
    FocusRing(QWidget* watched, QWidget* around, qreal radius, QColor color = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    QPointer<QWidget> watched_;
    QPointer<QWidget> around_;
    qreal radius_;
    QColor color_;
};

} // namespace sorvalind
