/*
 * Builds a fake Subsonic server for demos, whose library has readable names, cover images and real
 * audio in place of the generated records. startDemoServer() sizes the fake library to the name
 * tables, then rewrites its records inside withLibrary(). It renames artists and albums and gives
 * them covers or takes them away. For each song it makes a few seconds of plucked notes, written
 * as a WAV and encoded with flac and lame. The media and cover bytes are gathered first and handed
 * to the server only after withLibrary() returns. One mt19937 with a fixed seed drives every
 * random choice, so the demo comes out the same each time as long as the draws stay in the same
 * order.
 */
#include "loopback/demo_library.h"

#include "loopback/audio/audio_fixtures.h"
#include "loopback/fake_library.h"
#include "loopback/png_image.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <numbers>
#include <random>
#include <sstream>
#include <vector>

namespace sorvalind::loopback {

namespace {

// Every random draw below comes from one generator seeded with this, so adding, removing or
// reordering a draw changes all the colours, lengths and notes after it.
constexpr std::uint32_t seed = 20260101;
// Frames per second of every song; the WAV header and the fade lengths below assume this rate with
// two 16-bit channels.
constexpr int sampleRate = 44100;

struct ArtistText {
    const char* name;
    bool cover;
};
// Indexed by the fake library's artist positions, and options.library.artists is taken from its
// size; an artist marked false here loses its coverArt field.
constexpr std::array<ArtistText, 3> artistTexts{{
    {"Ada & the Lanterns", true},
    {"\u00dcber Quartett", false},
    {"Mira Sol", true},
}};

struct AlbumText {
    const char* name;
    // A cover at all, and a very light one (the banner's contrast case).
    bool cover;
    bool light;
    std::array<const char*, 3> songs;
};
// Two albums per artist, in order: album b belongs to artistTexts[b / 2], so Paper Boats (b = 1)
// goes to the first artist and Tide Tables (b = 3) to the second. Each album holds exactly three
// titles, one per song.
constexpr std::array<AlbumText, 6> albumTexts{{
    {"Lights & Shadows", true, false, {"Lanterns On", "Salt & Cedar", "Small Hours"}},
    {"Paper Boats", true, false, {"Fold", "Drift", "Harbour Lights"}},
    {"Canci\u00f3n del \u00c9ter", true, false, {"\u00c9chos", "Whisper & Sway", "Low Tide"}},
    {"Tide Tables", false, false, {"High Water", "Slack", "Ebb"}},
    {"Whitewash", true, true, {"Chalk", "Paper Snow", "Linen"}},
    {"Night Trains", true, false, {"Platform 4", "Sleepers", "Terminus"}},
}};

// Plucked notes of a pentatonic scale, each decaying, as 16-bit stereo PCM.
std::string pluckedPcm(std::mt19937& random, int seconds) {
    // Semitone steps above the root, turned into frequencies by 2^(step / 12).
    constexpr std::array<double, 6> scale{0, 2, 4, 7, 9, 12};
    std::uniform_int_distribution<int> pickNote(0, 5);
    std::uniform_int_distribution<int> pickOctave(0, 1);
    std::uniform_int_distribution<int> pickLength(2, 4);
    // The root is 196 Hz raised by 0 to 7 semitones, drawn once per song; each note then adds a
    // scale step and 0 or 12 more semitones.
    const double root = 196.0 * std::pow(2.0, std::uniform_int_distribution<int>(0, 7)(random) / 12.0);
    const std::size_t frames = static_cast<std::size_t>(seconds) * sampleRate;
    std::vector<double> mix(frames * 2, 0.0);
    std::size_t start = 0;
    while (start < frames) {
        const double frequency =
            root *
            std::pow(2.0,
                     (scale[static_cast<std::size_t>(pickNote(random))] + 12.0 * pickOctave(random)) / 12.0);
        // A new note starts every 2 to 4 eighths of a second (11025 to 22050 frames) but rings for
        // three times that long, so notes overlap and are summed in mix.
        const std::size_t length = static_cast<std::size_t>(pickLength(random)) * sampleRate / 8;
        // Pan lies between 0.3 and 0.7; the left channel gets 1 - pan of the note and the right
        // gets pan.
        const double pan = 0.3 + 0.4 * std::uniform_real_distribution<double>(0, 1)(random);
        for (std::size_t i = 0; i < length * 3 && start + i < frames; ++i) {
            const double t = static_cast<double>(i) / sampleRate;
            const double tone = std::sin(2 * std::numbers::pi * frequency * t) +
                                0.3 * std::sin(4 * std::numbers::pi * frequency * t);
            // One note's tone peaks at no more than 1.3, so alone it stays under 0.33; overlapping
            // notes add up and are clamped when written.
            const double value = 0.25 * tone * std::exp(-3.0 * t);
            mix[(start + i) * 2] += value * (1 - pan);
            mix[(start + i) * 2 + 1] += value * pan;
        }
        start += length;
    }
    std::string pcm;
    pcm.reserve(mix.size() * 2);
    for (std::size_t i = 0; i < mix.size(); ++i) {
        // A short fade at both ends so that no song starts or ends with a click.
        const std::size_t frame = i / 2;
        // frame / 441 reaches 1 after 441 frames (0.01 s), and (frames - frame) / 4410 drops below
        // 1 in the last 4410 frames (0.1 s); the smaller factor wins, so frame 220 gets about 0.5.
        const double fade =
            std::min({1.0, static_cast<double>(frame) / 441.0, static_cast<double>(frames - frame) / 4410.0});
        // Full scale maps to ±32000, inside the int16 range, so the cast cannot overflow once
        // clamped; the bytes are pushed low first, left sample then right.
        const auto sample = static_cast<std::int16_t>(std::clamp(mix[i] * fade, -1.0, 1.0) * 32000);
        pcm.push_back(static_cast<char>(sample & 0xFF));
        pcm.push_back(static_cast<char>((sample >> 8) & 0xFF));
    }
    return pcm;
}

// Appends the low `bytes` bytes of value, least significant first, as RIFF expects: 44100 as 4
// bytes gives 0x44 0xAC 0x00 0x00.
void littleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void writeWav(const std::filesystem::path& file, const std::string& pcm) {
    std::string header = "RIFF";
    // The RIFF size covers everything after this field: 4 bytes for WAVE, 24 for the fmt chunk, 8
    // for the data chunk header, then the PCM, hence 36 + size.
    littleEndian(header, static_cast<std::uint32_t>(36 + pcm.size()), 4);
    header += "WAVEfmt ";
    littleEndian(header, 16, 4);
    littleEndian(header, 1, 2); // PCM
    littleEndian(header, 2, 2);
    littleEndian(header, sampleRate, 4);
    // Bytes per second is the rate times 4 (two channels of two bytes), and each frame is 4 bytes,
    // the block alignment written next.
    littleEndian(header, sampleRate * 4, 4);
    littleEndian(header, 4, 2);
    littleEndian(header, 16, 2);
    header += "data";
    littleEndian(header, static_cast<std::uint32_t>(pcm.size()), 4);
    std::ofstream out(file, std::ios::binary);
    out << header << pcm;
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // An open failure sets the input stream's failbit, so a missing file throws here instead of
    // returning an empty string.
    if (!in) throw std::runtime_error("cannot read " + file.string());
    return bytes.str();
}

std::string quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

// Braced initialisation evaluates left to right, so red, green and blue are always drawn in that
// order.
Rgb randomColour(std::mt19937& random, int low, int high) {
    std::uniform_int_distribution<int> channel(low, high);
    return {static_cast<std::uint8_t>(channel(random)), static_cast<std::uint8_t>(channel(random)),
            static_cast<std::uint8_t>(channel(random))};
}

} // namespace

// Leaves each song's .flac and .mp3 in `scratch`, and throws std::runtime_error when a tool fails
// or a file cannot be written or read.
std::unique_ptr<FakeSubsonicServer> startDemoServer(const std::filesystem::path& scratch) {
    FakeSubsonicServer::Options options;
    options.user = DemoLogin::user;
    options.password = DemoLogin::password;
    options.library = {.artists = static_cast<int>(artistTexts.size()),
                       .albumsPerArtist = 2,
                       .songsPerAlbum = 3,
                       .playlists = 1,
                       .songsPerPlaylist = 4};
    auto server = std::make_unique<FakeSubsonicServer>(options);
    std::mt19937 random(seed);

    struct Made {
        std::string id;
        FakeMedia media;
        int seconds;
    };
    std::vector<Made> made;
    std::vector<std::pair<std::string, std::string>> covers;
    server->withLibrary([&](FakeLibrary& library) {
        for (std::size_t a = 0; a < library.artists.size(); ++a) {
            nlohmann::json& artist = library.artists[a];
            artist["name"] = artistTexts[a].name;
            // The artist's existing coverArt id becomes the key of its image; each covered artist
            // costs two colour draws, and an artist without a cover costs none.
            if (artistTexts[a].cover)
                covers.emplace_back(artist["coverArt"], blendedPng(240, randomColour(random, 40, 200),
                                                                   randomColour(random, 20, 120)));
            else
                artist.erase("coverArt");
        }
        for (std::size_t b = 0; b < library.albums.size(); ++b) {
            nlohmann::json& album = library.albums[b];
            const AlbumText& text = albumTexts[b];
            // Album covers are keyed by the album id.
            const std::string albumId = album["id"];
            const std::string artistName = artistTexts[b / 2].name;
            album["name"] = text.name;
            album["artist"] = artistName;
            if (!text.cover)
                album.erase("coverArt");
            else if (text.light)
                covers.emplace_back(albumId, blendedPng(300, {250, 250, 246}, {238, 240, 236}));
            else
                covers.emplace_back(
                    albumId, blendedPng(300, randomColour(random, 60, 230), randomColour(random, 10, 110)));
            int albumSeconds = 0;
            int track = 0;
            for (nlohmann::json& song : library.songs) {
                // Scans every song for each album; track counts the matches and indexes the three
                // titles in text.songs.
                if (song["albumId"] != albumId) continue;
                // Each song lasts 7 to 14 s; the lengths add up into the album's duration.
                const int seconds = std::uniform_int_distribution<int>(7, 14)(random);
                albumSeconds += seconds;
                const std::string id = song["id"];
                const auto wav = scratch / (id + ".wav");
                writeWav(wav, pluckedPcm(random, seconds));
                const auto flac = scratch / (id + ".flac");
                const auto mp3 = scratch / (id + ".mp3");
                fixtures::run("flac -s -f -o " + quoted(flac) + " " + quoted(wav));
                fixtures::run("lame --quiet -b 192 " + quoted(wav) + " " + quoted(mp3));
                // Only the WAV is removed; the encoded files stay in scratch after their bytes are
                // read.
                std::filesystem::remove(wav);
                FakeMedia media;
                media.original = readFile(flac);
                // The MP3 is offered only at 192 kbit/s.
                media.mp3[192] = readFile(mp3);
                song["title"] = text.songs[static_cast<std::size_t>(track++)];
                song["album"] = text.name;
                song["artist"] = artistName;
                song["duration"] = seconds;
                song["size"] = media.original.size();
                // Kilobits per second from the FLAC size: 1,000,000 bytes over 10 s gives
                // 1,000,000 × 8 / 1000 / 10 = 800.
                song["bitRate"] = static_cast<int>(media.original.size() * 8 / 1000 / seconds);
                song["path"] = artistName + "/" + std::string(text.name) + "/" + id + ".flac";
                // Songs of an album without a cover lose their coverArt too.
                if (!text.cover) song.erase("coverArt");
                made.push_back({id, std::move(media), seconds});
            }
            album["duration"] = albumSeconds;
        }
        // Playlists hold copies of their songs: make them again from the new records.
        for (auto& [id, playlist] : library.playlists) {
            std::vector<std::string> songIds;
            for (const auto& entry : playlist["entry"])
                songIds.push_back(entry["id"]);
            library.createPlaylist(id, "Evening & Morning", songIds);
        }
    });
    // The bytes are handed to the server only after withLibrary() has returned, moved out of the
    // collected lists.
    for (auto& song : made)
        server->setMedia(song.id, std::move(song.media));
    for (auto& [id, bytes] : covers)
        server->setCoverArt(id, std::move(bytes), "image/png");
    return server;
}

} // namespace sorvalind::loopback
