#include "kit/key_rules.h"

#include "kit/focus_visibility.h"
#include "kit/key_table.h"
#include "reader/accessible_items.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyCombination>
#include <QKeyEvent>
#include <QKeySequence>
#include <QList>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QRadioButton>
#include <QWidget>

#include <algorithm>

namespace sorvalind {

namespace {

QPointer<KeyRules>& installedRules() {
    static QPointer<KeyRules> rules;
    return rules;
}

// Qt's buttons answer Space alone, and Return only when they are a dialog's
// default or auto-default button, so Return on a button of a page, of the
// player bar or a non-default one of a sheet did nothing, or pressed the
// sheet's default button instead. This sees a Return that the focused
// button let go by on its way up to the parents and presses that button. A
// button that answers Return itself keeps its own answer; check boxes and
// radio buttons are left to the form around them, whose Return submits it.
bool returnPressesTheFocusedButton(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Enter comes from the keypad, with its modifier; any other held key
    // makes it another shortcut.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    // A box is toggled by Space, not pressed: Return in a form submits the form.
    if (!button || qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) return false;
    // The press reaches the button first and its parents only when the
    // button ignored it: here at a parent, the button had no answer.
    auto* parent = qobject_cast<QWidget*>(watched);
    if (!parent || parent == button || !parent->isAncestorOf(button)) return false;
    // Held down, the key presses once, as Space does.
    if (!key->isAutoRepeat() && button->isEnabled()) button->click();
    key->accept();
    return true;
}

// Every command's keys are its action's shortcut, where the menus print
// them and a screen reader reads them apart from the item's name; a key the
// table only shows (Space beside Play) is overridden before the shortcuts
// are looked up, so it goes on to the focused widget as any key does, and
// the view's own handling serves it.
bool shownOnlyKeysReachTheFocusedWidget(const QList<QKeySequence>& shownOnly, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
    if (!shownOnly.contains(pressed)) return false;
    event->accept();
    return true;
}

// Qt highlights nothing in a menu it opens until an arrow is pressed, and
// tells a screen reader of no item: to a keyboard user the menu looks
// empty-handed. A menu shown while the keyboard drives gets the Down a user
// would press, once it is up; one a pointer opened, or one already on an
// item (a submenu opened by an arrow), is left alone.
bool menusOpenedByKeysStartOnTheirFirstItem(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Show || !focusRingsShown()) return false;
    auto* menu = qobject_cast<QMenu*>(watched);
    if (!menu) return false;
    QMetaObject::invokeMethod(
        menu,
        [held = QPointer<QMenu>(menu)] {
            if (!held || !held->isVisible() || held->activeAction()) return;
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QCoreApplication::sendEvent(held.data(), &down);
        },
        Qt::QueuedConnection);
    return false;
}

bool itemViewsTellTheirItemLast(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::FocusIn) return false;
    if (auto* view = qobject_cast<QAbstractItemView*>(watched)) tellFocusedItemLater(*view);
    return false;
}

// Watching from the application's start, so that a key pressed before the
// first ring or view is built still counts.
void watchFromStart() {
    KeyRules::instance();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchFromStart)

KeyRules* KeyRules::instance() {
    QPointer<KeyRules>& rules = installedRules();
    if (!rules && QCoreApplication::instance() != nullptr && !QCoreApplication::closingDown()) {
        rules = new KeyRules(QCoreApplication::instance());
        rules->addApplicationRules();
    }
    return rules.data();
}

KeyRules::KeyRules(QObject* application) : QObject(application) {
    application->installEventFilter(this);
}

void KeyRules::addApplicationRules() {
    QList<QKeySequence> shownOnly;
    for (const KeyBinding& binding : keyTable())
        if (!binding.registered) shownOnly += binding.keys;
    add(KeyRule::shownOnlyKeysReachTheFocusedWidget, this, [shownOnly](QObject*, QEvent* event) {
        return shownOnlyKeysReachTheFocusedWidget(shownOnly, event);
    });
    add(KeyRule::returnPressesTheFocusedButton, this, &returnPressesTheFocusedButton);
    add(KeyRule::menusOpenedByKeysStartOnTheirFirstItem, this, &menusOpenedByKeysStartOnTheirFirstItem);
    add(KeyRule::itemViewsTellTheirItemLast, this, &itemViewsTellTheirItemLast);
    add(KeyRule::ringsFollowTheKeyboard, this,
        [visibility = QPointer<FocusVisibility>(FocusVisibility::instance())](QObject*, QEvent* event) {
            if (visibility) visibility->noteInput(*event);
            return false;
        });
}

void KeyRules::add(KeyRule rule, const QObject* owner, Handler handler) {
    Entry entry{rule, owner, std::make_unique<Handler>(std::move(handler))};
    if (dispatching_ > 0) {
        waiting_.push_back(std::move(entry));
        untidy_ = true;
    } else {
        insert(std::move(entry));
    }
}

void KeyRules::insert(Entry entry) {
    const KeyRule rule = entry.rule;
    const auto at = std::find_if(entries_.begin(), entries_.end(),
                                 [rule](const Entry& other) { return other.rule >= rule; });
    entries_.insert(at, std::move(entry));
}

void KeyRules::remove(KeyRule rule, const QObject* owner) {
    const auto matches = [&](const Entry& entry) { return entry.rule == rule && entry.owner == owner; };
    std::erase_if(waiting_, matches);
    for (Entry& entry : entries_)
        if (matches(entry) && entry.handler) {
            entry.owner = nullptr;
            retired_.push_back(std::move(entry.handler));
            untidy_ = true;
        }
    if (dispatching_ == 0) tidy();
}

bool KeyRules::has(KeyRule rule, const QObject* owner) const {
    const auto matches = [&](const Entry& entry) {
        return entry.rule == rule && entry.owner == owner && entry.handler;
    };
    return std::any_of(entries_.begin(), entries_.end(), matches) ||
           std::any_of(waiting_.begin(), waiting_.end(), matches);
}

void KeyRules::tidy() {
    if (!untidy_) return;
    untidy_ = false;
    retired_.clear();
    std::erase_if(entries_, [](const Entry& entry) { return !entry.handler; });
    std::vector<Entry> waiting = std::move(waiting_);
    waiting_.clear();
    for (Entry& entry : waiting)
        insert(std::move(entry));
}

bool KeyRules::eventFilter(QObject* watched, QEvent* event) {
    ++dispatching_;
    bool taken = false;
    // By index, over a list that keeps its length and its handlers while the
    // event goes through.
    for (std::size_t index = 0; index < entries_.size() && !taken; ++index) {
        const Handler* handler = entries_[index].handler.get();
        if (handler) taken = (*handler)(watched, event);
    }
    if (--dispatching_ == 0) tidy();
    return taken;
}

} // namespace sorvalind
