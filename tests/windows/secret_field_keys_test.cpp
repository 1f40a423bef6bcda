// What the accessibility bus's keyboard listeners hear as a password is
// typed into the first-run form, through Qt's own bridge, with listeners
// registered as Orca 43 registers its own: no character of the password,
// whatever clients come and go and whatever keys were pressed before, and a
// key meant for the reader reaches the reader and never a field. Keys go to
// the window as the window system gives them. Run under scripts/with-reader
// (scripts/test does); elsewhere these tests skip.

#include "other_program_window.h"
#include "windows_fixture.h"
#include "x_keyboard.h"

#include "support/widgets/bus_keyboard_listener.h"

#include "app_model/model_fakes.h"
#include "runtime/thread_executor.h"
#include "shell/http_consent_view.h"
#include "shell/shell_views.h"
#include "shell/sign_in_form.h"

#include <QAccessible>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QWindow>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

namespace sorvalind::test {
namespace {

class ReaderKeys : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() == QStringLiteral("offscreen"))
            GTEST_SKIP() << "no accessibility bridge: run under scripts/with-reader";
        ShellViews views = applicationViews(world.mainActor(), workspace);
        views.songRowWorker = &workers;
        windows = std::make_unique<AppWindows>(world.sharedCoordinator(), world.mainActor(), std::move(views),
                                               [] {});
        ASSERT_TRUE(waitUntil([] { return QAccessible::isActive(); }, std::chrono::seconds(20)))
            << "the bridge never reached the accessibility bus";
        ASSERT_NO_FATAL_FAILURE(openFirstRunForm());
    }
    void TearDown() override {
        if (reader) {
            EXPECT_TRUE(reader->gaveBackEveryKey(*window)) << "Qt's bridge kept a key";
        }
        reader.reset();
        windows.reset();
    }

    // The first-run form over the loopback server's address, HTTP
    // consented, its window the active one.
    void openFirstRunForm() {
        windows->showMain();
        QMainWindow& main = *windows->mainWindow();
        ASSERT_TRUE(world.launch());
        ASSERT_TRUE(waitUntil([&] { return main.findChild<ConnectionSettingsView*>() != nullptr; }));
        main.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
        form = main.findChild<ConnectionSettingsView*>();
        form->addressField()->setText(QString::fromStdString(world.server().baseUrl()));
        form->usernameField()->setText(QStringLiteral("alice"));
        processEvents();
        form->consent()->toggle()->click();
        window = main.windowHandle();
    }
    // The keyboard on Username, then moved on to Password by Tab.
    void tabIntoPassword() {
        form->usernameField()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitUntil([&] { return form->usernameField()->hasFocus(); }));
        QTest::keyClick(window, Qt::Key_Tab);
        ASSERT_TRUE(waitUntil([&] { return form->passwordField()->hasFocus(); }));
    }
    // Typed as the keyboard types, into wherever the keyboard is.
    void type(const QString& characters) {
        for (const QChar character : characters)
            QTest::keyClick(window, character.toLatin1());
    }
    bool passwordReads(const QString& text) {
        return waitUntil([&] { return form->passwordField()->text() == text; });
    }

    GuiModelWorld world;
    WorkerPool workers{2, "reader-keys-test"};
    RecordingWorkspace workspace;
    std::unique_ptr<AppWindows> windows;
    // The reader's keyboard listener, which each test starts.
    std::unique_ptr<BusKeyboardListener> reader;
    ConnectionSettingsView* form = nullptr;
    QWindow* window = nullptr;
};

// Counts the keys Qt's bridge gives the program back unanswered, as it says
// it does, once the listeners' answer has not come within its tenth of a
// second: a key a listener consumes then reaches the program after all. One
// at a time, on the GUI thread; the bridge speaks from there.
class LateAnswers {
public:
    LateAnswers() {
        count_ = 0;
        previous_ = qInstallMessageHandler(&LateAnswers::note);
    }
    ~LateAnswers() { qInstallMessageHandler(previous_); }
    LateAnswers(const LateAnswers&) = delete;
    LateAnswers& operator=(const LateAnswers&) = delete;

    int count() const { return count_; }

private:
    static void note(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (message.startsWith(QStringLiteral("QSpiApplication::keyEventError"))) ++count_;
        if (const QtMessageHandler previous = previous_) previous(type, context, message);
    }

    static inline std::atomic<int> count_{0};
    static inline std::atomic<QtMessageHandler> previous_{nullptr};
};

