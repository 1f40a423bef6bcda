#include "library_window/library_sidebar.h"

#include "kit/focus_ring.h"
#include "kit/key_table.h"
#include "kit/notice_label.h"
#include "kit/plain_text.h"
#include "kit/symbols.h"
#include "kit/text_styles.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace sorvalind {

namespace {

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QPixmap statusDot(bool connected, const QPalette& palette, qreal ratio) {
    QPixmap pixmap(QSize(6, 6) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(connected ? QColor(52, 199, 89) : secondaryTextColor(palette));
    painter.drawEllipse(QRectF(0, 0, 6, 6));
    return pixmap;
}

} // namespace

LibrarySidebar::LibrarySidebar(QWidget* parent) : QWidget(parent) {
    setMinimumWidth(minimumWidth);
    setMaximumWidth(maximumWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tree_ = new SidebarTree(this);
    tree_->setAccessibleName(QStringLiteral("Sidebar"));
    // The current page's row looks the same with the focus or without it:
    // the ring says the sidebar has it.
    new FocusRing(tree_, tree_, 0);
    layout->addWidget(tree_, 1);
    layout->addWidget(divider(this));

    auto* settingsArea = new QWidget(this);
    auto* settingsLayout = new QVBoxLayout(settingsArea);
    settingsLayout->setContentsMargins(10, 6, 10, 6);
    settings_ =
        new QPushButton(symbolIcon(QStringLiteral("gearshape"), palette().color(QPalette::WindowText)),
                        QStringLiteral("Settings"), settingsArea);
    settings_->setObjectName(QStringLiteral("settingsRow"));
    settings_->setFlat(true);
    settings_->setToolTip(
        QStringLiteral("Open Settings (%1)").arg(keyBinding(KeyCommand::settings).keysText()));
    settings_->setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; padding: 7px 10px; border: none; "
                       "border-radius: 6px; }"));
    settingsLayout->addWidget(settings_);
    layout->addWidget(settingsArea);
    layout->addWidget(divider(this));

    auto* footer = new QWidget(this);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(12, 12, 12, 12);
    footerRow->setSpacing(8);
    dot_ = new QLabel(footer);
    footerRow->addWidget(dot_, 0, Qt::AlignTop | Qt::AlignLeft);
    dot_->setContentsMargins(0, 5, 0, 0);
    auto* column = new QVBoxLayout();
    // Room for the ring round the server's name, so that it covers no letter
    // of the status line under it.
    column->setSpacing(focusRingTextOutset);
    server_ = new QPushButton(footer);
    server_->setObjectName(QStringLiteral("serverButton"));
    server_->setFlat(true);
    server_->setToolTip(QStringLiteral("Show server statistics and your listening recap"));
    server_->setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; padding: 0; border: none; outline: none; }"));
    applyTextStyle(server_, TextStyle::caption, QFont::Medium);
    column->addWidget(server_);
    // Always there, it is news to a reader only when the window says so.
    status_ = new NoticeLabel(footer, NoticeLabel::Telling::whenAsked);
    status_->setObjectName(QStringLiteral("statusLine"));
    status_->setWordWrap(true);
    applyTextStyle(status_, TextStyle::caption);
    applySecondaryStyle(status_);
    status_->setMaximumHeight(status_->fontMetrics().lineSpacing() * 2 + 2);
    column->addWidget(status_);
    signIn_ = new QPushButton(footer);
    signIn_->setObjectName(QStringLiteral("signInButton"));
    signIn_->setFlat(true);
    // A link while it can be pressed; "Unlocking…" is dimmed, or it would
    // read as a link that does nothing.
    signIn_->setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; padding: 0; border: none; outline: none; color: %1; }"
                       " QPushButton:disabled { color: %2; }")
            .arg(accentColor().name(), secondaryTextColor(palette()).name(QColor::HexArgb)));
    applyTextStyle(signIn_, TextStyle::caption);
    signIn_->setVisible(false);
    column->addWidget(signIn_);
    footerRow->addLayout(column, 1);
    layout->addWidget(footer);
    // Their style sheets take the style's focus frame; the links' rings go
    // round their words.
    new FocusRing(settings_, settings_, 6);
    FocusRing::outside(server_, server_);
    FocusRing::outside(signIn_, signIn_);

    connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &LibrarySidebar::selectionChanged);
    connect(tree_, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (index == tree_->playlistsSection()) emit playlistsExpandedChanged(true);
    });
    connect(tree_, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (index == tree_->playlistsSection()) emit playlistsExpandedChanged(false);
    });
    connect(settings_, &QPushButton::clicked, this, &LibrarySidebar::settingsClicked);
    connect(server_, &QPushButton::clicked, this, &LibrarySidebar::serverClicked);
    connect(signIn_, &QPushButton::clicked, this, &LibrarySidebar::signInClicked);
    setSettingsSelected(false);
    setFooter({});
}

