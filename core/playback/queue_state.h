#pragma once
// The play queue as one value: what plays now (`current`), what the user
// asked to hear next (`manual`, always first), the rest of the list playback
// started from (`context`, shuffled while `shuffle` is on) and what has
// played (`history`, oldest first). `originalOrder` holds the identifiers the
// last replacement made, in the order of its list, so that switching shuffle
// off can restore that order. Beside the entries the queue keeps where each
// stands in that order, so switching off places entries by position instead
// of looking their identifiers up; a queue that was edited or decoded finds
// those places once, at the next switch off (or at the decode).
//
// The entries live in one shared, immutable list in the order history,
// current, manual, context, and the four parts are views into it. Moving
// through the queue (advance, and previous without a manual part) only moves
// the views, and a copy of the queue shares the list: a queue of a whole
// library is copied, handed to other threads and stepped through in constant
// time. An edit of the entries makes a new list. The parts are read-only:
// the operations and make() set them. `order` counts the changes of that
// list's order or contents, so a saver can tell a step from an edit.
//
// An identifier occurs at most once across current, manual, context and
// history. Every operation finds entries by identifier; one that is not found
// leaves the queue unchanged. No operation throws except through memory
// exhaustion, or CryptoError when the system has no random source for new
// entry identifiers.
//
// A plain value: the playback controller edits its one live copy on the main
// actor and hands copies to other threads. decode() throws DecodingError,
// encode() EncodingError.

#include "library/json_coding.h"
#include "library/json_types.h"
#include "library/queue_entry.h"
#include "library/song.h"
#include "playback/identifier_view.h"
#include "playback/library_songs.h"
#include "playback/repeat_mode.h"
#include "playback/shuffle_source.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sorvalind {

// A read-only run of values that compares by content, with a list too.
template <class T> struct ListView : std::span<const T> {
    using std::span<const T>::span;
    ListView(std::span<const T> values) : std::span<const T>(values) {}
    std::vector<T> toVector() const { return std::vector<T>(this->begin(), this->end()); }
    const T& at(std::size_t index) const {
        if (index >= this->size()) throw std::out_of_range("ListView::at");
        return (*this)[index];
    }
    friend bool operator==(const ListView& a, const ListView& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const ListView& a, const std::vector<T>& b) { return a == ListView(b); }
};

struct QueueState {
    using Entries = ListView<QueueEntry>;

    const QueueEntry* current = nullptr;
    Entries manual;
    Entries context;
    Entries history;
    IdentifierView originalOrder;
    RepeatMode repeatMode = RepeatMode::off;
    bool shuffle = false;

    QueueState() = default;
    // A queue of the given parts; an identifier named in no part of
    // `originalOrder` is simply never found.
    static QueueState make(std::optional<QueueEntry> current, std::vector<QueueEntry> manual,
                           std::vector<QueueEntry> context, std::vector<QueueEntry> history,
                           std::vector<std::string> originalOrder = {});

    // Every entry in the order history, current, manual, context: the list
    // the parts view.
    Entries entries() const noexcept { return entries_ ? Entries(*entries_) : Entries(); }
    // Where the current entry is in entries() (the history's length).
    std::size_t currentIndex() const noexcept { return history.size(); }
    // Moves to the places of entries(): `historyCount` played entries, a
    // current one when `hasCurrent`, `manualCount` queued by hand, the rest
    // the context. False (and nothing moves) when they do not fit.
    bool place(std::size_t historyCount, bool hasCurrent, std::size_t manualCount) noexcept;
    // Changes whenever the entries' list is replaced; equal between copies.
    std::uint64_t order() const noexcept { return order_; }
    // Finds where each entry stands in originalOrder now, rather than at the
    // next switch of shuffle off (a decode does it off the main actor).
    void rankEntries() { ranks(); }
    // Points each entry's song into `songs` where the list holds an equal
    // one, so a restored queue costs what a queue played from that list
    // does. The queue stays equal, its places and order() too (its stored
    // text would not change). Returns how many entries hold a song of
    // their own that the list lacks (one it holds changed keeps its copy
    // and is not counted).
    std::size_t shareLibrarySongs(const LibrarySongs& songs);

