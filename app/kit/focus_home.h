#pragma once
// Where the keyboard goes when the control holding it stops taking it: a
// link whose target went, a bar that leaves. Each control handing the focus
// on to the next in Tab's order would send it along a row of parts that are
// going too, one focus change after another, to end on one that hides; the
// nearest FocusHome around the control instead puts it once where a user
// can go on from (the library window: its page's first control).
//
// GUI thread only.

class QWidget;

namespace sorvalind {

class FocusHome {
public:
    // The focus is on `leaving` or a widget under it, which no longer takes it.
    virtual void takeFocusFrom(QWidget& leaving) = 0;

protected:
    ~FocusHome() = default;
};

// When the focus is on `leaving` or under it, hands it to the nearest home
// in `leaving`'s window and answers true; false when the focus is elsewhere
// or no home is there to take it (the caller then chooses).
bool surrenderFocus(QWidget& leaving);

} // namespace sorvalind
