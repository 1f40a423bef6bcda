// The demo a newcomer sees, through the application's own windows and views
// on an isolated profile: while its library is made and signed in to, the
// main window says so and never shows a form to type into; then it opens on
// the library. When the library cannot be made, the window says why.

#include "shell/application_windows.h"
#include "shell/demo_page.h"
#include "shell/demo_session.h"
#include "shell/library_root.h"
#include "shell/desktop_environment.h"
#include "shell/main_content.h"
#include "shell/quit_controller.h"
#include "shell/temporary_profile.h"
#include "support/widgets/gui_wait.h"
#include "support/widgets/screenshots.h"

#include <gtest/gtest.h>

#include "offscreen_application.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>

#include <chrono>
#include <set>
#include <string>
#include <unistd.h>

namespace sorvalind::test {
namespace {

// Every widget class shown while it watches, and whether a text field
// showed outside the library window (whose search field is one): the demo
// has nothing to type.
class ShownWidgets final : public QObject {
public:
    // Filters the events of every object in the application for as long as this watcher lives; the
    // destructor removes the filter, so nothing shown after the test is recorded.
    ShownWidgets() { qApp->installEventFilter(this); }
    ~ShownWidgets() override { qApp->removeEventFilter(this); }

    std::set<std::string> classes;
    bool textField = false;
    // Becomes true the first time a shown label carries DemoPage::preparingText and then stays
    // true, even after that label is hidden again.
    bool preparing = false;

protected:
    // Walks up the parent chain, so a line edit nested at any depth inside a LibraryWindow counts
    // as part of the library; the class is matched by its name through inherits.
    static bool inLibrary(const QObject* widget) {
        for (; widget; widget = widget->parent())
            if (widget->inherits("sorvalind::LibraryWindow")) return true;
        return false;
    }
    // Only Show events are looked at, and returning false passes every event on to its target, so
    // watching never changes what the application does.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            classes.insert(watched->metaObject()->className());
            if (qobject_cast<QLineEdit*>(watched) && !inLibrary(watched)) textField = true;
            if (auto* label = qobject_cast<QLabel*>(watched))
                preparing = preparing || label->text() == QString::fromUtf8(DemoPage::preparingText);
        }
        return false;
    }
};

// Gives the MainContent of the first visible top-level widget, or null while none is shown;
// content inside hidden windows is skipped.
MainContent* mainContent() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* content = top->findChild<MainContent*>(); content && top->isVisible()) return content;
    return nullptr;
}

struct DemoWindow : ::testing::Test {
    static void SetUpTestSuite() { offscreenApplication(); }

    TemporaryProfile profile;
    // The MPRIS service name carries the process id, so two test processes running at once never
    // ask for the same name.
    std::unique_ptr<DesktopEnvironment> desktop = std::make_unique<DesktopEnvironment>(DesktopOptions{
        .isolatedProfile = true,
        .silent = true,
        .mprisServiceName = QStringLiteral("org.mpris.MediaPlayer2.sorvalind.demo%1").arg(::getpid())});
    std::shared_ptr<AppCoordinator> coordinator = desktop->makeCoordinator();
    QuitController quit;

    // When a model exists, its shutdown must finish before the fixture's members are destroyed;
    // `ended` is captured by reference, so the wait has to end within this scope.
    void TearDown() override {
        if (const auto model = coordinator->model().value()) {
            bool ended = false;
            model->shutdown().whenFinished(desktop->mainActor(), [&](const Outcome<void>&) { ended = true; });
            EXPECT_TRUE(waitUntil([&] { return ended; }));
        }
    }
};

TEST_F(DemoWindow, SaysItPreparesAndOpensOnTheLibraryWithoutASignInForm) {
    // Created before any window exists, so every widget shown from the very first one on is
    // recorded.
    ShownWidgets shown;
    DemoSession demo(profile.scratch(), coordinator, desktop->mainActor());
    auto windows = makeApplicationWindows(coordinator, quit, desktop->preferences(), &demo);
    windows->showMain();
    // First stage: the demo page is visible while the library is still being made and signed in
    // to.
    ASSERT_TRUE(waitUntil([&] {
        const MainContent* content = mainContent();
        return content && content->findChild<DemoPage*>() && content->findChild<DemoPage*>()->isVisible();
    }));
    EXPECT_FALSE(
        saveScreenshot(*mainContent()->window(), QStringLiteral("shell"), QStringLiteral("demo-preparing"))
            .isEmpty());
    // Second stage, allowed up to 120 seconds: the library root has left its first-run state and a
    // LibraryWindow has been shown. On a timeout the message is the demo's failure text when there
    // is one.
    ASSERT_TRUE(waitUntil(
        [&] {
            const MainContent* content = mainContent();
            return content && content->libraryRoot() && !content->libraryRoot()->isFirstRun() &&
                   shown.classes.count("sorvalind::LibraryWindow");
        },
        std::chrono::seconds(120)))
        << demo.failure().value().value_or("the demo did not sign in");
    EXPECT_TRUE(shown.preparing);
    EXPECT_FALSE(shown.textField);
    EXPECT_FALSE(shown.classes.count("sorvalind::ConnectionSettingsView"));
    EXPECT_TRUE(shown.classes.count("sorvalind::DemoPage"));
    EXPECT_EQ(demo.failure().value(), std::nullopt);
    EXPECT_FALSE(
        saveScreenshot(*mainContent()->window(), QStringLiteral("shell"), QStringLiteral("demo-library"))
            .isEmpty());
    // The windows are destroyed here, before TearDown shuts the model down.
    windows.reset();
}

TEST_F(DemoWindow, SaysWhyWhenItsLibraryCannotBeMade) {
    ShownWidgets shown;
    // A folder that does not exist: the library's audio cannot be written.
    DemoSession demo(profile.scratch() / "missing", coordinator, desktop->mainActor());
    auto windows = makeApplicationWindows(coordinator, quit, desktop->preferences(), &demo);
    windows->showMain();
    // Waits first for the session to report its failure, then separately for the page to show its
    // failure label.
    ASSERT_TRUE(waitUntil([&] { return demo.failure().value().has_value(); }));
    DemoPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        const MainContent* content = mainContent();
        // The page is assigned inside the predicate, so the last page found is still available
        // after the wait returns.
        page = content ? content->findChild<DemoPage*>() : nullptr;
        return page && page->failure()->isVisible();
    }));
    // The status label shows the fixed failed text, while the failure label carries the reason,
    // which only has to be non-empty.
    EXPECT_EQ(page->status()->text(), QString::fromUtf8(DemoPage::failedText));
    EXPECT_FALSE(page->failure()->text().isEmpty());
    EXPECT_FALSE(shown.textField);
    EXPECT_FALSE(shown.classes.count("sorvalind::ConnectionSettingsView"));
    EXPECT_FALSE(
        saveScreenshot(*mainContent()->window(), QStringLiteral("shell"), QStringLiteral("demo-failed"))
            .isEmpty());
    windows.reset();
}

} // namespace
} // namespace sorvalind::test
