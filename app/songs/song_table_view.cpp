/*
 * Shows the current song list as a table, with a header bar (count, Play Selection, Download,
 * Remove, sort picker) and empty and loading overlays. Model changes arrive through a
 * ModelAdapter. Each one becomes a Request of songs revision, sort order, metadata sort revision
 * and loaded route, and prepareIfNeeded() starts a SongTableData load when that differs from the
 * one loading or shown. A change only schedules update(), which runs once per event-loop turn and
 * brings the table's rows, playing mark, selection and reveal scroll in line. The selection is
 * held as row identifiers, so it outlives reloads and resorts.
 */
#include "songs/song_table_view.h"

#include "songs/buffering_spinner.h"
#include "songs/selection_menu_songs.h"
#include "songs/song_drag.h"
#include "songs/song_list_edits.h"
#include "songs/song_list_table.h"
#include "songs/song_table_columns.h"
#include "songs/song_table_model.h"

#include "kit/choice_box.h"
#include "kit/focus_ring.h"
#include "kit/gui_executor.h"
#include "kit/model_adapter.h"
#include "kit/symbols.h"
#include "kit/text_styles.h"

#include "playback/playback_controller.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace sorvalind {
namespace {

QString qtext(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// One shared empty list, loaded when the songs in hand belong to another route.
const AppModel::SongList& noSongs() {
    static const AppModel::SongList empty = std::make_shared<const std::vector<Song>>();
    return empty;
}

// Each selection is a new immutable set, so a set handed to a menu or a worker stays as it was
// when selection_ is replaced.
PreparedSongRows::Selection selectionOf(std::set<std::string> ids) {
    return std::make_shared<const std::set<std::string>>(std::move(ids));
}

// These are the header's side insets at full width and once fitHeader() has narrowed it, then the
// sort picker's full and smallest widths.
constexpr int headerInset = 20;
constexpr int narrowHeaderInset = 10;
constexpr int sortPickerWidth = 175;
constexpr int narrowestSortPicker = 110;

} // namespace

SongTableView::SongTableView(std::shared_ptr<AppModel> model, Executor& worker, QWidget* parent)
    : QWidget(parent), model_(std::move(model)),
      data_(std::make_unique<SongTableData>(worker, guiExecutor())) {
    setObjectName(QStringLiteral("songTable"));

    auto* header = new QWidget(this);
    header_ = header;
    // The header follows the list's width rather than widening the page:
    // fitHeader() makes its parts fit.
    header->setMinimumWidth(1);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(headerInset, 10, headerInset, 10);
    countLabel_ = new QLabel(header);
    applyTextStyle(countLabel_, TextStyle::callout);
    applySecondaryStyle(countLabel_);
    headerLayout->addWidget(countLabel_);
    headerLayout->addStretch(1);

    const QString playText = QStringLiteral("Play Selection");
    playSelection_ = new SymbolLabelButton(
        symbolIcon(QStringLiteral("play.fill"), palette().color(QPalette::ButtonText)), playText, header);
    // Its text, and so its name, stays while the label hides: the tooltip
    // shows it then.
    playSelection_->setToolTip(playText);
    connect(playSelection_, &QPushButton::clicked, this, &SongTableView::playSelection);
    headerLayout->addWidget(playSelection_);

    download_ = new QToolButton(header);
    download_->setIcon(
        symbolIcon(QStringLiteral("arrow.down.circle"), palette().color(QPalette::ButtonText)));
    download_->setToolTip(QStringLiteral("Download selection"));
    download_->setAccessibleName(QStringLiteral("Download selection"));
    download_->setPopupMode(QToolButton::InstantPopup);
    auto* downloadMenu = new QMenu(download_);
    for (const DownloadQuality& quality : DownloadQuality::allCases()) {
        QAction* action = downloadMenu->addAction(QString::fromStdString(quality.label()));
        // The selection is read when the quality is chosen; an empty selection downloads nothing.
        connect(action, &QAction::triggered, this, [this, quality] {
            const std::vector<Song> songs = data_->selectedSongs(*selection_);
            if (!songs.empty()) model_->downloads().enqueue(songs, quality);
        });
    }
    download_->setMenu(downloadMenu);
    headerLayout->addWidget(download_);

    remove_ = new QPushButton(QStringLiteral("Remove"), header);
    connect(remove_, &QPushButton::clicked, this, &SongTableView::removeSelection);
    headerLayout->addWidget(remove_);

    sortPicker_ = new ChoiceBox(header);
    sortPicker_->setAccessibleName(QStringLiteral("Sort"));
    sortPicker_->setToolTip(QStringLiteral("Sort"));
    sortPicker_->setFixedWidth(sortPickerWidth);
    for (SongTableSort sort : allSongTableSorts)
        sortPicker_->addItem(qtext(label(sort)));
    connect(sortPicker_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // updateHeader() sets the index itself under settingPicker_. The check keeps that from
        // being taken as a choice, which would set the sort again from the entry.
        if (settingPicker_ || index < 0 || index >= static_cast<int>(allSongTableSorts.size())) return;
        setSortOrder(comparators(allSongTableSorts[static_cast<std::size_t>(index)]));
    });
    headerLayout->addWidget(sortPicker_);
    // The style's focus on these is a faint frame of the accent's tint.
    for (QWidget* control : std::initializer_list<QWidget*>{playSelection_, download_, remove_})
        new FocusRing(control, control, 4);

