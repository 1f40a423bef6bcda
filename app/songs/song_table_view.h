#pragma once
// The song list of the library window: a header with the song count, the
// selection's actions and the sort picker; the table; and an empty-state
// panel over it when the list is empty. It lists the model's songs only
// once they were loaded for the current route: a list left from another
// page is never shown or acted on, and until the route's own list is
// prepared a loading panel takes the empty state's place. It keeps the rows prepared for the
// model's current list and sort order, follows edits of single songs in
// place, marks the playing song, reveals the song the model asks for, and on
// a playlist page removes and moves songs and saves the playlist.
//
// The header's sort emulates a list of sort descriptors: clicking the first
// one's column flips it; clicking another column puts it first in its
// initial order (ascending; "Liked" descending). The picker and the headers
// write the same sort order.
//
// GUI thread only; the preparation runs on `worker`.

#include "songs/song_menu.h"
#include "songs/song_table_data.h"
#include "songs/song_table_sort.h"
#include "songs/symbol_label_button.h"

#include "model/app_model.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

class QComboBox;
class QLabel;
class QMimeData;
class QPushButton;
class QToolButton;

namespace sorvalind {

class ModelAdapter;
class SongListTable;
class SongTableModel;

class SongTableView : public QWidget {
    Q_OBJECT
public:
    SongTableView(std::shared_ptr<AppModel> model, Executor& worker, QWidget* parent = nullptr);
    ~SongTableView() override;

    // The rows' preparation request: the model's list revision, the order,
    // the counter raised when an edit moves rows of the current sort, and
    // the route the list was loaded for (none while the model's list belongs
    // to another route: then no rows are prepared).
    struct Request {
        std::int64_t songsRevision = 0;
        SongSortOrder order;
        std::int64_t metadataSortRevision = 0;
        std::optional<std::string> list;
        friend bool operator==(const Request&, const Request&) = default;
    };

    SongListTable& table() const noexcept { return *table_; }
    SongTableModel& tableModel() const noexcept { return *tableModel_; }
    const SongTableData& data() const noexcept { return *data_; }
    const std::set<std::string>& selection() const noexcept { return *selection_; }
    const SongSortOrder& sortOrder() const noexcept { return sortOrder_; }
    Request request() const;
    // Whether the rows shown are those of the current request.
    bool preparedIsCurrent() const { return preparedRequest_ && *preparedRequest_ == request(); }
    // Whether the rows shown are of the current route's list (perhaps still
    // in an older order or revision).
    bool showsCurrentList() const;

    void setSortOrder(SongSortOrder order);
    // A click on the header of column `section`.
    void clickHeader(int section);

    // The menu for a display row; with `ratingOnly` the rating items of that
    // row's song alone, else for the selected songs.
    std::optional<MenuItem> menu(int row, bool ratingOnly);
    // The drag payloads of display rows.
    QMimeData* dragData(const std::vector<int>& rows) const;
    // A drop of the first dragged row's payload before display row `row`.
    bool acceptDrop(const QString& payload, int row);
    bool acceptsMoves() const;
    // Moves the list's song at `from` before `to` and saves the playlist,
    // when the song there is still `songID`.
    void reorder(std::int64_t from, std::int64_t to, const std::string& songID);
    void playSelection();
    void removeSelection();

    QLabel& countLabel() const noexcept { return *countLabel_; }
    SymbolLabelButton& playSelectionButton() const noexcept { return *playSelection_; }
    QToolButton& downloadButton() const noexcept { return *download_; }
    QPushButton& removeButton() const noexcept { return *remove_; }
    QComboBox& sortPicker() const noexcept { return *sortPicker_; }
    QWidget& emptyPanel() const noexcept { return *emptyPanel_; }
    QLabel& emptyTitle() const noexcept { return *emptyTitle_; }
    QWidget& loadingPanel() const noexcept { return *loadingPanel_; }
    // The height that shows the header, the column titles and `rows` rows
    // without the table scrolling: a page that scrolls as a whole keeps the
    // table at least this tall.
    int heightForRows(int rows) const;

signals:
    // After every pass that pushed state into the table.
    void updated();
    // The table scrolled to reveal this display row.
    void revealed(int row);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void fitHeader();

private:
    void watchModel();
    void prepareIfNeeded();
    void onSongEdited(const Song& song);
    void onSongsChanged();
    void onQueueChanged();
    void runReveal();
    void scheduleUpdate();
    void update();
    void updateHeader();
    void syncSelectionFromTable();
    void playRow(int row);
    void toggleFavorite(int row);
    void setDescriptors(std::vector<std::pair<std::string, bool>> descriptors);

    std::shared_ptr<AppModel> model_;
    std::unique_ptr<SongTableData> data_;
    ModelAdapter* adapter_ = nullptr;
    SongListTable* table_ = nullptr;
    SongTableModel* tableModel_ = nullptr;
    QLabel* countLabel_ = nullptr;
    SymbolLabelButton* playSelection_ = nullptr;
    QToolButton* download_ = nullptr;
    QPushButton* remove_ = nullptr;
    QComboBox* sortPicker_ = nullptr;
    QWidget* header_ = nullptr;
    QWidget* emptyPanel_ = nullptr;
    QLabel* emptyTitle_ = nullptr;
    QLabel* emptyDescription_ = nullptr;
    QWidget* loadingPanel_ = nullptr;

    // Replaced, never changed in place: Play Selection hands it to a worker.
    PreparedSongRows::Selection selection_ = std::make_shared<const std::set<std::string>>();
    SongSortOrder sortOrder_;
    // The header's descriptors: (column key, ascending), first is the primary.
    std::vector<std::pair<std::string, bool>> descriptors_;
    std::optional<Request> preparedRequest_;
    std::optional<Request> loadingRequest_;
    std::int64_t metadataSortRevision_ = 0;
    std::optional<std::string> currentSongID_;
    std::optional<AppModel::AlbumSongReveal> reveal_;
    std::optional<std::uint64_t> revealedID_;

    // What the table showed at the last update.
    std::int64_t shownRevision_ = -1;
    std::optional<std::string> shownCurrentSongID_;
    bool shownOffline_ = false;
    std::set<std::string> shownDownloaded_;
    bool updating_ = false;
    bool updateScheduled_ = false;
    bool settingPicker_ = false;
};

} // namespace sorvalind
