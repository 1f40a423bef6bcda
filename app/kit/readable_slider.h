#pragma once
// A slider whose steps are finer than what it stands for (milliseconds of a
// song, thousandths of the volume): a screen reader reads and sets it in its
// own unit (seconds, percent) and hears the text the slider gives a value.
//
// GUI thread only.

#include <QSlider>
#include <QString>

namespace sorvalind {

class ReadableSlider : public QSlider {
    Q_OBJECT

public:
    // `stepsPerUnit` of the slider's steps make one unit that is read.
    ReadableSlider(double stepsPerUnit, Qt::Orientation orientation, QWidget* parent = nullptr);

    double stepsPerUnit() const noexcept { return stepsPerUnit_; }
    // What the screen reader reads, in units.
    double readableValue() const { return value() / stepsPerUnit_; }
    // The text read for `units`; the number itself unless a slider says more.
    virtual QString readableText(double units) const;
    // A screen reader sets the slider to `units`; by default it moves there,
    // which changes its value as any move does.
    virtual void setReadableValue(double units);

private:
    double stepsPerUnit_;
};

} // namespace sorvalind
