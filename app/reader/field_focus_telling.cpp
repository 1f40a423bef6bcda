#include "reader/field_focus_telling.h"

#include "reader/application_filter.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>

namespace sorvalind {
namespace {

// A field taking the keyboard, from its focus-in to the next focus told, or
// to the next turn of the event loop when none is.
struct FocusMove {
    QPointer<QLineEdit> taking;
    // Tells a turn's end from a later move's.
    std::uint64_t number = 0;
};

FocusMove& move() {
    static FocusMove one;
    return one;
}

void endMove() {
    move().taking = nullptr;
    ++move().number;
}

void beginMove(QLineEdit* taking) {
    FocusMove& now = move();
    now.taking = taking;
    QMetaObject::invokeMethod(
        qApp,
        [number = now.number] {
            if (move().number == number) endMove();
        },
        Qt::QueuedConnection);
}

// Whether the keyboard is in `field`, or in a control it is part of.
bool hasKeyboard(const QLineEdit& field) {
    const QWidget* focus = QApplication::focusWidget();
    return focus != nullptr && (focus == &field || field.isAncestorOf(focus) || focus->isAncestorOf(&field));
}

class FieldFocusTelling final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn && QAccessible::isActive()) {
            // The filter sees the event before the field's own handler.
            auto* field = qobject_cast<QLineEdit*>(watched);
            // A popup's closing hands the keyboard back with no focus told.
            if (field != nullptr && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
                beginMove(field);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void orderFieldFocusTelling() {
    installApplicationFilterOnce<FieldFocusTelling>();
}

bool untoldFieldCaret(const QAccessibleEvent& event) {
    if (event.type() != QAccessible::TextCaretMoved && event.type() != QAccessible::TextSelectionChanged)
        return false;
    const auto* field = qobject_cast<const QLineEdit*>(event.object());
    return field != nullptr && (field == move().taking.data() || !hasKeyboard(*field));
}

void fieldFocusTold(const QAccessibleEvent& focus) {
    if (focus.type() == QAccessible::Focus && move().taking) endMove();
}

} // namespace sorvalind
