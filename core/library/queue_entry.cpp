/*
 * Makes queue entries that pair a song, held shared and immutable, with an identifier in uppercase
 * UUID text, and codes them as JSON objects with "id" and "song". A batch of fresh identifiers
 * needs only one random UUID. FreshEntryIDs reads the last twelve hex digits of that UUID as a
 * 48-bit number, and at(index) writes back that number plus index. decode accepts only UUID text
 * for the id and raises its letters to upper case.
 */
#include "library/queue_entry.h"

#include "library/json_element.h"
#include "platform/crypto/digest.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace sorvalind {

using namespace json_element;

QueueEntry::QueueEntry(Song song)
    : id(freshEntryIDs(1).front()), song(std::make_shared<const Song>(std::move(song))) {}

QueueEntry::QueueEntry(std::string id, Song song)
    : id(std::move(id)), song(std::make_shared<const Song>(std::move(song))) {}

// The first is a random UUID; the others differ from it only in the node
// field (the last 48 bits), which keeps them UUIDs of the same version and
// variant.
FreshEntryIDs::FreshEntryIDs() : first_(randomUUID()) {
    // Positions 24 to 35 are the twelve hex digits after the last hyphen of the 36-character text.
    for (std::size_t at = 24; at < 36; ++at) {
        const char c = first_[at];
        node_ = node_ << 4 | static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'A' + 10);
    }
}

std::string FreshEntryIDs::at(std::size_t index) const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string id = first_;
    // The mask keeps the sum within 48 bits. For example, a node of FFFFFFFFFFFF with index 1
    // wraps to 000000000000.
    std::uint64_t value = (node_ + index) & 0xFFFFFFFFFFFFull;
    // Writes from the last place backwards, lowest digit first.
    for (std::size_t place = 36; place-- > 24;) {
        id[place] = digits[value & 0xF];
        value >>= 4;
    }
    return id;
}

std::vector<std::string> freshEntryIDs(std::size_t count) {
    std::vector<std::string> ids;
    // An empty count returns without drawing a random UUID.
    if (count == 0) return ids;
    ids.reserve(count);
    const FreshEntryIDs fresh;
    for (std::size_t index = 0; index < count; ++index)
        ids.push_back(fresh.at(index));
    return ids;
}

std::vector<QueueEntry> freshEntries(std::vector<SharedSong> songs) {
    // An empty list draws no random UUID.
    if (songs.empty()) return {};
    return freshEntries(std::move(songs), FreshEntryIDs());
}

std::vector<QueueEntry> freshEntries(std::vector<SharedSong> songs, const FreshEntryIDs& ids) {
    // Each identifier is made in its entry's place: a library-sized list
    // touches no list of identifiers besides.
    std::vector<QueueEntry> entries;
    entries.reserve(songs.size());
    for (std::size_t index = 0; index < songs.size(); ++index)
        entries.emplace_back(ids.at(index), std::move(songs[index]));
    return entries;
}

std::vector<SharedSong> shareSongs(std::vector<Song> songs) {
    std::vector<SharedSong> shared;
    shared.reserve(songs.size());
    for (Song& song : songs)
        shared.push_back(std::make_shared<const Song>(std::move(song)));
    return shared;
}

std::string decodeUUIDText(const JSONElement& json) {
    if (json.type() != Type::STRING)
        throw DecodingError("", std::string("expected a UUID string, found ") + typeName(json));
    std::string text(stringOf(json));
    if (!isUUID(text)) throw DecodingError("", "not a UUID: \"" + text + "\"");
    // Only a to f are raised, which gives the uppercase form that at() writes, so identifiers read
    // back compare equal to generated ones.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c; });
    return text;
}

QueueEntry QueueEntry::decode(const JSONElement& json) {
    if (json.type() != Type::OBJECT)
        throw DecodingError("", std::string("expected an object, found ") + typeName(json));
    std::string id = withinKey("id", [&] { return decodeUUIDText(requiredMember(json, "id")); });
    Song song = withinKey("song", [&] { return Song::decode(requiredMember(json, "song")); });
    return QueueEntry(std::move(id), std::move(song));
}

nlohmann::json QueueEntry::encode() const {
    nlohmann::json json = nlohmann::json::object();
    json["id"] = id;
    try {
        // Song errors are reported under the "song" key.
        json["song"] = song->encode();
    } catch (const EncodingError& error) {
        throw error.within("song");
    }
    return json;
}

} // namespace sorvalind
