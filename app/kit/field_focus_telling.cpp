#include "kit/field_focus_telling.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <cstdint>

namespace sorvalind {
namespace {

// The keyboard's move between fields while it is being told: from the
// focus-out or focus-in of a field to the next focus told, or to the next
// turn of the event loop when none is (a window that lost the keyboard).
struct FocusMove {
    QPointer<QLineEdit> leaving;
    QPointer<QLineEdit> taking;
    // Tells a turn's end from a later move's.
    std::uint64_t number = 0;
};

FocusMove& move() {
    static FocusMove one;
    return one;
}

void endMove() {
    move().leaving = nullptr;
    move().taking = nullptr;
    ++move().number;
}

void beginMove(QLineEdit* leaving, QLineEdit* taking) {
    FocusMove& now = move();
    if (leaving != nullptr) now.leaving = leaving;
    if (taking != nullptr) now.taking = taking;
    QMetaObject::invokeMethod(
        qApp,
        [number = now.number] {
            if (move().number == number) endMove();
        },
        Qt::QueuedConnection);
}

class FieldFocusTelling final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type == QEvent::FocusIn || type == QEvent::FocusOut) && QAccessible::isActive()) {
            // The filter sees the event before the field's own handler.
            auto* field = qobject_cast<QLineEdit*>(watched);
            // A popup's closing hands the keyboard back with no focus told.
            if (field != nullptr && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
                type == QEvent::FocusIn ? beginMove(nullptr, field) : beginMove(field, nullptr);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void orderFieldFocusTelling() {
    // One filter per application, gone with it.
    static QPointer<QObject> installed;
    if (installed || qApp == nullptr) return;
    installed = new FieldFocusTelling(qApp);
    qApp->installEventFilter(installed);
}

bool untoldFieldCaret(const QAccessibleEvent& event) {
    if (event.type() != QAccessible::TextCaretMoved && event.type() != QAccessible::TextSelectionChanged)
        return false;
    const QObject* object = event.object();
    return object != nullptr && (object == move().leaving.data() || object == move().taking.data());
}

void fieldFocusTold(const QAccessibleEvent& focus) {
    if (focus.type() == QAccessible::Focus && (move().leaving || move().taking)) endMove();
}

} // namespace sorvalind
