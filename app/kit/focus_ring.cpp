#include "kit/focus_ring.h"

#include "kit/focus_visibility.h"
#include "kit/text_styles.h"
#include "model/album_banner_tint.h"

#include <QEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace sorvalind {

namespace {

constexpr qreal ringWidth = 2.5;
// The outline's width each side of the ring.
constexpr qreal outlineWidth = 1.0;

} // namespace

QColor focusRingOutline(const QColor& ring) {
    // Black stands out more from the ring than white where dark text would
    // on a tint of its colour.
    const AlbumBannerTint tint{ring.redF(), ring.greenF(), ring.blueF()};
    return tint.usesDarkText() ? QColor(Qt::black) : QColor(Qt::white);
}

void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color) {
    if (!focusRingsShown()) return;
    const QColor ring = color.isValid() ? color : accentColor();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const qreal whole = ringWidth + 2 * outlineWidth;
    const qreal inset = whole / 2;
    const QRectF path = rect.adjusted(inset, inset, -inset, -inset);
    const qreal corner = std::max<qreal>(0, radius - inset);
    // Two tones: over a background of the ring's own colour (a cover, a
    // tinted header) the outline beneath it shows where the ring does not.
    painter.setPen(QPen(focusRingOutline(ring), whole));
    painter.drawRoundedRect(path, corner, corner);
    painter.setPen(QPen(ring, ringWidth));
    painter.drawRoundedRect(path, corner, corner);
    painter.restore();
}

FocusRing::FocusRing(QWidget* watched, QWidget* around, qreal radius, QColor color)
    : QWidget(around->parentWidget()), watched_(watched), around_(around), radius_(radius),
      color_(std::move(color)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    watched->installEventFilter(this);
    if (around != watched) around->installEventFilter(this);
    if (FocusVisibility* visibility = FocusVisibility::instance())
        connect(visibility, &FocusVisibility::changed, this, &FocusRing::follow);
}

bool FocusRing::eventFilter(QObject* object, QEvent* event) {
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        follow();
        break;
    case QEvent::FocusOut:
    case QEvent::Hide:
        if (object == watched_) hide();
        break;
    default:
        break;
    }
    return false;
}

void FocusRing::follow() {
    if (!watched_ || !around_) return;
    setGeometry(around_->geometry());
    if (watched_->hasFocus() && watched_->isVisible() && focusRingsShown()) {
        raise();
        show();
    } else {
        hide();
    }
}

void FocusRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintFocusRing(painter, rect(), radius_, color_);
}

} // namespace sorvalind
