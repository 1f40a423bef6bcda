#pragma once
// One slot of the play queue: a song and the identifier of this slot, so the
// same song queued twice is two entries. Plain value; any thread. The song is
// shared, never copied: a queue made from a library's list points into that
// list's values, so a queue of a whole library adds little more than its
// identifiers. Making an entry from a song draws a fresh identifier
// (CryptoError if the system has no random source). decode() throws
// DecodingError, encode() EncodingError.

#include "library/json_types.h"
#include "library/song.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sorvalind {

// A song value shared by whoever lists it; a queue entry's is never null.
using SharedSong = std::shared_ptr<const Song>;

// A play's first song as its caller knows it before the play's list is
// made, and how many songs that list holds: a table knows its row's song
// without walking its rows.
struct KnownStart {
    SharedSong song;
    std::size_t listSize = 0;
};

struct QueueEntry {
    std::string id; // a UUID in its upper-case 8-4-4-4-12 text form
    SharedSong song;

    explicit QueueEntry(Song song);
    QueueEntry(std::string id, Song song);
    QueueEntry(std::string id, SharedSong song) : id(std::move(id)), song(std::move(song)) {}

    // {"id": UUID text, "song": song object}, both required. The identifier
    // must be a UUID; it is read in either case and kept upper-case, the form
    // every entry is made with, so equal identifiers compare equal as text.
    static QueueEntry decode(const JSONElement& json);
    nlohmann::json encode() const;

    // The same slot holding an equal song.
    friend bool operator==(const QueueEntry& a, const QueueEntry& b) {
        return a.id == b.id && (a.song == b.song || (a.song && b.song && *a.song == *b.song));
    }
};

// A batch of fresh entry identifiers, distinct from one another and, like
// random UUIDs, from any made before. One random draw serves the whole
// batch (the last twelve digits count up from it), so a library-sized list
// costs no more than its formatting, and the identifier of any place is
// known before the others are made. CryptoError without a random source.
class FreshEntryIDs {
public:
    FreshEntryIDs();
    // The identifier of the entry at `index` of the batch.
    std::string at(std::size_t index) const;

private:
    std::string first_;
    std::uint64_t node_ = 0;
};

// `count` fresh entry identifiers (one batch, in its order).
std::vector<std::string> freshEntryIDs(std::size_t count);

// Entries with fresh identifiers for `songs`, in their order: the i-th takes
// the batch's i-th.
std::vector<QueueEntry> freshEntries(std::vector<SharedSong> songs);
std::vector<QueueEntry> freshEntries(std::vector<SharedSong> songs, const FreshEntryIDs& ids);

// Songs shared as they are: each made once into a shared value.
std::vector<SharedSong> shareSongs(std::vector<Song> songs);

// A UUID from stored text, upper-cased; DecodingError when it is no UUID.
std::string decodeUUIDText(const JSONElement& json);

} // namespace sorvalind
