#include "kit/reader_update_filter.h"

#include "kit/field_focus_telling.h"
#include "kit/notice_label.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QLineEdit>
#include <QString>
#include <QStyle>
#include <QVariant>
#include <QWidget>

namespace sorvalind {
namespace {

void filter(QAccessibleEvent* event);

// The handler this one was installed over; none stands for the bridge.
QAccessible::UpdateHandler& passedOn() {
    static QAccessible::UpdateHandler handler = nullptr;
    return handler;
}

void passOn(QAccessibleEvent* event) {
    if (QAccessible::UpdateHandler next = passedOn()) {
        next(event);
        return;
    }
    // Qt hands an update to the bridge only while no handler is installed.
    // It gave a table its model's change before it called here, which must
    // not happen twice, and the bridge says nothing of one.
    if (event->type() == QAccessible::TableModelChanged) return;
    const QAccessible::UpdateHandler above = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(above);
}

// The view whose cell an event is about, if it is about one.
const QAbstractItemView* cellView(QAccessibleEvent& event) {
    if (event.child() >= 0) return qobject_cast<const QAbstractItemView*>(event.object());
    if (event.object() != nullptr) return nullptr;
    QAccessibleInterface* cell = event.accessibleInterface();
    QAccessibleInterface* above = cell ? cell->parent() : nullptr;
    return above ? qobject_cast<const QAbstractItemView*>(above->object()) : nullptr;
}

// Qt's own word that a window became active or inactive, which it sends as
// the window's platform window takes or loses the keyboard. On Qt 6.4 that
// comes before the application counts the window as its active one, and the
// bridge reads the state as the word passes: a client is told an activation
// as "inactive" and a deactivation as "active", and an "active" as a menu
// takes the keyboard from the window though the window stays active, which
// a reader speaks as the window's frame after the menu's first item. The
// bridge tells each activation and deactivation itself, from the window's
// activation events and with the new state, so that every word of Qt's is
// one too many.
bool platformActivation(const QAccessibleEvent& event) {
    if (event.type() != QAccessible::StateChanged) return false;
    if (!static_cast<const QAccessibleStateChangeEvent&>(event).changedStates().active) return false;
    const auto* window = qobject_cast<const QWidget*>(event.object());
    return window != nullptr && window->isWindow();
}

bool falseCellFocus(QAccessibleEvent& event) {
    if (event.type() != QAccessible::Focus) return false;
    const QAbstractItemView* view = cellView(event);
    return view != nullptr && !view->hasFocus();
}

const QLineEdit* secretField(const QAccessibleEvent& event) {
    const auto* field = qobject_cast<const QLineEdit*>(event.object());
    return field != nullptr && field->echoMode() != QLineEdit::Normal ? field : nullptr;
}

// `text` as the field shows it.
QString masked(const QLineEdit& field, const QString& text) {
    if (field.echoMode() == QLineEdit::NoEcho || text.isEmpty()) return {};
    const QChar mask(field.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &field));
    return QString(text.size(), mask);
}

// Passes a secret field's event on with its mask in place of its text; one
// that would carry text but is not of its kind is dropped.
void passMasked(const QLineEdit& field, QAccessibleEvent* event) {
    QObject* object = event->object();
    switch (event->type()) {
    case QAccessible::TextInserted:
        if (auto* inserted = dynamic_cast<QAccessibleTextInsertEvent*>(event)) {
            QAccessibleTextInsertEvent safe(object, inserted->changePosition(),
                                            masked(field, inserted->textInserted()));
            safe.setCursorPosition(inserted->cursorPosition());
            passOn(&safe);
        }
        return;
    case QAccessible::TextRemoved:
        if (auto* removed = dynamic_cast<QAccessibleTextRemoveEvent*>(event)) {
            QAccessibleTextRemoveEvent safe(object, removed->changePosition(),
                                            masked(field, removed->textRemoved()));
            safe.setCursorPosition(removed->cursorPosition());
            passOn(&safe);
        }
        return;
    case QAccessible::TextUpdated:
        if (auto* updated = dynamic_cast<QAccessibleTextUpdateEvent*>(event)) {
            QAccessibleTextUpdateEvent safe(object, updated->changePosition(),
                                            masked(field, updated->textRemoved()),
                                            masked(field, updated->textInserted()));
            safe.setCursorPosition(updated->cursorPosition());
            passOn(&safe);
        }
        return;
    case QAccessible::ValueChanged:
        if (auto* changed = dynamic_cast<QAccessibleValueChangeEvent*>(event)) {
            QAccessibleValueChangeEvent safe(object, masked(field, changed->value().toString()));
            passOn(&safe);
        }
        return;
    default:
        passOn(event);
        return;
    }
}

void filter(QAccessibleEvent* event) {
    if (falseCellFocus(*event) || platformActivation(*event) || untoldFieldCaret(*event) ||
        NoticeLabel::isUntoldShowing(*event))
        return;
    if (const QLineEdit* field = secretField(*event))
        passMasked(*field, event);
    else
        passOn(event);
    fieldFocusTold(*event);
}

} // namespace

void installReaderUpdateFilter() {
    const QAccessible::UpdateHandler before = QAccessible::installUpdateHandler(&filter);
    if (before != &filter) passedOn() = before;
}

} // namespace sorvalind
