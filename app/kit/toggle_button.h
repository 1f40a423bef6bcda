#pragma once
// A flat tool button for a setting that is on or off (shuffle, repeat, a
// favourite): its symbol shows the state, and a screen reader hears it as a
// toggle that is checked or not. The button only reports the user's press
// (clicked, also from the screen reader's press or toggle action); the owner
// sets the state it then holds, so a press never shows a state the model has
// not taken.
//
// GUI thread only.

#include <QToolButton>

namespace sorvalind {

class ToggleButton : public QToolButton {
    Q_OBJECT

public:
    explicit ToggleButton(QWidget* parent = nullptr);

    bool isOn() const noexcept { return on_; }
    void setOn(bool on);

private:
    bool on_ = false;
};

} // namespace sorvalind
