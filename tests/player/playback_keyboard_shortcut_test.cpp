// The space-bar shortcut: the decision on its own, then on key presses sent
// through the application to real widgets in real windows.

#include "songs/playback_keyboard_shortcut.h"

#include "support/widgets/gui_wait.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace sorvalind::test {
namespace {

TEST(SpaceKeyPolicy, TogglesOnlyAPlainSpaceInTheActiveHostWindowOutsideText) {
    // plain is the one set of facts that toggles. Each case changes one or two fields from it, to
    // show which fact decides.
    const SpaceKeyFacts plain{Qt::Key_Space, Qt::NoModifier, false, true, true, false, false, false};
    struct Case {
        const char* name;
        SpaceKeyFacts facts;
        SpaceKeyVerdict verdict;
    };
    auto with = [&](auto change) {
        // The copy keeps each case independent of the baseline and of the other cases.
        SpaceKeyFacts facts = plain;
        change(facts);
        return facts;
    };
    // A keypad space still toggles, and a held repeat is swallowed without a toggle. Any other
    // key, any other modifier, another window, an inactive window, a modal or popup, typing text
    // or a pressable focus passes the key on. The last two pass even with a repeat, so they
    // outrank the repeat rule.
    const Case cases[] = {
        {"plain", plain, SpaceKeyVerdict::toggle},
        {"keypad", with([](auto& f) { f.modifiers = Qt::KeypadModifier; }), SpaceKeyVerdict::toggle},
        {"repeat", with([](auto& f) { f.autoRepeat = true; }), SpaceKeyVerdict::swallow},
        {"other key", with([](auto& f) { f.key = Qt::Key_A; }), SpaceKeyVerdict::pass},
        {"shift", with([](auto& f) { f.modifiers = Qt::ShiftModifier; }), SpaceKeyVerdict::pass},
        {"control", with([](auto& f) { f.modifiers = Qt::ControlModifier; }), SpaceKeyVerdict::pass},
        {"alt", with([](auto& f) { f.modifiers = Qt::AltModifier; }), SpaceKeyVerdict::pass},
        {"meta", with([](auto& f) { f.modifiers = Qt::MetaModifier; }), SpaceKeyVerdict::pass},
        {"altgr", with([](auto& f) { f.modifiers = Qt::GroupSwitchModifier; }), SpaceKeyVerdict::pass},
        {"other window", with([](auto& f) { f.inHostWindow = false; }), SpaceKeyVerdict::pass},
        {"inactive", with([](auto& f) { f.windowActive = false; }), SpaceKeyVerdict::pass},
        {"modal", with([](auto& f) { f.modalOrPopup = true; }), SpaceKeyVerdict::pass},
        {"typing", with([](auto& f) { f.typingText = true; }), SpaceKeyVerdict::pass},
        {"typing repeat", with([](auto& f) { f.typingText = f.autoRepeat = true; }), SpaceKeyVerdict::pass},
        {"pressable", with([](auto& f) { f.pressableFocus = true; }), SpaceKeyVerdict::pass},
        {"pressable repeat", with([](auto& f) { f.pressableFocus = f.autoRepeat = true; }),
         SpaceKeyVerdict::pass},
    };
    for (const Case& c : cases) {
        // The trace names the failing case.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(judgeSpaceKey(c.facts), c.verdict);
    }
}

TEST(SpaceKeyPolicy, KnowsWhichWidgetsTakeTypedText) {
    // Every widget is parented to window and deleted with it.
    QWidget window;
    auto* readOnly = new QLineEdit(&window);
    readOnly->setReadOnly(true);
    auto* readOnlyText = new QTextEdit(&window);
    readOnlyText->setReadOnly(true);
    auto* fixedCombo = new QComboBox(&window);
    auto* editableCombo = new QComboBox(&window);
    editableCombo->setEditable(true);
    auto* spin = new QSpinBox(&window);
    // Editable line edits and text edits take typed text and read-only ones do not; a spin box and
    // its inner line edit do, as does an editable combo's line edit; a fixed combo, a button and
    // null do not.
    EXPECT_TRUE(isTypingText(new QLineEdit(&window)));
    EXPECT_FALSE(isTypingText(readOnly));
    EXPECT_TRUE(isTypingText(new QTextEdit(&window)));
    EXPECT_FALSE(isTypingText(readOnlyText));
    EXPECT_TRUE(isTypingText(new QPlainTextEdit(&window)));
    EXPECT_TRUE(isTypingText(new QKeySequenceEdit(&window)));
    EXPECT_TRUE(isTypingText(spin));
    EXPECT_TRUE(isTypingText(spin->findChild<QLineEdit*>()));
    EXPECT_TRUE(isTypingText(editableCombo->lineEdit()));
    EXPECT_FALSE(isTypingText(fixedCombo));
    EXPECT_FALSE(isTypingText(new QPushButton(&window)));
    EXPECT_FALSE(isTypingText(nullptr));
}

TEST(SpaceKeyPolicy, KnowsWhichControlsSpacePresses) {
    QWidget window;
    // Buttons, tool buttons, check boxes, combo boxes and sliders react to space; item views,
    // labels, a plain widget and null do not.
    EXPECT_TRUE(isPressedBySpace(new QPushButton(&window)));
    EXPECT_TRUE(isPressedBySpace(new QToolButton(&window)));
    EXPECT_TRUE(isPressedBySpace(new QCheckBox(&window)));
    EXPECT_TRUE(isPressedBySpace(new QComboBox(&window)));
    EXPECT_TRUE(isPressedBySpace(new QSlider(&window)));
    EXPECT_FALSE(isPressedBySpace(new QListWidget(&window)));
    EXPECT_FALSE(isPressedBySpace(new QTableView(&window)));
    EXPECT_FALSE(isPressedBySpace(new QLabel(&window)));
    EXPECT_FALSE(isPressedBySpace(&window));
    EXPECT_FALSE(isPressedBySpace(nullptr));
}

// A window with the shortcut, a button, a search field and a list.
struct ShortcutWindow {
    // The list row is editable so that editItem can open an editor later. The window is shown and
    // must become active before any test runs, because the policy passes keys from an inactive
    // window.
    ShortcutWindow() {
        auto* column = new QVBoxLayout(&window);
        button = new QPushButton(QStringLiteral("Button"), &window);
        field = new QLineEdit(&window);
        list = new QListWidget(&window);
        auto* item = new QListWidgetItem(QStringLiteral("Row"), list);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        for (QWidget* widget : std::initializer_list<QWidget*>{button, field, list})
            column->addWidget(widget);
        shortcut = new PlaybackKeyboardShortcut([this] { ++toggles; }, &window);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        window.resize(300, 300);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Sends a key press to the focus widget as the platform would; true when
    // it came back accepted by someone.
    void press(QWidget* focus, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false) {
        // Focus changes may arrive late, so the press waits until the application reports this
        // widget as focused.
        focus->setFocus();
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == focus; }));
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, modifiers, QStringLiteral(" "), repeat);
        // sendEvent runs application event filters before the widget, as a real key does; press
        // and release share the modifiers and the repeat flag.
        QApplication::sendEvent(focus, &down);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, modifiers, QStringLiteral(" "), repeat);
        QApplication::sendEvent(focus, &up);
    }

    QWidget window;
    QPushButton* button = nullptr;
    QLineEdit* field = nullptr;
    QListWidget* list = nullptr;
    PlaybackKeyboardShortcut* shortcut = nullptr;
    // Counts calls of the shortcut's callback.
    int toggles = 0;
    // Counts clicks of the button.
    int clicks = 0;
};

