#pragma once
// A transcoded stream's body that can be read again from its start: the
// chunks handed out are kept, so that a song the pipeline opened ahead and
// then had to decode once more (its run restarted by a seek in the song
// before it) is read from what arrived instead of asking the server for the
// whole transcode again. The keeping ends for good with stopKeeping(), once
// the song sounds and a new start would ask for another offset anyway; a
// reading under way still gets the chunks kept for it.
//
// Each reading() is a chunk source of its own from the body's first chunk,
// for one decoder: cancelling it (as a decoder does when it goes) ends that
// reading only. The body ends with cancel() or when the stream goes.
//
// A body that failed, or a stream cancelled, is spent: it keeps nothing and
// gives no new reading, since a reading of it would only replay the failure
// where a new request to the server may well succeed.
//
// Threads: one reading at a time, on one thread (the decoder queue), and a
// new one only once the one before is read no more; stopKeeping(),
// keeps() and cancel() from any thread. A reading's next() throws what the
// body throws, or AudioFailure.cancelled once it was cancelled.

#include "audio/chunk_source.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace sorvalind {

class ReplayableStream final : public std::enable_shared_from_this<ReplayableStream> {
public:
    explicit ReplayableStream(std::shared_ptr<ChunkSource> body);
    ~ReplayableStream();
    ReplayableStream(const ReplayableStream&) = delete;
    ReplayableStream& operator=(const ReplayableStream&) = delete;

    // A reading from the first chunk; none once the keeping has stopped
    // with chunks already read, or once the stream is spent.
    std::shared_ptr<ChunkSource> reading();
    // Lets go of the chunks kept (those a reading under way has yet to get
    // as it gets them) and keeps no more.
    void stopKeeping();
    // It keeps its chunks and is not spent: a new reading may start.
    bool keeps() const;
    // The body may still be arriving: neither spent nor read to its end.
    bool arriving() const;
    // Ends the body for good.
    void cancel() noexcept;

private:
    class Reading;
    std::optional<std::vector<std::byte>> next();

    const std::shared_ptr<ChunkSource> body_;
    mutable std::mutex lock_;
    std::vector<std::vector<std::byte>> kept_;
    // The next chunk of kept_ the reading under way gets.
    std::size_t cursor_ = 0;
    // Chunks taken from the body so far.
    std::size_t pulled_ = 0;
    bool keeping_ = true;
    // The body gave its clean end.
    bool ended_ = false;
    // The body failed or the stream was cancelled.
    std::atomic<bool> spent_ = false;
};

} // namespace sorvalind
