// The start-up failure page and the reset button over a real coordinator:
// what each shows, when the reset can be asked for, and that only "Delete
// Everything" deletes.

#include "forms_fixture.h"
#include "shell/qt_text.h"

#include "app_model/saved_server.h"
#include "shell/reset_texts.h"
#include "shell/reset_views.h"
#include "shell/startup_failure_view.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <atomic>

namespace sorvalind::test {
namespace {

// The fixture adds a coordinator whose keyring clean-up can be made to throw, so that a reset can
// fail on demand.
struct ResetViews : FormsFixture {
    // The keyring clean-up of a reset fails while `keyringStuck` is set.
    std::atomic<bool> keyringStuck{false};

    void makeResettableCoordinator() {
        AppCoordinator::Credentials credentials = this->credentials();
        // The fixture's credentials are reused; only removeAll is replaced, and it delegates to
        // credentialStore whenever the flag is clear.
        credentials.removeAll = [this] {
            if (keyringStuck) throw std::runtime_error("The keyring could not be changed.");
            credentialStore.removeAll();
        };
        coordinator = AppCoordinator::create(
            environment(), AppResetStorage::live(paths, domains, std::string(ownApplicationIdentifier)),
            credentials);
    }
};

TEST_F(ResetViews, AFailedLaunchShowsItsMessageWithoutAnAction) {
    // A relative base path makes the launch fail; the ASSERT below confirms that a start-up error
    // was recorded.
    paths.setBase("relative");
    makeCoordinator();
    launch();
    ASSERT_TRUE(coordinator->startupError().value());

    // After a failed open, the page shows the open-failed title and the coordinator's message word
    // for word. It offers no retry button.
    AppStartupFailure page(coordinator);
    page.resize(780, 540);
    page.show();
    settle();
    EXPECT_EQ(page.title()->text(), toQString(ResetTexts::openFailedTitle));
    EXPECT_EQ(page.message()->text().toStdString(), *coordinator->startupError().value());
    // Plain text, so a message containing markup characters is shown as written.
    EXPECT_EQ(page.message()->textFormat(), Qt::PlainText);
    EXPECT_FALSE(page.retryButton()->isVisible());
}

TEST_F(ResetViews, AFailedResetOffersARetryThatClearsTheFailureAndSucceeds) {
    // A saved server gives the reset something to delete; the last check of this test confirms
    // that the server is gone.
    saveServer(preferences, configuration());
    makeResettableCoordinator();
    launch();
    ASSERT_TRUE(current());
    // The flag is set before the reset, so the reset's keyring step throws. The coordinator then
    // reports resetFailed and has no current model.
    keyringStuck = true;
    reset();
    ASSERT_TRUE(coordinator->resetFailed().value());
    ASSERT_EQ(current(), nullptr);

    AppStartupFailure page(coordinator);
    page.resize(780, 540);
    page.show();
    settle();
    EXPECT_EQ(page.title()->text(), toQString(ResetTexts::resetFailedTitle));
    ASSERT_TRUE(coordinator->startupError().value());
    EXPECT_EQ(page.message()->text().toStdString(), *coordinator->startupError().value());
    ASSERT_TRUE(page.retryButton()->isVisible());
    EXPECT_EQ(page.retryButton()->text(), toQString(ResetTexts::retryReset));
    screenshot(page, "reset_failure");

    // The flag is cleared before the click, so the retried reset succeeds.
    keyringStuck = false;
    page.retryButton()->click();
    // The retry clears the failure and the message at once.
    EXPECT_FALSE(coordinator->resetFailed().value());
    EXPECT_EQ(coordinator->startupError().value(), std::nullopt);
    driveUI([&] { return current() != nullptr; });
    // The model made after the reset has no server configuration.
    EXPECT_EQ(current()->configuration(), std::nullopt);
    EXPECT_FALSE(preferences.contains("server"));
}

TEST_F(ResetViews, TheButtonAsksFirstAndOnlyDeleteEverythingResets) {
    saveServer(preferences, configuration());
    makeCoordinator();
    launch();
    ASSERT_TRUE(current());
    // The model is kept, so that after Cancel the test can check that the very same instance is
    // still current.
    const auto library = current();

    QWidget window;
    window.resize(600, 200);
    auto* button = new ResetAppButton(coordinator, &window);
    button->move(20, 20);
    button->adjustSize();
    window.show();
    settle();
    EXPECT_EQ(button->text(), toQString(ResetTexts::resetButton));
    ASSERT_TRUE(button->isEnabled());

    button->click();
    settle();
    // confirmation() gives the open dialog, and null once it has closed, as checked after Cancel.
    QMessageBox* confirmation = button->confirmation();
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(confirmation->windowModality(), Qt::WindowModal);
    EXPECT_EQ(confirmation->textFormat(), Qt::PlainText);
    EXPECT_EQ(confirmation->text(), toQString(ResetTexts::confirmTitle));
    EXPECT_TRUE(confirmation->informativeText().contains(toQString(ResetTexts::confirmMessage)));
    // Return and Escape both mean Cancel.
    ASSERT_NE(confirmation->defaultButton(), nullptr);
    EXPECT_EQ(confirmation->defaultButton()->text(), toQString(ResetTexts::cancel));
    EXPECT_EQ(confirmation->escapeButton(), confirmation->defaultButton());
    screenshot(*confirmation, "reset_confirmation");

    // Cancel: nothing is touched.
    confirmation->defaultButton()->click();
    settle();
    EXPECT_EQ(button->confirmation(), nullptr);
    EXPECT_FALSE(coordinator->isResetting().value());
    EXPECT_EQ(current(), library);
    EXPECT_TRUE(preferences.contains("server"));

    button->click();
    settle();
    ASSERT_NE(button->confirmation(), nullptr);
    button->deleteButton()->click();
    // Checked before any settling: the reset starts at the click itself.
    EXPECT_TRUE(coordinator->isResetting().value());
    settle();
    // No second reset while one runs.
    EXPECT_FALSE(button->isEnabled());
    // The button is re-enabled only once the reset ends. The new model then has no configuration,
    // and the saved server is removed.
    driveUI([&] { return !coordinator->isResetting().value(); });
    EXPECT_TRUE(button->isEnabled());
    ASSERT_TRUE(current());
    EXPECT_EQ(current()->configuration(), std::nullopt);
    EXPECT_FALSE(preferences.contains("server"));
}

TEST_F(ResetViews, TheFocusRingShowsOnlyWithKeyboardFocusAndTakesNoRoom) {
    makeCoordinator();
    launch();
    QWidget window;
    window.resize(400, 120);
    auto* button = new ResetAppButton(coordinator, &window);
    button->move(20, 20);
    button->adjustSize();
    auto* other = new QPushButton(QStringLiteral("Other"), &window);
    other->move(250, 20);
    window.show();
    window.activateWindow();
    // Keyboard focus is given only within the active window, so the window is made active
    // explicitly as well as asked to activate.
    QApplication::setActiveWindow(&window);
    // Focus goes to the other button first, so the baseline grab shows the reset button without
    // focus.
    other->setFocus(Qt::TabFocusReason);
    settle();
    ASSERT_FALSE(button->hasFocus());
    const QSize size = button->size();
    const QImage plain = button->grab().toImage();

    button->setFocus(Qt::TabFocusReason);
    settle();
    ASSERT_TRUE(button->hasFocus());
    // The size is unchanged, so the focus ring is drawn inside the button's existing rectangle.
    EXPECT_EQ(button->size(), size);
    const QImage ring = button->grab().toImage();
    // On the left edge, halfway down: the ring's dark stroke, or nothing.
    const QPoint edge(0, ring.height() / 2);
    EXPECT_NE(plain.pixelColor(edge), ring.pixelColor(edge));
    // A lightness below 120 (out of 255) marks the stroke as dark.
    EXPECT_LT(ring.pixelColor(edge).lightness(), 120);
    // Inside, both are the same red.
    const QPoint inside(ring.width() / 2, 6);
    EXPECT_EQ(plain.pixelColor(inside), ring.pixelColor(inside));
}

TEST_F(ResetViews, TheButtonIsDisabledDuringASignIn) {
    makeCoordinator();
    launch();
    ResetAppButton button(coordinator);
    button.show();
    settle();
    ASSERT_TRUE(button.isEnabled());

    // The gate holds the server's ping requests, so the sign-in stays in progress for as long as
    // the test needs.
    MethodGate ping(*server, "ping");
    const TaskHandle signIn = coordinator->connect(server->baseUrl(), "alice", "sesame", true);
    // One ping arriving at the server shows the sign-in is under way; the button must be disabled
    // by then.
    driveUI([&] { return requests("ping") == 1; });
    EXPECT_FALSE(button.isEnabled());
    ping.openAll();
    driveUI([&] { return signIn.isFinished(); });
    EXPECT_TRUE(button.isEnabled());
    // Syncing is allowed to finish before the fixture tears down.
    drive([&] { return !current()->syncing().value(); });
}

} // namespace
} // namespace sorvalind::test
