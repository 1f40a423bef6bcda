// The song table at 100,000 songs of the generated library:
//  - preparing the rows for each of the twelve sorts, against a floor of the
//    least any such sort does (collator keys of the distinct text values and
//    a stable sort of indices by those keys, the numbers and the index);
//  - how soon a stopped preparation ends;
//  - the GUI thread's time from prepared rows to a painted viewport, and
//    from one favourite edit to its repaint, against the same at 100 songs,
//    with how often the table's model was asked for data;
//  - the heap the rows take per song, above the list itself and the index
//    of positions by identifier the application model keeps beside it.
// Figures are printed with their ratios; nothing here asserts a time.

#include "best_time.h"
#include "song_table_bench/model_table.h"

#include "songs/song_list_table.h"
#include "songs/song_table_data.h"
#include "songs/song_table_model.h"
#include "songs/song_table_sort.h"

#include "kit/gui_executor.h"
#include "loopback/generated_library.h"
#include "platform/text/collator.h"
#include "runtime/cancellation.h"
#include "runtime/thread_executor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <thread>
#include <unordered_map>

namespace sorvalind {
namespace {

using Clock = std::chrono::steady_clock;

// Builds a shared list of count songs from a generated library scaled to that count, reserving
// first so the vector never regrows; main calls it twice, for the large list and for the 100-song
// list the GUI figures compare against.
PreparedSongRows::SongList makeSongs(int count) {
    loopback::GeneratedLibrary library(loopback::GeneratedLibrary::scaled(count));
    auto songs = std::make_shared<std::vector<Song>>();
    songs->reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        songs->push_back(library.song(i));
    return songs;
}

// Gives the text a text-kind sort property compares for one song; the artist line arrives
// precomputed, so the floor never rebuilds it per song. Missing optional values become the empty
// string, and any property not listed gives empty text.
std::string textOf(const Song& song, SongSortProperty property, const std::string& artist) {
    switch (property) {
    case SongSortProperty::title:
        return song.title;
    case SongSortProperty::artist:
        return artist;
    case SongSortProperty::album:
        return song.album.value_or("");
    case SongSortProperty::genre: {
        // Several genres are joined with ", ", so genres A and B sort as "A, B"; the single genre
        // field is used only when the list is absent or empty.
        if (song.genres && !song.genres->empty()) {
            std::string joined;
            for (const auto& genre : *song.genres)
                joined += (joined.empty() ? "" : ", ") + genre.name;
            return joined;
        }
        return song.genre.value_or("");
    }
    case SongSortProperty::quality:
        return song.suffix.value_or("");
    case SongSortProperty::created:
        return song.created.value_or("");
    case SongSortProperty::played:
        return song.played.value_or("");
    default:
        return {};
    }
}

// Numeric counterpart of textOf: missing values count as 0, except disc, which counts as 1, so a
// song without a disc number sorts with disc 1; liked is 1 whenever starred holds a value.
double numberOf(const Song& song, SongSortProperty property) {
    switch (property) {
    case SongSortProperty::duration:
        return song.duration.value_or(0);
    case SongSortProperty::rating:
        return static_cast<double>(song.userRating.value_or(0));
    case SongSortProperty::liked:
        return song.starred ? 1 : 0;
    case SongSortProperty::disc:
        return static_cast<double>(song.discNumber.value_or(1));
    case SongSortProperty::track:
        return static_cast<double>(song.track.value_or(0));
    case SongSortProperty::playCount:
        return static_cast<double>(song.playCount.value_or(0));
    default:
        return 0;
    }
}

// The floor: keys of the distinct texts, then a stable sort of indices.
std::vector<std::uint32_t> floorSort(const std::vector<Song>& songs, const std::vector<std::string>& artists,
                                     const SongSortOrder& order, const text::Collator& collator) {
    const std::size_t n = songs.size();
    std::vector<std::vector<std::string>> textKeys(order.size());
    std::vector<std::vector<double>> numbers(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        const SongSortProperty property = order[k].property;
        // A property takes the text route only when nativeKey accepts it and it is none of the six
        // numeric properties; every other property, including any nativeKey rejects, is compared
        // by numberOf, which gives 0 for a property it does not list.
        if (nativeKey(property) && property != SongSortProperty::duration &&
            property != SongSortProperty::rating && property != SongSortProperty::liked &&
            property != SongSortProperty::disc && property != SongSortProperty::track &&
            property != SongSortProperty::playCount) {
            // Keys are memoised by text, so the collator runs once per distinct value: 100,000
            // songs sharing 2,000 album names cost 2,000 sortKey calls, not 100,000.
            std::unordered_map<std::string, std::string> keyOf;
            textKeys[k].resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                std::string value = textOf(songs[i], property, artists[i]);
                auto found = keyOf.find(value);
                if (found == keyOf.end()) found = keyOf.emplace(value, collator.sortKey(value)).first;
                textKeys[k][i] = found->second;
            }
        } else {
            numbers[k].resize(n);
            for (std::size_t i = 0; i < n; ++i)
                numbers[k][i] = numberOf(songs[i], property);
        }
    }
    std::vector<std::uint32_t> indices(n);
    std::iota(indices.begin(), indices.end(), 0u);
    // The comparator walks the order's keys in turn and decides on the first that differs; reverse
    // flips only that key. A non-empty textKeys[k] marks a text key, otherwise numbers[k] is used.
    std::stable_sort(indices.begin(), indices.end(), [&](std::uint32_t a, std::uint32_t b) {
        for (std::size_t k = 0; k < order.size(); ++k) {
            if (!textKeys[k].empty()) {
                const int c = textKeys[k][a].compare(textKeys[k][b]);
                if (c != 0) return order[k].reverse ? c > 0 : c < 0;
            } else if (numbers[k][a] != numbers[k][b]) {
                return order[k].reverse ? numbers[k][a] > numbers[k][b] : numbers[k][a] < numbers[k][b];
            }
        }
        // Full ties fall back to list position, so the comparator is a total order and equal rows
        // keep their input order.
        return a < b;
    });
    return indices;
}

void preparationFigures(const PreparedSongRows::SongList& songs, const PreparedSongRows::SongIndex& index) {
    std::printf("Preparing %zu rows per sort (best of 3, seconds; floor = collator keys of distinct texts + "
                "stable sort of indices):\n",
                songs->size());
    std::vector<std::string> artists;
    artists.reserve(songs->size());
    for (const Song& song : *songs)
        artists.push_back(song.artistNames());
    // The collator is made once, outside every timed call, so its creation is in neither make's
    // nor the floor's figure.
    const text::Collator collator = text::Collator::forUser();
    // What every row must hold whatever the sort: its artist line.
    const double artistLines = bench::bestSecondsPerCall(3, 1, [&] {
        std::vector<std::string> lines;
        lines.reserve(songs->size());
        for (const Song& song : *songs)
            lines.push_back(song.artistNames());
    });
    std::printf("  (the artist line of every song alone takes %.4f)\n", artistLines);
    double worst = 0;
    double worstWithLines = 0;
    for (SongTableSort sort : allSongTableSorts) {
        const SongSortOrder order = comparators(sort);
        // The empty braces pass a default stop token, which can never be stopped, so each timed
        // preparation runs to its end.
        const double made =
            bench::bestSecondsPerCall(3, 1, [&] { PreparedSongRows::make(songs, index, order, {}); });
        const double floor =
            bench::bestSecondsPerCall(3, 1, [&] { floorSort(*songs, artists, order, collator); });
        const double ratio = made / floor;
        const double withLines = made / (floor + artistLines);
        worst = std::max(worst, ratio);
        worstWithLines = std::max(worstWithLines, withLines);
        std::printf("  %-16s make %.4f  floor %.4f  ratio %.2f  ratio with artist lines %.2f\n",
                    std::string(label(sort)).c_str(), made, floor, ratio, withLines);
    }
    std::printf("  worst ratio %.2f, with artist lines %.2f (goal 1.5)\n", worst, worstWithLines);
}

// Starts an artist-sorted preparation on another thread, requests a stop after 20 ms and prints
// the time from the stop to the worker's end; if make returns within those 20 ms, the line says it
// had finished rather than cancelled.
void cancellationFigure(const PreparedSongRows::SongList& songs, const PreparedSongRows::SongIndex& index) {
    std::stop_source stop;
    Clock::time_point stopped;
    Clock::time_point ended;
    bool cancelled = false;
    std::thread worker([&] {
        try {
            PreparedSongRows::make(songs, index, comparators(SongTableSort::artist), stop.get_token());
        } catch (const CancellationError&) {
            cancelled = true;
        }
        ended = Clock::now();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stopped = Clock::now();
    stop.request_stop();
    // Joining before the print makes the worker's writes to ended and cancelled visible here.
    worker.join();
    std::printf("A stopped preparation ended %.2f ms after the stop (%s)\n",
                std::chrono::duration<double, std::milli>(ended - stopped).count(),
                cancelled ? "cancelled" : "it had finished");
}

void memoryFigure(const PreparedSongRows::SongList& songs, const PreparedSongRows::SongIndex& index) {
    // Trimming first returns free heap; uordblks counts bytes in allocated blocks, so the
    // difference is what the rows hold above the list and index made earlier, e.g. 12,000,000
    // bytes over 100,000 rows prints 120.0.
    malloc_trim(0);
    const std::size_t before = mallinfo2().uordblks;
    {
        PreparedSongRows rows = PreparedSongRows::make(songs, index, comparators(SongTableSort::title), {});
        const std::size_t after = mallinfo2().uordblks;
        std::printf("Heap of the prepared rows above the list: %.1f bytes per song (goal 200)\n",
                    static_cast<double>(after - before) / static_cast<double>(rows.size()));
    }
}

// Each member is built from the one before it, so their declaration order is required: workers
// before data, data before model, and destruction runs in reverse.
struct Table {
    WorkerPool workers{2, "song-table-bench"};
    SongTableData data{workers, guiExecutor()};
    SongTableModel model{data};
    SongListTable view;

    // Shows the view, then pumps events until the load's completion callback sets done, so the
    // table is fully title-sorted when the constructor returns; the callback's bool is ignored.
    explicit Table(const PreparedSongRows::SongList& songs) {
        const PreparedSongRows::SongIndex index = PreparedSongRows::indexOf(*songs, {});
        view.setModel(&model);
        view.resize(1100, 700);
        view.show();
        QApplication::processEvents();
        bool done = false;
        data.load(songs, index, comparators(SongTableSort::title), [&](bool) { done = true; });
        while (!done)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    // Showing freshly prepared rows: the reset and one painted viewport.
    double showRows() {
        QElapsedTimer timer;
        timer.start();
        // Only the model's reset and one synchronous repaint are timed; preparation finished in
        // the constructor.
        model.rowsReplaced();
        view.viewport()->repaint();
        return static_cast<double>(timer.nsecsElapsed()) / 1e9;
    }

    // One favourite edit of the song in the middle of the viewport.
    std::pair<double, int> editOne() {
        // Row 5 is edited each time, so both tables need at least six rows, which 100 and the
        // default count give.
        const SongTableRow& row = data.prepared().rows()[5];
        Song edited = *row.song;
        // Toggling starred makes every call a real change, alternating the song between liked and
        // not liked across runs.
        edited.starred = edited.starred ? std::nullopt : std::optional<std::string>("2025-01-01T00:00:00Z");
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QElapsedTimer timer;
        timer.start();
        data.update(edited);
        // The model is told only when update reports changed rows; the spy counts the dataChanged
        // signals that follow, from this step through the repaint.
        if (data.changedRows()) model.rowsChanged(*data.changedRows());
        view.viewport()->repaint();
        return {static_cast<double>(timer.nsecsElapsed()) / 1e9, static_cast<int>(changed.count())};
    }
};

void guiFigures(const PreparedSongRows::SongList& large, const PreparedSongRows::SongList& small) {
    Table big(large);
    Table little(small);
    double bigShow = 1e9;
    double littleShow = 1e9;
    // Five alternating rounds keep the best time of each table; the printed ratio is the large
    // best over the small best.
    for (int i = 0; i < 5; ++i) {
        bigShow = std::min(bigShow, big.showRows());
        littleShow = std::min(littleShow, little.showRows());
    }
    // One further showRows after the timed rounds isolates the data() calls of a single reset and
    // paint.
    const std::size_t callsBefore = big.model.dataCalls();
    big.showRows();
    const std::size_t calls = big.model.dataCalls() - callsBefore;
    // The cell estimate divides the viewport height by 24 and adds one, times 8 columns: a
    // 680-pixel viewport gives 28 + 1 = 29 rows and 232 cells.
    const int visibleRows = big.view.viewport()->height() / 24 + 1;
    std::printf(
        "Prepared rows to painted viewport: %zu rows %.2f ms, %zu rows %.2f ms, ratio %.2f (goal 2)\n",
        large->size(), bigShow * 1e3, small->size(), littleShow * 1e3, bigShow / littleShow);
    std::printf("  data() asked %zu times for one paint (%d visible rows x 8 columns = %d cells)\n", calls,
                visibleRows, visibleRows * 8);

    double bigEdit = 1e9;
    double littleEdit = 1e9;
    int runs = 0;
    for (int i = 0; i < 5; ++i) {
        // Times keep the best of five, while runs keeps only the last edit's dataChanged count.
        const auto [seconds, count] = big.editOne();
        bigEdit = std::min(bigEdit, seconds);
        runs = count;
        littleEdit = std::min(littleEdit, little.editOne().first);
    }
    std::printf("Favourite edit to repaint: %zu rows %.3f ms, %zu rows %.3f ms, ratio %.2f (goal 2); "
                "dataChanged runs %d\n",
                large->size(), bigEdit * 1e3, small->size(), littleEdit * 1e3, bigEdit / littleEdit, runs);
}

} // namespace
} // namespace sorvalind

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    sorvalind::guiExecutor();
    // The first argument sets the large count; a value atoi cannot read gives 0 songs.
    const int count = argc > 1 ? std::atoi(argv[1]) : 100'000;
    const auto songs = sorvalind::makeSongs(count);
    const auto small = sorvalind::makeSongs(100);
    // The application model indexes its list by identifier when it loads
    // it; the rows share that index.
    const auto index = sorvalind::PreparedSongRows::indexOf(*songs, {});
    // Preparation, cancellation and memory figures all reuse this one list and index; the GUI
    // tables each build their own index and load.
    sorvalind::preparationFigures(songs, index);
    sorvalind::cancellationFigure(songs, index);
    sorvalind::memoryFigure(songs, index);
    sorvalind::guiFigures(songs, small);
#ifdef SORVALIND_BENCH_MODEL_TABLE
    // The model table figures run only when the build defines this macro.
    sorvalind::bench::modelTableFigures(count);
#endif
    return 0;
}
