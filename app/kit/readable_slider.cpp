/*
 * Connects ReadableSlider to an accessible object that reports the slider's integer steps in
 * units. The current value, minimum, maximum and step size are divided by stepsPerUnit, the value
 * text comes from the virtual readableText(), and a reader's new value goes through the virtual
 * setReadableValue(). Subclasses override those two to change what is read and how a set is
 * applied.
 */
#include "kit/readable_slider.h"

#include "kit/accessible_factory.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

#include <algorithm>
#include <cmath>

namespace sorvalind {
namespace {

class ReadableSliderAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ReadableSliderAccessible(ReadableSlider* slider)
        : QAccessibleWidget(slider, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // Handing out the value interface lets a reader query and set the value numerically rather
        // than only as text.
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Value) return slider()->readableText(slider()->readableValue());
        return QAccessibleWidget::text(type);
    }

    QVariant currentValue() const override { return slider()->readableValue(); }
    void setCurrentValue(const QVariant& value) override {
        // A disabled slider ignores values set by a reader.
        if (slider()->isEnabled()) slider()->setReadableValue(value.toDouble());
    }
    QVariant maximumValue() const override { return units(slider()->maximum()); }
    QVariant minimumValue() const override { return units(slider()->minimum()); }
    QVariant minimumStepSize() const override { return units(slider()->singleStep()); }

private:
    ReadableSlider* slider() const { return static_cast<ReadableSlider*>(widget()); }
    // With 1000 steps per unit, a maximum of 300000 steps reads as 300.
    double units(int steps) const { return steps / slider()->stepsPerUnit(); }
};

} // namespace

ReadableSlider::ReadableSlider(double stepsPerUnit, Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent), stepsPerUnit_(stepsPerUnit) {
    installAccessibleOnce<ReadableSlider, ReadableSliderAccessible>();
}

QString ReadableSlider::readableText(double units) const {
    return QString::number(units);
}

void ReadableSlider::setReadableValue(double units) {
    // NaN and infinite values are ignored rather than converted.
    if (!std::isfinite(units)) return;
    // The value is clamped to the range before it is rounded to a step, so the cast cannot
    // overflow. With 1000 steps per unit, 1.0004 units becomes step 1000, and 2.5 becomes 2500.
    setValue(static_cast<int>(
        std::lround(std::clamp(units * stepsPerUnit_, double(minimum()), double(maximum())))));
}

} // namespace sorvalind
