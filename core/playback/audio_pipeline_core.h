#pragma once
// The working part of AudioPipeline (see audio_pipeline.h): its fields, its
// runs, the decode loop, scheduling, completions, chaining and splicing.
// Private to the pipeline's own sources.
//
// Locks: `nodeLock` serialises everything that touches the node and the
// timeline offset; `conditionLock` (with `condition`) guards the run's state
// and the mutable fields of segments and buffers. Always `nodeLock` first.
// A completion takes only `conditionLock`. Readers and streams are cancelled
// only after `conditionLock` has been released.

#include "audio/pcm_decoder.h"
#include "audio/range_reader.h"
#include "audio/replayable_stream.h"
#include "audio/streaming_body.h"
#include "playback/audio_pipeline.h"
#include "runtime/thread_executor.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sorvalind {

// One PCM buffer handed to the node.
struct PipelineBuffer {
    std::shared_ptr<const PCMBuffer> pcm;
    std::int64_t frame = 0; // timeline frame of its first sample
    double position = 0;    // seconds into the song at its end
    bool began = false;     // the first buffer of its segment
    bool last = false;      // the last buffer of its segment
    bool valid = true;      // guarded by conditionLock; cleared by a splice

    std::int64_t length() const noexcept { return static_cast<std::int64_t>(pcm->frameLength()); }
};

// One queue entry's stretch of the timeline. Mutable fields are guarded by
// conditionLock.
struct PipelineSegment {
    PipelineSegment(AudioPipeline::Source source, std::int64_t start)
        : source(std::move(source)), start(start) {}

    const AudioPipeline::Source source;
    const std::int64_t start;
    std::optional<std::int64_t> end;
    bool completionReported = false;
    std::int64_t outstanding = 0;
    std::vector<std::shared_ptr<PipelineBuffer>> buffers;
    // Cut short where it sounded by a list that does not hold it: it ends at
    // `end`, and its decode loop ends without a word.
    bool cut = false;
    // Opened at 0 seconds (not a run's first song started past its start).
    bool openedAtZero = false;
    // The song position at the end of its last completed buffer; where it was
    // opened until one completes.
    double completedPosition = 0;
    // Its decoding failed with this text while the songs before it still
    // sounded: reported once everything scheduled before it has played.
    std::optional<std::string> failure;
    // What the song is read from, held past its decoding for a restart of
    // the run (see Core::Kept): the reader of a song the server gives by
    // byte ranges, and the stream of a song transcoded from its start while
    // that keeps its chunks.
    std::shared_ptr<RangeReader> reader;
    std::shared_ptr<ReplayableStream> stream;
};

class AudioPipeline::Core : public std::enable_shared_from_this<AudioPipeline::Core> {
public:
    using Segment = PipelineSegment;
    using Buffer = PipelineBuffer;

    Core(std::shared_ptr<AudioEngine> engine, std::shared_ptr<PlayerNode> node,
         std::shared_ptr<HttpTransport> transport, std::chrono::milliseconds heldFor);
    ~Core();

    // Set-up that needs the core shared: the output-change registration.
    void setUp();
    // The owner let go: later deliveries are lost, the run ends, the song
    // being read is cancelled, queued work drains and the engine stops.
    void release() noexcept;

    // On `controls`.
    void start(std::vector<Source> sources, double seconds, bool playing, const Token& token,
               bool repeatContext);
    void updateUpcoming(std::vector<Source> sources, const Token& token, bool repeatContext);
    void pause();
    void resume();
    void stop();
    void volume(float value);

    void setEventHandler(EventHandler handler);
    bool isReleased() const;
    std::optional<QueueEntry> entry(const std::string& id) const;

    const std::shared_ptr<AudioEngine> engine;
    const std::shared_ptr<PlayerNode> node;
    const std::shared_ptr<HttpTransport> transport;

    // Storage of the buffers played, for the ones decoded next.
    const std::shared_ptr<PCMBufferPool> pcmPool;

    // The three queues, the pool that carries stream transfers, and the
    // queue that frees a stopped run's long list of sources.
    const std::shared_ptr<SerialQueue> controls;
    const std::shared_ptr<SerialQueue> worker;
    const std::shared_ptr<SerialQueue> notifications;
    const std::shared_ptr<WorkerPool> transfers;
    const std::shared_ptr<SerialQueue> releases;

private:
    // What a song of a run that ended had read, which the next run takes
    // for the same entry and plan instead of fetching it again: a seek
    // starts a new run from the song it moves in, and the song after it,
    // opened already, would be asked for anew. A reader's blocks serve any
    // start; a stream's chunks serve a start of the song at 0 seconds. A
    // stream that failed or was cancelled is never kept, nor anything read
    // for a song that failed, whatever failed.
    struct Kept {
        std::string entryId;
        std::shared_ptr<const std::string> plan;
        std::shared_ptr<RangeReader> reader;
        std::shared_ptr<ReplayableStream> stream;

        bool takenBy(const Source& source) const noexcept {
            return entryId == source.entry.id && source.plan && *plan == *source.plan;
        }
    };
    // How long what a run read waits for the next run: its streams hold a
    // transfer of the server's.
    const std::chrono::milliseconds keptFor;
    static constexpr std::size_t maxKept = 8;
    // From this many sources, a stopped run's list is freed on the releases'
    // thread, once the next run has had the time to reach its first audio.
    static constexpr std::size_t releasedApart = 1024;
    static constexpr std::chrono::milliseconds releaseDelay{250};

