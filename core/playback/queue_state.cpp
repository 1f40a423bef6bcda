#include "playback/queue_state.h"

#include "library/json_element.h"

#include <atomic>
#include <limits>
#include <unordered_map>

namespace sorvalind {
namespace {

using EntryList = std::vector<QueueEntry>;

std::uint64_t nextOrder() noexcept {
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

template <class T> void shuffleRange(std::vector<T>& values, std::size_t from, const ShuffleSource& random) {
    for (std::size_t index = values.size() - from; index > 1; --index) {
        std::size_t other = random(index);
        if (other != index - 1) std::swap(values[from + index - 1], values[from + other]);
    }
}

std::vector<std::string> identifiers(const EntryList& entries) {
    std::vector<std::string> ids;
    ids.reserve(entries.size());
    for (const QueueEntry& entry : entries)
        ids.push_back(entry.id);
    return ids;
}

EntryList::iterator findIn(EntryList& entries, const std::string& id) {
    return std::find_if(entries.begin(), entries.end(),
                        [&](const QueueEntry& entry) { return entry.id == id; });
}

nlohmann::json encodeEntries(QueueState::Entries entries, const char* key) {
    nlohmann::json array = nlohmann::json::array();
    for (std::size_t index = 0; index < entries.size(); ++index) {
        try {
            array.push_back(entries[index].encode());
        } catch (const EncodingError& error) {
            throw error.within("[" + std::to_string(index) + "]").within(key);
        }
    }
    return array;
}

template <class T, class DecodeElement>
std::vector<T> decodeArray(const JSONElement& object, const char* key, DecodeElement decodeElement) {
    using namespace json_element;
    return withinKey(key, [&] {
        JSONElement array = requiredMember(object, key);
        if (array.type() != Type::ARRAY)
            throw DecodingError("", std::string("expected a list, found ") + typeName(array));
        return decodeElements<T>(array, decodeElement);
    });
}

} // namespace

QueueState QueueState::make(std::optional<QueueEntry> current, std::vector<QueueEntry> manual,
                            std::vector<QueueEntry> context, std::vector<QueueEntry> history,
                            std::vector<std::string> originalOrder) {
    QueueState queue;
    queue.rebuild(current, manual, context, history);
    if (!originalOrder.empty()) {
        queue.originalOrder_ = std::make_shared<const std::vector<std::string>>(std::move(originalOrder));
        queue.originalOrder = ListView<std::string>(*queue.originalOrder_);
    }
    return queue;
}

void QueueState::adopt(std::vector<QueueEntry> entries, std::size_t historyCount, bool hasCurrent,
                       std::size_t manualCount) {
    entries_ = std::make_shared<const EntryList>(std::move(entries));
    order_ = nextOrder();
    current = nullptr;
    manual = {};
    context = {};
    history = {};
    if (!place(historyCount, hasCurrent, manualCount)) place(entries_->size(), false, 0);
}

void QueueState::rebuild(const std::optional<QueueEntry>& current, const std::vector<QueueEntry>& manual,
                         const std::vector<QueueEntry>& context, const std::vector<QueueEntry>& history) {
    EntryList entries;
    entries.reserve(history.size() + (current ? 1 : 0) + manual.size() + context.size());
    entries.insert(entries.end(), history.begin(), history.end());
    if (current) entries.push_back(*current);
    entries.insert(entries.end(), manual.begin(), manual.end());
    entries.insert(entries.end(), context.begin(), context.end());
    adopt(std::move(entries), history.size(), current.has_value(), manual.size());
}

bool QueueState::place(std::size_t historyCount, bool hasCurrent, std::size_t manualCount) noexcept {
    const std::size_t total = entries_ ? entries_->size() : 0;
    const std::size_t used = historyCount + (hasCurrent ? 1 : 0);
    if (used > total || manualCount > total - used) return false;
    const Entries all = entries();
    history = Entries(all.subspan(0, historyCount));
    current = hasCurrent ? &all[historyCount] : nullptr;
    manual = Entries(all.subspan(used, manualCount));
    context = Entries(all.subspan(used + manualCount));
    return true;
}

std::vector<QueueEntry> QueueState::upcoming() const {
    EntryList entries = manual.toVector();
    entries.insert(entries.end(), context.begin(), context.end());
    return entries;
}

void QueueState::replace(std::vector<Song> songs, const std::optional<std::string>& startingAt,
                         std::optional<std::int64_t> startingIndex, const ShuffleSource& random) {
    replace(shareSongs(std::move(songs)), startingAt, startingIndex, random);
}

void QueueState::replace(std::vector<SharedSong> songs, const std::optional<std::string>& startingAt,
                         std::optional<std::int64_t> startingIndex, const ShuffleSource& random) {
    std::int64_t start = 0;
    if (startingIndex) {
        start = *startingIndex;
    } else if (startingAt) {
        auto found = std::find_if(songs.begin(), songs.end(),
                                  [&](const SharedSong& song) { return song->id == *startingAt; });
        if (found != songs.end()) start = found - songs.begin();
    }
    const auto count = static_cast<std::int64_t>(songs.size());
    start = std::clamp<std::int64_t>(start, 0, std::max<std::int64_t>(count - 1, 0));

    if (songs.empty()) {
        adopt({}, 0, false, 0);
        originalOrder_.reset();
        originalOrder = {};
        return;
    }
    EntryList entries = freshEntries(std::move(songs));
    originalOrder_ = std::make_shared<const std::vector<std::string>>(identifiers(entries));
    originalOrder = ListView<std::string>(*originalOrder_);
    const auto historyCount = static_cast<std::size_t>(start);
    if (shuffle) shuffleRange(entries, historyCount + 1, random);
    adopt(std::move(entries), historyCount, true, 0);
}

void QueueState::replaceShuffled(std::vector<Song> songs, const ShuffleSource& random) {
    EntryList entries = freshEntries(shareSongs(std::move(songs)));
    originalOrder_ = std::make_shared<const std::vector<std::string>>(identifiers(entries));
    originalOrder = ListView<std::string>(*originalOrder_);
    shuffle = true;
    shuffleInPlace(entries, random);
    if (entries.empty()) {
        adopt({}, 0, false, 0);
        return;
    }
    // The last of the shuffled list plays first, the others follow in order.
    std::rotate(entries.rbegin(), entries.rbegin() + 1, entries.rend());
    adopt(std::move(entries), 0, true, 0);
}

void QueueState::toggleShuffle(const ShuffleSource& random) {
    shuffle = !shuffle;
    if (context.empty()) return;
    EntryList entries = this->entries().toVector();
    const std::size_t from = entries.size() - context.size();
    const std::size_t historyCount = history.size();
    const bool hasCurrent = current != nullptr;
    const std::size_t manualCount = manual.size();
    if (shuffle) {
        shuffleRange(entries, from, random);
    } else {
        std::unordered_map<std::string, std::size_t> place;
        for (std::size_t index = 0; index < originalOrder.size(); ++index)
            place.try_emplace(originalOrder[index], index);
        auto rank = [&](const QueueEntry& entry) {
            auto found = place.find(entry.id);
            return found == place.end() ? std::numeric_limits<std::size_t>::max() : found->second;
        };
        std::stable_sort(entries.begin() + static_cast<std::ptrdiff_t>(from), entries.end(),
                         [&](const QueueEntry& a, const QueueEntry& b) { return rank(a) < rank(b); });
    }
    adopt(std::move(entries), historyCount, hasCurrent, manualCount);
}

std::optional<QueueEntry> QueueState::advance() {
    if (repeatMode == RepeatMode::one) return current ? std::optional(*current) : std::nullopt;
    // The entries keep their order: the current entry joins the history and
    // the next one in the list becomes current.
    const std::size_t played = history.size() + (current ? 1 : 0);
    if (!manual.empty()) {
        place(played, true, manual.size() - 1);
    } else if (!context.empty()) {
        place(played, true, 0);
    } else if (repeatMode == RepeatMode::all && played > 0) {
        place(0, true, 0);
    } else {
        place(played, false, 0);
    }
    return current ? std::optional(*current) : std::nullopt;
}

void QueueState::previous() {
    if (history.empty()) return;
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
    rebuild(std::move(back), manual.toVector(), context, played);
}

void QueueState::remove(const std::string& id) {
    auto matches = [&](const QueueEntry& entry) { return entry.id == id; };
    if (std::none_of(manual.begin(), manual.end(), matches) &&
        std::none_of(context.begin(), context.end(), matches))
        return;
    EntryList manual = this->manual.toVector();
    EntryList context = this->context.toVector();
    std::erase_if(manual, matches);
    std::erase_if(context, matches);
    rebuild(current ? std::optional(*current) : std::nullopt, manual, context, history.toVector());
}

void QueueState::move(const std::string& id, const std::string& before) {
    if (id == before) return;
    EntryList manual = this->manual.toVector();
    EntryList context = this->context.toVector();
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
        context.insert(findIn(context, before), std::move(entry));
    }
    rebuild(current ? std::optional(*current) : std::nullopt, manual, context, history.toVector());
}

bool QueueState::enqueue(const std::vector<Song>& songs, bool next) {
    EntryList added = freshEntries(shareSongs(std::vector<Song>(songs)));
    EntryList manual = this->manual.toVector();
    auto at = next ? manual.begin() : manual.end();
    manual.insert(at, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    rebuild(current ? std::optional(*current) : std::nullopt, manual, context.toVector(), history.toVector());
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
    auto stale = [&](const QueueEntry& entry) { return entry.song->id == song.id && !(*entry.song == song); };
    if (std::none_of(all.begin() + static_cast<std::ptrdiff_t>(from), all.end(), stale)) return false;
    EntryList entries = all.toVector();
    auto shared = std::make_shared<const Song>(song);
    for (std::size_t index = from; index < entries.size(); ++index)
        if (stale(entries[index])) entries[index].song = shared;
    adopt(std::move(entries), history.size(), current != nullptr, manual.size());
    return true;
}

bool operator==(const QueueState& a, const QueueState& b) {
    const bool sameCurrent = a.current == b.current || (a.current && b.current && *a.current == *b.current);
    return sameCurrent && a.manual == b.manual && a.context == b.context && a.history == b.history &&
           a.originalOrder == b.originalOrder && a.repeatMode == b.repeatMode && a.shuffle == b.shuffle;
}

QueueState QueueState::decode(const JSONElement& json) {
    using namespace json_element;
    if (json.type() != Type::OBJECT)
        throw DecodingError("", std::string("expected an object, found ") + typeName(json));
    std::optional<QueueEntry> current;
    auto found = member(json, "current");
    if (found && found->type() != Type::NULL_VALUE)
        current = withinKey("current", [&] { return QueueEntry::decode(*found); });
    auto entry = [](const JSONElement& element) { return QueueEntry::decode(element); };
    auto manual = decodeArray<QueueEntry>(json, "manual", entry);
    auto context = decodeArray<QueueEntry>(json, "context", entry);
    auto history = decodeArray<QueueEntry>(json, "history", entry);
    auto originalOrder = decodeArray<std::string>(json, "originalOrder", decodeUUIDText);
    QueueState queue = make(std::move(current), std::move(manual), std::move(context), std::move(history),
                            std::move(originalOrder));
    queue.repeatMode = withinKey("repeatMode", [&] {
        JSONElement raw = requiredMember(json, "repeatMode");
        if (raw.type() != Type::STRING)
            throw DecodingError("", std::string("expected a repeat mode string, found ") + typeName(raw));
        auto mode = RepeatMode::fromRaw(std::string(stringOf(raw)));
        if (!mode) throw DecodingError("", "unknown repeat mode \"" + std::string(stringOf(raw)) + "\"");
        return *mode;
    });
    queue.shuffle = withinKey("shuffle", [&] {
        JSONElement flag = requiredMember(json, "shuffle");
        if (flag.type() != Type::BOOL)
            throw DecodingError("", std::string("expected true or false, found ") + typeName(flag));
        return boolOf(flag);
    });
    return queue;
}

std::string QueueState::encodeText() const {
    std::string text = "{";
    auto entries = [&](Entries part, const char* key) {
        text += '"';
        text += key;
        text += "\":[";
        for (std::size_t index = 0; index < part.size(); ++index) {
            if (index > 0) text += ',';
            try {
                text += dumpJSONText(part[index].encode());
            } catch (const EncodingError& error) {
                throw error.within("[" + std::to_string(index) + "]").within(key);
            }
        }
        text += "],";
    };
    // The keys in the sorted order encode()'s text has.
    entries(context, "context");
    if (current) {
        try {
            text += "\"current\":" + dumpJSONText(current->encode()) + ",";
        } catch (const EncodingError& error) {
            throw error.within("current");
        }
    }
    entries(history, "history");
    entries(manual, "manual");
    text += "\"originalOrder\":[";
    for (std::size_t index = 0; index < originalOrder.size(); ++index) {
        if (index > 0) text += ',';
        text += dumpJSONText(originalOrder[index]);
    }
    text += "],\"repeatMode\":" + dumpJSONText(std::string(repeatMode.rawValue()));
    text += std::string(",\"shuffle\":") + (shuffle ? "true" : "false") + "}";
    return text;
}

nlohmann::json QueueState::encode() const {
    nlohmann::json json = nlohmann::json::object();
    if (current) {
        try {
            json["current"] = current->encode();
        } catch (const EncodingError& error) {
            throw error.within("current");
        }
    }
    json["manual"] = encodeEntries(manual, "manual");
    json["context"] = encodeEntries(context, "context");
    json["history"] = encodeEntries(history, "history");
    json["originalOrder"] = originalOrder.toVector();
    json["repeatMode"] = std::string(repeatMode.rawValue());
    json["shuffle"] = shuffle;
    return json;
}

} // namespace sorvalind