    table_ = new SongListTable(this);
    // Its rows show the selection, not the focus: the ring says the table has it.
    new FocusRing(table_, table_, 0);
    // The model reads rows from data_ by reference; update() tells it when they change.
    tableModel_ = new SongTableModel(*data_, this);
    tableModel_->setAvailability([this](const Song& song) { return model_->isSongAvailable(song); });
    table_->setModel(tableModel_);
    // The table asks back through these callbacks; each takes a display position in the prepared
    // rows.
    table_->menuProvider = [this](int row, bool ratingOnly) { return menu(row, ratingOnly); };
    table_->toggleFavorite = [this](int row) { toggleFavorite(row); };
    table_->playRow = [this](int row) { playRow(row); };
    table_->acceptsMoves = [this] { return acceptsMoves(); };
    table_->dropSongs = [this](const QString& payload, int row) { return acceptDrop(payload, row); };
    table_->dragData = [this](const std::vector<int>& rows) { return dragData(rows); };
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Selection set by update() itself is skipped; only the user's changes are read back into
        // selection_.
        if (!updating_) syncSelectionFromTable();
    });
    connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this, &SongTableView::clickHeader);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(table_, 1);

    emptyPanel_ = new QWidget(this);
    auto* emptyLayout = new QVBoxLayout(emptyPanel_);
    emptyLayout->setSpacing(6);
    auto* emptySymbol = new QLabel(emptyPanel_);
    emptySymbol->setPixmap(symbolPixmap(QStringLiteral("music.note.magnifyingglass"), QSize(40, 40),
                                        secondaryTextColor(palette()), devicePixelRatioF()));
    emptySymbol->setAlignment(Qt::AlignCenter);
    emptyTitle_ = new QLabel(emptyPanel_);
    applyTextStyle(emptyTitle_, TextStyle::title2, QFont::Bold);
    emptyTitle_->setAlignment(Qt::AlignCenter);
    emptyDescription_ = new QLabel(emptyPanel_);
    applyTextStyle(emptyDescription_, TextStyle::callout);
    applySecondaryStyle(emptyDescription_);
    emptyDescription_->setAlignment(Qt::AlignCenter);
    emptyDescription_->setWordWrap(true);
    emptyLayout->addWidget(emptySymbol);
    emptyLayout->addWidget(emptyTitle_);
    emptyLayout->addWidget(emptyDescription_);
    // Clicks pass through the overlay to the table below it.
    emptyPanel_->setAttribute(Qt::WA_TransparentForMouseEvents);

    loadingPanel_ = new QWidget(this);
    loadingPanel_->setObjectName(QStringLiteral("songsLoading"));
    auto* loadingLayout = new QVBoxLayout(loadingPanel_);
    loadingLayout->setSpacing(8);
    auto* spinner = new BufferingSpinner(24, loadingPanel_);
    loadingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* loadingText = new QLabel(QStringLiteral("Loading library…"), loadingPanel_);
    applyTextStyle(loadingText, TextStyle::callout);
    applySecondaryStyle(loadingText);
    loadingText->setAlignment(Qt::AlignCenter);
    loadingLayout->addWidget(loadingText);
    loadingPanel_->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Every change of the rows may settle a pending reveal and needs the table brought up to date.
    data_->setListener([this] {
        runReveal();
        scheduleUpdate();
    });
    // Watching starts before the first load, so each change from here on can ask for a new load.
    watchModel();
    prepareIfNeeded();
    updateHeader();
    scheduleUpdate();
}

SongTableView::~SongTableView() {
    // Stops the adapter's callbacks into this view before its members go, and stops any running
    // load.
    if (adapter_ != nullptr) adapter_->clear();
    data_->cancel();
}

