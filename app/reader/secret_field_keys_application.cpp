/*
 * Every event passes the password-key guard first; an event the guard takes ends there with true,
 * and only the others go on to QApplication's own notify.
 */
#include "reader/secret_field_keys_application.h"

#include "reader/secret_field_keys.h"

namespace sorvalind {

SecretFieldKeysApplication::SecretFieldKeysApplication(int& argc, char** argv)
    : QApplication(argc, argv), keys_(std::make_unique<SecretFieldKeys>()) {}

SecretFieldKeysApplication::~SecretFieldKeysApplication() = default;

bool SecretFieldKeysApplication::notify(QObject* receiver, QEvent* event) {
    if (keys_ && keys_->look(receiver, event)) return true;
    return QApplication::notify(receiver, event);
}

} // namespace sorvalind
