#include "library_window/sidebar_tree.h"

#include "library_window/page_route.h"
#include "library_window/playlist_drop.h"

#include "kit/plain_text.h"
#include "kit/symbols.h"
#include "kit/text_styles.h"
#include "reader/item_view_accessible.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <utility>

namespace sorvalind {

namespace {

QStandardItem* sectionItem(const QString& title) {
    auto* item = new QStandardItem(title);
    item->setFlags(Qt::ItemIsEnabled);
    QFont font = textFont(TextStyle::caption);
    font.setWeight(QFont::DemiBold);
    item->setFont(font);
    return item;
}

QStandardItem* routeItem(const QString& title, const QString& symbol, const QString& route,
                         const QColor& color) {
    auto* item = new QStandardItem(selectableSymbolIcon(symbol, color, QSize(16, 16)), title);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setData(route, SidebarTree::routeRole);
    return item;
}

// Rows at the height of a desktop sidebar, not of a dense list.
class SidebarRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), SidebarTree::rowHeight));
        return size;
    }

    // A name cut short shows whole in its tooltip; one that fits needs none.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        if (!isElided(item, view)) return QStyledItemDelegate::helpEvent(event, view, option, index);
        QToolTip::showText(event->globalPos(), plainToolTip(item.text), view, option.rect);
        return true;
    }

private:
    // As the style lays the text out: in its rectangle less a margin on
    // each side.
    static bool isElided(const QStyleOptionViewItem& item, const QWidget* view) {
        const QStyle* style = view ? view->style() : QApplication::style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &item, view) + 1;
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &item, view);
        return QFontMetrics(item.font).horizontalAdvance(item.text) > text.width() - 2 * margin;
    }
};

} // namespace

SidebarTree::SidebarTree(QWidget* parent) : QTreeView(parent) {
    installItemViewAccessibleOnce<SidebarTree>();
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setItemsExpandable(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A screen reader's press selects by item: Qt selects a whole row by its
    // row within the section, which in a tree is another row on screen.
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setIconSize(QSize(16, 16));
    setIndentation(12);
    setItemDelegate(new SidebarRowDelegate(this));
    setModel(&items_);
    const QColor accent = accentColor();
    library_ = sectionItem(QStringLiteral("Library"));
    for (const LibraryItem& item : libraryItems()) {
        const QString title = QString::fromUtf8(item.title);
        library_->appendRow(routeItem(title, QString::fromUtf8(item.symbol), title, accent));
    }
    playlistSection_ = sectionItem(QStringLiteral("Playlists"));
    items_.appendRow(library_);
    items_.appendRow(playlistSection_);
    // The hidden header still reaches a screen reader, which would read "1".
    items_.setHorizontalHeaderLabels({QStringLiteral("Sidebar")});
    setPlaylists({});
    expandAll();
    connect(this, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        if (index.data(newPlaylistRole).toBool()) emit newPlaylistClicked();
    });
}

namespace {
constexpr const char* newPlaylistKey = "\x01new-playlist";
} // namespace

void SidebarTree::setPlaylists(const std::vector<Playlist>& playlists) {
    if (playlists == playlists_ && playlistSection_->rowCount() > 0) return;
    QString current = rowKey(currentIndex());
    // The list made from the "New Playlist" row takes the keyboard there.
    if (const std::optional<QString> made = arrivedPlaylist(playlists)) {
        if (current == QLatin1String(newPlaylistKey))
            current = *made;
        else if (leftOn_ == QLatin1String(newPlaylistKey))
            leftOn_ = *made;
    }
    playlists_ = playlists;
    // A row that goes would hand its place to a neighbour, which a screen
    // reader would hear of.
    if (currentIndex().parent() == playlistSection_->index())
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    playlistSection_->removeRows(0, playlistSection_->rowCount());
    const QColor accent = accentColor();
    for (const Playlist& playlist : playlists_) {
        QStandardItem* item =
            routeItem(QString::fromStdString(playlist.name), QStringLiteral("music.note.list"),
                      QString::fromStdString(playlistRoute(playlist.id)), accent);
        item->setData(QString::fromStdString(playlist.id), playlistRole);
        item->setDropEnabled(true);
        item->setFlags(item->flags() | Qt::ItemIsDropEnabled);
        playlistSection_->appendRow(item);
    }
    auto* create = new QStandardItem(symbolIcon(QStringLiteral("plus"), secondaryTextColor(palette())),
                                     QStringLiteral("New Playlist"));
    create->setFlags(Qt::ItemIsEnabled);
    create->setForeground(secondaryTextColor(palette()));
    create->setData(true, newPlaylistRole);
    playlistSection_->appendRow(create);
    // The rows went and came back: the keyboard stays on its own.
    if (!current.isEmpty())
        if (const QModelIndex again = rowOf(current); again.isValid())
            selectionModel()->setCurrentIndex(again, QItemSelectionModel::NoUpdate);
}