void SongTableView::watchModel() {
    adapter_ = new ModelAdapter(this);
    adapter_->watchEvents<Song>(model_->songMetadataChanges(),
                                [this](const Song& song) { onSongEdited(song); });
    // A new songs revision may need a new load; a new list under the same revision only needs a
    // rebase in onSongsChanged().
    adapter_->watch(model_->songsRevision(), [this] { prepareIfNeeded(); });
    adapter_->watch(model_->songs(), [this] { onSongsChanged(); });
    adapter_->watch(model_->isOffline(), [this] { scheduleUpdate(); });
    adapter_->watch(model_->downloadedSongIDs(), [this] { scheduleUpdate(); });
    // The list's route is settled when a load ends, also one that left the
    // songs as they were.
    const auto listChanged = [this] {
        prepareIfNeeded();
        updateHeader();
        scheduleUpdate();
    };
    adapter_->watch(model_->route(), listChanged);
    adapter_->watch(model_->query(), listChanged);
    adapter_->watch(model_->loading(), listChanged);
    // With no controller, the queue is not watched and no row is marked as playing.
    if (PlaybackController* controller = model_->playback().controller())
        adapter_->watch(controller->queue(), [this] { onQueueChanged(); });
    connect(adapter_, &ModelAdapter::modelChanged, this, [this] { runReveal(); });
    onQueueChanged();
}

SongTableView::Request SongTableView::request() const {
    std::optional<std::string> list;
    // The list counts only while the loaded songs belong to the shown route; otherwise the request
    // names none and an empty list is loaded.
    if (model_->songsMatchRoute()) list = model_->loadedSongRoute();
    return Request{model_->songsRevision().value(), sortOrder_, metadataSortRevision_, std::move(list)};
}

bool SongTableView::showsCurrentList() const {
    const Request current = request();
    // Only the list's route is compared: rows of an older revision or order of the same list still
    // count as showing it.
    return current.list && preparedRequest_ && preparedRequest_->list == current.list;
}

void SongTableView::prepareIfNeeded() {
    const Request current = request();
    // Nothing starts when this request is already loading, or when it is already shown with
    // nothing loading. When another request is loading and this one is shown, a load still starts
    // so that it overtakes the other.
    if (loadingRequest_ && *loadingRequest_ == current) return;
    if (!loadingRequest_ && preparedRequest_ && *preparedRequest_ == current) return;
    loadingRequest_ = current;
    updateHeader();
    const bool listed = current.list.has_value();
    data_->load(listed ? model_->songs().value() : noSongs(), listed ? model_->songIndex() : nullptr,
                current.order, [this, current](bool published) {
                    // An unpublished load, or one whose request is no longer the current one,
                    // changes nothing here.
                    if (!published || !(request() == current)) return;
                    preparedRequest_ = current;
                    loadingRequest_.reset();
                    // Selected rows that are gone drop out of the selection.
                    const auto named = [&](const std::string& id) {
                        return data_->prepared().rowByID(id).has_value();
                    };
                    // The set is copied only when some identifier has no row: ids {a, b} with only
                    // a still present give {a}.
                    if (!std::all_of(selection_->begin(), selection_->end(), named)) {
                        std::set<std::string> kept;
                        std::copy_if(selection_->begin(), selection_->end(), std::inserter(kept, kept.end()),
                                     named);
                        selection_ = selectionOf(std::move(kept));
                    }
                    runReveal();
                    updateHeader();
                    scheduleUpdate();
                });
}

// The rows are compared against the edit before data_->update() overwrites them. A missing rating
// counts as 0, and liked means `starred` is set.
void SongTableView::onSongEdited(const Song& song) {
    const PreparedSongRows& prepared = data_->prepared();
    bool ratingChanged = false;
    bool likedChanged = false;
    for (std::uint32_t position : prepared.rowsBySongID(song.id)) {
        const SongTableRow& row = prepared.rows()[position];
        ratingChanged = ratingChanged || row.rating() != song.userRating.value_or(0);
        likedChanged = likedChanged || (row.liked() == 1) != song.starred.has_value();
    }
    data_->update(song);
    // Only an edit that changes a property the sort reads needs a new sort. When sorted by rating,
    // a row rated 3 edited to 5 bumps metadataSortRevision_, which makes a new request and a full
    // load.
    if ((ratingChanged && readsProperty(sortOrder_, SongSortProperty::rating)) ||
        (likedChanged && readsProperty(sortOrder_, SongSortProperty::liked))) {
        ++metadataSortRevision_;
        prepareIfNeeded();
    }
}

