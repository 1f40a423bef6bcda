// Cutting an MP3 file at a whole second, as a server that starts a transcode
// at an offset sends it.
#include "loopback/fake_subsonic_server.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace sorvalind::loopback {

namespace {

struct FrameHeader {
    std::size_t length = 0;
    int sampleRate = 0;
    int samples = 0;
};

// The layer 3 frame header at `at`, if there is one.
std::optional<FrameHeader> frameAt(const std::string& file, std::size_t at) {
    if (at + 4 > file.size()) return std::nullopt;
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(file[at + i]); };
    if (byte(0) != 0xFF || (byte(1) & 0xE0) != 0xE0) return std::nullopt;
    int version = (byte(1) >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    int layer = (byte(1) >> 1) & 3;   // 1: layer 3
    int bitrateIndex = byte(2) >> 4;
    int rateIndex = (byte(2) >> 2) & 3;
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    static constexpr std::array<int, 15> mpeg1 = {0,   32,  40,  48,  56,  64,  80, 96,
                                                  112, 128, 160, 192, 224, 256, 320};
    static constexpr std::array<int, 15> mpeg2 = {0,  8,  16, 24,  32,  40,  48, 56,
                                                  64, 80, 96, 112, 128, 144, 160};
    static constexpr std::array<int, 3> rates = {44100, 48000, 32000};
    FrameHeader header;
    header.sampleRate = rates[static_cast<std::size_t>(rateIndex)] >> (version == 3   ? 0
                                                                       : version == 2 ? 1
                                                                                      : 2);
    int kilobits = (version == 3 ? mpeg1 : mpeg2)[static_cast<std::size_t>(bitrateIndex)];
    int factor = version == 3 ? 144 : 72;
    header.length =
        static_cast<std::size_t>(factor * kilobits * 1000 / header.sampleRate + ((byte(2) >> 1) & 1));
    header.samples = version == 3 ? 1152 : 576;
    return header;
}

// Where the encoder's information frame ("Xing" or "Info") has its tag, if
// the frame at `at` is one.
std::optional<std::size_t> informationTag(const std::string& file, std::size_t at, std::size_t length) {
    std::string_view frame(file.data() + at, std::min(length, file.size() - at));
    for (std::string_view name : {"Xing", "Info"})
        if (std::size_t found = frame.find(name); found != std::string_view::npos) return at + found;
    return std::nullopt;
}

// The encoder's delay and padding in samples from lame's tag after the
// information tag at `tag`; 0 and 0 without one.
std::pair<std::int64_t, std::int64_t> delayAndPadding(const std::string& file, std::size_t tag) {
    auto byte = [&](std::size_t i) { return i < file.size() ? static_cast<std::uint8_t>(file[i]) : 0u; };
    const std::uint32_t flags =
        byte(tag + 7) | byte(tag + 6) << 8 | byte(tag + 5) << 16 | byte(tag + 4) << 24;
    // The fields present: frames, bytes, table of contents, quality.
    std::size_t lame =
        tag + 8 + (flags & 1 ? 4 : 0) + (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
    if (lame + 24 > file.size() || file.compare(lame, 4, "LAME") != 0) return {0, 0};
    const std::size_t at = lame + 21;
    return {static_cast<std::int64_t>(byte(at) << 4 | byte(at + 1) >> 4),
            static_cast<std::int64_t>((byte(at + 1) & 0x0F) << 8 | byte(at + 2))};
}

// An ID3v2.4 tag naming the encoder, as FFmpeg's muxer writes it before the
// first frame of a stream it cannot go back in.
std::string encoderTag() {
    const std::string software = "Lavf59.27.100";
    std::string frame = "TSSE";
    const std::size_t size = software.size() + 2; // the text's encoding byte and its end
    frame += std::string{'\0', '\0', '\0', static_cast<char>(size)};
    frame += std::string{'\0', '\0', '\x03'};
    frame += software;
    frame += '\0';
    std::string tag = std::string("ID3\x04\0\0\0\0\0", 9);
    tag += static_cast<char>(frame.size());
    return tag + frame;
}

} // namespace

std::string mp3From(const std::string& file, int seconds) {
    if (seconds <= 0) return file;
    std::size_t at = 0;
    if (file.size() >= 10 && file.compare(0, 3, "ID3") == 0) {
        auto syncsafe = [&](std::size_t i) { return static_cast<std::size_t>(file[i] & 0x7F); };
        at = 10 + (syncsafe(6) << 21 | syncsafe(7) << 14 | syncsafe(8) << 7 | syncsafe(9));
        if (file[5] & 0x10) at += 10;
    }
    struct Frame {
        std::size_t at;
        std::size_t length;
        std::int64_t start; // the sample it starts at, counting from the first audio frame
    };
    std::vector<Frame> frames;
    std::int64_t samples = 0;
    std::int64_t delay = 0, padding = 0;
    int sampleRate = 0;
    bool first = true;
    while (std::optional<FrameHeader> header = frameAt(file, at)) {
        std::optional<std::size_t> tag = first ? informationTag(file, at, header->length) : std::nullopt;
        first = false;
        if (tag) {
            std::tie(delay, padding) = delayAndPadding(file, *tag);
        } else {
            frames.push_back({at, header->length, samples});
            samples += header->samples;
            sampleRate = header->sampleRate;
        }
        at += header->length;
    }
    std::string cut = encoderTag();
    const std::int64_t offset = static_cast<std::int64_t>(seconds) * sampleRate;
    // Past the end of the song's audio, nothing is left to encode.
    if (offset >= samples - delay - padding) return cut;
    for (const Frame& frame : frames)
        if (frame.start >= offset) cut.append(file, frame.at, frame.length);
    return cut;
}

} // namespace sorvalind::loopback
