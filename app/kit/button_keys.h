#pragma once
// Return and keypad Enter press the focused button or link as Space does.
// Qt's buttons answer Space alone, and Return only when they are a dialog's
// default or auto-default button, so Return on a button of a page, of the
// player bar or a non-default one of a sheet did nothing, or pressed the
// sheet's default button instead. One application event filter sees a
// Return that the focused button let go by on its way up to the parents and
// presses that button. A button that answers Return itself keeps its own
// answer; check boxes and radio buttons are left to the form around them,
// whose Return submits it.
//
// GUI thread only.

#include <QObject>

class QEvent;

namespace sorvalind {

class ButtonKeys final : public QObject {
    Q_OBJECT
public:
    // The application's one, watching every key it delivers; null before
    // the application exists and after it is gone.
    static ButtonKeys* instance();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ButtonKeys(QObject* application);
};

} // namespace sorvalind
