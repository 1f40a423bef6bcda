#include "songs/position_slider.h"

#include "songs/player_bar_state.h"

#include "kit/focus_ring.h"
#include "library/clock_text.h"

#include <QEvent>
#include <QKeyEvent>
#include <QProxyStyle>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <optional>

namespace sorvalind {
namespace {

// A left click anywhere on the groove moves the thumb there, as a media
// player's position bar is expected to behave.
class AbsoluteClickStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

int positionMilliseconds(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return 0;
    return static_cast<int>(std::lround(std::min(seconds * 1000.0, 2.0e9)));
}

} // namespace

PositionSlider::PositionSlider(QWidget* parent) : ReadableSlider(1000.0, Qt::Horizontal, parent) {
    // Heard as the elapsed time, "1:05", rather than as 65 seconds.
    setReadsAsText(true);
    auto* style = new AbsoluteClickStyle;
    style->setParent(this);
    setStyle(style);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("Playback position"));
    // The style shows no focus on a slider; a ring inside would cover it.
    FocusRing::outside(this, this);
    setSingleStep(stepMilliseconds);
    showPosition(0, 0);
    connect(this, &QSlider::sliderPressed, this, &PositionSlider::pressed);
    connect(this, &QSlider::sliderMoved, this, &PositionSlider::moved);
    connect(this, &QSlider::sliderReleased, this, &PositionSlider::released);
    connect(this, &QSlider::actionTriggered, this, &PositionSlider::stepped);
}

void PositionSlider::showPosition(double position, double duration) {
    position_ = position;
    if (seeking_) return;
    const QSignalBlocker blocker(this);
    const int maximum = positionMilliseconds(positionRange(duration));
    setRange(0, maximum);
    setPageStep(std::max(1, maximum / 100 * pagePercent));
    const int shown = positionMilliseconds(position);
    if (hasFocus() || readableText(shown / 1000.0) == readableText(value() / 1000.0)) {
        // A screen reader is told of every change of the value, and says
        // the value of the control it is on: under the keyboard, and on a
        // tick that leaves the clock on the same second, the song's moving
        // on moves the thumb alone. Only a change of the user's own is told.
        setThumbPosition(shown);
    } else {
        setValue(shown);
    }
    emit shownChanged();
}

double PositionSlider::shownSeconds() const {
    return seeking_ ? proposed_ : sliderPosition() / 1000.0;
}

QString PositionSlider::readableText(double seconds) const {
    return QString::fromStdString(clockText(seconds));
}

void PositionSlider::setReadableValue(double seconds) {
    if (seeking_ || !std::isfinite(seconds)) return;
    setValue(std::clamp(positionMilliseconds(seconds), minimum(), maximum()));
    emit seekRequested(value() / 1000.0);
    emit shownChanged();
}

void PositionSlider::pressed() {
    // After a groove click the thumb already stands where the user clicked.
    proposed_ = sliderPosition() / 1000.0;
    seeking_ = true;
    emit shownChanged();
}

void PositionSlider::moved(int value) {
    if (!seeking_) return;
    proposed_ = value / 1000.0;
    emit shownChanged();
}

void PositionSlider::released() {
    if (!seeking_) return;
    seeking_ = false;
    emit seekRequested(proposed_);
    emit shownChanged();
}

void PositionSlider::stepped(int action) {
    // Qt has moved the thumb a step from the value; the step goes from where
    // the thumb stood instead, the playing position, which the value is not
    // while the song moves on under the keyboard.
    if (isSliderDown()) return;
    const int from = stepFrom_.value_or(value());
    int to = 0;
    switch (action) {
    case SliderSingleStepAdd:
        to = from + singleStep();
        break;
    case SliderSingleStepSub:
        to = from - singleStep();
        break;
    case SliderPageStepAdd:
        to = from + pageStep();
        break;
    case SliderPageStepSub:
        to = from - pageStep();
        break;
    case SliderToMinimum:
        to = minimum();
        break;
    case SliderToMaximum:
        to = maximum();
        break;
    default:
        return;
    }
    // Qt makes the thumb's place the value once this returns, and tells it.
    setSliderPosition(std::clamp(to, minimum(), maximum()));
    emit seekRequested(sliderPosition() / 1000.0);
    emit shownChanged();
}

void PositionSlider::keyPressEvent(QKeyEvent* event) {
    // Qt turns the key, with whatever modifier, into a step (or not), and
    // stepped() takes it from the thumb as it stood when the key came.
    stepFrom_ = seeking_ ? std::nullopt : std::optional<int>(sliderPosition());
    ReadableSlider::keyPressEvent(event);
    stepFrom_.reset();
}

void PositionSlider::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

void PositionSlider::hideEvent(QHideEvent* event) {
    abandonDrag();
    ReadableSlider::hideEvent(event);
}

void PositionSlider::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && !isEnabled()) abandonDrag();
    ReadableSlider::changeEvent(event);
}

void PositionSlider::abandonDrag() {
    if (!seeking_) return;
    seeking_ = false;
    {
        const QSignalBlocker blocker(this);
        setSliderDown(false);
    }
    showPosition(position_, maximum() / 1000.0);
}

} // namespace sorvalind
