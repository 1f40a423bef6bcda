#pragma once
// A drop-down that a screen reader names for what it chooses (its accessible
// name, else its label's text), with the current choice as its value and as
// the selected item of its list of choices, also while that list is closed
// (when none of its items is current: none says it has the focus).
// Qt on Linux would name a plain combo box by its current text, so that the
// three quality pickers of the settings would all be called "Original
// quality". Its description is its choice, which a reader says as it
// comes to the drop-down, and a choice made under the keyboard is told as
// the drop-down anew (reader/reader_retelling.h). It takes the wheel only while it has the focus: a page
// scrolled with the wheel scrolls on when a drop-down passes under the pointer, instead of changing that
// drop-down's choice.
//
// GUI thread only.

#include <QComboBox>

class QWheelEvent;

namespace sorvalind {

class ChoiceBox : public QComboBox {
    Q_OBJECT

public:
    explicit ChoiceBox(QWidget* parent = nullptr);

    // The list of choices it opens carries its name.
    void showPopup() override;
    void hidePopup() override;

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    // The list holds the current choice as its selected item, opened or
    // not; only an open list has a current item.
    void markCurrent(bool open);

    // Whether the list was last opened rather than closed through this box;
    // a closing list may still show while it fades.
    bool open_ = false;
};

} // namespace sorvalind
