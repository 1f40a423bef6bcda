#pragma once
// The program's QApplication, which shows each event to the password keys'
// guard (secret_field_keys.h) before any application event filter sees it.
// Qt 6.4's accessibility bridge hands keys to the bus's keyboard listeners
// from a filter it installs on the application again each time a client of
// the bus registers or drops an event listener (a reader starting, another
// tool connecting or leaving), and the filter installed last acts first: no
// filter of ours stays ahead of it. The application's notify comes before
// every filter, whatever their order.
//
// Made on the GUI thread, once per process, as any QApplication. Its notify
// runs on each thread that delivers an event; the guard looks only at the
// GUI thread's.

#include <QApplication>

#include <memory>

namespace sorvalind {

class SecretFieldKeys;

class SecretFieldKeysApplication final : public QApplication {
public:
    // `argc` must outlive the application, as for any QApplication.
    SecretFieldKeysApplication(int& argc, char** argv);
    ~SecretFieldKeysApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

private:
    std::unique_ptr<SecretFieldKeys> keys_;
};

} // namespace sorvalind
