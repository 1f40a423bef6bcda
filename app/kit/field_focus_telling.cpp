#include "kit/field_focus_telling.h"

#include "kit/reader_retelling.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QObject>
#include <QPointer>

namespace sorvalind {
namespace {

class FieldFocusTelling final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn && QAccessible::isActive()) {
            // Told again once the field's own handler and Qt's telling of
            // the focus are done.
            if (auto* field = qobject_cast<QLineEdit*>(watched)) retellFocusedLater(*field);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void retellFocusedFields() {
    // One filter per application, gone with it.
    static QPointer<QObject> installed;
    if (installed || qApp == nullptr) return;
    installed = new FieldFocusTelling(qApp);
    qApp->installEventFilter(installed);
}

} // namespace sorvalind
