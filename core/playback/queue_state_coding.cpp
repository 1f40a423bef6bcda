// The queue's stored form: the tree decoder, the reader of a stored text,
// and the encoders.

#include "playback/queue_state.h"

#include "library/json_document.h"
#include "library/json_element.h"
#include "library/value_sharing.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvalind {
namespace {

using namespace json_element;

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

// The parts of a stored queue as its keys give them; absent ones stay none.
struct StoredParts {
    std::optional<QueueEntry> current;
    std::optional<std::vector<QueueEntry>> manual, context, history;
    std::optional<std::vector<std::string>> originalOrder;
    std::optional<RepeatMode> repeatMode;
    std::optional<bool> shuffle;
};

QueueEntry decodeEntry(const JSONElement& element) {
    return QueueEntry::decode(element);
}

RepeatMode decodeRepeatMode(const JSONElement& raw) {
    if (raw.type() != Type::STRING)
        throw DecodingError("", std::string("expected a repeat mode string, found ") + typeName(raw));
    auto mode = RepeatMode::fromRaw(std::string(stringOf(raw)));
    if (!mode) throw DecodingError("", "unknown repeat mode \"" + std::string(stringOf(raw)) + "\"");
    return *mode;
}

bool decodeShuffle(const JSONElement& flag) {
    if (flag.type() != Type::BOOL)
        throw DecodingError("", std::string("expected true or false, found ") + typeName(flag));
    return boolOf(flag);
}

template <class T> T required(std::optional<T>& part, const char* key) {
    if (!part) withinKey(key, [] { throw DecodingError("", "required key is missing"); });
    return std::move(*part);
}

QueueState assemble(StoredParts parts) {
    auto manual = required(parts.manual, "manual");
    auto context = required(parts.context, "context");
    auto history = required(parts.history, "history");
    auto originalOrder = required(parts.originalOrder, "originalOrder");
    const RepeatMode repeatMode = required(parts.repeatMode, "repeatMode");
    const bool shuffle = required(parts.shuffle, "shuffle");
    QueueState queue = QueueState::make(std::move(parts.current), std::move(manual), std::move(context),
                                        std::move(history), std::move(originalOrder));
    queue.repeatMode = repeatMode;
    queue.shuffle = shuffle;
    return queue;
}

// Reading a stored text value by value ------------------------------------------

[[noreturn]] void malformed(const char* what) {
    throw DecodingError("", std::string("malformed JSON text (") + what + ")");
}

// A walk over the text that finds where each value ends without parsing
// it: no index of the whole text is built, and each value it hands on is
// parsed on its own, one at a time.
class TextWalk {
public:
    explicit TextWalk(std::string_view text) : text_(text) {}
    // Over a text read a piece at a time: only the value being read and
    // the piece after it stand in memory.
    explicit TextWalk(const TextPieces& read) : read_(&read) {}

    bool atEnd() {
        skipSpace();
        return !available();
    }
    char peek() {
        skipSpace();
        if (!available()) malformed("unexpected end");
        return text_[at_];
    }
    void expect(char c) {
        if (peek() != c) malformed("unexpected character");
        ++at_;
    }
    bool take(char c) {
        if (peek() != c) return false;
        ++at_;
        return true;
    }
    // The next value's text, whole; it stands until the walk goes on.
    std::string_view value() {
        skipSpace();
        keep_ = at_;
        switch (peek()) {
        case '"':
            skipString();
            break;
        case '{':
        case '[':
            skipNested();
            break;
        default:
            while (available() && !isDelimiter(text_[at_]))
                ++at_;
            if (at_ == keep_) malformed("unexpected character");
        }
        const std::string_view found = text_.substr(keep_, at_ - keep_);
        keep_ = none;
        return found;
    }
    // The text from where the walk stands to its end.
    std::string_view rest() {
        while (more()) {
        }
        return text_.substr(at_);
    }

private:
    static constexpr std::size_t none = std::string_view::npos;
    static constexpr std::size_t piece = std::size_t{1} << 20;