std::optional<QString> SidebarTree::arrivedPlaylist(const std::vector<Playlist>& playlists) {
    if (!expectedName_) return std::nullopt;
    for (const Playlist& playlist : playlists)
        if (QString::fromStdString(playlist.name) == *expectedName_ &&
            std::find(idsBefore_.begin(), idsBefore_.end(), playlist.id) == idsBefore_.end()) {
            expectedName_.reset();
            return QString::fromStdString(playlistRoute(playlist.id));
        }
    return std::nullopt;
}

void SidebarTree::expectNewPlaylist(const QString& name) {
    expectedName_ = name;
    idsBefore_.clear();
    for (const Playlist& playlist : playlists_)
        idsBefore_.push_back(playlist.id);
}

QString SidebarTree::rowKey(const QModelIndex& index) const {
    if (!index.isValid()) return {};
    if (index.data(newPlaylistRole).toBool()) return QString::fromLatin1(newPlaylistKey);
    return index.data(routeRole).toString();
}

QModelIndex SidebarTree::rowOf(const QString& key) const {
    if (key == QLatin1String(newPlaylistKey)) return newPlaylistRow();
    return indexOf(key.toStdString());
}

QModelIndex SidebarTree::indexOf(const std::optional<std::string>& route) const {
    if (!route) return {};
    const QString value = QString::fromStdString(*route);
    for (QStandardItem* section : {library_, playlistSection_})
        for (int row = 0; row < section->rowCount(); ++row)
            if (section->child(row)->data(routeRole).toString() == value && !value.isEmpty())
                return section->child(row)->index();
    return {};
}

QModelIndex SidebarTree::playlistsSection() const {
    return playlistSection_->index();
}

QModelIndex SidebarTree::newPlaylistRow() const {
    return playlistSection_->child(playlistSection_->rowCount() - 1)->index();
}

std::optional<Playlist> SidebarTree::playlistAt(const QModelIndex& index) const {
    if (!index.isValid() || index.parent() != playlistSection_->index()) return std::nullopt;
    const QString id = index.data(playlistRole).toString();
    if (id.isNull()) return std::nullopt;
    for (const Playlist& playlist : playlists_)
        if (QString::fromStdString(playlist.id) == id) return playlist;
    return std::nullopt;
}

void SidebarTree::dragEnterEvent(QDragEnterEvent* event) {
    if (hasSongDropForm(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SidebarTree::dragMoveEvent(QDragMoveEvent* event) {
    if (playlistAt(indexAt(event->position().toPoint())) && hasSongDropForm(*event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void SidebarTree::dropEvent(QDropEvent* event) {
    const auto playlist = playlistAt(indexAt(event->position().toPoint()));
    if (playlist && dropOnPlaylist && dropOnPlaylist(*playlist, *event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void SidebarTree::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index =
        event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
    const auto playlist = playlistAt(index);
    if (!playlist) return;
    const QPoint at = event->reason() == QContextMenuEvent::Mouse
                          ? event->globalPos()
                          : viewport()->mapToGlobal(visualRect(index).center());
    emit playlistMenuRequested(QString::fromStdString(playlist->id), at);
}

void SidebarTree::keyPressEvent(QKeyEvent* event) {
    // The arrows reach "New Playlist" as any row; Return presses it.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        currentIndex().data(newPlaylistRole).toBool()) {
        emit newPlaylistClicked();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void SidebarTree::focusInEvent(QFocusEvent* event) {
    // Back from a prompt or another window, the keyboard is where it was.
    const QString leftOn = std::exchange(leftOn_, QString());
    if (event->reason() == Qt::ActiveWindowFocusReason && !currentIndex().isValid())
        if (const QModelIndex again = rowOf(leftOn); again.isValid())
            selectionModel()->setCurrentIndex(again, QItemSelectionModel::NoUpdate);
    // Otherwise it starts at the page's row, before the tree would put it
    // on the first row, the "Library" header.
    if (!currentIndex().isValid())
        if (const QModelIndexList selected = selectionModel()->selectedIndexes(); !selected.isEmpty())
            selectionModel()->setCurrentIndex(selected.front(), QItemSelectionModel::NoUpdate);
    QTreeView::focusInEvent(event);
}

void SidebarTree::focusOutEvent(QFocusEvent* event) {
    QTreeView::focusOutEvent(event);
    if (event->reason() == Qt::ActiveWindowFocusReason) leftOn_ = rowKey(currentIndex());
    // A current row reads as focused to a screen reader; the selection
    // keeps showing the page's row. A menu over the tree leaves it as it is.
    if (event->reason() != Qt::PopupFocusReason)
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void SidebarTree::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (hasFocus()) {
        QTreeView::currentChanged(current, previous);
        return;
    }
    // The row follows the page while the keyboard is elsewhere: the tree's
    // own handling would tell a screen reader that the row took the focus.
    QAbstractItemView::currentChanged(current, previous);
    viewport()->update();
}

} // namespace sorvalind
