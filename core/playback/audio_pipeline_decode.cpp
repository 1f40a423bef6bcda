// The decode loop: one segment's song opened, read 8192 frames at a time with
// one buffer of look-ahead, and scheduled as long as its run is current.

#include "errors/api_error.h"
#include "errors/audio_failure.h"
#include "errors/safe_error.h"
#include "playback/audio_pipeline_core.h"

#include <cmath>
#include <string>

namespace sorvalind {

namespace {

// The next non-empty buffer; none at the end of the song.
std::optional<PCMBuffer> readBuffer(PCMDecoder& decoder, std::uint32_t frames) {
    for (;;) {
        auto buffer = decoder.read(frames);
        if (!buffer || !buffer->empty()) return buffer;
    }
}

} // namespace

void AudioPipeline::Core::runDecodeLoop(const std::shared_ptr<Segment>& segment, double seconds,
                                        const Token& token) {
    worker->post(
        [self = shared_from_this(), segment, seconds, token] { self->produce(segment, seconds, token); });
}

bool AudioPipeline::Core::startEngine(const Token& token) {
    std::lock_guard nodeGuard(nodeLock);
    {
        std::lock_guard lock(conditionLock);
        if (generation != token) return false;
    }
    if (!engine->isRunning()) engine->start();
    return true;
}

std::optional<AudioPipeline::Core::Opened> AudioPipeline::Core::open(const std::shared_ptr<Segment>& segment,
                                                                     double seconds, const Token& token) {
    ResolvedSource resolved = segment->source.resolve(seconds);
    if (!transport && !resolved.request.url.isFile()) throw APIError::configuration();
    auto reader = std::make_shared<RangeReader>(resolved.request, transport, *controls);
    // The server's stream of the whole song is the same bytes each time;
    // one from an offset is not.
    const bool wholeStream = resolved.serverOffset && resolved.serverStart.value_or(std::floor(seconds)) == 0;
    const bool byRanges = !resolved.serverOffset && !resolved.request.url.isFile();
    std::optional<Kept> former;
    {
        std::unique_lock lock(conditionLock);
        if (!decodes(segment, token)) {
            lock.unlock();
            reader->cancel();
            return std::nullopt;
        }
        decoding = segment;
        active = reader;
        segment->openedAtZero = seconds == 0;
        segment->completedPosition = seconds;
        if (byRanges || wholeStream) former = takeKept(segment->source);
        if (byRanges) segment->reader = reader;
    }
    Opened opened;
    if (!resolved.serverOffset) {
        // No one reads the former reader any more: the run it belonged to
        // has ended, and its decode loop ran on this queue.
        if (former && former->reader) reader->adoptBlocks(*former->reader);
        opened.decoder = std::make_unique<PCMDecoder>(reader, sampleRate, pcmPool);
        if (seconds > 0) opened.decoder->seek(seconds);
        return opened;
    }
    std::shared_ptr<ReplayableStream> stream;
    std::shared_ptr<ChunkSource> body;
    if (wholeStream && former && former->stream) {
        body = former->stream->reading();
        if (body) stream = former->stream;
    }
    if (!body) {
        if (former && former->stream) former->stream->cancel();
        stream = std::make_shared<ReplayableStream>(
            std::make_shared<StreamingBody>(resolved.request, transport, *transfers));
        body = stream->reading();
        if (!wholeStream) stream->stopKeeping();
    }
    {
        std::unique_lock lock(conditionLock);
        if (!decodes(segment, token)) {
            lock.unlock();
            stream->cancel();
            return std::nullopt;
        }
        activeStream = stream;
        if (stream->keeps()) segment->stream = stream;
    }
    // The server starts the stream at `serverStart` (whole seconds of the
    // start time unless the source says otherwise); the rest is discarded
    // here. std::round rounds half away from zero. A stream started past 0 s
    // holds no audio when that is past the song's end: the song has ended,
    // as it does when the skip below reads past its end.
    double serverStart = resolved.serverStart.value_or(std::floor(seconds));
    opened.decoder = std::make_unique<PCMDecoder>(body, reader, sampleRate, pcmPool,
                                                  serverStart > 0 ? MP3StreamDecoder::Start::offset
                                                                  : MP3StreamDecoder::Start::songStart);
    auto skip = static_cast<std::int64_t>(std::round(std::max(0.0, seconds - serverStart) * sampleRate));
    while (skip > 0) {
        auto buffer =
            readBuffer(*opened.decoder, static_cast<std::uint32_t>(std::min<std::int64_t>(skip, readFrames)));
        if (!buffer) break;
        auto length = static_cast<std::int64_t>(buffer->frameLength());
        if (length > skip) {
            buffer->takeFront(static_cast<std::size_t>(skip));
            opened.pending = std::move(buffer);
            break;
        }
        skip -= length;
    }
    return opened;
}

void AudioPipeline::Core::produce(const std::shared_ptr<Segment>& segment, double seconds,
                                  const Token& token) {
    {
        std::lock_guard lock(conditionLock);
        if (!decodes(segment, token)) return;
    }
    try {
        if (!startEngine(token)) return;
        auto opened = open(segment, seconds, token);
        if (!opened) return;
        PCMDecoder& decoder = *opened->decoder;

        std::int64_t frame = segment->start;
        double position = seconds;
        bool first = true;
        std::optional<PCMBuffer> current =
            opened->pending ? std::move(opened->pending) : readBuffer(decoder, readFrames);
        while (current) {
            {
                std::lock_guard lock(conditionLock);
                if (!decodes(segment, token)) return;
            }
            // Read ahead to learn whether this buffer is the song's last.
            std::optional<PCMBuffer> next = readBuffer(decoder, readFrames);
            auto length = static_cast<std::int64_t>(current->frameLength());
            position += static_cast<double>(length) / sampleRate;
            {
                std::unique_lock lock(conditionLock);
                condition.wait(lock, [&] { return outstanding < aheadFrames || !decodes(segment, token); });
                if (!decodes(segment, token)) return;
            }
            {
                std::lock_guard nodeGuard(nodeLock);
                {
                    std::lock_guard lock(conditionLock);
                    if (!decodes(segment, token)) return;
                }
                auto buffer = std::make_shared<Buffer>();
                buffer->pcm = pcmPool->share(std::move(*current));
                buffer->frame = frame;
                buffer->position = position;
                buffer->began = first;
                buffer->last = !next;
                schedule(buffer, segment, token, false);
            }
            first = false;
            frame += length;
            current = std::move(next);
        }
        finish(segment, frame, !first, token);
    } catch (...) {
        fail(segment, token, std::current_exception());
    }
}

void AudioPipeline::Core::finish(const std::shared_ptr<Segment>& segment, std::int64_t end, bool gaveAudio,
                                 const Token& token) {
    Detached dropped;
    bool endless = false;
    {
        std::lock_guard nodeGuard(nodeLock);
        {
            std::lock_guard lock(conditionLock);
            if (!decodes(segment, token)) return;
            decoding.reset();
            active.reset();
            activeStream.reset();
            // A context of songs that all decode to nothing would otherwise
            // be reopened at the same frame for ever under repeat. A run's
            // first song opened past 0 s may rightly give nothing (a start at
            // its very end), so only openings at 0 s count.
            if (gaveAudio) {
                silentOpenings = 0;
            } else if (segment->openedAtZero) {
                ++silentOpenings;
            }
            endless = !gaveAudio && repeatContext && silentOpenings >= sources.size();
            if (endless)
                for (const auto& opened : segments)
                    forgetReads(*opened, dropped);
        }
        if (endless) {
            // The context as a whole cannot play: no one song is to blame.
            emit(token, Event::failed(SafeError::message(AudioFailure::invalidResponse())));
        } else {
            replaceFuture(segment, end, token, std::nullopt);
        }
    }
    dropped.cancel();
    if (!endless) emit(token, Event::prepared(segment->source.entry.id));
}

void AudioPipeline::Core::fail(const std::shared_ptr<Segment>& segment, const Token& token,
                               std::exception_ptr error) {
    std::string message = SafeError::message(error);
    Detached detached;
    bool deferred = false;
    {
        std::lock_guard lock(conditionLock);
        // A song cut short fails only as its reads are cancelled.
        if (!decodes(segment, token)) return;
        forgetReads(*segment, detached);
        deferred = segments.front() != segment && outstanding > 0;
        if (deferred) {
            // The songs before it still sound (a downloaded song before one
            // the server cannot give now, say): they play to their end, and
            // the failure is reported where this song would have begun.
            segment->failure = std::move(message);
            decoding.reset();
            detached.reader = std::move(active);
            detached.stream = std::move(activeStream);
        }
    }
    detached.cancel();
    if (!deferred) emit(token, Event::failed(std::move(message), segment->source.entry.id));
}

} // namespace sorvalind