    struct Detached {
        std::shared_ptr<RangeReader> reader;
        std::shared_ptr<ReplayableStream> stream;
        std::vector<Kept> kept;
        void cancel() noexcept;
    };

    // With nodeLock held. `keep`: what the run read waits for the next one;
    // `next`, that run's sources when it starts here: only what it takes
    // is kept.
    void reset(const Token& token, bool playing, const std::vector<Source>* next, bool keep = true);
    // With conditionLock held: what is kept that the run of `next` does not
    // take goes to `dropped`.
    void keepOnlyTaken(const std::vector<Source>& next, std::vector<Kept>& dropped);
    // With conditionLock held: what the ended run read of `source`'s song
    // (taken), if anything.
    std::optional<Kept> takeKept(const Source& source);
    // With conditionLock held: a song that failed leaves nothing read for a
    // later run to take, which would only replay the failure where the
    // server may well answer anew. What its segment read, and what is kept
    // of its entry, go to `dropped`.
    void forgetReads(Segment& segment, Detached& dropped);
    // Drops what the ended run read, unless a later run's end has kept more
    // since (`round`).
    void dropKept(std::uint64_t round);
    // On `worker`: one segment's decode loop.
    void produce(const std::shared_ptr<Segment>& segment, double seconds, const Token& token);
    // Opens the segment's source for `seconds`; none when the run moved on.
    struct Opened {
        std::unique_ptr<PCMDecoder> decoder;
        // What the skip of a stream's first part read past its end.
        std::optional<PCMBuffer> pending;
    };
    std::optional<Opened> open(const std::shared_ptr<Segment>& segment, double seconds, const Token& token);
    // The song is decoded to `end`: chain the next one.
    void finish(const std::shared_ptr<Segment>& segment, std::int64_t end, bool gaveAudio,
                const Token& token);
    // Starts the engine for a current run; false when the run moved on.
    bool startEngine(const Token& token);
    // With conditionLock held.
    bool valid(const std::shared_ptr<Segment>& segment, const Token& token) const;
    // With conditionLock held: valid, and not cut, so its decoding goes on.
    bool decodes(const std::shared_ptr<Segment>& segment, const Token& token) const;
    bool contains(const std::shared_ptr<Segment>& segment) const;
    // With nodeLock held.
    void schedule(const std::shared_ptr<Buffer>& buffer, const std::shared_ptr<Segment>& segment,
                  const Token& token, bool interrupt);
    void completed(const std::shared_ptr<Buffer>& buffer, const std::shared_ptr<Segment>& segment,
                   const Token& token);
    // With nodeLock held.
    std::optional<std::int64_t> playerFrame() const;
    // With conditionLock held: the source that follows the entry `id` in
    // `sources` (the first again at the end under repeat); none when the
    // entry is not there or nothing follows it.
    const Source* following(const std::string& id) const;
    // With nodeLock held.
    void replaceFuture(const std::shared_ptr<Segment>& segment, std::int64_t end, const Token& token,
                       std::optional<std::int64_t> spliceAt);
    // With conditionLock held: the latest entry that sounded in this run
    // before `playing` (the segments before it, then those dropped already)
    // that `given` names; none when it names none of them.
    std::optional<std::string> soundedBefore(std::vector<std::shared_ptr<Segment>>::const_iterator playing,
                                             const std::vector<Source>& given) const;
    // With conditionLock held: the segment sounded before the one playing
    // now, which is dropped.
    void noteSounded(const Segment& segment);
    // With nodeLock and conditionLock held, `segment` alone in `segments`:
    // ends it where it may end now (at `now`, or while the node plays at
    // the end of its buffer that holds `now`) and plans what follows the
    // entry `after` in `sources` from there. Gives the buffer that carries
    // the song to that end, to be scheduled with `interrupts` once the lock
    // is released, and the next segment, whose decode loop is then to run.
    struct Cut {
        std::shared_ptr<Buffer> end;
        std::shared_ptr<Segment> next;
    };
    Cut cut(const std::shared_ptr<Segment>& segment, const std::string& after, std::int64_t now,
            bool playing);
    void runDecodeLoop(const std::shared_ptr<Segment>& segment, double seconds, const Token& token);
    void fail(const std::shared_ptr<Segment>& segment, const Token& token, std::exception_ptr error);
    void emit(const Token& token, Event event);

    std::mutex nodeLock;
    std::int64_t timelineOffset = 0;
    std::optional<std::int64_t> pausedPlayerFrame;

    mutable std::mutex conditionLock;
    std::condition_variable condition;
    Token generation;
    std::shared_ptr<RangeReader> active;
    std::shared_ptr<ReplayableStream> activeStream;
    std::vector<Kept> kept;
    std::uint64_t keptRound = 0;
    std::vector<std::shared_ptr<Segment>> segments;
    // The entries of this run that sounded before the first of `segments`,
    // the latest last; as many as a list's maker may lag behind the sound.
    std::deque<std::string> sounded;
    static constexpr std::size_t soundedKept = 32;
    std::vector<Source> sources;
    bool repeatContext = false;
    std::shared_ptr<Segment> decoding;
    std::int64_t outstanding = 0;
    bool shouldPlay = false;
    bool waitingForAudio = false;
    // Sources of this run opened at 0 seconds in a row without giving a
    // single frame; a whole context of them under repeat would loop for ever.
    std::size_t silentOpenings = 0;

    mutable std::mutex eventLock;
    EventHandler event;
    bool released = false;
};

} // namespace sorvalind
