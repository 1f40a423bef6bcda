#include "library_window/library_window.h"

#include "library_window/busy_indicator.h"
#include "library_window/error_banner.h"
#include "library_window/library_search_field.h"
#include "library_window/library_sidebar.h"
#include "library_window/page_host.h"
#include "library_window/player_slot.h"

#include "kit/focus_ring.h"
#include "kit/gui_executor.h"
#include "kit/key_rules.h"
#include "kit/key_table.h"
#include "kit/symbols.h"
#include "model/app_coordinator.h"
#include "model/app_model.h"
#include "platform/motion_preference.h"
#include "playback/playback_controller.h"
#include "reader/accessible_text.h"
#include "services/preferences.h"
#include "songs/player_bar.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QMouseEvent>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace sorvalind {

namespace {

QToolButton* toolButton(QWidget* parent, QSize size) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setFixedSize(size);
    // The style's focus on a flat button is a faint frame.
    new FocusRing(button, button, 6);
    return button;
}

// The detail column keeps the room its player bar needs whether the bar
// shows or not. Were the bar's minimum to count only while it shows, the
// splitter would leave the queue panel and the sidebar wider while nothing
// plays, narrow the page below what its content needs at the smallest
// window, and take the room back from them when a song starts.
class DetailColumn final : public QWidget {
public:
    using QWidget::QWidget;
    PlayerSlot* slot = nullptr;

    QSize minimumSizeHint() const override {
        const QSize own = QWidget::minimumSizeHint();
        return slot ? own.expandedTo(QSize(slot->minimumSizeHint().width(), 0)) : own;
    }
};

} // namespace

