// A saved server whose password cannot be found: the window opens Settings
// with the sign-in form asking for the password, at the first show and when
// the password goes missing later, and the footer's "Sign In Again…" brings
// the form back. The windows hold the application's own views.

#include "support/widgets/gui_model_world.h"
#include "support/widgets/gui_wait.h"
#include "support/widgets/screenshots.h"

#include "app_model/model_fakes.h"
#include "library_window/library_sidebar.h"
#include "library_window/library_window.h"
#include "shell/app_windows.h"
#include "shell/http_consent_view.h"
#include "shell/library_root.h"
#include "shell/main_content.h"
#include "shell/main_window_factory.h"
#include "shell/settings_page.h"
#include "shell/settings_section.h"
#include "shell/shell_views.h"
#include "shell/sign_in_form.h"
#include "shell/sign_in_texts.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>

#include <memory>

namespace sorvalind::test {
namespace {

class MissingCredentials : public ::testing::Test {
protected:
    // A server signed in to once, then the program started again on the same
    // profile, with the keyring as the test left it.
    void SetUp() override {
        ASSERT_TRUE(world.launch());
        ASSERT_TRUE(world.connect());
        world.restart();
    }
    void TearDown() override { windows.reset(); }

    void start() {
        windows = std::make_unique<AppWindows>(world.sharedCoordinator(), world.mainActor(),
                                               applicationViews(world.mainActor(), workspace), [] {});
        windows->showMain();
        windows->mainWindow()->resize(1180, 780);
        ASSERT_TRUE(world.launch());
        ASSERT_TRUE(waitUntil([&] { return window() != nullptr; }));
        settle();
    }
    LibraryWindow* window() {
        const LibraryRoot* root = windows->content()->libraryRoot();
        return root && root->model() == world.current() ? root->factory()->window() : nullptr;
    }
    SettingsView* settings() { return window() ? window()->findChild<SettingsView*>() : nullptr; }
    void settle() {
        for (int i = 0; i < 4; ++i)
            processEvents();
    }

    // Settings shows its sign-in form asking for the password again.
    void expectPasswordAsked() {
        const auto model = world.current();
        ASSERT_TRUE(waitUntil([&] {
            settle();
            return settings() && settings()->signInForm()->isVisible();
        }));
        EXPECT_EQ(model->route().value(), std::optional<std::string>("Settings"));
        EXPECT_TRUE(world.coordinator().connectionPresented().value());
        ConnectionSettingsView* form = settings()->signInForm();
        EXPECT_FALSE(settings()->serverSummary()->isVisible());
        EXPECT_EQ(form->introduction()->text().toStdString(), SignInTexts::passwordMissing);
        EXPECT_EQ(form->addressField()->text().toStdString(), world.server().baseUrl());
        EXPECT_TRUE(form->passwordField()->text().isEmpty());
        EXPECT_FALSE(form->cancelButton()->isVisible()) << "the password is needed";
        EXPECT_EQ(windows->mainWindow()->focusWidget(), form->passwordField());
        QPushButton* signIn = window()->sidebar()->signInButton();
        EXPECT_TRUE(signIn->isVisible());
        EXPECT_EQ(signIn->text(), QStringLiteral("Sign In Again…"));
    }

    GuiModelWorld world;
    RecordingWorkspace workspace;
    std::unique_ptr<AppWindows> windows;
};

TEST_F(MissingCredentials, TheFirstShowOpensSettingsWithTheFormAndSignInAgainBringsItBack) {
    world.setPasswordForgotten(true);
    start();
    ASSERT_TRUE(world.current()->credentialsMissing().value());
    expectPasswordAsked();
    EXPECT_FALSE(saveScreenshot(*windows->mainWindow(), QStringLiteral("shell"),
                                QStringLiteral("missing-password-first-show"))
                     .isEmpty());

    // Elsewhere in the library, the footer's button asks again.
    world.current()->setRoute(std::string("Albums"));
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return !settings();
    }));
    window()->sidebar()->signInButton()->click();
    expectPasswordAsked();

    // The password entered again signs in, and the form gives way.
    ConnectionSettingsView* form = settings()->signInForm();
    world.setPasswordForgotten(false);
    form->passwordField()->setText(QStringLiteral("sesame"));
    form->consent()->toggle()->click();
    ASSERT_TRUE(form->connectButton()->isEnabled());
    const std::weak_ptr<AppModel> before = world.current();
    form->connectButton()->click();
    ASSERT_TRUE(waitUntil([&] {
        settle();
        const auto model = world.current();
        return !world.coordinator().connectionPresented().value() && model && model->api() &&
               !model->credentialsMissing().value();
    }));
    // The library signed in before is let go once its shutdown ends.
    if (before.lock() != world.current()) {
        EXPECT_TRUE(waitUntil([&] {
            settle();
            return before.expired();
        }));
    }
}

TEST_F(MissingCredentials, APasswordFoundMissingLaterOpensSettingsWithTheForm) {
    world.setKeyringLocked(true);
    start();
    const auto model = world.current();
    ASSERT_TRUE(model->credentialsLocked().value());
    EXPECT_NE(model->route().value(), std::optional<std::string>("Settings")) << "locked is not missing";

    // Unlocked at last, the keyring no longer holds the password.
    world.setKeyringLocked(false);
    world.setPasswordForgotten(true);
    window()->sidebar()->signInButton()->click();
    ASSERT_TRUE(waitUntil([&] { return model->credentialsMissing().value(); }));
    expectPasswordAsked();
}

} // namespace
} // namespace sorvalind::test
