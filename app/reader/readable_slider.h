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
    // What the screen reader reads, in units: where the thumb stands.
    double readableValue() const { return sliderPosition() / stepsPerUnit_; }
    // Whether a reader is to say the slider's text rather than its number.
    bool readsAsText() const noexcept { return readsAsText_; }
    // The text read for `units`; the number itself unless a slider says more.
    virtual QString readableText(double units) const;
    // A screen reader sets the slider to `units`; by default it moves there,
    // which changes its value as any move does.
    virtual void setReadableValue(double units);

    // Moves the thumb alone to `steps`, the value staying where it is, so
    // that a reader is told of no change of value. A slider that reads as
    // text tells a reader its new text, if it has one: Orca 43 speaks no
    // text change of a spin button, but reads its text anew at the next
    // event, where otherwise its "where am I" would say the text it held
    // when it was last told anything.
    void setThumbPosition(int steps);

protected:
    // Orca 43 says a slider's value as a number only, and a spin button's
    // as its text: a slider whose number says little (seconds of a song)
    // reads as a spin button, whose text is the slider's text.
    void setReadsAsText(bool asText) noexcept { readsAsText_ = asText; }

private:
    double stepsPerUnit_;
    bool readsAsText_ = false;
};

} // namespace sorvalind
