// The play queue's save into the store: a switch of shuffle rewrites the
// stored text in place, a long text written into its row piece by piece
// reads back byte for byte (by the repository and by a plain reader, as an
// older build reads it), and a process killed in the middle of a long save
// leaves the queue, its cursor and the position as the save before left
// them.

#include "store_test_support.h"

#include "library/json_coding.h"
#include "platform/sqlite/vfs_layer.h"
#include "playback/playback_saves.h"
#include "playback/queue_state.h"
#include "runtime/thread_executor.h"
#include "store/pieced_text.h"
#include "support/child_process.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace sorvalind::test {
namespace {

using namespace std::chrono_literals;

PiecedText piecesOf(const QueueState& queue) {
    PiecedText text;
    queue.encodeText([&](std::string_view part) { text.append(part); });
    return text;
}

void save(LibraryRepository& store, const QueueState& queue, double position) {
    store.savePlayback(piecesOf(queue), toJSONText(QueueCursor::of(queue)), position);
}

// A queue played from its middle: half of it is the history.
QueueState queueOf(int songs, std::size_t titleLength) {
    std::vector<Song> list;
    for (int index = 0; index < songs; ++index)
        list.push_back(Song::make("s" + std::to_string(index),
                                  std::to_string(index) + std::string(titleLength, 'x') + " é"));
    QueueState queue;
    queue.replace(std::move(list), std::nullopt, songs / 2);
    return queue;
}

class QueueSaveTest : public StoreTest {
protected:
    std::string pages() const { return value("PRAGMA page_count") + "/" + value("PRAGMA freelist_count"); }
    // Empties the log; then the pages written since, as its frames. The
    // store copies its log on a thread of its own (a save of more than a
    // few hundred pages starts a copy), and a checkpoint here gives way at
    // once to one under way there, whatever its busy timeout: it is tried
    // again until it has emptied the log (bounded, for a hang).
    void emptyLog() const {
        auto database = raw();
        const auto deadline = std::chrono::steady_clock::now() + 2min;
        for (;;) {
            auto checkpoint = database.prepare("PRAGMA wal_checkpoint(TRUNCATE)");
            ASSERT_TRUE(checkpoint.step());
            if (checkpoint.columnInt64(0) == 0) break;
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the log stayed in use";
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_EQ(std::filesystem::file_size(file().string() + "-wal"), 0u);
    }
    std::uintmax_t loggedPages() const {
        const std::uintmax_t size = std::filesystem::file_size(file().string() + "-wal");
        const std::uintmax_t page = std::stoull(value("PRAGMA page_size"));
        return size < 32 ? 0 : (size - 32) / (page + 24);
    }
};

// The entries stay, only their order and the flag change: the text keeps
// its size, and the store writes it over the stored one without a page
// allocated or freed, and writes only the pages whose bytes changed: the
// shuffled context's, not the history's and the original order's behind
// it. A text that changed size would take a new chain of pages first,
// growing the file, and free (and zero) the old one.
TEST_F(QueueSaveTest, AShuffleSwitchRewritesTheStoredTextInPlace) {
    struct Case {
        const char* name;
        int songs;
        std::size_t titleLength;
    };
    // Written whole through a bound text, and written piece by piece.
    for (const Case& shape : {Case{"short", 3000, 200}, Case{"long", 2500, 2000}}) {
        SCOPED_TRACE(shape.name);
        repository.reset();
        std::filesystem::remove_all(folder.path());
        std::filesystem::create_directories(folder.path());
        auto& store = open();
        QueueState queue = queueOf(shape.songs, shape.titleLength);
        save(store, queue, 1.5);
        const std::string before = pages();
        std::mt19937 random(7);
        for (int toggle = 0; toggle < 3; ++toggle) {
            queue.toggleShuffle([&](std::size_t bound) { return random() % bound; });
            ASSERT_NO_FATAL_FAILURE(emptyLog());
            const std::size_t size = queue.encodeText().size();
            save(store, queue, 2.5);
            EXPECT_EQ(pages(), before) << "toggle " << toggle;
            const std::uintmax_t textPages = size / std::stoull(value("PRAGMA page_size"));
            EXPECT_LT(loggedPages(), textPages * 3 / 4) << "toggle " << toggle << " of " << textPages;
            const QueueState stored = fromJSONText<QueueState>(store.state("queue").value());
            EXPECT_EQ(stored, queue) << "toggle " << toggle;
            EXPECT_EQ(stored.shuffle, queue.shuffle);
        }
    }
}

// An older build wrote the flag without the space; it reads as before.
TEST(QueueSaveText, TheFlagReadsWithOrWithoutItsSpace) {
    QueueState queue = queueOf(4, 3);
    queue.toggleShuffle(systemShuffleIndex);
    const std::string padded = queue.encodeText();
    ASSERT_NE(padded.find("\"shuffle\":true }"), std::string::npos) << padded;
    std::string unpadded = padded;
    unpadded.replace(unpadded.find("true }"), 6, "true}");
    for (const std::string& text : {padded, unpadded})
        EXPECT_EQ(fromJSONText<QueueState>(text), queue) << text;
    queue.toggleShuffle(systemShuffleIndex);
    EXPECT_EQ(queue.encodeText().size(), padded.size());
}

// A text of at least `size` bytes whose multi-byte characters fall across
// the pieces' seams, distinct from other seeds' texts; texts of one size
// have one length.
PiecedText longText(char seed, std::size_t size) {
    PiecedText text;
    std::string part = "[\"";
    for (std::size_t index = 0; text.size() < size; ++index) {
        part += seed;
        part += std::to_string(index);
        part += index % 7 == 0 ? "é🎵" : "ab";
        if (part.size() > 997) {
            text.append(part);
            part.clear();
        }
    }
    text.append(part + "\"]");
    return text;
}

TEST_F(QueueSaveTest, ALongTextWrittenInPiecesReadsBackByteForByte) {
    auto& store = open();
    struct Step {
        const char* name;
        PiecedText text;
    };
    std::vector<Step> steps;
    constexpr std::size_t fiveMiB = 5u << 20;
    steps.push_back({"first", longText('a', fiveMiB + 50'000)});
    steps.push_back({"shorter", longText('b', fiveMiB)});
    steps.push_back({"longer", longText('c', fiveMiB + 12'345)});
    steps.push_back({"same size", longText('d', fiveMiB + 12'345)});
    steps.push_back({"short", PiecedText(std::string("{\"short\":true}"))});
    steps.push_back({"long again", longText('e', fiveMiB)});
    int round = 0;
    for (Step& step : steps) {
        SCOPED_TRACE(step.name);
        const std::string whole = step.text.joined();
        const std::string cursor = "{\"round\":" + std::to_string(++round) + "}";
        store.savePlayback(std::move(step.text), cursor, round);
        EXPECT_EQ(store.state("queue"), whole);
        EXPECT_EQ(store.state("queueCursor"), cursor);
        // A plain reader, as an older build reads the value.
        EXPECT_EQ(value("SELECT value FROM state WHERE key='queue'"), whole);
        EXPECT_EQ(value("SELECT count(*) FROM state WHERE key='queue'"), "1");
    }
    EXPECT_EQ(value("PRAGMA integrity_check"), "ok");
}

// What the parent tells the child process, through its environment.
constexpr const char* storeVariable = "SORVALIND_QUEUE_KILL_STORE";
constexpr const char* sizeVariable = "SORVALIND_QUEUE_KILL_SIZE";
constexpr const char* afterVariable = "SORVALIND_QUEUE_KILL_AFTER";
// Past what the store's log layer gathers in memory before it writes: the
// log is written while the text still goes into its row.
constexpr std::size_t killedSize = 20u << 20;

// Kills its own process, as kill -9 from outside would, at the first write
// to a log once armed and once `killAfter` bytes went to logs: before that
// write reaches the file.
std::atomic<bool> armed = false;
std::atomic<std::uint64_t> logBytes = 0;
std::uint64_t killAfter = 0;

class KillingLog final : public LayerFile {
public:
    using LayerFile::LayerFile;
    int write(const void* data, int amount, sqlite3_int64 offset) noexcept override {
        if (armed && logBytes >= killAfter) ::kill(::getpid(), SIGKILL);
        logBytes += static_cast<std::uint64_t>(amount);
        return LayerFile::write(data, amount, offset);
    }
};

// The child's side: a long save into the store the parent named, killed at
// a write to the log. The killing layer goes under the store's own,
// which takes the default file system as it is at its first use. Only the
// kill test starts it.
TEST(QueueSaveKillChild, SavesUntilKilled) {
    const char* store = std::getenv(storeVariable);
    if (!store) GTEST_SKIP() << "runs only in the process the kill test starts";
    VfsLayer killing(
        "test-killing", sqlite3_vfs_find(nullptr),
        [](sqlite3_file* inner, sqlite3_filename, int flags) -> std::unique_ptr<LayerFile> {
            if (flags & SQLITE_OPEN_WAL) return std::make_unique<KillingLog>(inner);
            return std::make_unique<LayerFile>(inner);
        },
        true);
    SerialQueue mainActor("child-main");
    LibraryRepository repository(store, mainActor);
    killAfter = std::strtoull(std::getenv(afterVariable), nullptr, 10);
    logBytes = 0;
    armed = true;
    repository.savePlayback(longText('k', std::strtoul(std::getenv(sizeVariable), nullptr, 10)),
                            std::string("{\"killed\":true}"), 99);
    // Not killed: the parent sees the exit, and how much went to the log.
    std::printf("log bytes %llu\n", static_cast<unsigned long long>(logBytes.load()));
    std::fflush(stdout);
    std::_Exit(3);
}

// Killed while a long text of another size goes into its row (while its
// room is made, then while the text fills it: that save writes some 60 MiB
// to the log, the first 40 of them for the room and the freed pages), and
// while one of the same size is written over the stored one in place (some
// 20 MiB).
TEST_F(QueueSaveTest, AKillInTheMiddleOfALongSaveLeavesThePreviousOneWhole) {
    struct Case {
        const char* name;
        std::size_t size;
        std::uint64_t killAfter;
    };
    for (const Case& kill : {Case{"room", killedSize + 4096, 0}, Case{"text", killedSize + 4096, 48u << 20},
                             Case{"in place", killedSize, 4u << 20}}) {
        SCOPED_TRACE(kill.name);
        repository.reset();
        std::filesystem::remove_all(folder.path());
        std::filesystem::create_directories(folder.path());
        PiecedText previous = longText('p', killedSize);
        const std::string whole = previous.joined();
        open().savePlayback(std::move(previous), std::string("{\"previous\":true}"), 1.5);
        repository.reset();

        const std::filesystem::path scratch = folder.path() / "child";
        std::filesystem::create_directories(scratch);
        ChildProcess child(std::filesystem::read_symlink("/proc/self/exe"),
                           {"--gtest_filter=QueueSaveKillChild.SavesUntilKilled"},
                           {{storeVariable, file().string()},
                            {sizeVariable, std::to_string(kill.size)},
                            {afterVariable, std::to_string(kill.killAfter)}},
                           scratch);
        ASSERT_EQ(child.wait(120s), -SIGKILL) << child.out() << child.err();

        auto& store = open();
        EXPECT_EQ(store.state("queue"), whole);
        EXPECT_EQ(store.state("queueCursor"), "{\"previous\":true}");
        EXPECT_EQ(store.state("position"), "1.5");
        EXPECT_EQ(value("PRAGMA integrity_check"), "ok");
    }
}

} // namespace
} // namespace sorvalind::test
