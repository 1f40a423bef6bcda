/*
 * Tests verifyAndFinalize, which checks a transferred file against the listed song and the
 * requested quality and then moves it into the root and returns its record. The file also tests
 * the helpers checkSourceFormat, storedExtension and moveIntoPlace. The suite builds three-second
 * FLAC, MP3 and Apple Lossless tone files once and shares them across tests. Each case copies one
 * of them, sometimes cut short, to a ".part" file, runs the verification, and turns any thrown
 * error into a short string through outcome so that it can be compared. After a refusal the root
 * must hold nothing.
 */
#include "downloads/download_verification.h"

#include "errors/api_error.h"
#include "errors/audio_failure.h"
#include "loopback/audio/audio_fixtures.h"
#include "runtime/cancellation.h"
#include "support/paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace sorvalind {
namespace {

// What a verification ended with: "ok" or the failure's kind.
std::string outcome(const std::function<void()>& run) {
    // The std::exception handler comes last so the specific kinds below are matched before it; an
    // APIError yields its FeatureFailure's raw value, and any other AudioFailure than
    // invalidResponse yields "status".
    try {
        run();
        return "ok";
    } catch (const APIError& error) {
        return std::string(rawValue(error.feature()));
    } catch (const AudioFailure& error) {
        return error.kind() == AudioFailure::Case::invalidResponse ? "invalid" : "status";
    } catch (const CancellationError&) {
        return "cancelled";
    } catch (const std::exception& error) {
        return std::string("other: ") + error.what();
    }
}

// The raw values outcome returns for these failures, so the cases compare against exactly the
// strings it produces.
const std::string incomplete(rawValue(FeatureFailure::incompleteDownload));
const std::string codecChanged(rawValue(FeatureFailure::originalCodecChanged));
const std::string noMP3(rawValue(FeatureFailure::mp3Unavailable));
const std::string bitrate(rawValue(FeatureFailure::bitrateExceeded));

struct VerificationTest : ::testing::Test {
    // Static so the tone files are built once in SetUpTestSuite and shared by every test, then
    // removed in TearDownTestSuite.
    static inline std::filesystem::path audio;
    static inline std::filesystem::path flacFile, mp3File, alacFile;

    static void SetUpTestSuite() {
        audio = fixtures::temporaryFolder("verify");
        // Three seconds each: long enough for the duration and bit-rate checks.
        flacFile = fixtures::flac(audio, "tone", {48000, 2, 16, 144000});
        // Encoded at 320, which passes mp3_320 and exceeds the mp3_192 ceiling in the cases below.
        mp3File = fixtures::mp3(audio, "tone", {48000, 2, 16, 144000}, 320);
        alacFile = fixtures::alac(audio, "lossless", {48000, 2, 16, 144000});
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(audio); }

    test::TempDir dir;
    // Not created here, so a refused file shows up as a root that exists and is not empty.
    std::filesystem::path root = dir.path() / "Audio";

    static std::int64_t sizeOf(const std::filesystem::path& path) {
        return static_cast<std::int64_t>(std::filesystem::file_size(path));
    }

    // Every call rewrites the same "transfer.part", truncated first and cut to keep bytes when
    // given, so each case starts from a fresh copy.
    std::filesystem::path copy(const std::filesystem::path& from, std::optional<std::size_t> keep = {}) {
        auto bytes = test::readFile(from);
        if (keep) bytes.resize(*keep);
        auto part = dir.path() / "transfer.part";
        std::ofstream(part, std::ios::binary | std::ios::trunc) << bytes;
        return part;
    }