    // The entries that will play, in order: the manual part, then the context.
    std::vector<QueueEntry> upcoming() const;

    // A new queue from `songs` (fresh entries), starting at `startingIndex`
    // when given, else at the first song whose id is `startingAt`, else at the
    // first song; the index is clamped into the list. The songs before the
    // start go to the history, the ones after it to the context (shuffled
    // when shuffle is on). The manual part is always emptied; repeat mode and
    // shuffle keep their values.
    void replace(std::vector<SharedSong> songs, const std::optional<std::string>& startingAt,
                 std::optional<std::int64_t> startingIndex, const ShuffleSource& random = systemShuffleIndex);
    void replace(std::vector<Song> songs, const std::optional<std::string>& startingAt,
                 std::optional<std::int64_t> startingIndex, const ShuffleSource& random = systemShuffleIndex);
    // The same from the place startIndex() found, the entries taking the
    // identifiers of `ids` in their order.
    void replace(std::vector<SharedSong> songs, std::size_t start, const FreshEntryIDs& ids,
                 const ShuffleSource& random = systemShuffleIndex);
    // Where a replacement with these songs starts (0 for none).
    static std::size_t startIndex(const std::vector<SharedSong>& songs,
                                  const std::optional<std::string>& startingAt,
                                  std::optional<std::int64_t> startingIndex);

    // A new queue from `songs` in random order with shuffle switched on; the
    // last entry of the shuffled list becomes current.
    void replaceShuffled(std::vector<Song> songs, const ShuffleSource& random = systemShuffleIndex);

    // Switches shuffle. On: the context is shuffled. Off: the context goes
    // back to `originalOrder`, entries it does not name last in their present
    // order (of an identifier named twice, the first place counts).
    void toggleShuffle(const ShuffleSource& random = systemShuffleIndex);
    // The same in two steps, so that a long queue is rearranged on another
    // thread while its random numbers are drawn on the caller's: the draw
    // (empty when the switch turns shuffle off, which draws nothing), then
    // the switch with that draw, on this queue or a copy of it.
    std::vector<std::uint32_t> shuffleDraw(const ShuffleSource& random) const;
    void toggleShuffle(const std::vector<std::uint32_t>& drawn);

    // Moves to the next entry and returns the new current one: the first of
    // the manual part, else of the context, else (repeat all) the history
    // played again. Repeat one does not move and returns the current entry.
    // Past the end the queue has no current entry and the result is none.
    std::optional<QueueEntry> advance();

    // Moves back: the last history entry becomes current and the former
    // current entry the first of the context. Nothing with an empty history.
    void previous();

    // Removes the entry from the manual part and the context; the current
    // entry and the history are left alone.
    void remove(const std::string& id);

    // Moves an upcoming entry immediately before another upcoming entry, from
    // and into whichever part holds each (the manual part is searched first).
    void move(const std::string& id, const std::string& before);

    // Fresh entries for `songs`, in their order, as one block at the front of
    // the manual part (`next`) or at its end. When the queue had no current
    // entry it advances to the first upcoming one, with repeat one lifted for
    // that step (repeat one would otherwise keep the empty current entry and
    // nothing would ever start), and the result is true: the caller starts
    // playing. Otherwise the result is false.
    bool enqueue(const std::vector<Song>& songs, bool next);
    // The same with entries already made (on a worker, for a long list).
    bool enqueueEntries(std::vector<QueueEntry> added, bool next);

    // Empties the manual part.
    void clearManual();

    // Repeat off becomes all, all becomes one, one becomes off.
    void cycleRepeat() noexcept;