    static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
    static bool isDelimiter(char c) { return isSpace(c) || c == ',' || c == '}' || c == ']' || c == ':'; }
    bool available() { return at_ < text_.size() || more(); }
    // The next piece of a text read in pieces, after the value being read:
    // what lies before it is dropped.
    bool more() {
        if (!read_) return false;
        const std::size_t drop = std::min(at_, keep_);
        window_.erase(0, drop);
        at_ -= drop;
        if (keep_ != none) keep_ -= drop;
        const std::size_t kept = window_.size();
        window_.resize(kept + piece);
        const std::size_t got = (*read_)(std::span<char>(window_.data() + kept, piece));
        window_.resize(kept + std::min(got, piece));
        text_ = window_;
        if (got == 0) read_ = nullptr;
        return got > 0;
    }
    void skipSpace() {
        while (available() && isSpace(text_[at_]))
            ++at_;
    }
    // From an opening quote past its closing one.
    void skipString() {
        for (++at_; available(); ++at_) {
            if (text_[at_] == '\\') {
                ++at_;
                if (!available()) break;
            } else if (text_[at_] == '"') {
                ++at_;
                return;
            }
        }
        malformed("unclosed string");
    }
    // From an opening bracket past its matching closing one.
    void skipNested() {
        std::string open;
        while (available()) {
            const char c = text_[at_];
            if (c == '"') {
                skipString();
                continue;
            }
            if (c == '{' || c == '[') {
                open += c;
            } else if (c == '}' || c == ']') {
                if (open.empty() || open.back() != (c == '}' ? '{' : '[')) malformed("mismatched brackets");
                open.pop_back();
                if (open.empty()) {
                    ++at_;
                    return;
                }
            }
            ++at_;
        }
        malformed("unclosed brackets");
    }

    std::string_view text_;
    std::size_t at_ = 0;
    // Where the value being read began, while it is read.
    std::size_t keep_ = none;
    const TextPieces* read_ = nullptr;
    std::string window_;
};

// One value, parsed on its own and read by the tree decoders: only that
// value stands as a tree.
template <class Decode> auto decodeValue(std::string_view text, Decode&& decode) {
    JSONDocument document(text);
    return decode(document.root());
}

bool isNull(std::string_view value) {
    return value == "null";
}

// A required value that is not null.
void expectPresent(std::string_view value) {
    if (isNull(value)) throw DecodingError("", "required key is null");
}

// The list at the walk, each element decoded as it is reached.
template <class T, class Decode> std::vector<T> decodeList(TextWalk& walk, Decode&& decode) {
    if (walk.peek() != '[') {
        const std::string_view other = walk.value();
        expectPresent(other);
        return decodeValue(other, [](const JSONElement& found) -> std::vector<T> {
            throw DecodingError("", std::string("expected a list, found ") + typeName(found));
        });
    }
    walk.expect('[');
    std::vector<T> values;
    if (walk.take(']')) return values;
    for (std::size_t index = 0;; ++index) {
        const std::string_view item = walk.value();
        try {
            values.push_back(decodeValue(item, decode));
        } catch (const DecodingError& error) {
            throw error.within("[" + std::to_string(index) + "]");
        }
        if (walk.take(']')) return values;
        walk.expect(',');
    }
}

// A key's text, unescaped.
std::string keyOf(std::string_view token) {
    if (token.empty() || token.front() != '"') malformed("expected a key");
    return decodeValue(token, [](const JSONElement& key) { return std::string(stringOf(key)); });
}

// A value the reader does not use, parsed all the same: a text that is not
// JSON anywhere is refused as a whole.
void skipValue(TextWalk& walk) {
    JSONDocument checked(walk.value());
}

} // namespace

template <> QueueState fromJSONText<QueueState>(std::string_view text) {
    return readQueueText(text);
}

namespace {

// The text is walked once; of an entry list only one entry at a time is a
// parsed tree, so a queue of a whole library never stands as one.
QueueState readWalk(TextWalk& walk, const LibrarySongs& songs) {
    // The songs of an album repeat its texts and credit lists: decoded
    // through one sharing, each distinct value is in memory once, as in the
    // library's own lists, which matters while those lists are not loaded.
    ValueSharing sharing;
    const ValueSharing::Scope scope(sharing);
    walk.expect('{');
    // A song the library's list holds equal is shared with it; the decoded
    // copy goes at once, so the copies never stand together.
    auto decodeShared = [&](const JSONElement& element) {
        QueueEntry entry = decodeEntry(element);
        if (SharedSong listed = songs.find(*entry.song)) entry.song = std::move(listed);
        return entry;
    };
    StoredParts parts;
    // Of a key given twice the first counts, as a tree's lookup finds it.
    for (bool first = true; !walk.take('}'); first = false) {
        if (!first) walk.expect(',');
        const std::string key = keyOf(walk.value());
        walk.expect(':');
        auto list = [&](std::optional<std::vector<QueueEntry>>& part) {
            if (part) return skipValue(walk);
            part = withinKey(key, [&] { return decodeList<QueueEntry>(walk, decodeShared); });
        };
        if (key == "context") {
            list(parts.context);
        } else if (key == "manual") {
            list(parts.manual);
        } else if (key == "history") {
            list(parts.history);
        } else if (key == "current") {
            const std::string_view value = walk.value();
            if (parts.current || isNull(value)) JSONDocument checked(value);
            if (!parts.current && !isNull(value))
                parts.current = withinKey(key, [&] { return decodeValue(value, decodeShared); });
        } else if (key == "originalOrder") {
            if (parts.originalOrder)
                skipValue(walk);
            else
                parts.originalOrder =
                    withinKey(key, [&] { return decodeList<std::string>(walk, decodeUUIDText); });
        } else if (key == "repeatMode" || key == "shuffle") {
            const std::string_view value = walk.value();
            JSONDocument checked(value);
            if (key == "repeatMode" && !parts.repeatMode)
                parts.repeatMode = withinKey(key, [&] {
                    expectPresent(value);
                    return decodeValue(value, decodeRepeatMode);
                });
            if (key == "shuffle" && !parts.shuffle)
                parts.shuffle = withinKey(key, [&] {
                    expectPresent(value);
                    return decodeValue(value, decodeShuffle);
                });
        } else {
            skipValue(walk);
        }
    }
    if (!walk.atEnd()) malformed("trailing content");
    QueueState queue = assemble(std::move(parts));
    // Found here, off the main actor, rather than at the first switch off.
    if (!queue.originalOrder.empty()) queue.rankEntries();
    return queue;
}

} // namespace

