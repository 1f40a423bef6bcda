#pragma once
// A library song as the music server's JSON gives it; `id` is its identity
// everywhere (queue, downloads, edits, requests). Equality compares every
// field, so an edited copy (favourite, rating) is a different value with the
// same identity.
// Its texts and credit lists are shared values: a copy of a song shares
// them, and a song read from the store shares them with the other songs of
// that read. A plain value: any thread. decode() throws DecodingError, encode()
// EncodingError (a non-finite duration).

#include "library/artist.h"
#include "library/contributor.h"
#include "library/item_genre.h"

#include "library/json_types.h"
#include "library/packed_optional.h"
#include "library/shared_optional.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sorvalind {

struct Song {
    std::string id;
    std::string title;
    SharedOptional<std::string> artist;
    SharedOptional<std::string> album;
    SharedOptional<std::string> artistId;
    SharedOptional<std::string> albumId;
    SharedOptional<std::vector<Artist>> artists;
    SharedOptional<std::vector<Artist>> albumArtists;
    SharedOptional<std::vector<Contributor>> contributors;
    SharedOptional<std::string> displayComposer;
    SharedOptional<std::string> displayAlbumArtist;
    SharedOptional<std::vector<ItemGenre>> genres;
    SharedOptional<std::string> genre;
    SharedOptional<std::string> coverArt;
    // The server file's format as a file-name extension ("flac", "mp3").
    SharedOptional<std::string> suffix;
    SharedOptional<std::string> contentType;
    SharedOptional<std::string> path;
    SharedOptional<std::string> comment;
    // Present exactly when the song is a favourite: the server's timestamp, or
    // "pending" while a local favourite edit waits to reach the server.
    SharedOptional<std::string> starred;
    SharedOptional<std::string> played;
    SharedOptional<std::string> created;
    // The numbers together, so that they pack without gaps between them.
    // Seconds.
    PackedOptional<double> duration;
    PackedOptional<std::int64_t> track;
    PackedOptional<std::int64_t> discNumber;
    PackedOptional<std::int64_t> year;
    PackedOptional<std::int64_t> size;
    // kbit/s.
    PackedOptional<std::int64_t> bitRate;
    // Hz.
    PackedOptional<std::int64_t> samplingRate;
    PackedOptional<std::int64_t> bitDepth;
    PackedOptional<std::int64_t> channelCount;
    PackedOptional<std::int64_t> bpm;
    PackedOptional<std::int64_t> userRating;
    PackedOptional<std::int64_t> playCount;
    std::optional<bool> isVideo;

    // Identifier, title, artist text and album identifier; the rest absent.
    static Song make(std::string id, std::string title, std::optional<std::string> artist = std::nullopt,
                     std::optional<std::string> albumId = std::nullopt);

    // The artist line: the credited artists' names joined by ", ", else the
    // artist text, else "Unknown Artist".
    std::string artistNames() const;
    // A short description of the server's file, such as
    // "FLAC · 16-bit · 44.1 kHz"; empty when nothing is known.
    std::string quality() const;

    static Song decode(const JSONElement& json);
    nlohmann::json encode() const;

    friend bool operator==(const Song&, const Song&) = default;
};

// The songs' identifiers, in order, duplicates kept: what the server's
// playlist and share calls take.
std::vector<std::string> songIDs(const std::vector<Song>& songs);

} // namespace sorvalind

template <> struct std::hash<sorvalind::Song> {
    std::size_t operator()(const sorvalind::Song& song) const noexcept;
};