void SongTableView::onSongsChanged() {
    // An edit publishes a patched list under the same revision: the rows
    // move over to it, so the old list can go.
    if (preparedRequest_ && preparedRequest_->songsRevision == model_->songsRevision().value() &&
        !data_->preparing())
        data_->rebase(model_->songs().value());
    updateHeader();
}

void SongTableView::onQueueChanged() {
    PlaybackController* controller = model_->playback().controller();
    std::optional<std::string> id;
    if (controller != nullptr && controller->queue().value().current)
        id = controller->queue().value().current->song->id;
    // The same song as before, including none and none, needs no repaint.
    if (id == currentSongID_) return;
    currentSongID_ = std::move(id);
    scheduleUpdate();
}

void SongTableView::runReveal() {
    std::optional<AppModel::AlbumSongReveal> target;
    // A reveal needs rows of the current list and a song whose first row is in the requested
    // album; anything else drops the pending reveal.
    if (preparedIsCurrent()) target = model_->readyAlbumSongReveal();
    if (!target) {
        reveal_.reset();
        return;
    }
    const std::vector<std::uint32_t>& positions = data_->prepared().rowsBySongID(target->songID);
    if (positions.empty()) {
        reveal_.reset();
        return;
    }
    const SongTableRow& row = data_->prepared().rows()[positions.front()];
    if (!row.song->albumId || *row.song->albumId != target->albumID) {
        reveal_.reset();
        return;
    }
    // The same reveal again returns here, so it does not undo a selection the user made after its
    // first run.
    if (reveal_ && reveal_->id == target->id) return;
    selection_ = selectionOf({row.id()});
    reveal_ = target;
    updateHeader();
    scheduleUpdate();
}

void SongTableView::scheduleUpdate() {
    // Many changes in one turn lead to one update() on the next pass of the event loop.
    if (updateScheduled_) return;
    updateScheduled_ = true;
    QTimer::singleShot(0, this, [this] { update(); });
}

