// The real views handed to the windows: each factory builds its own view,
// and the main content shows the start-up failure page a failed launch
// leaves behind.

#include "forms_fixture.h"

#include "shell/help_window.h"
#include "shell/library_root.h"
#include "shell/main_content.h"
#include "shell/qt_text.h"
#include "shell/reset_texts.h"
#include "shell/settings_page.h"
#include "shell/shell_views.h"
#include "shell/sign_in_form.h"
#include "shell/startup_failure_view.h"

#include <QLabel>

namespace sorvalind::test {
namespace {

// Adds nothing to FormsFixture; each test relies on its makeCoordinator, launch and settle helpers
// and on the main and workspace members it supplies.
struct ApplicationViews : FormsFixture {};

TEST_F(ApplicationViews, EachFactoryBuildsItsView) {
    makeCoordinator();
    launch();
    // Each factory is called with a local parent, so every widget it builds belongs to that parent
    // and goes away with it when the test ends.
    const ShellViews views = applicationViews(main, workspace);
    QWidget parent;
    // qobject_cast gives null unless the widget is of that exact class or derives from it, so each
    // check shows which view the factory built, not merely that it built something.
    EXPECT_NE(qobject_cast<ConnectionSettingsView*>(views.signInForm(coordinator, &parent)), nullptr);
    EXPECT_NE(qobject_cast<AppStartupFailure*>(views.startupFailure(coordinator, &parent)), nullptr);
    EXPECT_NE(qobject_cast<SettingsView*>(views.settingsPage(current(), coordinator, &parent)), nullptr);
    EXPECT_NE(qobject_cast<HelpView*>(views.help(&parent)), nullptr);
}

TEST_F(ApplicationViews, AFailedLaunchFillsTheMainContentWithItsFailurePage) {
    // A relative base makes the launch fail, and the start-up error it leaves is what MainContent
    // must turn into its failure page.
    paths.setBase("relative");
    makeCoordinator();
    launch();
    ASSERT_TRUE(coordinator->startupError().value());
    MainContent content(coordinator, applicationViews(main, workspace));
    content.resize(780, 540);
    content.show();
    settle();
    const QList<AppStartupFailure*> pages = content.findChildren<AppStartupFailure*>();
    // Exactly one failure page is expected, so a content that stacked a second page on top of the
    // first would fail here.
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages.front()->isVisible());
    EXPECT_EQ(pages.front()->title()->text(), toQString(ResetTexts::openFailedTitle));
}

TEST_F(ApplicationViews, TheFirstRunPageHoldsTheRealSignInForm) {
    makeCoordinator();
    launch();
    ASSERT_FALSE(coordinator->startupError().value());
    MainContent content(coordinator, applicationViews(main, workspace));
    content.resize(1180, 780);
    content.show();
    settle();
    ASSERT_NE(content.libraryRoot(), nullptr);
    EXPECT_TRUE(content.libraryRoot()->isFirstRun());
    const QList<ConnectionSettingsView*> forms = content.findChildren<ConnectionSettingsView*>();
    ASSERT_EQ(forms.size(), 1);
    EXPECT_TRUE(forms.front()->isVisible());
    // The link's text starts where the form's title does, not at the form's outer edge.
    const auto* area = content.findChild<QWidget*>(QStringLiteral("privacyPolicy"));
    ASSERT_NE(area, nullptr);
    const auto* link = area->findChild<QLabel*>();
    const QList<QLabel*> formLabels = forms.front()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    ASSERT_NE(link, nullptr);
    ASSERT_FALSE(formLabels.isEmpty());
    // Both points are mapped into the content's coordinates. The link is measured from its
    // contents rect, which leaves out its margins, and the form's first direct-child label from
    // its own origin, so the two x values match only when the link's text lines up with that
    // label.
    EXPECT_EQ(link->mapTo(&content, link->contentsRect().topLeft()).x(),
              formLabels.front()->mapTo(&content, QPoint(0, 0)).x());
    // The test expects saveScreenshot to give back a non-empty result for the first-run form.
    EXPECT_FALSE(
        saveScreenshot(content, QStringLiteral("shell"), QStringLiteral("first-run-form")).isEmpty());
}

} // namespace
} // namespace sorvalind::test
