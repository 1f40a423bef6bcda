// The generated tones themselves: a tone of no frames is a file of its header
// alone, never one that grows until the disk is full.
#include "loopback/audio/audio_fixtures.h"
#include "support/paths.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace sorvalind::testing {
namespace {

namespace fs = std::filesystem;
using fixtures::Tone;

// Caps the size of every file this process and the tools it starts write, for
// its lifetime: a tool that would write without end is stopped (and fails)
// instead of filling the disk, and leaves no core file.
class FileSizeCap {
public:
    explicit FileSizeCap(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &savedSize_);
        getrlimit(RLIMIT_CORE, &savedCore_);
        rlimit size = savedSize_;
        size.rlim_cur = std::min(bytes, savedSize_.rlim_max);
        setrlimit(RLIMIT_FSIZE, &size);
        rlimit core = savedCore_;
        core.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &core);
    }
    ~FileSizeCap() {
        setrlimit(RLIMIT_FSIZE, &savedSize_);
        setrlimit(RLIMIT_CORE, &savedCore_);
    }
    FileSizeCap(const FileSizeCap&) = delete;
    FileSizeCap& operator=(const FileSizeCap&) = delete;

private:
    rlimit savedSize_{};
    rlimit savedCore_{};
};

TEST(AudioFixturesTest, AToneOfNoFramesIsItsHeaderAlone) {
    test::TempDir dir;
    struct Case {
        Tone tone;
        std::size_t frames;
    };
    for (const Case& c :
         {Case{{48000, 2, 16, 0}, 0}, Case{{44100, 1, 24, 0}, 0}, Case{{48000, 2, 16, 5}, 5}}) {
        SCOPED_TRACE(std::to_string(c.tone.channels) + " channels of " + std::to_string(c.tone.bits) +
                     " bits, " + std::to_string(c.frames) + " frames");
        fs::path file;
        {
            FileSizeCap cap(1 << 20);
            file = fixtures::wav(dir.path(), "tone" + std::to_string(c.tone.bits), c.tone);
        }
        EXPECT_LT(fs::file_size(file), 200u);
        const auto planes = fixtures::samples(file);
        ASSERT_EQ(planes.size(), static_cast<std::size_t>(c.tone.channels));
        for (const auto& plane : planes)
            EXPECT_EQ(plane.size(), c.frames);
    }
    EXPECT_THROW(fixtures::wav(dir.path(), "negative", {48000, 2, 16, -1}), std::invalid_argument);
}

} // namespace
} // namespace sorvalind::testing