// Brings the table in line with data_ and selection_, applying only the differences.
void SongTableView::update() {
    updateScheduled_ = false;
    // Held while the selection is set here, so selectionChanged does not write it back.
    updating_ = true;
    const PreparedSongRows& prepared = data_->prepared();
    QItemSelectionModel* selectionModel = table_->selectionModel();

    // Offline state and downloads change only the colours.
    const bool offline = model_->isOffline().value();
    if (offline != shownOffline_ || model_->downloadedSongIDs().value() != shownDownloaded_) {
        shownOffline_ = offline;
        shownDownloaded_ = model_->downloadedSongIDs().value();
        table_->viewport()->update();
    }

    // Rows: one revision with known rows repaints those; anything else is a
    // new set of rows, shown at the same place.
    if (shownRevision_ != data_->revision()) {
        // Exactly one revision with known positions repaints those rows. A skipped revision or a
        // full publish resets the model and restores the scroll. Shown 4 and now 5 with {7}
        // repaints row 7, while shown 4 and now 6 resets.
        if (shownRevision_ + 1 == data_->revision() && data_->changedRows()) {
            tableModel_->rowsChanged(*data_->changedRows());
        } else {
            const int scroll = table_->verticalScrollBar()->value();
            const int horizontal = table_->horizontalScrollBar()->value();
            tableModel_->rowsReplaced();
            table_->verticalScrollBar()->setValue(scroll);
            table_->horizontalScrollBar()->setValue(horizontal);
        }
        shownRevision_ = data_->revision();
    }

    // The playing mark: repaint the old and the new song's rows.
    if (currentSongID_ != shownCurrentSongID_) {
        tableModel_->setCurrentSongID(currentSongID_);
        // Repaints each row of the old and the new current song, using the first row's height for
        // every row.
        for (const auto& id : {shownCurrentSongID_, currentSongID_}) {
            if (!id) continue;
            for (std::uint32_t position : prepared.rowsBySongID(*id)) {
                const int y = table_->rowViewportPosition(static_cast<int>(position));
                table_->viewport()->update(QRect(0, y, table_->viewport()->width(), table_->rowHeight(0)));
            }
        }
        shownCurrentSongID_ = currentSongID_;
    }

    // Selection: the rows of the selected identifiers, as merged ranges in
    // one select.
    std::vector<int> wanted;
    wanted.reserve(selection_->size());
    for (const std::string& id : *selection_)
        if (const auto position = prepared.rowByID(id)) wanted.push_back(static_cast<int>(*position));
    // `have` is sorted and deduplicated; comparing it with the sorted `wanted` tells whether the
    // table already shows the selection.
    std::sort(wanted.begin(), wanted.end());
    std::vector<int> have;
    for (const QItemSelectionRange& range : selectionModel->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            have.push_back(row);
    std::sort(have.begin(), have.end());
    have.erase(std::unique(have.begin(), have.end()), have.end());
    if (wanted != have) {
        QItemSelection selection;
        const int lastColumn = tableModel_->columnCount() - 1;
        // Runs of consecutive rows become one range across all columns: rows 3, 4, 5 and 8 give
        // ranges 3–5 and 8.
        for (std::size_t i = 0; i < wanted.size();) {
            std::size_t j = i;
            while (j + 1 < wanted.size() && wanted[j + 1] == wanted[j] + 1)
                ++j;
            selection.append(QItemSelectionRange(tableModel_->index(wanted[i], 0),
                                                 tableModel_->index(wanted[j], lastColumn)));
            i = j + 1;
        }
        selectionModel->select(selection, QItemSelectionModel::ClearAndSelect);
    }

    // A reveal scrolls once per request, without selecting.
    if (reveal_ && reveal_->id != revealedID_) {
        const std::vector<std::uint32_t>& positions = prepared.rowsBySongID(reveal_->songID);
        if (!positions.empty()) {
            const SongTableRow& row = prepared.rows()[positions.front()];
            if (row.song->albumId && *row.song->albumId == reveal_->albumID) {
                table_->scrollTo(tableModel_->index(static_cast<int>(positions.front()), 0),
                                 QAbstractItemView::PositionAtCenter);
                revealedID_ = reveal_->id;
                emit revealed(static_cast<int>(positions.front()));
            }
        }
    }
    updating_ = false;
    updateHeader();
    emit updated();
}

// The header, sort indicator and overlays are worked out again from the model and the prepared
// rows on every call, so it can run as often as needed.
void SongTableView::updateHeader() {
    const Request current = request();
    const auto& songs = current.list ? model_->songs().value() : noSongs();
    const std::size_t count = songs ? songs->size() : 0;
    const bool shown = showsCurrentList();
    // No count of another page's list, nor of one still on its way.
    countLabel_->setText(current.list ? QString::fromStdString(songCountText(count)) : QString());
    const bool selected = !selection_->empty();
    playSelection_->setVisible(selected);
    download_->setVisible(selected);
    // Remove appears only on a playlist's page and is usable only while preparedIsCurrent() holds.
    remove_->setVisible(selected && isPlaylistRoute(model_->route().value()));
    remove_->setEnabled(preparedIsCurrent());
    fitHeader();

    settingPicker_ = true;
    sortPicker_->setCurrentIndex(static_cast<int>(selectedSort(sortOrder_)));
    settingPicker_ = false;

    QHeaderView* header = table_->horizontalHeader();
    int section = -1;
    Qt::SortOrder order = Qt::AscendingOrder;
    // The indicator follows the first descriptor. No descriptors, or a key with no column, gives
    // section -1, which shows no indicator.
    if (!descriptors_.empty()) {
        for (const SongColumnDefinition& definition : songColumns)
            if (definition.key == descriptors_.front().first) section = static_cast<int>(definition.column);
        order = descriptors_.front().second ? Qt::AscendingOrder : Qt::DescendingOrder;
    }
    if (header->sortIndicatorSection() != section || header->sortIndicatorOrder() != order)
        header->setSortIndicator(section, order);

    // A failed load is over: the model shows its error, the page its
    // empty state, not a load that never ends.
    const bool failed = !shown && model_->songsFailedForRoute();
    // Loading shows while the list is not shown yet and has not failed; the empty panel shows for
    // a shown empty list or a failure.
    loadingPanel_->setVisible(!shown && !failed);
    emptyPanel_->setVisible((shown && count == 0) || failed);
    if (model_->query().value().empty()) {
        emptyTitle_->setText(QStringLiteral("No songs here yet"));
        emptyDescription_->setText(QStringLiteral("Your music will appear as your library synchronizes."));
    } else {
        emptyTitle_->setText(QStringLiteral("No matches"));
        emptyDescription_->setText(QStringLiteral("Search covers your complete synchronized library."));
    }
}

void SongTableView::fitHeader() {
    // Beside an open queue at the window's smallest size the header cannot
    // hold every action at its full size: "Play Selection" keeps its symbol
    // (its name stays its tooltip), the insets narrow, then the sort menu,
    // so that nothing is cut at the edge.
    auto* layout = static_cast<QHBoxLayout*>(header_->layout());
    // Starts from full size on each call, so a header that has widened gets its label and insets
    // back.
    playSelection_->setLabelShown(true);
    sortPicker_->setFixedWidth(sortPickerWidth);
    layout->setContentsMargins(headerInset, 10, headerInset, 10);
    const int room = header_->width();
    if (layout->sizeHint().width() <= room) return;
    playSelection_->setLabelShown(false);
    // First the label goes and the insets narrow from 20 to 10 a side; then the size is measured
    // again.
    layout->setContentsMargins(narrowHeaderInset, 10, narrowHeaderInset, 10);
    const int over = layout->sizeHint().width() - room;
    // The picker gives up whatever is still over, down to 110: with room 600 and a hint of 640
    // after narrowing, it becomes 135 wide.
    if (over > 0) sortPicker_->setFixedWidth(std::max(narrowestSortPicker, sortPickerWidth - over));
}

// Predicts the view's height for `rows` rows: header bar, frame, column titles, the rows at the
// default section height and the horizontal bar.
int SongTableView::heightForRows(int rows) const {
    const int frame = 2 * table_->frameWidth();
    const int titles = table_->horizontalHeader()->sizeHint().height();
    // The horizontal scroll bar shows whenever the columns are wider than the
    // page, which is the case on the narrow pages that ask for this.
    const int bar = table_->horizontalScrollBar()->sizeHint().height();
    return header_->sizeHint().height() + frame + titles +
           rows * table_->verticalHeader()->defaultSectionSize() + bar;
}

void SongTableView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitHeader();
    const QRect area = table_->geometry();
    // The overlays sit centred over the table, at least 440 and 240 wide but never larger than the
    // table, and raised above it.
    const QSize size = emptyPanel_->sizeHint().expandedTo(QSize(440, 0)).boundedTo(area.size());
    emptyPanel_->setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
    emptyPanel_->raise();
    const QSize loading = loadingPanel_->sizeHint().expandedTo(QSize(240, 0)).boundedTo(area.size());
    loadingPanel_->setGeometry(
        QRect(area.center() - QPoint(loading.width() / 2, loading.height() / 2), loading));
    loadingPanel_->raise();
}