LibraryWindow::LibraryWindow(std::shared_ptr<AppModel> model, std::shared_ptr<AppCoordinator> coordinator,
                             LibraryWindowParts parts, QWidget* parent)
    : QWidget(parent), model_(model), coordinator_(std::move(coordinator)), parts_(std::move(parts)),
      lastRoute_(model->route().value()), motion_(new MotionPreference(this)) {
    Executor& timers = parts_.timers ? *parts_.timers : guiExecutor();
    load_ = std::make_unique<PageLoadTask>(timers, [weak = model_](std::stop_token stop) {
        if (auto model = weak.lock()) return model->load(std::move(stop));
        return TaskHandle();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildToolbar());
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    sidebar_ = new LibrarySidebar(splitter_);
    splitter_->addWidget(sidebar_);
    splitter_->addWidget(buildDetail());
    queuePanel_ = parts_.pages.buildQueuePanel(model, splitter_);
    queuePanel_->setMinimumWidth(queueMinimumWidth);
    queuePanel_->setMaximumWidth(queueMaximumWidth);
    splitter_->addWidget(queuePanel_);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setStretchFactor(2, 0);
    splitter_->setSizes({LibrarySidebar::idealWidth, 800, queueIdealWidth});
    layout->addWidget(splitter_, 1);

    const bool expanded =
        parts_.preferences ? parts_.preferences->boolValue(playlistsExpandedKey).value_or(true) : true;
    sidebar_->setPlaylistsExpanded(expanded);
    connect(sidebar_, &LibrarySidebar::playlistsExpandedChanged, this, [this](bool expanded) {
        if (parts_.preferences) parts_.preferences->setBool(playlistsExpandedKey, expanded);
    });
    connect(sidebar_, &LibrarySidebar::routeChosen, this, &LibraryWindow::chooseRoute);
    connect(sidebar_, &LibrarySidebar::settingsClicked, this, [this] {
        if (this->model()) coordinator_->showSettings();
    });
    connect(sidebar_, &LibrarySidebar::serverClicked, this, &LibraryWindow::showServerStatistics);
    connect(sidebar_, &LibrarySidebar::signInClicked, this, &LibraryWindow::signIn);
    connect(sidebar_->tree(), &SidebarTree::newPlaylistClicked, this, [this] { openNewPlaylist(); });
    connect(sidebar_->tree(), &SidebarTree::playlistMenuRequested, this,
            [this](const QString& id, const QPoint& at) {
                for (const Playlist& playlist : sidebar_->tree()->playlists())
                    if (QString::fromStdString(playlist.id) == id) popupPlaylistMenu(playlist, at);
            });
    sidebar_->tree()->dropOnPlaylist = [this](const Playlist& playlist, const QMimeData& data) {
        return dropOnPlaylist(playlist, data);
    };

    auto* searchAction = new QAction(QStringLiteral("Search Library"), this);
    searchAction->setShortcuts(registeredKeys(KeyCommand::search));
    searchAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(searchAction, &QAction::triggered, this, &LibraryWindow::focusSearch);
    addAction(searchAction);
    addAction(backAction_);
    addAction(forwardAction_);
    if (KeyRules* rules = KeyRules::instance())
        rules->add(KeyRule::sideButtonsGoBackAndForward, this,
                   [this](QObject* watched, QEvent* event) { return sideButtonPressed(watched, *event); });

    watchModel(*model);
    render();
}

LibraryWindow::~LibraryWindow() {
    if (KeyRules* rules = KeyRules::instance()) rules->remove(KeyRule::sideButtonsGoBackAndForward, this);
    load_->cancel();
}

QWidget* LibraryWindow::buildToolbar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("libraryToolbar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(6);
    const QColor ink = palette().color(QPalette::WindowText);

    backAction_ = new QAction(symbolIcon(QStringLiteral("chevron.left"), ink), QStringLiteral("Back"), this);
    backAction_->setShortcuts(registeredKeys(KeyCommand::back));
    backAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(backAction_, &QAction::triggered, this, &LibraryWindow::goBack);
    back_ = toolButton(bar, QSize(32, 28));
    back_->setDefaultAction(backAction_);
    row->addWidget(back_);

    forwardAction_ =
        new QAction(symbolIcon(QStringLiteral("chevron.right"), ink), QStringLiteral("Forward"), this);
    forwardAction_->setShortcuts(registeredKeys(KeyCommand::forward));
    forwardAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(forwardAction_, &QAction::triggered, this, &LibraryWindow::goForward);
    forward_ = toolButton(bar, QSize(32, 28));
    forward_->setDefaultAction(forwardAction_);
    row->addWidget(forward_);

    // The slot keeps its place while nothing loads, so the row never shifts.
    auto* loadingSlot = new QWidget(bar);
    loadingSlot->setFixedSize(BusyIndicator::side, BusyIndicator::side);
    loadingIndicator_ = new BusyIndicator(QStringLiteral("Loading library…"), loadingSlot);
    row->addWidget(loadingSlot);
    row->addStretch(1);

    syncingIndicator_ = new BusyIndicator(QStringLiteral("Refreshing library…"), bar);
    row->addWidget(syncingIndicator_);
    search_ = new LibrarySearchField(bar);
    connect(search_, &LibrarySearchField::textChangedByUser, this, [this](const QString& text) {
        if (auto model = this->model()) model->setQuery(text.toStdString());
    });
    row->addWidget(search_);
    refresh_ = toolButton(bar, QSize(32, 28));
    refresh_->setIcon(symbolIcon(QStringLiteral("arrow.clockwise"), ink));
    refresh_->setToolTip(QStringLiteral("Refresh Library"));
    refresh_->setAccessibleName(QStringLiteral("Refresh Library"));
    connect(refresh_, &QToolButton::clicked, this, &LibraryWindow::refreshLibrary);
    refresh_->installEventFilter(this);
    row->addWidget(refresh_);
    return bar;
}

QWidget* LibraryWindow::buildDetail() {
    auto* detail = new DetailColumn(splitter_);
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    banner_ = new ErrorBanner(detail);
    connect(banner_, &ErrorBanner::dismissed, this, [this] {
        if (auto model = this->model()) model->clearError();
    });
    column->addWidget(banner_);
    pages_ = new PageHost(parts_.pages, detail);
    column->addWidget(pages_, 1);
    playerSlot_ = new PlayerSlot(detail);
    if (auto model = this->model(); model && parts_.pages.playerBar)
        playerSlot_->setBar(parts_.pages.playerBar(model, playerSlot_));
    playerSlot_->setReduceMotion(motion_->reduceMotion());
    connect(motion_, &MotionPreference::changed, playerSlot_, &PlayerSlot::setReduceMotion);
    column->addWidget(playerSlot_);
    detail->slot = playerSlot_;
    return detail;
}

void LibraryWindow::watchModel(AppModel& model) {
    watch_.watch(model.route(), [this] { routeChanged(); });
    watch_.watch(model.query());
    watch_.watch(model.sort());
    watch_.watch(model.albums());
    watch_.watch(model.artists());
    watch_.watch(model.playlists());
    watch_.watch(model.backRoutes());
    watch_.watch(model.forwardRoutes());
    watch_.watch(model.loading());
    watch_.watch(model.syncing());
    watch_.watch(model.error());
    // Handed over before the render that shows a new message.
    watch_.watchEvents<std::string>(model.errorShown(), [this](const std::string& message) {
        banner_->tellAgain(QString::fromStdString(message));
        news_.errorTold();
    });
    watch_.watch(model.queuePresented());
    watch_.watch(model.status());
    watch_.watch(model.connected());
    watch_.watch(model.isOffline());
    watch_.watch(model.credentialsLocked());
    watch_.watch(model.unlockingCredentials());
    watch_.watch(model.credentialsMissing(), [this] { credentialsMissingChanged(); });
    watch_.watch(model.newPlaylistSongs(), [this] { newPlaylistSongsChanged(); });
    watch_.watch(model.detailsSong(), [this] { detailsSongChanged(); });
    if (PlaybackController* controller = model.playback().controller()) {
        watch_.watch(controller->error());
        watch_.watch(controller->queue());
    }
    connect(&watch_, &ModelAdapter::modelChanged, this, &LibraryWindow::render);
}

void LibraryWindow::render() {
    const auto model = this->model();
    if (!model) return;
    const auto& route = model->route().value();
    const std::string& query = model->query().value();
    const auto& albums = *model->albums().value();
    const auto& artists = *model->artists().value();
    const auto& playlists = model->playlists().value();
    const RouteLists lists{albums, artists, playlists};

    const QString title = QString::fromStdString(pageTitle(route, query, lists));
    pages_->showPage(model, choosePage(route, query, lists), title);
    if (title != title_) {
        title_ = title;
        emit titleChanged(title_);
    }

    sidebar_->setPlaylists(playlists);
    sidebar_->setRoute(sidebarRoute(route, query));
    sidebar_->setSettingsSelected(settingsSelected(route, query));
    ConnectionFooter footer;
    if (const auto& configuration = model->configuration())
        footer.host = QString::fromStdString(configuration->url().host());
    footer.status = QString::fromStdString(model->status().value());
    footer.connected = model->connected().value();
    footer.signIn = signInButton(model->credentialsMissing().value(), model->credentialsLocked().value(),
                                 model->unlockingCredentials().value());
    sidebar_->setFooter(footer);
    // The status line's other changes (a synchronisation's progress) are
    // not news.
    if (news_.isNews({model->isOffline().value(), model->syncing().value(), model->status().value()},
                     AppModel::offlineStatus))
        sidebar_->tellStatus();

    search_->setModelText(QString::fromStdString(query));
    PlaybackController* controller = model->playback().controller();
    banner_->present(
        bannerMessage(model->error().value(), controller ? controller->error().value() : std::nullopt));
    backAction_->setEnabled(!model->backRoutes().value().empty());
    forwardAction_->setEnabled(!model->forwardRoutes().value().empty());
    loadingIndicator_->setVisible(model->loading().value());
    syncingIndicator_->setVisible(model->syncing().value());
    // Pressed from the keyboard, Refresh Library keeps it through the
    // refresh, telling a reader it is under way: disabled, it would hand the
    // keyboard on to the sidebar, where a Space or Return does something
    // else. The model refreshes once at a time, so a press meanwhile does
    // nothing; once the keyboard leaves, it is disabled until the end.
    const bool syncing = model->syncing().value();
    const bool keepsKeyboard = window()->focusWidget() == refresh_;
    refresh_->setEnabled(model->api() != nullptr && (!syncing || keepsKeyboard));
    // The button holding the keyboard is told afresh as a refresh starts.
    // Its end is told by what the refresh came to (the banner's error, or
    // the status line), not by the button told afresh again: that would cut
    // the answer short, and a reader still reading the telling of the start
    // would find that button gone, nameless.
    if (syncing) {
        if (keepsKeyboard && refresh_->accessibleDescription().isEmpty()) news_.answerRefresh(true);
        updateAccessibleDescription(*refresh_, QStringLiteral("Refreshing library…"));
    } else if (!refresh_->accessibleDescription().isEmpty()) {
        refresh_->setAccessibleDescription(QString());
    }
    const bool queueShown = model->queuePresented().value();
    // The keyboard in the queue as it closes goes to the bar's toggle that
    // opens it again (takeFocusFrom), not on along Tab's order.
    if (!queueShown && queuePanel_->isVisible()) surrenderFocus(*queuePanel_);
    queuePanel_->setVisible(queueShown);
    // A window not yet on screen starts in its state; a shown one moves to it.
    const bool barShown = parts_.pages.playerBar && controller && controller->queue().value().current;
    // The keyboard goes to the page rather than with the bar, which would
    // hand it on to the window's first control.
    if (!barShown && playerSlot_->isShown()) surrenderFocus(*playerSlot_);
    playerSlot_->setShown(barShown, isVisible());

    load_->update(BrowseRequest{query, route, model->sort().value()});
}

void LibraryWindow::takeFocusFrom(QWidget& leaving) {
    if (&leaving == queuePanel_ && playerSlot_->isShown())
        if (auto* bar = qobject_cast<PlayerBar*>(playerSlot_->bar())) {
            bar->queueToggle()->setFocus(Qt::OtherFocusReason);
            return;
        }
    pages_->focusPage();
}

void LibraryWindow::routeChanged() {
    const auto model = this->model();
    if (!model) return;
    const auto& route = model->route().value();
    if (route == lastRoute_) return;
    lastRoute_ = route;
    if (route != std::optional<std::string>("Search")) model->setQuery("");
}

void LibraryWindow::credentialsMissingChanged() {
    const auto model = this->model();
    if (!model || !model->credentialsMissing().value()) return;
    coordinator_->setConnectionPresented(true);
    coordinator_->showSettings();
}

void LibraryWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    // The search field takes focus only when asked; a new window starts in the sidebar.
    sidebar_->tree()->setFocus(Qt::OtherFocusReason);
    credentialsMissingChanged();
}

