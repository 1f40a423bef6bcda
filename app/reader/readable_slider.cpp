/*
 * Gives a ReadableSlider an accessible interface that reads and sets it in units: each step count
 * is divided by stepsPerUnit, and a value set by a reader is multiplied back and rounded to a
 * step. While the slider reads as text, the same interface also stands as a spin box whose
 * read-only text is the slider's readable text. setThumbPosition moves only the thumb, and tells a
 * reader of the text change alone.
 */
#include "reader/readable_slider.h"

#include "reader/accessible_factory.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

#include <algorithm>
#include <cmath>

namespace sorvalind {
namespace {

class ReadableSliderAccessible final : public QAccessibleWidget,
                                       public QAccessibleValueInterface,
                                       public QAccessibleTextInterface {
public:
    explicit ReadableSliderAccessible(ReadableSlider* slider)
        : QAccessibleWidget(slider, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        // The text interface is offered only while the slider reads as text, so a plain slider
        // exposes a number and no text.
        if (type == QAccessible::TextInterface && slider()->readsAsText())
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::Role role() const override {
        return slider()->readsAsText() ? QAccessible::SpinBox : QAccessible::Slider;
    }
    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Value) return slider()->readableText(slider()->readableValue());
        return QAccessibleWidget::text(type);
    }

    // This is the thumb's position, not value(), so it follows a thumb moved by setThumbPosition.
    QVariant currentValue() const override { return slider()->readableValue(); }
    void setCurrentValue(const QVariant& value) override {
        // A disabled slider ignores what a reader sets.
        if (slider()->isEnabled()) slider()->setReadableValue(value.toDouble());
    }
    // For example, with 1000 steps per unit, a maximum of 240000 steps reads as 240.
    QVariant maximumValue() const override { return units(slider()->maximum()); }
    QVariant minimumValue() const override { return units(slider()->minimum()); }
    QVariant minimumStepSize() const override { return units(slider()->singleStep()); }

    // The text, read only, with no caret and no selection.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // If end is before start, the length is clamped to 0 and the result is empty.
    QString text(int start, int end) const override { return shown().mid(start, std::max(0, end - start)); }
    int characterCount() const override { return static_cast<int>(shown().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // One run covering the whole text, with no attributes.
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    ReadableSlider* slider() const { return static_cast<ReadableSlider*>(widget()); }
    QString shown() const { return slider()->readableText(slider()->readableValue()); }
    // The division is done in double, since stepsPerUnit is double, so 1500 steps at 1000 per unit
    // give 1.5.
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

void ReadableSlider::setThumbPosition(int steps) {
    const QString before = readableText(readableValue());
    const bool tracking = hasTracking();
    // With tracking off, setSliderPosition triggers no SliderMove, so value() and its signals stay
    // put; tracking is then restored as it was.
    setTracking(false);
    setSliderPosition(steps);
    setTracking(tracking);
    const QString after = readableText(readableValue());
    // An unchanged text, or a slider read as a number, sends no event.
    if (!readsAsText_ || after == before) return;
    // The whole old text, from offset 0, is replaced by the new text.
    QAccessibleTextUpdateEvent changed(this, 0, before, after);
    QAccessible::updateAccessibility(&changed);
}

void ReadableSlider::setReadableValue(double units) {
    if (!std::isfinite(units)) return;
    // For example, 12.3456 units at 1000 steps per unit gives 12345.6, clamped to the range, then
    // rounded half away from zero to 12346.
    setValue(static_cast<int>(
        std::lround(std::clamp(units * stepsPerUnit_, double(minimum()), double(maximum())))));
}

} // namespace sorvalind