TEST(PlaybackKeyboardShortcut, TogglesOnceFromAListAndLeavesTheFocusedButtonItsPress) {
    ShortcutWindow w;
    EXPECT_TRUE(w.shortcut->monitoring());
    // A plain press on the list, which space does not press, toggles once.
    w.press(w.list);
    EXPECT_EQ(w.toggles, 1);
    // Held down: the repeats are swallowed without a toggle.
    w.press(w.list, Qt::NoModifier, true);
    w.press(w.list, Qt::NoModifier, true);
    EXPECT_EQ(w.toggles, 1);
    // The keypad modifier still counts as a plain space.
    w.press(w.list, Qt::KeypadModifier);
    EXPECT_EQ(w.toggles, 2);
    // The focused button is pressed, and playback left alone.
    w.press(w.button);
    EXPECT_EQ(w.clicks, 1);
    EXPECT_EQ(w.toggles, 2);
}

// Press 1000 toggles. Release 1500 and press 1500 share a stamp, so that press is a repeat, and so
// is the pair at 1530. After the release at 1600, the press at 2400 has a new stamp and toggles
// again, making 2.
TEST(PlaybackKeyboardShortcut, APressStampedWithTheLastReleaseIsARepeat) {
    // X's repeat pairs share one time stamp; the toolkit may deliver them
    // unmarked when the press arrives after its release was handled.
    ShortcutWindow w;
    w.list->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == w.list; }));
    auto send = [&](QEvent::Type type, quint64 time) {
        QKeyEvent event(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        event.setTimestamp(time);
        QApplication::sendEvent(w.list, &event);
    };
    send(QEvent::KeyPress, 1000);
    send(QEvent::KeyRelease, 1500);
    send(QEvent::KeyPress, 1500); // the pair: a repeat
    send(QEvent::KeyRelease, 1530);
    send(QEvent::KeyPress, 1530);
    send(QEvent::KeyRelease, 1600); // let go
    EXPECT_EQ(w.toggles, 1);
    send(QEvent::KeyPress, 2400); // pressed again
    EXPECT_EQ(w.toggles, 2);
}

