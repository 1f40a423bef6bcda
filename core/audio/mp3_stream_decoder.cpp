/*
 * Decodes a streamed MP3 body into the converter's output rate, asking the body for another chunk
 * only when the libmpg123 feed parser has no whole frame left. The constructor calls decodeMore
 * until some converted audio exists, so sourceFormat() is filled in before the first read().
 * read() then tops up converted_ to the length asked for and hands out its front in a buffer taken
 * from the pool. The first three body bytes are kept in head_ so that an offset stream with no
 * audio can be told apart from a body that was never MP3.
 */
#include "audio/mp3_stream_decoder.h"

#include "errors/audio_failure.h"

#include <algorithm>
#include <cmath>

namespace sorvalind {

namespace {

// Enough to tell an ID3v2 tag ("ID3") or a frame's sync (eleven set bits).
constexpr std::size_t headBytes = 3;

} // namespace

MP3StreamDecoder::MP3StreamDecoder(std::shared_ptr<ChunkSource> body, double sampleRate,
                                   std::shared_ptr<PCMBufferPool> pool, Start start)
    : body_(std::move(body)), outputRate_(sampleRate), pool_(pool ? std::move(pool) : PCMBufferPool::make()) {
    if (!body_) throw AudioFailure::invalidResponse();
    // Any failure, the body's own included, cancels the body before it is rethrown, because a
    // constructor that throws never reaches the destructor.
    try {
        while (converted_.empty()) {
            if (decodeMore()) continue;
            // Ended cleanly without a frame of audio: the song's end when
            // the server started past its start, unless what came was not
            // MP3 at all.
            if (start == Start::offset && beganAsMP3()) return;
            throw AudioFailure::invalidResponse();
        }
    } catch (...) {
        body_->cancel();
        throw;
    }
}

MP3StreamDecoder::~MP3StreamDecoder() {
    body_->cancel();
}

bool MP3StreamDecoder::decodeMore() {
    if (ended_) return false;
    for (;;) {
        MP3FeedDecoder::Step step = parser_.decode();
        if (step.kind == MP3FeedDecoder::Step::Kind::audio) {
            const auto& format = *parser_.format();
            // The converter is built from the first audio frame's format, so sourceFormat_ stays
            // default until then; its bits field is set to 0.
            if (!converter_) {
                converter_.emplace(SampleConverter::Input{static_cast<int>(format.sampleRate),
                                                          format.channels, AV_SAMPLE_FMT_FLT},
                                   static_cast<int>(std::lround(outputRate_)));
                sourceFormat_ = {AudioCodec::mpegLayer3, static_cast<double>(format.sampleRate),
                                 static_cast<std::uint32_t>(format.channels), 0};
            }
            const auto* planes = reinterpret_cast<const std::uint8_t*>(step.samples.data());
            // The samples come interleaved and are passed as one plane, so the frame count is
            // samples over channels: 2304 stereo samples give 1152 frames.
            converter_->convert(&planes, static_cast<int>(step.samples.size()) / format.channels, converted_);
            return true;
        }
        // The body has ended and the parser has no frame left: the converter's held frames are
        // flushed, and the call reports whether anything came of it.
        if (bodyEnded_) {
            if (converter_) converter_->flush(converted_);
            ended_ = true;
            return !converted_.empty();
        }
        std::optional<std::vector<std::byte>> chunk = body_->next();
        if (!chunk) {
            bodyEnded_ = true;
        } else {
            // Copies only the bytes head_ still lacks: with 1 byte held and a 10-byte chunk,
            // wanted = min(3 - 1, 10) = 2; once 3 are held, wanted is 0.
            const std::size_t wanted = std::min(headBytes - std::min(head_.size(), headBytes), chunk->size());
            head_.insert(head_.end(), chunk->begin(), chunk->begin() + static_cast<std::ptrdiff_t>(wanted));
            parser_.feed(*chunk);
        }
    }
}

bool MP3StreamDecoder::beganAsMP3() const noexcept {
    // An empty body counts as MP3, so an offset stream with no bytes at all is a song already at
    // its end.
    if (head_.empty()) return true;
    auto byte = [&](std::size_t i) { return i < head_.size() ? std::to_integer<unsigned>(head_[i]) : 0u; };
    if (head_.size() >= 3 && byte(0) == 'I' && byte(1) == 'D' && byte(2) == '3') return true;
    // A missing second byte reads as 0 and fails the sync test.
    return byte(0) == 0xFF && (byte(1) & 0xE0) == 0xE0;
}

std::optional<PCMBuffer> MP3StreamDecoder::read(std::uint32_t frames) {
    // Decodes until enough frames wait or the stream is done, so the last buffer may be shorter
    // than asked.
    while (converted_.frameLength() < frames && decodeMore()) {
    }
    if (converted_.empty()) return std::nullopt;
    return converted_.takeFront(frames, pool_->take());
}

} // namespace sorvalind