// A client of the bus coming or going while the password field has the
// keyboard (another tool, a reader restarting) has Qt's bridge install its
// listeners' key filter again, ahead of every filter installed before. The
// keys typed next still reach the field and no listener, the reader's or
// the tool's.
TEST_F(ReaderKeys, NoCharacterOfAPasswordReachesAListenerAsClientsComeAndGo) {
    reader = BusKeyboardListener::start();
    ASSERT_NE(reader, nullptr) << "no keyboard listener on the bus";
    std::unique_ptr<BusKeyboardListener> tool;
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"another tool connects", [&] { tool = BusKeyboardListener::start(); }},
        {"the tool leaves", [&] { tool.reset(); }},
        {"the reader restarts",
         [&] {
             reader.reset();
             reader = BusKeyboardListener::start();
         }},
    };
    // What the listeners heard, when one heard any of `characters`.
    const auto heard = [&](const QString& characters) -> std::string {
        QStringList presses = reader ? reader->presses() : QStringList();
        if (tool) presses << tool->presses();
        const bool any = (reader && reader->heardAnyOf(characters)) || (tool && tool->heardAnyOf(characters));
        return any ? presses.join(QLatin1Char(' ')).toStdString() : std::string();
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        form->passwordField()->clear();
        ASSERT_NO_FATAL_FAILURE(tabIntoPassword());
        reader->clear();
        type(QStringLiteral("qz"));
        ASSERT_TRUE(passwordReads(QStringLiteral("qz")));
        EXPECT_EQ(heard(QStringLiteral("qz")), "");
        change.change();
        ASSERT_NE(reader, nullptr);
        type(QStringLiteral("jx"));
        ASSERT_TRUE(passwordReads(QStringLiteral("qzjx"))) << form->passwordField()->text().toStdString();
        EXPECT_EQ(heard(QStringLiteral("jx")), "");
    }
}

// A reader's modifier (Insert or Caps Lock) pressed in the program, whose
// release went to another program that took the keyboard meanwhile, is not
// held once the program has the keyboard back: the password typed then
// reaches no listener. The modifier itself reached the reader, and once
// pressed again its commands do.
TEST_F(ReaderKeys, AReadersModifierReleasedInAnotherProgramLeavesThePasswordUnheard) {
    const std::unique_ptr<OtherProgramWindow> other = OtherProgramWindow::open();
    ASSERT_NE(other, nullptr);
    reader = BusKeyboardListener::start();
    ASSERT_NE(reader, nullptr) << "no keyboard listener on the bus";
    QLineEdit* password = form->passwordField();
    ASSERT_NO_FATAL_FAILURE(tabIntoPassword());
    const struct {
        Qt::Key key;
        const char* name;
    } modifiers[] = {{Qt::Key_Insert, "Insert"}, {Qt::Key_CapsLock, "Caps_Lock"}};
    for (const auto& modifier : modifiers) {
        SCOPED_TRACE(modifier.name);
        password->clear();
        reader->clear();
        QTest::keyPress(window, modifier.key);
        ASSERT_TRUE(reader->hears(QString::fromLatin1(modifier.name)));
        other->takeKeyboard();
        ASSERT_TRUE(waitUntil([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }));
        other->giveKeyboardTo(windows->mainWindow()->winId());
        ASSERT_TRUE(waitUntil([&] {
            return QGuiApplication::applicationState() == Qt::ApplicationActive && password->hasFocus();
        }));
        type(QStringLiteral("qz"));
        ASSERT_TRUE(passwordReads(QStringLiteral("qz")));
        EXPECT_FALSE(reader->heardAnyOf(QStringLiteral("qz")))
            << reader->presses().join(QLatin1Char(' ')).toStdString();

        // Pressed again, it has the reader hear its command.
        QTest::keyPress(window, modifier.key);
        QTest::keyClick(window, Qt::Key_H);
        QTest::keyRelease(window, modifier.key);
        EXPECT_TRUE(reader->hears(QStringLiteral("h")));
        ASSERT_TRUE(reader->hears(QString::fromLatin1(modifier.name), false));
    }
}