// Rebuilds selection_ from the table's selected positions, each turned into its row's identifier.
void SongTableView::syncSelectionFromTable() {
    std::set<std::string> ids;
    const PreparedSongRows& prepared = data_->prepared();
    // Positions outside the prepared rows are ignored.
    for (const QItemSelectionRange& range : table_->selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            if (row >= 0 && static_cast<std::size_t>(row) < prepared.size())
                ids.insert(prepared.rows()[static_cast<std::size_t>(row)].id());
    selection_ = selectionOf(std::move(ids));
    updateHeader();
}

void SongTableView::setDescriptors(std::vector<std::pair<std::string, bool>> descriptors) {
    descriptors_ = std::move(descriptors);
    SongSortOrder order;
    // Keys with no native comparator stay in descriptors_ for the indicator but add nothing to the
    // sort.
    for (const auto& [key, ascending] : descriptors_)
        if (const auto comparator = nativeComparator(key, ascending)) order.push_back(*comparator);
    sortOrder_ = std::move(order);
    prepareIfNeeded();
    updateHeader();
}

void SongTableView::setSortOrder(SongSortOrder order) {
    std::vector<std::pair<std::string, bool>> descriptors;
    // Comparators with no column key still sort but show no indicator.
    for (const SongSortComparator& comparator : order)
        if (const auto key = nativeKey(comparator.property))
            descriptors.emplace_back(std::string(*key), !comparator.reverse);
    descriptors_ = std::move(descriptors);
    sortOrder_ = std::move(order);
    prepareIfNeeded();
    updateHeader();
}

void SongTableView::clickHeader(int section) {
    if (section < 0 || section >= static_cast<int>(songColumns.size())) return;
    const SongColumnDefinition& definition = songColumns[static_cast<std::size_t>(section)];
    const std::string key(definition.key);
    std::vector<std::pair<std::string, bool>> descriptors = descriptors_;
    // Clicking the first column flips its direction; any other column moves to the front in its
    // first-click direction. [artist ↑, title ↑] and a click on title give [title ↑, artist ↑],
    // and a second click gives [title ↓, artist ↑]. Liked starts descending.
    if (!descriptors.empty() && descriptors.front().first == key) {
        descriptors.front().second = !descriptors.front().second;
    } else {
        std::erase_if(descriptors, [&](const auto& descriptor) { return descriptor.first == key; });
        descriptors.insert(descriptors.begin(), {key, definition.firstAscending});
    }
    setDescriptors(std::move(descriptors));
}

// Gives no menu unless the rows show the current list and `row` lies within them. The selection
// menu learns its first song, and whether there are more, from the rows; `gather` makes every
// selected song in display order only when an item runs.
std::optional<MenuItem> SongTableView::menu(int row, bool ratingOnly) {
    if (!showsCurrentList()) return std::nullopt;
    const PreparedSongRows& prepared = data_->prepared();
    if (row < 0 || static_cast<std::size_t>(row) >= prepared.size()) return std::nullopt;
    // The items are worked out from the first song and whether there are
    // more; the songs are made when an item runs (a selection may be a
    // whole library).
    std::optional<SongMenuSongs> songs;
    std::function<std::vector<SharedSong>()> gather;
    // A rating click acts on the clicked row's song alone, not on the selection.
    if (ratingOnly) {
        const Song& song = *prepared.rows()[static_cast<std::size_t>(row)].song;
        songs = SongMenuSongs{song, true, [song] { return std::vector<Song>{song}; }};
    } else {
        // `gather` holds the current selection set, so later selection changes do not alter it.
        gather = data_->selectedSongsInDisplayOrder(selection_);
        songs = selectionMenuSongs(prepared, *selection_, gather);
    }
    // selectionMenuSongs can give none, and then there is no menu.
    if (!songs) return std::nullopt;
    std::weak_ptr<AppModel> weak = model_;
    // Wraps an action so it runs only while the model still exists; the menu holds only a weak
    // pointer to it.
    auto with = [weak](auto fn) {
        return [weak, fn](auto&&... args) {
            if (auto model = weak.lock()) fn(*model, args...);
        };
    };
    SongMenuActions actions;
    actions.showDetails = with([](AppModel& m, const Song& song) { m.setDetailsSong(song); });
    actions.play = with([](AppModel& m, const std::vector<Song>& s) {
        m.playback().play(s, std::nullopt, std::nullopt, std::nullopt);
    });
    // Play makes its songs on a worker, as Play Selection does.
    if (gather)
        actions.playInBackground = [weak, gather] {
            if (auto model = weak.lock())
                model->playback().playInBackground(gather, std::nullopt, std::nullopt, std::nullopt,
                                                   std::nullopt);
        };
    actions.enqueue = with([](AppModel& m, const std::vector<Song>& s, bool next) {
        if (PlaybackController* controller = m.playback().controller()) controller->enqueue(s, next);
    });
    // And so do Play Next and Add to Queue.
    if (gather)
        actions.enqueueInBackground = [weak, gather](bool next) {
            if (auto model = weak.lock())
                if (PlaybackController* controller = model->playback().controller())
                    controller->enqueueInBackground(gather, next);
        };
    // Asked while the menu is built, so it holds the model itself rather than a weak pointer.
    actions.canShare = [model = model_](const Song& first, bool single, SongShareDestination d) {
        return model->canShare(first, single, d);
    };
    actions.share =
        with([](AppModel& m, const std::vector<Song>& s, SongShareDestination d) { m.share(s, d); });
    actions.creatingShare = [model = model_] { return model->creatingShare().value(); };
    actions.favorite = with([](AppModel& m, const Song& song) { m.favorite(song); });
    actions.download = with([](AppModel& m, const std::vector<Song>& s, const DownloadQuality& q) {
        m.downloads().enqueue(s, q);
    });
    actions.newPlaylist = with([](AppModel& m, const std::vector<Song>& s) { m.setNewPlaylistSongs(s); });
    actions.addToPlaylist =
        with([](AppModel& m, const Playlist& p, const std::vector<Song>& s) { m.addToPlaylist(p, s); });
    actions.rate = with([](AppModel& m, const Song& song, std::int64_t rating) { m.rate(song, rating); });
    return songMenuFor(std::move(*songs), ratingOnly, model_->playlists().value(), actions);
}

QMimeData* SongTableView::dragData(const std::vector<int>& rows) const {
    if (!showsCurrentList()) return nullptr;
    const PreparedSongRows& prepared = data_->prepared();
    std::vector<SongDrag> drags;
    // Each valid row becomes its song id and its index in the list; out-of-range rows are skipped.
    for (int row : rows)
        if (row >= 0 && static_cast<std::size_t>(row) < prepared.size()) {
            const SongTableRow& r = prepared.rows()[static_cast<std::size_t>(row)];
            drags.push_back(SongDrag{r.song->id, r.index});
        }
    if (drags.empty()) return nullptr;
    auto* data = new QMimeData();
    // The plain text carries the first song only, while the list type carries all of them.
    data->setText(QString::fromStdString(drags.front().encode()));
    data->setData(QString::fromLatin1(SongDrag::listMimeType),
                  QByteArray::fromStdString(SongDrag::encodeList(drags)));
    return data;
}

// Moves need a playlist page with no sort, because only then do display positions follow the
// list's order.
bool SongTableView::acceptsMoves() const {
    // Rows of an older list would move the wrong song.
    return isPlaylistRoute(model_->route().value()) && sortOrder_.empty() && preparedIsCurrent();
}

// Moves one dragged song within the playlist; any drop it cannot place is refused with false.
bool SongTableView::acceptDrop(const QString& payload, int row) {
    if (!acceptsMoves()) return false;
    const PreparedSongRows& prepared = data_->prepared();
    // A row equal to the size is a drop after the last row.
    if (row < 0 || static_cast<std::size_t>(row) > prepared.size()) return false;
    const std::optional<SongDrag> drag = SongDrag::decode(payload.toStdString());
    if (!drag) return false;
    // The dragged row must still be at its index with its song, so a drag from an older list is
    // refused.
    const auto found =
        std::find_if(prepared.rows().begin(), prepared.rows().end(), [&](const SongTableRow& r) {
            return r.index == drag->row && r.song->id == drag->songID;
        });
    if (found == prepared.rows().end()) return false;
    // The target is the list index of the row dropped on, or the row count for a drop after the
    // end: in a table of 10 rows, a drop past the last row gives 10.
    const std::int64_t target = static_cast<std::size_t>(row) == prepared.size()
                                    ? static_cast<std::int64_t>(prepared.size())
                                    : prepared.rows()[static_cast<std::size_t>(row)].index;
    reorder(drag->row, target, drag->songID);
    return true;
}

void SongTableView::reorder(std::int64_t from, std::int64_t to, const std::string& songID) {
    // The same page and sort conditions as acceptsMoves() apply, without the check on the prepared
    // rows.
    if (!isPlaylistRoute(model_->route().value()) || !sortOrder_.empty()) return;
    const auto& list = model_->songs().value();
    if (!list) return;
    // reorderedSongs gives none when the move does not apply, and then nothing is saved.
    const auto moved = reorderedSongs(*list, from, to, songID);
    if (!moved) return;
    // The new order is saved under the shown playlist's id and name; with no playlist on the
    // route, nothing is saved.
    if (const auto playlist = shownPlaylist(model_->route().value(), model_->playlists().value()))
        model_->savePlaylist(playlist->id, playlist->name, *moved);
}

// Nothing plays unless the rows show the current list; an empty gather function plays nothing
// either.
void SongTableView::playSelection() {
    if (!showsCurrentList()) return;
    // A selection may be as long as the library: its songs are gathered on
    // a worker, as a row's play does.
    if (auto songs = data_->selectedSongsInDisplayOrder(selection_))
        model_->playback().playInBackground(std::move(songs), std::nullopt, std::nullopt, std::nullopt,
                                            std::nullopt);
}

void SongTableView::removeSelection() {
    if (!preparedIsCurrent() || !isPlaylistRoute(model_->route().value())) return;
    // The playlist is saved without the selected rows, and then the selection is emptied.
    const std::vector<Song> kept = songsAfterRemoving(data_->prepared(), *selection_);
    if (const auto playlist = shownPlaylist(model_->route().value(), model_->playlists().value()))
        model_->savePlaylist(playlist->id, playlist->name, kept);
    selection_ = selectionOf({});
    updateHeader();
    scheduleUpdate();
}

void SongTableView::playRow(int row) {
    if (!showsCurrentList()) return;
    const PreparedSongRows& prepared = data_->prepared();
    if (row < 0 || static_cast<std::size_t>(row) >= prepared.size()) return;
    // The whole list plays from the row; its copies are made on a worker.
    // It knows the row's song without the list: a long list's song starts
    // at once.
    model_->playback().playInBackground(prepared.songsInDisplayOrder(), std::nullopt,
                                        static_cast<std::size_t>(row), std::nullopt,
                                        prepared.knownStart(static_cast<std::size_t>(row)));
}

// Out-of-range rows, and rows of a list other than the current one, change nothing.
void SongTableView::toggleFavorite(int row) {
    if (!showsCurrentList()) return;
    const PreparedSongRows& prepared = data_->prepared();
    if (row < 0 || static_cast<std::size_t>(row) >= prepared.size()) return;
    model_->favorite(*prepared.rows()[static_cast<std::size_t>(row)].song);
}

} // namespace sorvalind
