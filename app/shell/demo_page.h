#pragma once
// What the demo's main window shows in place of the first-run page: a busy
// indicator with "Preparing the demo library…" while its library is made,
// served and signed in to, and why, when the demo cannot start. Never a
// form: the demo signs itself in.
//
// GUI thread only. The session outlives the page.

#include "kit/model_adapter.h"

#include <QWidget>

class QLabel;
class QProgressBar;

namespace sorvalind {

class DemoSession;

class DemoPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* preparingText = "Preparing the demo library…";
    static constexpr const char* failedText = "The demo library could not be prepared.";

    explicit DemoPage(const DemoSession& session, QWidget* parent = nullptr);

    // The line shown under the indicator, and the failure's own message.
    QLabel* status() const noexcept { return status_; }
    QLabel* failure() const noexcept { return failure_; }

private:
    void update();

    const DemoSession& session_;
    ModelAdapter watch_;
    QProgressBar* bar_;
    QLabel* status_;
    QLabel* failure_;
};

} // namespace sorvalind
