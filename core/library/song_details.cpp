/*
 * Builds the song detail screen from a Song and merges a freshly fetched song into a stored one.
 * detailSections runs three row builders in a fixed order (song facts, credits, source audio);
 * each returns labelled rows, some carrying a destination for an album, artist or genre, and any
 * section left with no rows is dropped. mergingDetails takes the fetched song as the base, keeps a
 * local favourite or rating that is still waiting to reach the server, and fills the fetched
 * song's absent descriptive fields from the stored one. Destinations hash by their target's hash
 * combined with the variant's index.
 */
#include "library/song_details.h"

#include "library/clock_text.h"
#include "platform/text/byte_count.h"
#include "platform/text/locale_number.h"
#include "platform/text/text.h"
#include "runtime/decimal_text.h"

#include <algorithm>

namespace sorvalind {
namespace {

// hasText accepts whitespace-only text, while hasVisibleText rejects anything text::isBlank calls
// blank. Song's SharedOptional fields reach both through their conversion to std::optional.
bool hasText(const std::optional<std::string>& value) {
    return value && !value->empty();
}
bool hasVisibleText(const std::optional<std::string>& value) {
    return value && !text::isBlank(*value);
}

// A row for a count that means nothing below 1 (a year, a track, a tempo).
void addNumberRow(std::vector<SongDetailField>& fields, const char* label,
                  const std::optional<std::int64_t>& value, const char* unit = "") {
    // A zero or negative value adds no row. The unit is appended straight after decimalText's
    // digits, so "-bit" and " BPM" carry their own spacing.
    if (value && *value >= 1) fields.push_back({label, decimalText(*value) + unit, std::nullopt});
}

// One row per distinct named artist, linked when the artist has an identifier.
void addPeopleRows(std::vector<SongDetailField>& fields, const std::string& label,
                   const std::vector<Artist>& people) {
    // Points into `people`, which is not changed during the loop. An artist is skipped only when
    // it compares equal to one already shown, so two artists that share a name but differ
    // otherwise both get rows.
    std::vector<const Artist*> shown;
    for (const Artist& artist : people) {
        if (artist.name.empty()) continue;
        bool repeated = false;
        for (const Artist* earlier : shown)
            repeated = repeated || *earlier == artist;
        if (repeated) continue;
        shown.push_back(&artist);
        std::optional<SongDetailDestination> destination;
        // An artist with an empty identifier still gets a row, but it has no destination.
        if (!artist.id.empty()) destination = SongDetailDestination::artist(artist);
        fields.push_back({label, artist.name, std::move(destination)});
    }
}

std::vector<SongDetailField> songRows(const Song& song) {
    std::vector<SongDetailField> fields;
    if (hasText(song.album)) {
        std::optional<SongDetailDestination> destination;
        // The album row always shows when the album text is non-empty, but it links only when the
        // album identifier is non-empty too.
        if (hasText(song.albumId)) destination = SongDetailDestination::album(*song.albumId, *song.album);
        fields.push_back({"Album", *song.album, std::move(destination)});
    }
    // An absent or zero duration adds no row.
    if (song.duration && *song.duration > 0)
        fields.push_back({"Duration", clockText(*song.duration), std::nullopt});
    addNumberRow(fields, "Year", song.year);
    addNumberRow(fields, "Track", song.track);
    addNumberRow(fields, "Disc", song.discNumber);
    addNumberRow(fields, "Tempo", song.bpm, " BPM");

    std::vector<std::string> genres;
    // The genre list wins whenever it has entries. The single genre text is used only when the
    // list is absent or empty. Empty names and repeated names are skipped, so ["Rock", "", "Rock",
    // "Jazz"] gives exactly two rows: Rock, then Jazz.
    if (song.genres && !song.genres->empty()) {
        for (const ItemGenre& genre : *song.genres)
            genres.push_back(genre.name);
    } else if (song.genre) {
        genres.push_back(*song.genre);
    }
    std::vector<std::string> shownGenres;
    for (const std::string& genre : genres) {
        if (genre.empty() || std::find(shownGenres.begin(), shownGenres.end(), genre) != shownGenres.end())
            continue;
        shownGenres.push_back(genre);
        fields.push_back({"Genre", genre, SongDetailDestination::genre(genre)});
    }

    // Unlike the rows from addNumberRow, a play count of 0 still shows.
    if (song.playCount) fields.push_back({"Play count", decimalText(*song.playCount), std::nullopt});
    if (hasVisibleText(song.comment)) fields.push_back({"Comment", *song.comment, std::nullopt});
    return fields;
}

std::string contributorLabel(const Contributor& contributor) {
    std::string label;
    // The label is the capitalized role, then " · " and the sub-role when there is one. A role of
    // "performer" with a sub-role of "piano" gives "Performer · piano"; with neither, the label is
    // "Contributor".
    if (!contributor.role.empty()) label = text::capitalize(contributor.role);
    if (hasText(contributor.subRole)) label += (label.empty() ? "" : " \u00B7 ") + *contributor.subRole;
    return label.empty() ? "Contributor" : label;
}

std::vector<SongDetailField> creditRows(const Song& song) {
    std::vector<SongDetailField> fields;
    // A lone artist text becomes a single Artist built with artistId, or "" when that is absent,
    // so its row links only when an identifier is known.
    if (song.artists && !song.artists->empty())
        addPeopleRows(fields, "Artist", *song.artists);
    else if (song.artist)
        addPeopleRows(fields, "Artist", {Artist::make(song.artistId.value_or(""), *song.artist)});

    if (song.albumArtists) addPeopleRows(fields, "Album artist", *song.albumArtists);
    // The free-text album artist is shown only when there are no album-artist entries, so it never
    // doubles the structured rows.
    if ((!song.albumArtists || song.albumArtists->empty()) && hasVisibleText(song.displayAlbumArtist))
        fields.push_back({"Album artist", *song.displayAlbumArtist, std::nullopt});

    bool creditsComposer = false;
    if (song.contributors) {
        std::vector<const Contributor*> shown;
        for (const Contributor& contributor : *song.contributors) {
            // This runs before the repeat check, so any contributor whose role lower-cases to
            // "composer" suppresses the displayComposer row below, repeated ones included.
            creditsComposer = creditsComposer || text::toLower(contributor.role) == "composer";
            bool repeated = false;
            for (const Contributor* earlier : shown)
                repeated = repeated || *earlier == contributor;
            if (repeated) continue;
            shown.push_back(&contributor);
            // Each contributor passes through addPeopleRows on its own. A contributor whose artist
            // has no name therefore adds no row, even though it has already counted toward
            // creditsComposer.
            addPeopleRows(fields, contributorLabel(contributor), {contributor.artist});
        }
    }
    if (!creditsComposer && hasVisibleText(song.displayComposer))
        fields.push_back({"Composer", *song.displayComposer, std::nullopt});
    return fields;
}

std::vector<SongDetailField> sourceAudioRows(const Song& song, std::string_view localeId) {
    std::vector<SongDetailField> fields;
    if (song.suffix) {
        // The suffix is upper-cased first, and a suffix that is blank after that adds no Format
        // row.
        std::string format = text::toUpper(*song.suffix);
        if (!text::isBlank(format)) fields.push_back({"Format", std::move(format), std::nullopt});
    }
    if (hasVisibleText(song.contentType)) fields.push_back({"Content type", *song.contentType, std::nullopt});
    addNumberRow(fields, "Bit depth", song.bitDepth, "-bit");
    // 44100 Hz becomes 44.1 and is formatted with text::decimalText for localeId. Song::quality,
    // by contrast, always writes a point.
    if (song.samplingRate && *song.samplingRate >= 1) {
        const double kilohertz = static_cast<double>(*song.samplingRate) / 1000.0;
        fields.push_back(
            {"Sample rate", text::decimalText(kilohertz, 0, 3, localeId) + " kHz", std::nullopt});
    }
    addNumberRow(fields, "Bitrate", song.bitRate, " kbps");
    addNumberRow(fields, "Channels", song.channelCount);
    if (song.size && *song.size >= 1)
        fields.push_back({"File size", fileByteCountText(*song.size, localeId), std::nullopt});
    if (hasVisibleText(song.path)) fields.push_back({"File path", *song.path, std::nullopt});
    return fields;
}

// Only an absent value is filled. For a SharedOptional field, the stored value is shared rather
// than duplicated.
template <typename Optional> void fillAbsent(Optional& merged, const Optional& stored) {
    if (!merged) merged = stored;
}

} // namespace

std::vector<SongDetailSection> detailSections(const Song& song) {
    return detailSections(song, text::userLocaleId());
}

std::vector<SongDetailSection> detailSections(const Song& song, std::string_view localeId) {
    std::vector<SongDetailSection> sections;
    // Sections always keep the order Song, Credits, Source audio. The result is empty when every
    // section is empty.
    const auto addSection = [&](const char* title, std::vector<SongDetailField> fields) {
        if (!fields.empty()) sections.push_back({title, std::move(fields)});
    };
    addSection("Song", songRows(song));
    addSection("Credits", creditRows(song));
    addSection("Source audio", sourceAudioRows(song, localeId));
    return sections;
}

PendingLocalEdits pendingLocalEdits(const Song& song) noexcept {
    // The favourite counts as pending only when starred is exactly "pending". The rating is never
    // reported as pending here, so the two-argument mergingDetails always takes the server's
    // rating.
    return {.favorite = song.starred == std::optional<std::string>("pending"), .rating = false};
}

Song mergingDetails(const Song& self, const Song& from) {
    return mergingDetails(self, from, pendingLocalEdits(self));
}

Song mergingDetails(const Song& self, const Song& from, PendingLocalEdits pending) {
    // When the identifiers differ, the stored song is returned unchanged and the fetched one is
    // ignored.
    if (self.id != from.id) return self;
    // The fetched song's identity, favourite state, rating, play times and
    // video flag stand as they are, absent values included; but the server
    // does not know a local edit yet, and would undo it on screen and in the
    // store until the edit reaches it.
    Song merged = from;
    // The title and created time are not filled either: the fetched values stand even when they
    // are empty or absent.
    if (pending.favorite) merged.starred = self.starred;
    if (pending.rating) merged.userRating = self.userRating;

    fillAbsent(merged.artist, self.artist);
    fillAbsent(merged.album, self.album);
    fillAbsent(merged.artistId, self.artistId);
    fillAbsent(merged.albumId, self.albumId);
    fillAbsent(merged.artists, self.artists);
    fillAbsent(merged.albumArtists, self.albumArtists);
    fillAbsent(merged.contributors, self.contributors);
    fillAbsent(merged.displayComposer, self.displayComposer);
    fillAbsent(merged.displayAlbumArtist, self.displayAlbumArtist);
    fillAbsent(merged.genres, self.genres);
    fillAbsent(merged.genre, self.genre);
    fillAbsent(merged.coverArt, self.coverArt);
    fillAbsent(merged.duration, self.duration);
    fillAbsent(merged.track, self.track);
    fillAbsent(merged.discNumber, self.discNumber);
    fillAbsent(merged.year, self.year);
    fillAbsent(merged.suffix, self.suffix);
    fillAbsent(merged.contentType, self.contentType);
    fillAbsent(merged.size, self.size);
    fillAbsent(merged.bitRate, self.bitRate);
    fillAbsent(merged.samplingRate, self.samplingRate);
    fillAbsent(merged.bitDepth, self.bitDepth);
    fillAbsent(merged.channelCount, self.channelCount);
    fillAbsent(merged.path, self.path);
    fillAbsent(merged.comment, self.comment);
    fillAbsent(merged.bpm, self.bpm);
    fillAbsent(merged.playCount, self.playCount);
    return merged;
}

} // namespace sorvalind

std::size_t std::hash<sorvalind::SongDetailDestination>::operator()(
    const sorvalind::SongDetailDestination& destination) const noexcept {
    using Destination = sorvalind::SongDetailDestination;
    // A GenreTarget is hashed through its name string. Every other target uses its own std::hash.
    const std::size_t payload = std::visit(
        [](const auto& target) -> std::size_t {
            using T = std::decay_t<decltype(target)>;
            if constexpr (std::is_same_v<T, Destination::GenreTarget>)
                return std::hash<std::string>{}(target.name);
            else
                return std::hash<T>{}(target);
        },
        destination.target);
    // Multiplying by 4 before adding the variant index keeps the target's kind in the low bits.
    // That way, two kinds whose payloads hash alike still get different results, as long as the
    // index stays below 4.
    return payload * 4 + destination.target.index();
}
