/*
 * QueueState keeps every entry in one shared, immutable list laid out as history, then current,
 * then manual, then context, and the history, current, manual and context members are views into
 * that list that place() sets. Edits that change the list build a new vector and pass it through
 * rebuild() or adopt(), which stamps a fresh order number; moves that only shift boundaries, such
 * as advance(), reuse the list and keep the number. The original order is held as the entries list
 * itself, as positions into a list, or as copied identifiers. ranks_ gives each entry its place in
 * that order, which is what turning shuffle off sorts by.
 */
#include "playback/queue_state.h"

#include <atomic>
#include <iterator>
#include <limits>
#include <numeric>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace sorvalind {
namespace {

using EntryList = std::vector<QueueEntry>;

// Process-wide counter starting at 1, so 0 is not handed out until it wraps. Relaxed ordering is
// enough because callers only need distinct values, not ordering against other memory.
std::uint64_t nextOrder() noexcept {
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Marks an entry that the original order does not name. It is the largest uint32, so it sorts
// after every real place; toggleShuffle puts any rank at or above the order's size into the last
// bucket.
constexpr std::uint32_t unranked = std::numeric_limits<std::uint32_t>::max();

// 0, 1, ... count - 1 in the order a shuffle of `count` values leaves them.
std::vector<std::uint32_t> shuffledOrder(std::size_t count, const ShuffleSource& random) {
    // For example, a count of 3 starts as 0, 1, 2, and shuffleInPlace then permutes those indices.
    std::vector<std::uint32_t> order(count);
    std::iota(order.begin(), order.end(), std::uint32_t{0});
    shuffleInPlace(order, random);
    return order;
}

// Returns the first entry with that identifier, or end() when there is none.
EntryList::iterator findIn(EntryList& entries, const std::string& id) {
    return std::find_if(entries.begin(), entries.end(),
                        [&](const QueueEntry& entry) { return entry.id == id; });
}

} // namespace

// An empty originalOrder skips placement entirely.
QueueState QueueState::make(std::optional<QueueEntry> current, std::vector<QueueEntry> manual,
                            std::vector<QueueEntry> context, std::vector<QueueEntry> history,
                            std::vector<std::string> originalOrder) {
    QueueState queue;
    queue.rebuild(std::move(current), std::move(manual), std::move(context), std::move(history));
    if (!originalOrder.empty()) queue.placeOriginalOrder(std::move(originalOrder));
    return queue;
}

// For example, entries a, b, c with order a, b, c give positions 0, 1, 2, so the entries list
// becomes the order. With order c, a the positions are 2, 0 and the ranks are [1, unranked, 0].
void QueueState::placeOriginalOrder(std::vector<std::string> order) {
    // A stored queue names its own entries, usually all of them in their
    // order: held as positions in the entries' list, or as that list itself,
    // a library-sized order costs four bytes an entry or nothing, instead of
    // a copy of every identifier. The entries' places in it come with it.
    if (!order.empty() && entries_ && !entries_->empty()) {
        const EntryList& all = *entries_;
        std::unordered_map<std::string_view, std::uint32_t> where;
        where.reserve(all.size());
        // try_emplace keeps the first index of a duplicated identifier, so the lookup resolves to
        // the first entry that carries it.
        for (std::size_t index = 0; index < all.size(); ++index)
            where.try_emplace(all[index].id, static_cast<std::uint32_t>(index));
        std::vector<std::uint32_t> positions;
        positions.reserve(order.size());
        for (const std::string& id : order) {
            auto found = where.find(id);
            // A single identifier the entries lack abandons positions altogether and falls through
            // to keeping the strings.
            if (found == where.end()) break;
            positions.push_back(found->second);
        }
        if (positions.size() == order.size()) {
            where = {};
            Ranks ranks(all.size(), unranked);
            // This stays true only if the order names every entry exactly once, in list order.
            bool inOrder = order.size() == all.size();
            for (std::size_t index = 0; index < positions.size(); ++index) {
                const std::uint32_t position = positions[index];
                inOrder = inOrder && position == index;
                // Of an identifier named twice, the first place counts.
                if (ranks[position] == unranked) ranks[position] = static_cast<std::uint32_t>(index);
            }
            ranks_ = std::make_shared<const Ranks>(std::move(ranks));
            if (inOrder) return holdEntriesAsOrder();
            holdPositions(std::move(positions));
            return;
        }
    }
    keepOriginalOrder(std::move(order));
}

void QueueState::holdPositions(std::vector<std::uint32_t> positions) {
    // The PlacedOrder holds its own reference to the entries list, so the view stays valid after
    // later edits replace entries_.
    auto kept = std::make_shared<const PlacedOrder>(PlacedOrder{entries_, std::move(positions)});
    originalOrder = IdentifierView(std::span<const QueueEntry>(*kept->entries),
                                   std::span<const std::uint32_t>(kept->positions));
    originalOrder_ = std::move(kept);
}

void QueueState::holdEntriesAsOrder() {
    // Sharing ownership with originalOrder_ keeps this list alive for the view after entries_
    // points elsewhere.
    originalOrder = IdentifierView(std::span<const QueueEntry>(*entries_));
    originalOrder_ = entries_;
}

void QueueState::keepOriginalOrder(std::vector<std::string> order) {
    // Fallback path: the identifiers are kept as strings, independent of the entries list.
    auto kept = std::make_shared<const std::vector<std::string>>(std::move(order));
    originalOrder = IdentifierView(std::span<const std::string>(*kept));
    originalOrder_ = std::move(kept);
}

void QueueState::adopt(std::vector<QueueEntry> entries, std::size_t historyCount, bool hasCurrent,
                       std::size_t manualCount, std::shared_ptr<const Ranks> ranks) {
    // A null ranks argument leaves ranks_ empty, so ranks() recomputes them lazily from
    // originalOrder.
    entries_ = std::make_shared<const EntryList>(std::move(entries));
    ranks_ = std::move(ranks);
    // A new list gets a new order number; code that compares order() sees a change even if the
    // content is the same.
    order_ = nextOrder();
    current = nullptr;
    manual = {};
    context = {};
    history = {};
    // If the counts do not fit, every entry becomes history with no current. For example, 3
    // entries with historyCount 5 end up as place(3, false, 0).
    if (!place(historyCount, hasCurrent, manualCount)) place(entries_->size(), false, 0);
}

void QueueState::rebuild(std::optional<QueueEntry> current, std::vector<QueueEntry> manual,
                         std::vector<QueueEntry> context, std::vector<QueueEntry> history) {
    const std::size_t historyCount = history.size();
    const std::size_t manualCount = manual.size();
    const bool hasCurrent = current.has_value();
    // The history's list grows into the whole: the entries move, none is
    // copied.
    EntryList entries = std::move(history);
    // Reserving for the whole result stops the appends below from reallocating.
    entries.reserve(historyCount + (hasCurrent ? 1 : 0) + manualCount + context.size());
    if (current) entries.push_back(std::move(*current));
    std::move(manual.begin(), manual.end(), std::back_inserter(entries));
    std::move(context.begin(), context.end(), std::back_inserter(entries));
    adopt(std::move(entries), historyCount, hasCurrent, manualCount);
}

bool QueueState::place(std::size_t historyCount, bool hasCurrent, std::size_t manualCount) noexcept {
    const std::size_t total = entries_ ? entries_->size() : 0;
    const std::size_t used = historyCount + (hasCurrent ? 1 : 0);
    // Checking manualCount against total minus used avoids overflowing the sum. For example, with
    // total 5, history 2 and a current entry, used is 3, so at most 2 entries can be manual and
    // the rest go to context. On false the views are left unchanged.
    if (used > total || manualCount > total - used) return false;
    const Entries all = entries();
    history = Entries(all.subspan(0, historyCount));
    current = hasCurrent ? &all[historyCount] : nullptr;
    manual = Entries(all.subspan(used, manualCount));
    context = Entries(all.subspan(used + manualCount));
    return true;
}

std::size_t QueueState::shareLibrarySongs(const LibrarySongs& songs) {
    const Entries all = entries();
    if (all.empty() || songs.empty()) return all.size();
    // The list is copied only when the first entry actually needs its song swapped.
    std::optional<EntryList> shared;
    std::size_t own = 0;
    for (std::size_t index = 0; index < all.size(); ++index) {
        const QueueEntry& entry = all[index];
        // This entry already uses a song held by the library, so it is neither swapped nor
        // counted.
        if (songs.holds(entry.song)) continue;
        SharedSong listed = songs.find(*entry.song);
        if (!listed) {
            // A song the list holds changed is not shared by a later list
            // of the same library either: only one it lacks may be.
            if (!songs.lists(entry.song->id)) ++own;
            continue;
        }
        if (!shared) shared.emplace(all.begin(), all.end());
        (*shared)[index].song = std::move(listed);
    }
    if (shared) {
        // The same entries in the same places: the order and the ranks stay.
        const std::size_t historyCount = history.size();
        const bool hasCurrent = current != nullptr;
        const std::size_t manualCount = manual.size();
        // place() keeps the same counts and adopt() is not called, so the order number does not
        // change.
        entries_ = std::make_shared<const EntryList>(std::move(*shared));
        place(historyCount, hasCurrent, manualCount);
    }
    // When either the queue or the library is empty, the result is the number of entries instead.
    return own;
}

std::shared_ptr<const QueueState::Ranks> QueueState::ranks() {
    // Cached after the first build; callers share the same vector.
    if (ranks_) return ranks_;
    // Of an identifier named twice, the first place counts.
    std::unordered_map<std::string_view, std::uint32_t> place;
    place.reserve(originalOrder.size());
    for (std::size_t index = 0; index < originalOrder.size(); ++index)
        place.try_emplace(originalOrder[index], static_cast<std::uint32_t>(index));
    const Entries all = entries();
    Ranks ranks(all.size(), unranked);
    for (std::size_t index = 0; index < all.size(); ++index)
        if (auto found = place.find(all[index].id); found != place.end()) ranks[index] = found->second;
    ranks_ = std::make_shared<const Ranks>(std::move(ranks));
    return ranks_;
}

// `order` must be a permutation of 0 through context.size() - 1, holding indices into the context.
// For example, context x, y, z with order [2, 0, 1] becomes z, x, y. Entries before the context
// are copied unchanged.
void QueueState::arrangeContext(const std::vector<std::uint32_t>& order) {
    const Entries all = entries();
    const std::size_t from = all.size() - context.size();
    const std::shared_ptr<const Ranks> known = ranks_;
    EntryList arranged;
    arranged.reserve(all.size());
    arranged.insert(arranged.end(), all.begin(), all.begin() + static_cast<std::ptrdiff_t>(from));
    for (const std::uint32_t index : order)
        arranged.push_back(context[index]);
    // The places follow their entries, so a later switch off needs no lookup.
    std::shared_ptr<const Ranks> ranks;
    // Without known ranks none are moved, and ranks() rebuilds them from originalOrder the next
    // time they are needed.
    if (known) {
        Ranks moved(known->begin(), known->begin() + static_cast<std::ptrdiff_t>(from));
        moved.reserve(known->size());
        for (const std::uint32_t index : order)
            moved.push_back((*known)[from + index]);
        ranks = std::make_shared<const Ranks>(std::move(moved));
    }
    adopt(std::move(arranged), history.size(), current != nullptr, manual.size(), std::move(ranks));
}

std::vector<QueueEntry> QueueState::upcoming() const {
    // Copies of the manual entries come first, followed by the context.
    EntryList entries = manual.toVector();
    entries.insert(entries.end(), context.begin(), context.end());
    return entries;
}

void QueueState::replace(std::vector<Song> songs, const std::optional<std::string>& startingAt,
                         std::optional<std::int64_t> startingIndex, const ShuffleSource& random) {
    replace(shareSongs(std::move(songs)), startingAt, startingIndex, random);
}

// startingIndex takes precedence over startingAt, and an unknown identifier starts at 0. The
// result is clamped to the list, so index -3 gives 0 and index 10 over four songs gives 3.
std::size_t QueueState::startIndex(const std::vector<SharedSong>& songs,
                                   const std::optional<std::string>& startingAt,
                                   std::optional<std::int64_t> startingIndex) {
    std::int64_t start = 0;
    if (startingIndex) {
        start = *startingIndex;
    } else if (startingAt) {
        auto found = std::find_if(songs.begin(), songs.end(),
                                  [&](const SharedSong& song) { return song->id == *startingAt; });
        if (found != songs.end()) start = found - songs.begin();
    }
    const auto count = static_cast<std::int64_t>(songs.size());
    return static_cast<std::size_t>(std::clamp<std::int64_t>(start, 0, std::max<std::int64_t>(count - 1, 0)));
}

void QueueState::replace(std::vector<SharedSong> songs, const std::optional<std::string>& startingAt,
                         std::optional<std::int64_t> startingIndex, const ShuffleSource& random) {
    // An empty list leaves an empty queue with no current entry.
    if (songs.empty()) {
        adopt({}, 0, false, 0);
        return holdEntriesAsOrder();
    }
    const std::size_t start = startIndex(songs, startingAt, startingIndex);
    replace(std::move(songs), start, FreshEntryIDs(), random);
}

void QueueState::replace(std::vector<SharedSong> songs, std::size_t start, const FreshEntryIDs& ids,
                         const ShuffleSource& random) {
    if (songs.empty()) {
        adopt({}, 0, false, 0);
        return holdEntriesAsOrder();
    }
    EntryList entries = freshEntries(std::move(songs), ids);
    // Songs before the start become history, the start song becomes current, and the rest become
    // context. Ranks are the identity because the list is its own original order.
    const std::size_t historyCount = std::min(start, entries.size() - 1);
    Ranks ranks(entries.size());
    std::iota(ranks.begin(), ranks.end(), std::uint32_t{0});
    adopt(std::move(entries), historyCount, true, 0, std::make_shared<const Ranks>(std::move(ranks)));
    // The new list is the original order itself, and stays it when the
    // queue changes: no identifier is copied for it.
    holdEntriesAsOrder();
    // Only the context is shuffled; history and the current entry keep their places.
    if (shuffle) arrangeContext(shuffledOrder(context.size(), random));
}

void QueueState::replaceShuffled(std::vector<Song> songs, const ShuffleSource& random) {
    EntryList entries = freshEntries(shareSongs(std::move(songs)));
    // Set before the empty check, so an empty list still leaves shuffle on.
    shuffle = true;
    if (entries.empty()) {
        adopt({}, 0, false, 0);
        return holdEntriesAsOrder();
    }
    std::vector<std::uint32_t> order = shuffledOrder(entries.size(), random);
    // The last of the shuffled list plays first, the others follow in order.
    std::rotate(order.rbegin(), order.rbegin() + 1, order.rend());
    EntryList shuffled;
    shuffled.reserve(entries.size());
    for (const std::uint32_t index : order)
        shuffled.push_back(std::move(entries[index]));
    // The list's order is where each of its entries went: positions in
    // the shuffled list, no identifier copied for it.
    std::vector<std::uint32_t> positions(order.size());
    for (std::size_t index = 0; index < order.size(); ++index)
        positions[order[index]] = static_cast<std::uint32_t>(index);
    adopt(std::move(shuffled), 0, true, 0, std::make_shared<const Ranks>(std::move(order)));
    holdPositions(std::move(positions));
}

void QueueState::toggleShuffle(const ShuffleSource& random) {
    toggleShuffle(shuffleDraw(random));
}

// Empty when this toggle would turn shuffle off or there is nothing to shuffle. Being const, it
// can be drawn before the queue is changed.
std::vector<std::uint32_t> QueueState::shuffleDraw(const ShuffleSource& random) const {
    if (shuffle || context.empty()) return {};
    return shuffledOrder(context.size(), random);
}

void QueueState::toggleShuffle(const std::vector<std::uint32_t>& drawn) {
    // The flag flips even when the context is empty and nothing is reordered.
    shuffle = !shuffle;
    if (context.empty()) return;
    if (shuffle) {
        // A draw for another context would place entries twice or lose them.
        if (drawn.size() != context.size())
            return arrangeContext(shuffledOrder(context.size(), systemShuffleIndex));
        return arrangeContext(drawn);
    }
    // Back to the original order: the entries it names by their places
    // there, the others after them in their present order. A stable
    // counting sort: the places are small numbers, one bucket each and one
    // for the unnamed.
    const std::shared_ptr<const Ranks> known = ranks();
    const std::size_t from = entries().size() - context.size();
    const std::size_t unnamed = originalOrder.size();
    auto bucket = [&](std::size_t index) {
        const std::uint32_t rank = (*known)[from + index];
        return rank >= unnamed ? unnamed : std::size_t{rank};
    };
    // For example, context ranks [5, unranked, 2] with an order of size 6 fall into buckets 5, 6
    // and 2. After the prefix sum, the start of bucket b is its first slot, and the resulting
    // order is [2, 0, 1].
    std::vector<std::uint32_t> start(unnamed + 2, 0);
    for (std::size_t index = 0; index < context.size(); ++index)
        ++start[bucket(index) + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    std::vector<std::uint32_t> order(context.size());
    for (std::size_t index = 0; index < context.size(); ++index)
        order[start[bucket(index)]++] = static_cast<std::uint32_t>(index);
    arrangeContext(order);
}

std::optional<QueueEntry> QueueState::advance() {
    // Repeat one returns the same current entry without moving anything.
    if (repeatMode == RepeatMode::one) return current ? std::optional(*current) : std::nullopt;
    // The entries keep their order: the current entry joins the history and
    // the next one in the list becomes current.
    const std::size_t played = history.size() + (current ? 1 : 0);
    if (!manual.empty()) {
        // The list is already laid out as history, current, manual, so shifting the boundaries by
        // one moves the current entry into history and makes the first manual entry current.
        place(played, true, manual.size() - 1);
    } else if (!context.empty()) {
        place(played, true, 0);
    } else if (repeatMode == RepeatMode::all && played > 0) {
        // With nothing left under repeat all, playback restarts at the first entry and everything
        // after it becomes context. Requiring played > 0 keeps an empty list from getting a
        // current entry.
        place(0, true, 0);
    } else {
        // Otherwise everything becomes history and there is no current entry.
        place(played, false, 0);
    }
    return current ? std::optional(*current) : std::nullopt;
}

void QueueState::previous() {
    if (history.empty()) return;
    // With no manual entries, the old current entry already sits right where a boundary move makes
    // it the first context entry.
    if (!current || manual.empty()) {
        // The former current entry is already where the context starts.
        place(history.size() - 1, true, manual.size());
        return;
    }
    EntryList played = history.toVector();
    QueueEntry back = std::move(played.back());
    played.pop_back();
    EntryList context = this->context.toVector();
    context.insert(context.begin(), *current);
    // With history [a], current b and manual [m], the result is current a, manual [m], context b
    // followed by the old context.
    rebuild(std::move(back), manual.toVector(), std::move(context), std::move(played));
}

void QueueState::remove(const std::string& id) {
    auto matches = [&](const QueueEntry& entry) { return entry.id == id; };
    // Only manual and context entries can be removed; when nothing matches, no rebuild runs and
    // the order number is kept.
    if (std::none_of(manual.begin(), manual.end(), matches) &&
        std::none_of(context.begin(), context.end(), matches))
        return;
    EntryList manual = this->manual.toVector();
    EntryList context = this->context.toVector();
    std::erase_if(manual, matches);
    std::erase_if(context, matches);
    rebuild(current ? std::optional(*current) : std::nullopt, std::move(manual), std::move(context),
            history.toVector());
}

void QueueState::move(const std::string& id, const std::string& before) {
    if (id == before) return;
    EntryList manual = this->manual.toVector();
    EntryList context = this->context.toVector();
    // `before` must be in manual or context; otherwise nothing moves. The moved entry lands in
    // whichever list holds the target, so it can cross between manual and context.
    if (findIn(manual, before) == manual.end() && findIn(context, before) == context.end()) return;
    EntryList* from = &manual;
    auto moved = findIn(manual, id);
    if (moved == manual.end()) {
        from = &context;
        moved = findIn(context, id);
        if (moved == context.end()) return;
    }
    QueueEntry entry = std::move(*moved);
    from->erase(moved);
    // Found again after the erase, which may have shifted the target.
    auto target = findIn(manual, before);
    if (target != manual.end()) {
        manual.insert(target, std::move(entry));
    } else {
        // The target is known to exist and to differ from the moved entry, so this search finds
        // it.
        context.insert(findIn(context, before), std::move(entry));
    }
    rebuild(current ? std::optional(*current) : std::nullopt, std::move(manual), std::move(context),
            history.toVector());
}

bool QueueState::enqueue(const std::vector<Song>& songs, bool next) {
    return enqueueEntries(freshEntries(shareSongs(std::vector<Song>(songs))), next);
}

bool QueueState::enqueueEntries(EntryList added, bool next) {
    EntryList manual = this->manual.toVector();
    // When `next` is set, the added entries go ahead of any earlier manual entries.
    auto at = next ? manual.begin() : manual.end();
    manual.insert(at, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    rebuild(current ? std::optional(*current) : std::nullopt, std::move(manual), context.toVector(),
            history.toVector());
    // Returns true only when there was no current entry. For example, an empty queue given [a, b]
    // ends with a current and b in manual.
    if (current) return false;
    const RepeatMode kept = repeatMode;
    if (repeatMode == RepeatMode::one) repeatMode = RepeatMode::off;
    advance();
    repeatMode = kept;
    return true;
}

void QueueState::clearManual() {
    if (manual.empty()) return;
    rebuild(current ? std::optional(*current) : std::nullopt, {}, context.toVector(), history.toVector());
}

void QueueState::cycleRepeat() noexcept {
    switch (repeatMode) {
    case RepeatMode::off:
        repeatMode = RepeatMode::all;
        break;
    case RepeatMode::all:
        repeatMode = RepeatMode::one;
        break;
    case RepeatMode::one:
        repeatMode = RepeatMode::off;
        break;
    }
}

bool QueueState::updateSong(const Song& song) {
    const Entries all = entries();
    const std::size_t from = history.size();
    // Stale means the same identifier with different content. History entries are not touched, and
    // all stale entries share one new Song.
    auto stale = [&](const QueueEntry& entry) { return entry.song->id == song.id && !(*entry.song == song); };
    if (std::none_of(all.begin() + static_cast<std::ptrdiff_t>(from), all.end(), stale)) return false;
    EntryList entries = all.toVector();
    auto shared = std::make_shared<const Song>(song);
    for (std::size_t index = from; index < entries.size(); ++index)
        if (stale(entries[index])) entries[index].song = shared;
    // The order is kept, and so are the places.
    adopt(std::move(entries), history.size(), current != nullptr, manual.size(), ranks_);
    return true;
}

bool operator==(const QueueState& a, const QueueState& b) {
    // The current entries are equal if they are the same pointer or both present and equal. The
    // order number and the ranks take no part in the comparison.
    const bool sameCurrent = a.current == b.current || (a.current && b.current && *a.current == *b.current);
    return sameCurrent && a.manual == b.manual && a.context == b.context && a.history == b.history &&
           a.originalOrder == b.originalOrder && a.repeatMode == b.repeatMode && a.shuffle == b.shuffle;
}

} // namespace sorvalind
