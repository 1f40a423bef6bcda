/*
 * Keeps the player bar inside barMargins and moves it by a slide fraction: place() derives the
 * bar's geometry from slide_, and the slide property is what the animation drives. setShown runs a
 * parallel group that fades a QGraphicsOpacityEffect and, unless motion is reduced, slides;
 * finish() then drops the effect, resets the slide when hidden and sets visibility. The size hints
 * are the bar's hints grown by the margins, so the slot's height follows the bar.
 */
#include "library_window/player_slot.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

#include <cmath>

namespace sorvalind {

PlayerSlot::PlayerSlot(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("playerSlot"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Hidden until first shown, so it takes no height in the column.
    setVisible(false);
}

QEasingCurve PlayerSlot::easing() {
    // The usual ease-out: quick at first, settling gently.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

void PlayerSlot::setBar(QWidget* bar) {
    bar_ = bar;
    // A null bar leaves only the margins as the slot's size.
    if (bar_) bar_->setParent(this);
    updateGeometry();
    place();
}

QSize PlayerSlot::sizeHint() const {
    if (!bar_) return QSize(0, 0).grownBy(barMargins);
    // The hint is raised to the minimum and capped by the maximum: hint 300×40 with minimum 0×48
    // gives 300×48, plus the margins 332×76.
    const QSize bar = bar_->sizeHint().expandedTo(bar_->minimumSize()).boundedTo(bar_->maximumSize());
    return bar.grownBy(barMargins);
}

QSize PlayerSlot::minimumSizeHint() const {
    if (!bar_) return QSize(0, 0).grownBy(barMargins);
    // As a layout would: the bar's own minimum wins over its hint.
    const QSize bar = bar_->minimumSizeHint().expandedTo(bar_->minimumSize()).boundedTo(bar_->maximumSize());
    return bar.grownBy(barMargins);
}

bool PlayerSlot::event(QEvent* event) {
    // The bar asks for another size: the slot does too.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

void PlayerSlot::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void PlayerSlot::place() {
    if (!bar_) return;
    const QRect area = rect().marginsRemoved(barMargins);
    // Out of sight at 1: its top on the slot's bottom edge.
    const int travel = height() - area.top();
    // A slot 76 high has area.top() 12, so travel is 64 and slide 0.5 lowers the bar by 32.
    bar_->setGeometry(area.translated(0, int(std::lround(slide_ * travel))));
}

void PlayerSlot::setSlide(qreal slide) {
    slide_ = slide;
    place();
}

qreal PlayerSlot::barOpacity() const {
    const auto* effect = bar_ ? qobject_cast<QGraphicsOpacityEffect*>(bar_->graphicsEffect()) : nullptr;
    return effect ? effect->opacity() : 1.0;
}

QGraphicsOpacityEffect* PlayerSlot::fade() {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(bar_->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(bar_);
        // shown_ is already the new state here, so a new effect starts from the old one: invisible
        // before a show, opaque before a hide.
        effect->setOpacity(shown_ ? 0.0 : 1.0);
        bar_->setGraphicsEffect(effect);
    }
    return effect;
}

void PlayerSlot::setShown(bool shown, bool animated) {
    if (shown == shown_) return;
    shown_ = shown;
    // A transition under way turns back from where it is.
    if (transition_) {
        transition_->stop();
        // The stopped group takes its animations with it; the effect stays at its current opacity,
        // which the new group starts from.
        delete transition_.data();
    }
    if (!bar_ || !animated) {
        setSlide(0);
        finish();
        return;
    }
    if (shown_ && isHidden()) {
        setSlide(reduceMotion_ ? 0.0 : 1.0);
        fade()->setOpacity(0.0);
        setVisible(true);
    }
    auto* group = new QParallelAnimationGroup(this);
    auto* opacity = new QPropertyAnimation(fade(), "opacity", group);
    opacity->setEndValue(shown_ ? 1.0 : 0.0);
    group->addAnimation(opacity);
    if (!reduceMotion_) {
        auto* slide = new QPropertyAnimation(this, "slide", group);
        slide->setEndValue(shown_ ? 0.0 : 1.0);
        group->addAnimation(slide);
    }
    for (int i = 0; i < group->animationCount(); ++i) {
        auto* animation = static_cast<QPropertyAnimation*>(group->animationAt(i));
        animation->setDuration(int(transitionDuration.count()));
        animation->setEasingCurve(easing());
    }
    connect(group, &QAbstractAnimation::finished, this, [this, group] {
        transition_ = nullptr;
        // Deleted later, not inside its own finished signal.
        group->deleteLater();
        finish();
    });
    transition_ = group;
    group->start();
}

void PlayerSlot::finish() {
    // At rest the bar draws without an effect in between.
    if (bar_) bar_->setGraphicsEffect(nullptr);
    if (!shown_) setSlide(0);
    setVisible(shown_);
}

} // namespace sorvalind
