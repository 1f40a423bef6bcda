// The sign-in form over a real coordinator and the loopback server: its HTTP
// rows and Connect's enabling as the user types, a failed and a successful
// sign-in, the prefill, the missing-password state and the keys.

#include "forms_fixture.h"
#include "shell/qt_text.h"

#include "shell/http_consent_view.h"
#include "shell/sign_in_form.h"
#include "shell/sign_in_texts.h"

#include "app_model/saved_server.h"
#include "model/http_connection_consent_texts.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace sorvalind::test {
namespace {

// Fixture over FormsFixture that owns one sign-in view; each test calls makeCoordinator and launch
// before open, because the view is built over the coordinator those calls produce.
struct SignInForm : FormsFixture {
    std::unique_ptr<ConnectionSettingsView> form;

    void open() {
        // The view is made from the fixture's current coordinator, so a saved server or a keyring
        // failure must be in place before makeCoordinator for the form to see it.
        form = std::make_unique<ConnectionSettingsView>(coordinator);
        form->resize(640, 420);
        form->show();
        // settle lets queued events run, so visibility and enabled states are checked after the
        // form has reacted to being shown.
        settle();
    }
    // The defaults give a username and password that are not empty, so the cases at the top of the
    // first test vary only the address; passing "" for one of them checks the empty-field rule.
    void fill(const std::string& address, const std::string& user = "alice",
              const std::string& password = "sesame") {
        form->addressField()->setText(QString::fromStdString(address));
        form->usernameField()->setText(QString::fromStdString(user));
        form->passwordField()->setText(QString::fromStdString(password));
        // Settling after the three edits lets the form update its consent row, blocked label and
        // Connect button before the test reads them.
        settle();
    }
    // Sends the key straight to the password field with no modifier and no settle afterwards, so a
    // Return that starts a sign-in can be checked through isWorking on the very next line.
    void press(int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(form->passwordField(), &event);
    }
    // Clicks Connect, then runs the UI loop until isWorking turns false, which happens when the
    // attempt ends with either an error or a success.
    void connectAndWait() {
        form->connectButton()->click();
        driveUI([&] { return !form->isWorking(); });
    }
};

TEST_F(SignInForm, ShowsTheHTTPRowsAndEnablesConnectByTheAddress) {
    makeCoordinator();
    launch();
    open();
    struct Case {
        const char* address;
        bool consent;
        bool blocked;
        bool enabled;
    };
    const Case cases[] = {
        {"https://music.example.com", false, false, true},
        {" http://192.168.1.5:4533/ ", true, false, false},
        {"HTTP://10.0.0.2", true, false, false},
        {"http://[fd00::1]/", true, false, false},
        {"http://music.example.com", false, true, false},
        {"localhost:4533", false, false, true},
        {"not a url", false, false, true},
    };
    for (const Case& c : cases) {
        // Names the failing address in any expectation message from this pass of the loop.
        SCOPED_TRACE(c.address);
        fill(c.address);
        EXPECT_EQ(form->consent()->isVisible(), c.consent);
        EXPECT_EQ(form->blockedLabel()->isVisible(), c.blocked);
        EXPECT_EQ(form->connectButton()->isEnabled(), c.enabled);
    }
    fill("http://music.example.com");
    // Saves a picture of the blocked state for the public-HTTP address.
    screenshot(*form, "sign_in_blocked");

    // Consent enables Connect for exactly the address it was given for.
    fill("http://192.168.1.5:4533");
    // The address was just typed, so no consent carries over from the earlier cases.
    ASSERT_FALSE(form->consent()->accepted());
    form->consent()->toggle()->click();
    settle();
    EXPECT_TRUE(form->allowsHTTP());
    EXPECT_TRUE(form->connectButton()->isEnabled());
    EXPECT_EQ(form->consent()->warningLabel()->text(), toQString(HTTPConnectionConsentTexts::warning));
    screenshot(*form, "sign_in_consent");
    // Moves the cursor to the end without selecting; appending "0" turns port 4533 into 45330, a
    // different address, so the consent given for the old one must lapse and Connect must disable
    // again.
    form->addressField()->end(false);
    form->addressField()->insert("0");
    settle();
    EXPECT_FALSE(form->allowsHTTP());
    EXPECT_FALSE(form->consent()->accepted());
    EXPECT_FALSE(form->connectButton()->isEnabled());

    // Without a field, no Connect.
    fill("https://music.example.com", "alice", "");
    // An empty password keeps Connect disabled even for an HTTPS address that needs no consent.
    EXPECT_FALSE(form->connectButton()->isEnabled());
}

TEST_F(SignInForm, AFailureKeepsTheFieldsAndASuccessClearsThePassword) {
    makeCoordinator();
    launch();
    open();
    EXPECT_EQ(form->introduction()->text(), toQString(SignInTexts::introduction));
    EXPECT_EQ(form->addressField()->placeholderText(), toQString(SignInTexts::addressPlaceholder));
    // The first-run page has nothing to go back to.
    EXPECT_FALSE(form->cancelButton()->isVisible());

    // Blanks pass the form's own test; the sign-in refuses them.
    fill("   ");
    // The blank address enables Connect, so the test can reach the sign-in's own refusal.
    ASSERT_TRUE(form->connectButton()->isEnabled());
    form->connectButton()->click();
    // Read right after the click, before any event loop runs: the working state, the "connecting"
    // label and the disabled fields are set synchronously by the click.
    EXPECT_TRUE(form->isWorking());
    EXPECT_EQ(form->connectButton()->text(), toQString(SignInTexts::connecting));
    EXPECT_FALSE(form->addressField()->isEnabled());
    EXPECT_FALSE(form->connectButton()->isEnabled());
    driveUI([&] { return !form->isWorking(); });
    ASSERT_TRUE(form->error());
    EXPECT_TRUE(form->errorLabel()->isVisible());
    // The label shows exactly the stored error string.
    EXPECT_EQ(form->errorLabel()->text().toStdString(), *form->error());
    // "sesame" is fill's default password, so the failure left every field as typed.
    EXPECT_EQ(form->passwordField()->text(), QStringLiteral("sesame"));
    EXPECT_EQ(form->addressField()->text(), QStringLiteral("   "));
    screenshot(*form, "sign_in_error");

    // A wrong password: the server's refusal, shown; a new attempt clears it.
    fill(server->baseUrl(), "alice", "wrong");
    // The loopback server's address needs consent, so it is given before connecting, otherwise
    // Connect would stay disabled.
    form->consent()->toggle()->click();
    connectAndWait();
    ASSERT_TRUE(form->error());
    const std::string refused = *form->error();
    // After a refusal the wrong password is kept for correction, not cleared.
    EXPECT_EQ(form->passwordField()->text(), QStringLiteral("wrong"));

    form->passwordField()->setText("sesame");
    settle();
    // The consent stays: only the address withdraws it.
    ASSERT_TRUE(form->connectButton()->isEnabled());
    form->connectButton()->click();
    // Checked before the loop runs: the click itself clears the earlier refusal.
    EXPECT_FALSE(form->error());
    driveUI([&] { return !form->isWorking(); });
    // The streamed message is read only when the expectation fails, that is, when an error is set.
    EXPECT_FALSE(form->error()) << *form->error();
    // On success only the password is cleared; the address and username stay as typed.
    EXPECT_TRUE(form->passwordField()->text().isEmpty());
    EXPECT_EQ(form->addressField()->text().toStdString(), server->baseUrl());
    EXPECT_EQ(form->usernameField()->text(), QStringLiteral("alice"));
    // The coordinator now has a current model whose configuration carries the username used here.
    ASSERT_TRUE(current());
    ASSERT_TRUE(current()->configuration());
    EXPECT_EQ(current()->configuration()->username(), "alice");
    // Waits until the model reports no sync running before the test ends.
    drive([&] { return !current()->syncing().value(); });
}

TEST_F(SignInForm, ReopeningPrefillsTheServerAndAsksForConsentAgain) {
    makeCoordinator();
    launch();
    // A first sign-in through the fixture must succeed (connect returns null), so that a saved
    // server exists to be prefilled.
    ASSERT_EQ(connect(), nullptr);
    // Marks the form as presented from settings, which gives it a Cancel button (checked below);
    // Escape later sets this flag back to false.
    coordinator->setConnectionPresented(true);
    QWidget window;
    window.resize(640, 420);
    // Parented to window, so the window deletes the view when it goes out of scope at the end of
    // the test.
    auto* view = new ConnectionSettingsView(coordinator, &window);
    view->resize(640, 420);
    window.show();
    settle();
    EXPECT_EQ(view->addressField()->text().toStdString(), server->baseUrl());
    EXPECT_EQ(view->usernameField()->text(), QStringLiteral("alice"));
    EXPECT_TRUE(view->passwordField()->text().isEmpty());
    // Consent is asked for again even though it was given for the saved server, so it is not
    // restored with the prefill.
    EXPECT_TRUE(view->consent()->isVisible());
    EXPECT_FALSE(view->consent()->accepted());
    ASSERT_TRUE(view->cancelButton()->isVisible());

    // Minimising and restoring the window keeps what was typed.
    view->addressField()->setText("https://changed.example.com");
    view->passwordField()->setText("typed");
    // Minimising and restoring fires hide and show events on the window; what the user typed must
    // survive them.
    window.setWindowState(Qt::WindowMinimized);
    settle();
    window.setWindowState(Qt::WindowNoState);
    window.show();
    settle();
    EXPECT_EQ(view->addressField()->text(), QStringLiteral("https://changed.example.com"));
    EXPECT_EQ(view->passwordField()->text(), QStringLiteral("typed"));

    // Escape is Cancel: the password goes, the settings page shows its summary.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape is delivered to the password field, the same way a user would press it while typing.
    QApplication::sendEvent(view->passwordField(), &escape);
    settle();
    EXPECT_TRUE(view->passwordField()->text().isEmpty());
    EXPECT_FALSE(coordinator->connectionPresented().value());

    // Leaving the form by the application's hand clears the password; coming
    // back prefills the saved server again.
    view->passwordField()->setText("typed");
    view->hide();
    // Checked without settling: hiding clears the password at once.
    EXPECT_TRUE(view->passwordField()->text().isEmpty());
    view->show();
    settle();
    EXPECT_EQ(view->addressField()->text().toStdString(), server->baseUrl());
}

TEST_F(SignInForm, ReturnConnectsAndEscapeDoesNothingWithoutCancel) {
    makeCoordinator();
    launch();
    open();
    // An empty password leaves Connect disabled, so Return must not start a sign-in.
    fill("https://music.example.com", "alice", "");
    press(Qt::Key_Return);
    EXPECT_FALSE(form->isWorking());
    // With no Cancel button, because the page was not presented from settings, Escape leaves the
    // form shown.
    press(Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());

    fill(server->baseUrl());
    form->consent()->toggle()->click();
    settle();
    press(Qt::Key_Return);
    // Checked right after the key press: Return starts the sign-in as a click on Connect would.
    EXPECT_TRUE(form->isWorking());
    driveUI([&] { return !form->isWorking(); });
    EXPECT_FALSE(form->error());
    drive([&] { return !current()->syncing().value(); });
}

TEST_F(SignInForm, AMissingPasswordAsksForItWithoutCancel) {
    // A saved server plus a keyring lookup that fails with itemNotFound makes the launched model
    // start with its credentials missing.
    saveServer(preferences, configuration());
    keyringFailure = std::make_exception_ptr(CredentialError::status(CredentialError::itemNotFound));
    makeCoordinator();
    launch();
    ASSERT_TRUE(current());
    ASSERT_TRUE(current()->credentialsMissing().value());

    QWidget window;
    window.resize(640, 420);
    // The form has a parent and is also held by the fixture's unique_ptr; the reset at the end
    // deletes it while the window still exists, so the window does not delete it a second time.
    form = std::make_unique<ConnectionSettingsView>(coordinator, &window);
    form->resize(640, 420);
    window.show();
    // Activating the window lets the password field take real keyboard focus.
    window.activateWindow();
    settle();
    EXPECT_EQ(form->introduction()->text(), toQString(SignInTexts::passwordMissing));
    EXPECT_EQ(form->addressField()->text().toStdString(), server->baseUrl());
    // Also accepts the window's focus widget, since hasFocus is false while the window is not
    // active.
    EXPECT_TRUE(form->passwordField()->hasFocus() || window.focusWidget() == form->passwordField());
    EXPECT_FALSE(form->cancelButton()->isVisible());
    form.reset();
}

} // namespace
} // namespace sorvalind::test