// A space in the field types a space, shift and control presses on the button pass, and the row
// editor opened by editItem takes focus and the key; none toggles.
TEST(PlaybackKeyboardShortcut, LeavesTypingModifiersAndOpenEditorsAlone) {
    ShortcutWindow w;
    w.press(w.field);
    EXPECT_EQ(w.field->text(), " ");
    w.press(w.button, Qt::ShiftModifier);
    w.press(w.button, Qt::ControlModifier);
    w.list->editItem(w.list->item(0));
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor, w.list);
    w.press(editor);
    EXPECT_EQ(w.toggles, 0);
}

TEST(PlaybackKeyboardShortcut, PassesTheKeyWhileAModalDialogIsUp) {
    ShortcutWindow w;
    QDialog dialog(&w.window);
    dialog.setModal(true);
    dialog.show();
    // The dialog counts only once the application reports it as the active modal widget.
    ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(&dialog, &down);
    EXPECT_EQ(w.toggles, 0);
}

TEST(PlaybackKeyboardShortcut, PassesTheKeyOfAnotherWindow) {
    ShortcutWindow w;
    QWidget other;
    auto* otherButton = new QPushButton(QStringLiteral("Other"), &other);
    other.show();
    other.activateWindow();
    // The other window must be active so the key belongs to it and not to the host.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    otherButton->setFocus();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(otherButton, &down);
    EXPECT_EQ(w.toggles, 0);
}

// monitoring is off while the host window is hidden and back on when it is shown.
TEST(PlaybackKeyboardShortcut, KeepsItsFilterOnlyWhileInAShownWindow) {
    ShortcutWindow w;
    w.window.hide();
    EXPECT_FALSE(w.shortcut->monitoring());
    w.window.show();
    EXPECT_TRUE(w.shortcut->monitoring());

    // Moved to another window: one filter, for the new one only.
    QWidget other;
    other.show();
    // After setParent the shortcut is hidden, as any reparented widget is in Qt, so it stops
    // monitoring until it is shown in the new window.
    w.shortcut->setParent(&other);
    EXPECT_FALSE(w.shortcut->monitoring());
    w.shortcut->show();
    EXPECT_TRUE(w.shortcut->monitoring());
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    // The key now belongs to a window without the shortcut: the button
    // takes it.
    w.press(w.button);
    EXPECT_EQ(w.toggles, 0);
    EXPECT_EQ(w.clicks, 1);

    // After deletion the callback is gone, so a press on the list no longer toggles.
    delete w.shortcut;
    w.press(w.list);
    EXPECT_EQ(w.toggles, 0);
}

} // namespace
} // namespace sorvalind::test
