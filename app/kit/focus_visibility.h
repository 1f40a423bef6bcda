#pragma once
// Whether the focus rings show. A ring is for someone steering by the keyboard;
// to a mouse user it is a stray frame around whatever was clicked last. So
// rings show only while the keyboard drove the application last: any key
// press turns them on, a press of a mouse button, the wheel, a touch or a pen
// turns them off, and a focus moved by Tab, Backtab or a shortcut always
// shows. At start nothing has been pressed: no ring.
//
// One rule for every ring: paintFocusRing and FocusRing ask it, and a view
// that draws a ring of its own asks focusRingsShown(). When it changes, the
// focus widget repaints and `changed` tells the overlays. It hears of the
// application's input through the key rules (kit/key_rules.h), last of them.
//
// GUI thread only.

#include <QObject>

class QEvent;

namespace sorvalind {

class FocusVisibility final : public QObject {
    Q_OBJECT
public:
    // The application's one; null before the application exists and after
    // it is gone.
    static FocusVisibility* instance();

    bool ringsShown() const { return ringsShown_; }
    // One event on its way through the application.
    void noteInput(const QEvent& event);

signals:
    void changed();

private:
    explicit FocusVisibility(QObject* application);
    void setRingsShown(bool shown);

    bool ringsShown_ = false;
};

// The rule's answer; false without an application.
bool focusRingsShown();

} // namespace sorvalind