QSize LibrarySidebar::sizeHint() const {
    return {idealWidth, QWidget::sizeHint().height()};
}

void LibrarySidebar::setRoute(const std::optional<std::string>& route) {
    // Asked on every change of the window's state: the keyboard, in the
    // tree, moves with a new page only, never off a row it went to itself
    // ("New Playlist").
    const bool changed = route != route_;
    route_ = route;
    selectRoute(changed);
}

void LibrarySidebar::setPlaylists(const std::vector<Playlist>& playlists) {
    if (playlists == tree_->playlists()) return;
    const bool expanded = playlistsExpanded();
    selecting_ = true;
    tree_->setPlaylists(playlists);
    tree_->setExpanded(tree_->playlistsSection(), expanded);
    selecting_ = false;
    // The keyboard keeps the row it is on; the page's row shows again.
    selectRoute(false);
}

void LibrarySidebar::selectRoute(bool moveKeyboard) {
    selecting_ = true;
    const QModelIndex index = tree_->indexOf(route_);
    if (index.isValid() && tree_->hasFocus() && moveKeyboard) {
        tree_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    } else if (tree_->hasFocus() && !moveKeyboard) {
        if (index.isValid())
            tree_->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        else
            tree_->selectionModel()->clearSelection();
    } else if (index.isValid()) {
        // Current only while the tree has the keyboard (it starts there).
        tree_->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        tree_->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    } else {
        // A page the sidebar does not list leaves no row looking current either.
        tree_->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    }
    selecting_ = false;
}

void LibrarySidebar::selectionChanged() {
    if (selecting_) return;
    const QModelIndexList selected = tree_->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) return;
    const QString route = selected.front().data(SidebarTree::routeRole).toString();
    if (!route.isEmpty()) emit routeChosen(route);
}

void LibrarySidebar::setSettingsSelected(bool selected) {
    // Asked on every change of the window's state: a style sheet set again
    // polishes the row anew, so an unchanged state is left alone.
    if (settingsSelected_ == selected) return;
    settingsSelected_ = selected;
    settings_->setProperty("selected", selected);
    const QColor text = selected ? QColor(Qt::white) : palette().color(QPalette::WindowText);
    settings_->setIcon(symbolIcon(QStringLiteral("gearshape"), text));
    settings_->setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; padding: 7px 10px; border: none; border-radius: 6px; "
                       "color: %1; background: %2; }")
            .arg(text.name(), selected ? accentColor().name() : QStringLiteral("transparent")));
    settings_->setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
}

void LibrarySidebar::setFooter(const ConnectionFooter& footer) {
    if (connected_ != footer.connected) showConnection(footer.connected);
    server_->setText(menuText(footer.host));
    setPlainText(status_, footer.status);
    const std::string title = signInButtonTitle(footer.signIn);
    signIn_->setVisible(footer.signIn != SignInButton::none);
    signIn_->setText(QString::fromStdString(title));
    signIn_->setEnabled(footer.signIn != SignInButton::unlocking);
}

void LibrarySidebar::tellStatus() {
    status_->tellAgain();
}

void LibrarySidebar::showConnection(bool connected) {
    dot_->setPixmap(statusDot(connected, palette(), devicePixelRatioF()));
    dot_->setAccessibleName(connected ? QStringLiteral("Connected") : QStringLiteral("Not connected"));
    connected_ = connected;
}

void LibrarySidebar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The settings row's text and the dot's grey come from the palette.
    if (event->type() != QEvent::PaletteChange) return;
    if (const auto selected = std::exchange(settingsSelected_, std::nullopt)) setSettingsSelected(*selected);
    if (connected_) showConnection(*connected_);
}

void LibrarySidebar::setPlaylistsExpanded(bool expanded) {
    tree_->setExpanded(tree_->playlistsSection(), expanded);
}

bool LibrarySidebar::playlistsExpanded() const {
    return tree_->isExpanded(tree_->playlistsSection());
}

} // namespace sorvalind
