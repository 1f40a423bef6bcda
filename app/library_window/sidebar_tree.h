#pragma once
// The sidebar's list: the "Library" items and the "Playlists" section with
// its "New Playlist" row, as a tree of two sections. Rows carry their route;
// section headers and the "New Playlist" row carry none and are never
// selected. Song drags dropped on a playlist row go to `dropOnPlaylist`.
// Only while it has the keyboard does a row of it stand current: a screen
// reader reads a current row as focused. The keyboard keeps its row while
// the rows are made again and while a prompt or another window has it.
//
// GUI thread only.

#include "library/playlist.h"

#include <QStandardItemModel>
#include <QTreeView>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sorvalind {

class SidebarTree : public QTreeView {
    Q_OBJECT
public:
    static constexpr int routeRole = Qt::UserRole + 1;
    static constexpr int playlistRole = Qt::UserRole + 2;
    static constexpr int newPlaylistRole = Qt::UserRole + 3;
    static constexpr int rowHeight = 26;

    explicit SidebarTree(QWidget* parent = nullptr);

    void setPlaylists(const std::vector<Playlist>& playlists);
    const std::vector<Playlist>& playlists() const noexcept { return playlists_; }
    // The row of `route` (invalid for none or a route without a row).
    QModelIndex indexOf(const std::optional<std::string>& route) const;
    QModelIndex playlistsSection() const;
    QModelIndex newPlaylistRow() const;
    // The playlist of a row, if it is one.
    std::optional<Playlist> playlistAt(const QModelIndex& index) const;
    // A playlist of this name is being made from the "New Playlist" row:
    // when it comes, the keyboard, still on that row, moves to it.
    void expectNewPlaylist(const QString& name);

    // Accepts (true) or refuses a drop on the playlist.
    std::function<bool(const Playlist&, const QMimeData&)> dropOnPlaylist;

signals:
    void newPlaylistClicked();
    void playlistMenuRequested(const QString& playlistID, const QPoint& globalPosition);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    // What a row is, kept across the rows' rebuilding: its route, or the
    // "New Playlist" row's mark; empty for a section header or none.
    QString rowKey(const QModelIndex& index) const;
    QModelIndex rowOf(const QString& key) const;
    // The route of the awaited new playlist once it is among `playlists`.
    std::optional<QString> arrivedPlaylist(const std::vector<Playlist>& playlists);

    QStandardItemModel items_;
    QStandardItem* library_;
    QStandardItem* playlistSection_;
    std::vector<Playlist> playlists_;
    // The row the keyboard was on as the window lost it (to a prompt over
    // it, another window): it comes back there.
    QString leftOn_;
    // The new playlist awaited, and the playlists there were before it.
    std::optional<QString> expectedName_;
    std::vector<std::string> idsBefore_;
};

} // namespace sorvalind
