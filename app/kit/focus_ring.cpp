#include "kit/focus_ring.h"

#include "kit/focus_visibility.h"
#include "kit/text_styles.h"

#include <QEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace sorvalind {

namespace {
constexpr qreal ringWidth = 2.5;
} // namespace

void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color) {
    if (!focusRingsShown()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color.isValid() ? color : accentColor(), ringWidth));
    painter.setBrush(Qt::NoBrush);
    const qreal inset = ringWidth / 2;
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), std::max<qreal>(0, radius - inset),
                            std::max<qreal>(0, radius - inset));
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