    // Lists exactly what flacFile holds (3 s, 48000 Hz, 16 bits, its exact size), so an unchanged
    // song passes and each case alters one field.
    static Song flacSong() {
        auto song = Song::make("s1", "Tone");
        song.suffix = "flac";
        song.duration = 3;
        song.samplingRate = 48000;
        song.bitDepth = 16;
        song.size = sizeOf(flacFile);
        return song;
    }
};

TEST_F(VerificationTest, AcceptedFileMovesIntoTheRoot) {
    auto temporary = copy(flacFile);
    auto record = verifyAndFinalize(temporary, flacSong(), DownloadQuality::original, root, {});
    const std::filesystem::path path(record.path);
    EXPECT_EQ(path.parent_path(), root);
    EXPECT_EQ(path.extension(), ".flac");
    EXPECT_FALSE(std::filesystem::exists(temporary));
    EXPECT_EQ(test::readFile(path), test::readFile(flacFile));
    EXPECT_EQ(record.bytes, sizeOf(flacFile));
    EXPECT_EQ(record.id(), "s1:original");
}

TEST_F(VerificationTest, RefusesFilesThatDoNotMatchTheSong) {
    struct Case {
        const char* name;
        std::function<Song(Song)> song;
        DownloadQuality quality;
        std::filesystem::path file;
        std::optional<std::size_t> keep;
        std::string expected;
    };
    // listedAs clears the size because the Apple Lossless file is not the size flacSong lists,
    // leaving only the suffix under test.
    auto same = [](Song s) { return s; };
    auto listedAs = [](std::string suffix) {
        return [suffix](Song s) {
            s.size.reset();
            s.suffix = suffix;
            return s;
        };
    };
    const std::size_t flacSize = static_cast<std::size_t>(sizeOf(flacFile));
    const Case cases[] = {
        {"other sampling rate",
         [](Song s) {
             s.samplingRate = 44100;
             return s;
         },
         DownloadQuality::original,
         flacFile,
         {},
         "invalid"},
        {"no rate or depth listed",
         [](Song s) {
             s.samplingRate.reset();
             s.bitDepth.reset();
             return s;
         },
         DownloadQuality::original,
         flacFile,
         {},
         "ok"},
        {"size one byte off",
         [](Song s) {
             // A listed size must match to the byte: one more than the file fails.
             s.size = *s.size + 1;
             return s;
         },
         DownloadQuality::original,
         flacFile,
         {},
         "invalid"},
        {"size of 0 skips the check",
         [](Song s) {
             // A size of 0 is treated as unknown rather than compared.
             s.size = 0;
             return s;
         },
         DownloadQuality::original,
         flacFile,
         {},
         "ok"},
        {"duration far off",
         [](Song s) {
             // Listed as 10 s while the file plays 3 s, reported as an incomplete download.
             s.duration = 10;
             return s;
         },
         DownloadQuality::original,
         flacFile,
         {},
         incomplete},
        {"short songs skip the duration",
         [](Song s) {
             // Listed 2 s against a real 3 s still passes.
             s.duration = 2;
             return s;
         },
         DownloadQuality::original,
         flacFile,
         {},
         "ok"},
        {"truncated body",
         [](Song s) {
             // The size is cleared so only the decode can notice the half-length file; any failure
             // counts here.
             s.size.reset();
             return s;
         },
         DownloadQuality::original, flacFile, flacSize / 2, "other"},
        {"corrupt body",
         [](Song s) {
             s.size.reset();
             return s;
         },
         DownloadQuality::original, mp3File, std::size_t(0), "other"},
        {"MP3 asked, FLAC sent", same, DownloadQuality::mp3_320, flacFile, {}, noMP3},
        {"flac listed, MP3 sent",
         [](Song s) {
             s.size.reset();
             return s;
         },
         DownloadQuality::original,
         mp3File,
         {},
         codecChanged},
        {"unlisted suffix is not compared",
         [](Song s) {
             s.size.reset();
             s.suffix = "ogg";
             return s;
         },
         DownloadQuality::original,
         mp3File,
         {},
         "ok"},
        // Apple Lossless is listed as "m4a", in either letter case.
        {"Apple Lossless listed as M4A", listedAs("M4A"), DownloadQuality::original, alacFile, {}, "ok"},
        {"Apple Lossless listed as m4a", listedAs("m4a"), DownloadQuality::original, alacFile, {}, "ok"},
        {"Apple Lossless listed as aac",
         listedAs("aac"),
         DownloadQuality::original,
         alacFile,
         {},
         codecChanged},
        {"MP3 within its rate", same, DownloadQuality::mp3_320, mp3File, {}, "ok"},
        {"MP3 above its rate", same, DownloadQuality::mp3_192, mp3File, {}, bitrate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::path temporary;
        // This case writes 70000 repeated bytes instead of copying a fixture, so nothing in it
        // decodes.
        if (std::string(c.name) == "corrupt body") {
            temporary = dir.path() / "transfer.part";
            std::ofstream(temporary, std::ios::binary | std::ios::trunc) << std::string(70000, '\x5a');
        } else {
            temporary = copy(c.file, c.keep);
        }
        auto result = outcome([&] { verifyAndFinalize(temporary, c.song(flacSong()), c.quality, root, {}); });
        // "other" accepts any result except "ok", since a cut or corrupt body may fail in more
        // than one way.
        if (c.expected == "other") {
            EXPECT_NE(result, "ok");
        } else {
            EXPECT_EQ(result, c.expected);
        }
        if (c.expected != "ok") {
            // A refusal must leave nothing in the root: either it was never created or it is
            // empty.
            EXPECT_FALSE(std::filesystem::exists(root) && !std::filesystem::is_empty(root));
        }
        // Removed after every case so the next case's check starts from no root.
        std::filesystem::remove_all(root);
    }
}

// The stop is requested before the call, so verification ends with a CancellationError and never
// creates the root.
TEST_F(VerificationTest, StopsWhenCancelled) {
    std::stop_source stop;
    stop.request_stop();
    auto temporary = copy(flacFile);
    EXPECT_EQ(outcome([&] {
                  verifyAndFinalize(temporary, flacSong(), DownloadQuality::original, root, stop.get_token());
              }),
              "cancelled");
    EXPECT_FALSE(std::filesystem::exists(root));
}

// "M4A" accepts both Apple Lossless and AAC in any letter case, and "ogg" with an unknown codec
// passes. "aac" refuses Apple Lossless, "FLAC" refuses MP3 and "aiff" refuses FLAC, each by
// throwing an APIError.
TEST(SourceFormatCheck, SuffixTableIgnoresLetterCase) {
    struct Case {
        const char* suffix;
        AudioCodec codec;
        bool passes;
    };
    const Case cases[] = {
        {"m4a", AudioCodec::appleLossless, true},
        // The same file listed in capitals passes as well.
        {"M4A", AudioCodec::appleLossless, true},
        {"M4A", AudioCodec::mpeg4AAC, true},
        {"alac", AudioCodec::appleLossless, true},
        {"aac", AudioCodec::appleLossless, false},
        {"FLAC", AudioCodec::mpegLayer3, false},
        {"wav", AudioCodec::linearPCM, true},
        {"aiff", AudioCodec::flac, false},
        {"ogg", AudioCodec::other, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suffix);
        auto song = Song::make("s1", "Tone");
        song.suffix = c.suffix;
        AudioSourceFormat format;
        format.codec = c.codec;
        format.sampleRate = 44100;
        auto run = [&] { checkSourceFormat(format, song, DownloadQuality::original); };
        if (c.passes)
            EXPECT_NO_THROW(run());
        else
            EXPECT_THROW(run(), APIError);
    }
}

// The suffix is kept as given, capitals and non-ASCII letters included, up to ten characters.
// Eleven characters, a dot, a path separator or no suffix at all give "audio", while an empty
// suffix stays empty. An MP3 quality always gives "mp3".
TEST(StoredName, ExtensionIsSafe) {
    struct Case {
        std::optional<std::string> suffix;
        DownloadQuality quality;
        std::string extension;
    };
    const Case cases[] = {
        {"FLAC", DownloadQuality::original, "FLAC"},
        {"tar.gz", DownloadQuality::original, "audio"},
        {"abcdefghijk", DownloadQuality::original, "audio"},
        {"abcdefghij", DownloadQuality::original, "abcdefghij"},
        {std::nullopt, DownloadQuality::original, "audio"},
        {"../x", DownloadQuality::original, "audio"},
        {"fl\u00e4c", DownloadQuality::original, "fl\u00e4c"},
        {"", DownloadQuality::original, ""},
        {"flac", DownloadQuality::mp3_192, "mp3"},
    };
    for (const auto& c : cases) {
        auto song = Song::make("s1", "Tone");
        song.suffix = c.suffix;
        EXPECT_EQ(storedExtension(song, c.quality), c.extension) << c.suffix.value_or("(none)");
    }
}

TEST(MoveIntoPlace, CopiesAcrossFileSystems) {
    test::TempDir dir;
    const std::filesystem::path other = "/dev/shm";
    struct stat a {
    }, b{};
    // Needs /dev/shm on a different device from the temporary folder; the test is skipped when
    // either stat fails or both report the same st_dev.
    if (::stat(other.c_str(), &b) != 0 || ::stat(dir.path().c_str(), &a) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system here";
    // The process id keeps concurrent runs from writing to the same file in the shared /dev/shm.
    const auto from = other / ("sorvalind-move-" + std::to_string(::getpid()) + ".part");
    std::ofstream(from, std::ios::binary) << "audio bytes";
    const auto to = dir.path() / "A.flac";
    moveIntoPlace(from, to);
    EXPECT_EQ(test::readFile(to), "audio bytes");
    EXPECT_FALSE(std::filesystem::exists(from));
    // Exactly one entry: the copy across file systems leaves no temporary file beside A.flac.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

} // namespace
} // namespace sorvalind
