// The queue's stored form: the tree decoder, the reader of a stored text,
// and the encoders.

#include "playback/queue_state.h"

#include "library/json_document.h"
#include "library/json_element.h"

#include <simdjson.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvalind {
namespace {

using namespace json_element;
namespace ondemand = simdjson::ondemand;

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

[[noreturn]] void malformed(simdjson::error_code error) {
    throw DecodingError("", std::string("malformed JSON text (") + simdjson::error_message(error) + ")");
}

template <class T> T got(simdjson::simdjson_result<T>&& result) {
    T value;
    if (auto error = std::move(result).get(value)) malformed(error);
    return value;
}

// One value, parsed on its own and read by the tree decoders: only that
// value stands as a tree. The value is consumed.
template <class Decode> auto decodeValue(ondemand::value& value, Decode&& decode) {
    std::string_view text;
    switch (got(value.type())) {
    case ondemand::json_type::object:
        text = got(got(value.get_object()).raw_json());
        break;
    case ondemand::json_type::array:
        text = got(got(value.get_array()).raw_json());
        break;
    default:
        text = value.raw_json_token();
        break;
    }
    JSONDocument document(text);
    return decode(document.root());
}

// A required value that is not null.
void expectPresent(ondemand::value& value) {
    if (got(value.type()) == ondemand::json_type::null) throw DecodingError("", "required key is null");
}

template <class T, class Decode> std::vector<T> decodeList(ondemand::value& value, Decode&& decode) {
    expectPresent(value);
    if (got(value.type()) != ondemand::json_type::array) {
        return decodeValue(value, [](const JSONElement& other) -> std::vector<T> {
            throw DecodingError("", std::string("expected a list, found ") + typeName(other));
        });
    }
    std::vector<T> values;
    std::size_t index = 0;
    for (auto element : got(value.get_array())) {
        ondemand::value item = got(std::move(element));
        try {
            values.push_back(decodeValue(item, decode));
        } catch (const DecodingError& error) {
            throw error.within("[" + std::to_string(index) + "]");
        }
        ++index;
    }
    return values;
}

} // namespace

template <> QueueState fromJSONText<QueueState>(std::string_view text) {
    // The text is walked once; of an entry list only one entry at a time is
    // a parsed tree, so a queue of a whole library never stands as one.
    const simdjson::padded_string padded(text);
    ondemand::parser parser;
    ondemand::document document = got(parser.iterate(padded));
    // Anything but an object is refused as the tree decoder refuses it.
    if (got(document.type()) != ondemand::json_type::object)
        return QueueState::decode(JSONDocument(text).root());
    StoredParts parts;
    // Of a key given twice the first counts, as a tree's lookup finds it.
    for (auto member : got(document.get_object())) {
        ondemand::field field = got(std::move(member));
        const std::string_view key = got(field.unescaped_key());
        ondemand::value& value = field.value();
        auto list = [&](std::optional<std::vector<QueueEntry>>& part) {
            if (!part) part = withinKey(key, [&] { return decodeList<QueueEntry>(value, decodeEntry); });
        };
        if (key == "context") {
            list(parts.context);
        } else if (key == "manual") {
            list(parts.manual);
        } else if (key == "history") {
            list(parts.history);
        } else if (key == "current") {
            if (!parts.current && got(value.type()) != ondemand::json_type::null)
                parts.current = withinKey(key, [&] { return decodeValue(value, decodeEntry); });
        } else if (key == "originalOrder") {
            if (!parts.originalOrder)
                parts.originalOrder =
                    withinKey(key, [&] { return decodeList<std::string>(value, decodeUUIDText); });
        } else if (key == "repeatMode") {
            if (!parts.repeatMode)
                parts.repeatMode = withinKey(key, [&] {
                    expectPresent(value);
                    return decodeValue(value, decodeRepeatMode);
                });
        } else if (key == "shuffle") {
            if (!parts.shuffle)
                parts.shuffle = withinKey(key, [&] {
                    expectPresent(value);
                    return decodeValue(value, decodeShuffle);
                });
        }
    }
    QueueState queue = assemble(std::move(parts));
    // Found here, off the main actor, rather than at the first switch off.
    if (!queue.originalOrder.empty()) queue.rankEntries();
    return queue;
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
