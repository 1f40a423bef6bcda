/*
 * Builds the shell's windows around one set of commands. The constructor readies the reader hooks
 * before any window exists, wires the commands' handlers back to this object, runs the activation
 * each time the window activity reports becoming active, and makes the main window, whose title
 * follows its content and whose sidebar follows the View menu. The help window is made only when
 * asked for. Requests for the keyboard retry over event-loop turns until what they target is
 * shown.
 */
#include "shell/app_windows.h"

#include "shell/app_activation.h"
#include "shell/app_commands.h"
#include "shell/app_menu_bar.h"
#include "shell/library_root.h"
#include "shell/main_content.h"
#include "shell/main_window_factory.h"
#include "shell/sign_in_form.h"

#include "kit/text_styles.h"
#include "kit/window_activity.h"
#include "library_window/library_page.h"
#include "library_window/library_window.h"
#include "library_window/page_host.h"
#include "library_window/page_route.h"
#include "model/app_model.h"
#include "reader/field_focus_telling.h"
#include "reader/given_back_modifiers.h"
#include "reader/reader_update_filter.h"

#include <QAccessible>
#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMetaObject>

namespace sorvalind {

AppWindows::AppWindows(std::shared_ptr<AppCoordinator> coordinator, Executor& mainActor, ShellViews views,
                       std::function<void()> quit, QObject* parent)
    : QObject(parent), coordinator_(coordinator), views_(std::move(views)) {
    // Before any window: a reader hears what the windows tell only through it.
    installReaderUpdateFilter();
    orderFieldFocusTelling();
    keepGivenBackModifiersFromShortcuts();
    // The handlers call back into this object; the commands, activation and activity are its
    // children, so QObject's destructor deletes them.
    commands_ = new AppCommands(coordinator_,
                                {
                                    .showMain = [this] { showMain(); },
                                    .showHelp = [this] { showHelp(); },
                                    .focusConnection = [this] { focusConnectionForm(); },
                                    .focusSettings = [this] { focusSettingsPage(); },
                                    .refreshLibrary = [this](AppModel& model) { refreshLibrary(model); },
                                    .quit = std::move(quit),
                                },
                                this);
    activation_ = new AppActivation(coordinator_, mainActor, this);
    activity_ = new WindowActivity(this);
    connect(activity_, &WindowActivity::becameActive, activation_, &AppActivation::activated);

    // Owned here, with no parent; closing it hides it rather than deleting it, so it lasts as long
    // as this object.
    main_ = std::make_unique<QMainWindow>();
    main_->setObjectName(QStringLiteral("main"));
    main_->setWindowTitle(QStringLiteral("Sorvalind"));
    main_->setPalette(accentPalette(main_->palette()));
    installMenuBar(*main_, *commands_);
    content_ = new MainContent(coordinator_, views_, main_.get());
    connect(content_, &MainContent::titleChanged, main_.get(), [window = main_.get()](const QString& title) {
        // An unchanged title returns early, so a screen reader is never told the same name twice.
        if (title == window->windowTitle()) return;
        window->setWindowTitle(title);
        // Qt tells the desktop's title bar, not a screen reader, which reads
        // the window's name as the page the user is on.
        if (QAccessible::isActive()) {
            QAccessibleEvent renamed(window, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&renamed);
        }
    });
    // Each model's window starts with the sidebar as the View menu has it.
    const auto applySidebar = [this] {
        // Either may be missing, with no model or before a library window exists; then there is
        // nothing to set.
        if (LibraryRoot* root = content_->libraryRoot(); root && root->factory())
            root->factory()->setSidebarVisible(commands_->showSidebar()->isChecked());
    };
    connect(commands_->showSidebar(), &QAction::toggled, this, applySidebar);
    // Runs again on each title change, so a library window made after the last toggle still starts
    // with the View menu's choice.
    connect(content_, &MainContent::titleChanged, this, applySidebar);
    // The main window takes ownership of the content, which is deleted with it.
    main_->setCentralWidget(content_);
    main_->resize(mainWidth, mainHeight);
}

// The help window has no parent, so only this deletes it while it is open; the main window goes
// before QObject's destructor deletes the commands whose actions its menu bar shows.
AppWindows::~AppWindows() {
    if (help_) delete help_.data();
    main_.reset();
}

void AppWindows::bringForward(QMainWindow& window) {
    // A minimized window is restored to its normal state before it is raised and given the
    // keyboard.
    if (window.isMinimized()) window.showNormal();
    window.show();
    window.raise();
    window.activateWindow();
}

void AppWindows::showMain() {
    bringForward(*main_);
}

void AppWindows::focusOnceShown(std::function<bool()> focus, int turns) {
    // With turns = 50, focus runs now and at most 50 more times, with turns 49 down to 0, stopping
    // at the first true: 51 calls in all.
    if (focus() || turns <= 0) return;
    // Queued with this object as context, so a pending retry is dropped if this object is deleted
    // first.
    QMetaObject::invokeMethod(
        this,
        [this, focus = std::move(focus), turns]() mutable { focusOnceShown(std::move(focus), turns - 1); },
        Qt::QueuedConnection);
}

void AppWindows::focusConnectionForm(int turns) {
    focusOnceShown(
        [this] {
            // Searches every descendant of the main window and takes the first visible form; when
            // none is visible, false asks for another turn.
            for (ConnectionSettingsView* form : main_->findChildren<ConnectionSettingsView*>())
                if (form->isVisible()) {
                    form->focusFirstField();
                    return true;
                }
            return false;
        },
        turns);
}

void AppWindows::focusSettingsPage(int turns) {
    focusOnceShown(
        [this] {
            const LibraryRoot* root = content_->libraryRoot();
            LibraryWindow* window = root && root->factory() ? root->factory()->window() : nullptr;
            const LibraryPage* page = window ? window->pageHost()->page() : nullptr;
            // False until the settings page is both the one chosen and visible, so the retries go
            // on while the page is still being laid out.
            if (!page || page->choice().kind != PageKind::settings || !page->isVisible()) return false;
            const QWidget* focus = main_->focusWidget();
            // Keyboard focus already inside the page is left where it is; either way, true ends
            // the retries.
            if (!focus || !page->isAncestorOf(focus)) window->pageHost()->focusPage();
            return true;
        },
        turns);
}

void AppWindows::refreshLibrary(AppModel& model) {
    const LibraryRoot* root = content_->libraryRoot();
    LibraryWindow* window = root && root->factory() ? root->factory()->window() : nullptr;
    // Compared by address: only when the library window shows this very model does that window
    // refresh and answer the user.
    if (window && root->model().get() == &model)
        window->refreshLibrary();
    else
        model.refresh();
}

void AppWindows::showHelp() {
    // Made only when none is open: closing deletes it and clears help_, so the next call builds a
    // fresh window.
    if (!help_) {
        help_ = new QMainWindow();
        help_->setObjectName(QStringLiteral("help"));
        help_->setAttribute(Qt::WA_DeleteOnClose);
        help_->setWindowTitle(QStringLiteral("Sorvalind Help"));
        help_->setPalette(accentPalette(help_->palette()));
        installMenuBar(*help_, *commands_);
        // Escape closes the help, as it closes a sheet.
        auto* close = new QAction(help_);
        close->setShortcut(QKeySequence(Qt::Key_Escape));
        // Limited to the help window, so Escape pressed in the main window never closes the help.
        close->setShortcutContext(Qt::WindowShortcut);
        connect(close, &QAction::triggered, help_, &QWidget::close);
        // The action has to belong to the window for its shortcut to fire.
        help_->addAction(close);
        // Without a help view, the window has no central widget.
        if (views_.help) help_->setCentralWidget(views_.help(help_));
        help_->resize(helpWidth, helpHeight);
    }
    bringForward(*help_);
}

} // namespace sorvalind
