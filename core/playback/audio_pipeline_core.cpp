#include "playback/audio_pipeline_core.h"

#include "runtime/freed_memory.h"

#include "platform/crypto/digest.h"

namespace sorvalind {

namespace {

// Runs what the queue still holds and joins its thread, unless the caller is
// that thread (the owner let go from inside an event delivery): then the
// queue drains when its last holder lets go.
void drain(ThreadExecutor& queue) noexcept {
    if (!queue.isCurrent()) queue.shutdown();
}

} // namespace

AudioPipeline::Core::Core(std::shared_ptr<AudioEngine> engine, std::shared_ptr<PlayerNode> node,
                          std::shared_ptr<HttpTransport> transport, std::chrono::milliseconds heldFor)
    : engine(std::move(engine)), node(std::move(node)), transport(std::move(transport)),
      pcmPool(PCMBufferPool::make()), controls(std::make_shared<SerialQueue>("audio-controls")),
      // Decoding runs up to 15 s ahead of the sound; it yields to the
      // threads that carry the sound and the events to the main loop.
      worker(std::make_shared<SerialQueue>("decoder", ThreadPriority::yielding)),
      notifications(std::make_shared<SerialQueue>("audio-events")),
      transfers(std::make_shared<WorkerPool>(2, "audio-streams")),
      releases(std::make_shared<SerialQueue>("audio-releases", ThreadPriority::yielding)), keptFor(heldFor),
      generation(randomUUID()) {}

AudioPipeline::Core::~Core() {
    // The last holder may let go inside a task of one of these queues.
    for (std::shared_ptr<ThreadExecutor> queue :
         {std::shared_ptr<ThreadExecutor>(controls), std::shared_ptr<ThreadExecutor>(worker),
          std::shared_ptr<ThreadExecutor>(notifications), std::shared_ptr<ThreadExecutor>(transfers),
          std::shared_ptr<ThreadExecutor>(releases)})
        shutdownFromAnyThread(std::move(queue));
}

void AudioPipeline::Core::setUp() {
    std::weak_ptr<Core> weak = weak_from_this();
    engine->setConfigurationChangeHandler([weak] {
        auto self = weak.lock();
        if (!self) return;
        Token token;
        {
            std::lock_guard lock(self->conditionLock);
            token = self->generation;
        }
        self->emit(token, Event::outputChanged());
    });
}

void AudioPipeline::Core::release() noexcept {
    {
        std::lock_guard lock(eventLock);
        released = true;
        event = nullptr;
    }
    engine->setConfigurationChangeHandler({});
    try {
        std::lock_guard lock(nodeLock);
        reset(randomUUID(), false, nullptr, false);
    } catch (...) {
        // Without a fresh token the queued work still ends: a released
        // pipeline starts no run and delivers nothing.
    }
    drain(*controls);
    drain(*worker);
    engine->stop();
    drain(*notifications);
    drain(*transfers);
    drain(*releases);
}

bool AudioPipeline::Core::isReleased() const {
    std::lock_guard lock(eventLock);
    return released;
}

void AudioPipeline::Core::Detached::cancel() noexcept {
    if (reader) reader->cancel();
    if (stream) stream->cancel();
    for (const Kept& dropped : kept) {
        if (dropped.reader) dropped.reader->cancel();
        if (dropped.stream) dropped.stream->cancel();
    }
}

void AudioPipeline::Core::start(std::vector<Source> given, double seconds, bool playing, const Token& token,
                                bool repeat) {
    if (isReleased()) return;
    std::shared_ptr<Segment> first;
    {
        std::lock_guard nodeGuard(nodeLock);
        reset(token, playing, &given);
        std::lock_guard lock(conditionLock);
        sources = std::move(given);
        repeatContext = repeat;
        silentOpenings = 0;
        if (!sources.empty()) {
            first = std::make_shared<Segment>(sources.front(), 0);
            segments = {first};
        }
    }
    if (first) runDecodeLoop(first, seconds, token);
}

void AudioPipeline::Core::pause() {
    std::lock_guard nodeGuard(nodeLock);
    {
        std::lock_guard lock(conditionLock);
        shouldPlay = false;
    }
    pausedPlayerFrame = playerFrame();
    node->pause();
}

void AudioPipeline::Core::resume() {
    std::lock_guard nodeGuard(nodeLock);
    std::int64_t scheduled = 0;
    {
        std::lock_guard lock(conditionLock);
        shouldPlay = true;
        scheduled = outstanding;
    }
    if (engine->isRunning() && scheduled > 0) node->play();
}

void AudioPipeline::Core::stop() {
    std::lock_guard nodeGuard(nodeLock);
    // What the next run takes is known once it starts.
    reset(randomUUID(), false, nullptr);
}

void AudioPipeline::Core::volume(float value) {
    std::lock_guard nodeGuard(nodeLock);
    node->setVolume(value);
}

void AudioPipeline::Core::reset(const Token& token, bool playing, const std::vector<Source>* next,
                                bool keep) {
    Detached detached;
    std::optional<std::uint64_t> round;
    std::vector<Source> stoppedSources;
    {
        std::lock_guard lock(conditionLock);
        generation = token;
        std::vector<Kept> ended;
        for (const auto& segment : segments) {
            if (!keep || !segment->source.plan) continue;
            if (segment->reader) {
                ended.push_back({segment->source.entry.id, segment->source.plan, segment->reader, nullptr});
            } else if (segment->stream && segment->stream->keeps()) {
                ended.push_back({segment->source.entry.id, segment->source.plan, nullptr, segment->stream});
            }
        }
        // What an earlier run read and this one did not open again (a seek
        // came before the chain reached it) stays beside it, the latest
        // first, as many as a few runs open; a stream of it that failed
        // since, or was cancelled, goes.
        if (keep) {
            for (Kept& earlier : kept) {
                const bool reopened = std::any_of(ended.begin(), ended.end(), [&](const Kept& fresh) {
                    return fresh.entryId == earlier.entryId;
                });
                const bool spent = earlier.stream && !earlier.stream->keeps();
                if (reopened || spent || ended.size() >= maxKept)
                    detached.kept.push_back(std::move(earlier));
                else
                    ended.push_back(std::move(earlier));
            }
            kept = std::move(ended);
            if (next) keepOnlyTaken(*next, detached.kept);
            // The wait starts again with every run that ends.
            if (!kept.empty()) round = ++keptRound;
        } else {
            detached.kept = std::move(kept);
            kept.clear();
        }
        // The reader being read is cancelled, which ends its read at once;
        // its blocks stay for the reader that takes them over. A kept
        // stream goes on: its decode loop ends at its next chunk.
        detached.reader = std::move(active);
        const bool streamKept = std::any_of(kept.begin(), kept.end(),
                                            [&](const Kept& held) { return held.stream == activeStream; });
        if (activeStream && !streamKept) detached.stream = std::move(activeStream);
        activeStream.reset();
        segments.clear();
        sounded.clear();
        stoppedSources = std::move(sources);
        sources.clear();
        decoding.reset();
        outstanding = 0;
        shouldPlay = playing;
        waitingForAudio = false;
        condition.notify_all();
    }
    detached.cancel();
    // A library-sized queue's sources take milliseconds to free: neither
    // here, where the next run's start waits behind the stop, nor among the
    // events that carry that start, nor while that start decodes its first
    // audio (their frees hold the allocator's locks that it waits on).
    if (stoppedSources.size() >= releasedApart)
        releaseAfter(*releases, releaseDelay, std::move(stoppedSources));
    node->stop();
    timelineOffset = 0;
    pausedPlayerFrame.reset();
    if (round)
        controls->postAfter(keptFor, [weak = weak_from_this(), round = *round] {
            if (auto self = weak.lock()) self->dropKept(round);
        });
}

void AudioPipeline::Core::keepOnlyTaken(const std::vector<Source>& next, std::vector<Kept>& dropped) {
    // A stream still arriving holds one of the two transfer threads until
    // its song is opened: with one at most, the new run's first song always
    // finds a thread for its own stream, so a skip never waits on a stream
    // kept for a song the run may never reach.
    std::vector<Kept> taken;
    bool streamArriving = false;
    for (const Source& source : next) {
        if (kept.empty()) break;
        auto found =
            std::find_if(kept.begin(), kept.end(), [&](const Kept& held) { return held.takenBy(source); });
        if (found == kept.end()) continue;
        if (found->stream && found->stream->arriving()) {
            if (streamArriving) continue;
            streamArriving = true;
        }
        taken.push_back(std::move(*found));
        kept.erase(found);
    }
    for (Kept& rest : kept)
        dropped.push_back(std::move(rest));
    kept = std::move(taken);
}

std::optional<AudioPipeline::Core::Kept> AudioPipeline::Core::takeKept(const Source& source) {
    auto found =
        std::find_if(kept.begin(), kept.end(), [&](const Kept& held) { return held.takenBy(source); });
    if (found == kept.end()) return std::nullopt;
    Kept taken = std::move(*found);
    kept.erase(found);
    return taken;
}

void AudioPipeline::Core::forgetReads(Segment& segment, Detached& dropped) {
    const std::string& id = segment.source.entry.id;
    if (segment.reader || segment.stream)
        dropped.kept.push_back(
            {id, segment.source.plan, std::move(segment.reader), std::move(segment.stream)});
    segment.reader.reset();
    segment.stream.reset();
    for (auto held = kept.begin(); held != kept.end();) {
        if (held->entryId != id) {
            ++held;
            continue;
        }
        dropped.kept.push_back(std::move(*held));
        held = kept.erase(held);
    }
}

void AudioPipeline::Core::dropKept(std::uint64_t round) {
    Detached detached;
    {
        std::lock_guard lock(conditionLock);
        if (round != keptRound) return;
        detached.kept = std::move(kept);
        kept.clear();
    }
    detached.cancel();
}

std::optional<std::int64_t> AudioPipeline::Core::playerFrame() const {
    if (auto time = node->playerSampleTime()) return time;
    return pausedPlayerFrame;
}

bool AudioPipeline::Core::contains(const std::shared_ptr<Segment>& segment) const {
    return std::find(segments.begin(), segments.end(), segment) != segments.end();
}

bool AudioPipeline::Core::valid(const std::shared_ptr<Segment>& segment, const Token& token) const {
    return generation == token && contains(segment);
}

bool AudioPipeline::Core::decodes(const std::shared_ptr<Segment>& segment, const Token& token) const {
    return valid(segment, token) && !segment->cut;
}

void AudioPipeline::Core::noteSounded(const Segment& segment) {
    sounded.push_back(segment.source.entry.id);
    if (sounded.size() > soundedKept) sounded.pop_front();
}

void AudioPipeline::Core::setEventHandler(EventHandler handler) {
    std::lock_guard lock(eventLock);
    if (!released) event = std::move(handler);
}

std::optional<QueueEntry> AudioPipeline::Core::entry(const std::string& id) const {
    std::lock_guard lock(conditionLock);
    for (const auto& segment : segments)
        if (segment->source.entry.id == id) return segment->source.entry;
    return std::nullopt;
}

void AudioPipeline::Core::emit(const Token& token, Event sent) {
    notifications->post([weak = weak_from_this(), token, sent = std::move(sent)] {
        auto self = weak.lock();
        if (!self) return;
        EventHandler handler;
        {
            std::lock_guard lock(self->eventLock);
            handler = self->event;
        }
        if (handler) handler(token, sent);
    });
}

} // namespace sorvalind