void LibraryWindow::focusPageOnceActive() {
    if (isActiveWindow()) {
        pages_->focusPage();
        return;
    }
    // Given the keyboard as the window's activation is told, before the
    // activation gives it to the focus it noted.
    focusPageOnActivation_ = true;
    window()->installEventFilter(this);
    // Asked for as the sheet over it goes, as a desktop's window manager
    // gives it: without one, nothing would, and the keyboard would be lost.
    window()->activateWindow();
}

bool LibraryWindow::eventFilter(QObject* watched, QEvent* event) {
    // Refresh Library kept enabled for the keyboard is disabled as it leaves.
    if (watched == refresh_ && event->type() == QEvent::FocusOut)
        QMetaObject::invokeMethod(this, &LibraryWindow::render, Qt::QueuedConnection);
    if (watched == window() && event->type() == QEvent::WindowActivate && focusPageOnActivation_) {
        focusPageOnActivation_ = false;
        window()->removeEventFilter(this);
        pages_->focusPage();
    }
    return QWidget::eventFilter(watched, event);
}

bool LibraryWindow::sideButtonPressed(QObject* watched, const QEvent& event) {
    if (event.type() != QEvent::MouseButtonPress) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    const auto& press = static_cast<const QMouseEvent&>(event);
    if (!widget || (widget != this && !isAncestorOf(widget))) return false;
    if (press.button() == Qt::BackButton) {
        goBack();
        return true;
    }
    if (press.button() == Qt::ForwardButton) {
        goForward();
        return true;
    }
    return false;
}

bool LibraryWindow::sidebarVisible() const {
    return !sidebar_->isHidden();
}

void LibraryWindow::setSidebarVisible(bool visible) {
    if (visible == sidebarVisible()) return;
    // The keyboard in the sidebar as it hides goes to the page
    // (takeFocusFrom), not on along Tab's order to the player bar's cover.
    if (!visible) surrenderFocus(*sidebar_);
    sidebar_->setVisible(visible);
    emit sidebarVisibleChanged(visible);
}

} // namespace sorvalind