// Caps Lock that locks, as it does for a user whose reader does not take
// it, is no reader's modifier: capitals typed while it is still down reach
// the field and no listener. Pressed on the window system's own keyboard,
// which gives the keys the lock's state.
TEST_F(ReaderKeys, CapitalsTypedWhileALockingCapsLockIsDownReachOnlyTheField) {
    const std::unique_ptr<XKeyboard> keyboard = XKeyboard::open();
    ASSERT_NE(keyboard, nullptr);
    reader = BusKeyboardListener::start();
    ASSERT_NE(reader, nullptr) << "no keyboard listener on the bus";
    form->passwordField()->clear();
    ASSERT_NO_FATAL_FAILURE(tabIntoPassword());
    reader->clear();
    keyboard->press("Caps_Lock");
    keyboard->click("q");
    keyboard->release("Caps_Lock");
    keyboard->click("z");
    // Unlocked again, for what follows.
    keyboard->press("Caps_Lock");
    keyboard->click("j");
    keyboard->release("Caps_Lock");
    keyboard->click("x");
    ASSERT_TRUE(reader->hears(QStringLiteral("Caps_Lock"), false));
    ASSERT_TRUE(passwordReads(QStringLiteral("QZJx"))) << form->passwordField()->text().toStdString();
    EXPECT_FALSE(reader->heardAnyOf(QStringLiteral("QZJXqzjx")))
        << reader->presses().join(QLatin1Char(' ')).toStdString();
}

// A reader's command typed in the password field that the listeners give
// back (a reader that has no such command, or answers after Qt's tenth of
// a second, its command consumed too late) goes into no field: the keys
// the bridge gives back come in order, so once the Tab typed after it has
// moved the keyboard on, the command has come back.
TEST_F(ReaderKeys, AReadersCommandGivenBackNeverBecomesPartOfAPassword) {
    reader = BusKeyboardListener::start();
    ASSERT_NE(reader, nullptr) << "no keyboard listener on the bus";
    QLineEdit* password = form->passwordField();
    password->clear();
    ASSERT_NO_FATAL_FAILURE(tabIntoPassword());
    type(QStringLiteral("qz"));
    QTest::keyPress(window, Qt::Key_Insert);
    QTest::keyClick(window, Qt::Key_H);
    QTest::keyRelease(window, Qt::Key_Insert);
    QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_TRUE(waitUntil([&] { return !password->hasFocus(); }));
    EXPECT_TRUE(reader->hears(QStringLiteral("h")));
    EXPECT_EQ(password->text().toStdString(), "qz");
}

// A reader's command typed while keys wait for a Tab that may put the
// keyboard in the password field, the Tab kept by the listener as a command
// of its own, is the reader's: the listener hears it and consumes it, and
// it reaches no field, as a character or as a move of the caret. A
// character typed meanwhile still waits for the Tab, and then goes where
// the keyboard stayed. What a listener consumes stays from the program only
// when its answer comes within Qt's tenth of a second: where the answer to
// a key came later, the fields are not judged.
TEST_F(ReaderKeys, AReadersCommandTypedWhileKeysWaitForATabIsTheReaders) {
    reader = BusKeyboardListener::start([](const ListenedKey& key) {
        return key.readerModifierDown || key.name == QStringLiteral("Tab") ||
               key.name.startsWith(QStringLiteral("KP_"));
    });
    ASSERT_NE(reader, nullptr) << "no keyboard listener on the bus";
    QLineEdit* username = form->usernameField();
    QLineEdit* password = form->passwordField();
    const struct {
        const char* what;
        // The command's key, and the last key it sends.
        const char* heard;
        const char* last;
        std::function<void()> type;
    } commands[] = {
        {"Insert+H", "h", "Insert",
         [&] {
             QTest::keyPress(window, Qt::Key_Insert);
             QTest::keyClick(window, Qt::Key_H);
             QTest::keyRelease(window, Qt::Key_Insert);
         }},
        // Home on the keypad, with Num Lock off: a reader's review command.
        {"the keypad's Home", "KP_Home", "KP_Home",
         [&] { QTest::keyClick(window, Qt::Key_Home, Qt::KeypadModifier); }},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.what);
        username->setText(QStringLiteral("alice"));
        password->clear();
        username->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitUntil([&] { return username->hasFocus(); }));
        username->end(false);
        reader->clear();
        const LateAnswers late;
        QTest::keyClick(window, Qt::Key_Tab);
        command.type();
        QTest::keyClick(window, Qt::Key_Q);
        EXPECT_TRUE(reader->hears(QString::fromLatin1(command.heard)))
            << reader->presses().join(QLatin1Char(' ')).toStdString();
        ASSERT_TRUE(reader->hears(QString::fromLatin1(command.last), false));
        ASSERT_TRUE(
            waitUntil([&] { return (username->text() + password->text()).contains(QLatin1Char('q')); }));
        if (late.count() > 0) continue;
        EXPECT_EQ(username->text().toStdString(), "aliceq");
        EXPECT_EQ(password->text().toStdString(), "");
        EXPECT_TRUE(username->hasFocus());
    }
}

} // namespace
} // namespace sorvalind::test
