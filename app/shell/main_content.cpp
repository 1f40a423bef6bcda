/*
 * Picks and swaps the one child widget that fills the main window. The constructor watches three
 * of the coordinator's published values (the resetting flag, the model and the start-up error)
 * through a ModelAdapter, and each change runs choose(), which maps them through chooseMainContent
 * and replaces the shown widget only when the kind changes or a different model arrives. The first
 * show that the program makes, rather than the window system, starts the coordinator's launch, and
 * the destructor cancels that task. Titles leave through titleChanged, forwarded from the library
 * root or fixed at "Sorvalind" otherwise.
 */
#include "shell/main_content.h"

#include "shell/library_root.h"
#include "shell/progress_frame.h"

#include "kit/text_styles.h"
#include "model/app_coordinator.h"
#include "songs/playback_keyboard_shortcut.h"

#include <QShowEvent>
#include <QVBoxLayout>

namespace sorvalind {

// The order of the tests is the priority: a reset outranks a model, and a model outranks an error.
// For example (true, true, false) gives resetting, (false, false, true) gives startupFailure, and
// all false gives opening.
MainContentKind chooseMainContent(bool isResetting, bool hasModel, bool hasStartupError) noexcept {
    if (isResetting) return MainContentKind::resetting;
    if (hasModel) return MainContentKind::library;
    if (hasStartupError) return MainContentKind::startupFailure;
    return MainContentKind::opening;
}

MainContent::MainContent(std::shared_ptr<AppCoordinator> coordinator, ShellViews views, QWidget* parent)
    : QWidget(parent), coordinator_(std::move(coordinator)), views_(std::move(views)),
      layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    setMinimumSize(minimumWidth, minimumHeight);
    setPalette(accentPalette(palette()));
    watch_.watch(coordinator_->isResetting());
    watch_.watch(coordinator_->model());
    watch_.watch(coordinator_->startupError());
    connect(&watch_, &ModelAdapter::modelChanged, this, &MainContent::choose);
    // The space bar is the window's from its first moment, before the
    // library window and its own shortcut are there: a Play pressed while
    // the library opens waits for it.
    new PlaybackKeyboardShortcut([this] { coordinator_->togglePlayback(); }, this);
    // Runs once here so the widget has content before any value changes; built_ is still false, so
    // this call always builds a view.
    choose();
}

MainContent::~MainContent() {
    // Cancels the launch task that the first show stored in launch_.
    launch_.cancel();
}

LibraryRoot* MainContent::libraryRoot() const {
    // Null when the kind is not library, when shown_ has already been deleted (the QPointer reads
    // null), or when the shown widget is not a LibraryRoot.
    return kind_ == MainContentKind::library ? qobject_cast<LibraryRoot*>(shown_.data()) : nullptr;
}

void MainContent::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, for example on restoring a minimised window;
    // only shows the program makes start a launch, and each such show replaces launch_.
    if (!event->spontaneous()) launch_ = coordinator_->launch();
}

void MainContent::choose() {
    const auto& model = coordinator_->model().value();
    const MainContentKind kind = chooseMainContent(coordinator_->isResetting().value(), model != nullptr,
                                                   coordinator_->startupError().value().has_value());
    // The same kind keeps its view, except that each model gets its own root.
    if (built_ && kind == kind_) {
        const LibraryRoot* root = libraryRoot();
        // A kind other than library keeps its view. A library keeps its view only while its root
        // still holds this same model; a root whose weakly held model has expired returns null,
        // which differs, so a new root is built.
        if (kind != MainContentKind::library || (root && root->model() == model)) return;
    }
    built_ = true;
    kind_ = kind;
    QWidget* next = nullptr;
    switch (kind) {
    case MainContentKind::resetting:
        next = progress(QStringLiteral("Resetting Sorvalind…"));
        break;
    case MainContentKind::library: {
        auto* root = new LibraryRoot(model, coordinator_, views_, this);
        connect(root, &LibraryRoot::titleChanged, this, &MainContent::titleChanged);
        next = root;
        break;
    }
    case MainContentKind::startupFailure:
        // The failure view's factory is optional; without it an empty widget fills the place.
        next = views_.startupFailure ? views_.startupFailure(coordinator_, this) : new QWidget(this);
        break;
    case MainContentKind::opening:
        next = progress(QStringLiteral("Opening your library…"));
        break;
    }
    // shown_ is a QPointer, so it is null if the old view was already destroyed, and nothing is
    // deleted twice.
    if (shown_) {
        layout_->removeWidget(shown_);
        // The old tree goes at once: nothing of it may follow the new model.
        delete shown_.data();
    }
    shown_ = next;
    layout_->addWidget(next);
    const LibraryRoot* root = libraryRoot();
    // Emitted after every rebuild, so the window title follows each change of kind and not only
    // the library root's own changes.
    emit titleChanged(root ? root->title() : QStringLiteral("Sorvalind"));
}

QWidget* MainContent::progress(const QString& text) {
    return makeProgressFrame(text, this).frame;
}

} // namespace sorvalind