QueueState readQueueText(std::string_view text, const LibrarySongs& songs) {
    TextWalk walk(text);
    // Anything but an object is refused as the tree decoder refuses it.
    if (walk.atEnd() || walk.peek() != '{') return QueueState::decode(JSONDocument(text).root());
    return readWalk(walk, songs);
}

QueueState readQueueText(const TextPieces& read, const LibrarySongs& songs) {
    TextWalk walk(read);
    if (walk.atEnd() || walk.peek() != '{') return QueueState::decode(JSONDocument(walk.rest()).root());
    return readWalk(walk, songs);
}

QueueState QueueState::decode(const JSONElement& json) {
    if (json.type() != Type::OBJECT)
        throw DecodingError("", std::string("expected an object, found ") + typeName(json));
    StoredParts parts;
    auto found = member(json, "current");
    if (found && found->type() != Type::NULL_VALUE)
        parts.current = withinKey("current", [&] { return decodeEntry(*found); });
    auto list = [&](const char* key, auto decodeElement) {
        using T = decltype(decodeElement(json));
        std::optional<std::vector<T>> values;
        if (!member(json, key)) return values;
        values = withinKey(key, [&] {
            JSONElement array = requiredMember(json, key);
            if (array.type() != Type::ARRAY)
                throw DecodingError("", std::string("expected a list, found ") + typeName(array));
            return decodeElements<T>(array, decodeElement);
        });
        return values;
    };
    parts.manual = list("manual", decodeEntry);
    parts.context = list("context", decodeEntry);
    parts.history = list("history", decodeEntry);
    parts.originalOrder = list("originalOrder", decodeUUIDText);
    if (member(json, "repeatMode"))
        parts.repeatMode =
            withinKey("repeatMode", [&] { return decodeRepeatMode(requiredMember(json, "repeatMode")); });
    if (member(json, "shuffle"))
        parts.shuffle = withinKey("shuffle", [&] { return decodeShuffle(requiredMember(json, "shuffle")); });
    QueueState queue = assemble(std::move(parts));
    if (!queue.originalOrder.empty()) queue.rankEntries();
    return queue;
}

std::string QueueState::encodeText() const {
    std::string text;
    encodeText([&](std::string_view part) { text += part; });
    return text;
}

void QueueState::encodeText(const std::function<void(std::string_view)>& write) const {
    write("{");
    auto entries = [&](Entries part, const char* key) {
        write("\"");
        write(key);
        write("\":[");
        for (std::size_t index = 0; index < part.size(); ++index) {
            if (index > 0) write(",");
            try {
                write(dumpJSONText(part[index].encode()));
            } catch (const EncodingError& error) {
                throw error.within("[" + std::to_string(index) + "]").within(key);
            }
        }
        write("],");
    };
    // The keys in the sorted order encode()'s text has.
    entries(context, "context");
    if (current) {
        try {
            write("\"current\":" + dumpJSONText(current->encode()) + ",");
        } catch (const EncodingError& error) {
            throw error.within("current");
        }
    }
    entries(history, "history");
    entries(manual, "manual");
    write("\"originalOrder\":[");
    for (std::size_t index = 0; index < originalOrder.size(); ++index) {
        if (index > 0) write(",");
        write(dumpJSONText(originalOrder[index]));
    }
    write("],\"repeatMode\":" + dumpJSONText(std::string(repeatMode.rawValue())));
    // Both flags take five characters (JSON allows the space), so a switch
    // of shuffle, which keeps the entries, keeps the text's length: the
    // store then writes it over the stored one in place.
    write(shuffle ? ",\"shuffle\":true }" : ",\"shuffle\":false}");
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