    // Replaces the copies of `song` (same id) in the current entry, the manual
    // part and the context with `song`; the history keeps the copies it
    // played. True when any copy changed.
    bool updateSong(const Song& song);

    // The stored form: an object with "current" (left out when none; missing
    // or null reads as none), "manual", "context", "history" (arrays of entry
    // objects), "originalOrder" (UUID strings), "repeatMode" ("off", "all",
    // "one") and "shuffle" (a Boolean); every key but "current" is required
    // and unknown keys are ignored.
    // fromJSONText<QueueState> reads the same form from its text value by
    // value (see its declaration below).
    static QueueState decode(const JSONElement& json);
    nlohmann::json encode() const;
    // The text of encode(), written entry by entry: a long queue never
    // stands as a whole JSON tree.
    std::string encodeText() const;
    // The same text handed to `write` a part at a time, in order.
    void encodeText(const std::function<void(std::string_view)>& write) const;

    friend bool operator==(const QueueState& a, const QueueState& b);

private:
    using Ranks = std::vector<std::uint32_t>;
    // Takes `entries` as the shared list with the given places, and `ranks`
    // (each entry's place in originalOrder, or none when not yet known).
    void adopt(std::vector<QueueEntry> entries, std::size_t historyCount, bool hasCurrent,
               std::size_t manualCount, std::shared_ptr<const Ranks> ranks = nullptr);
    // An original order held as the positions of the entries of a list.
    struct PlacedOrder {
        std::shared_ptr<const std::vector<QueueEntry>> entries;
        std::vector<std::uint32_t> positions;
    };
    // `order`'s identifiers as the original order, held by the queue.
    void keepOriginalOrder(std::vector<std::string> order);
    // The entries the queue holds now, in their order, as the original order.
    void holdEntriesAsOrder();
    // The entries the queue holds now, at `positions`, as the original order.
    void holdPositions(std::vector<std::uint32_t> positions);
    // The same for an order that names the entries the queue holds now:
    // kept as their positions when it names nothing else, their places in
    // it found at once.
    void placeOriginalOrder(std::vector<std::string> order);
    // The entries' places in originalOrder, found now when not yet known.
    std::shared_ptr<const Ranks> ranks();
    // The context rearranged: its entry at `order[i]` (an index into the
    // context) becomes its i-th.
    void arrangeContext(const std::vector<std::uint32_t>& order);
    void rebuild(std::optional<QueueEntry> current, std::vector<QueueEntry> manual,
                 std::vector<QueueEntry> context, std::vector<QueueEntry> history);

    std::shared_ptr<const std::vector<QueueEntry>> entries_;
    // What originalOrder reads: a list of identifiers, the entries' list a
    // replacement made, or positions in such a list, kept as it was.
    std::shared_ptr<const void> originalOrder_;
    // Parallel to entries_: where each entry stands in originalOrder
    // (unranked when it is not named there); null until needed.
    std::shared_ptr<const Ranks> ranks_;
    std::uint64_t order_ = 0;
};

// A stored queue from its text, walked once: only one entry at a time
// stands as a parsed tree, so a queue of a whole library is read beside its
// text and its entries alone, never as a whole tree. The rules and errors
// of QueueState::decode().
template <> QueueState fromJSONText<QueueState>(std::string_view text);

// The same, with each entry's song taken from `songs` where it holds an
// equal one, the decoded copy let go of at once. Only the values read are
// parsed, one at a time: nothing beside the text grows with its length but
// the entries.
QueueState readQueueText(std::string_view text, const LibrarySongs& songs = {});

// The text's next bytes written into the span handed over, and how many
// (0 once the text has ended).
using TextPieces = std::function<std::size_t(std::span<char>)>;

// The same from a text read a piece at a time, so that a queue of a whole
// library is restored with its entries beside a piece of its text, never
// the whole. A failure of `read` passes through unchanged.
QueueState readQueueText(const TextPieces& read, const LibrarySongs& songs = {});

} // namespace sorvalind
