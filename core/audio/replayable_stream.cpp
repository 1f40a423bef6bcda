/*
 * Chunks pulled from the body go into kept_ while keeping is on, and a reading is served from
 * kept_ through cursor_ before it pulls anything new. reading() sets the cursor back to zero, so
 * each new reading replays from the first chunk. Once keeping stops, kept chunks are moved out as
 * they are read. Each Reading holds the stream alive and has its own cancel flag, which leaves the
 * body and the other readings alone.
 */
#include "audio/replayable_stream.h"

#include "errors/audio_failure.h"

#include <utility>

namespace sorvalind {

class ReplayableStream::Reading final : public ChunkSource {
public:
    explicit Reading(std::shared_ptr<ReplayableStream> stream) : stream_(std::move(stream)) {}

    std::optional<std::vector<std::byte>> next() override {
        if (cancelled_) throw AudioFailure::cancelled();
        return stream_->next();
    }
    void cancel() noexcept override { cancelled_ = true; }

private:
    const std::shared_ptr<ReplayableStream> stream_;
    std::atomic<bool> cancelled_ = false;
};

ReplayableStream::ReplayableStream(std::shared_ptr<ChunkSource> body) : body_(std::move(body)) {}

ReplayableStream::~ReplayableStream() {
    body_->cancel();
}

std::shared_ptr<ChunkSource> ReplayableStream::reading() {
    {
        std::lock_guard guard(lock_);
        // The first chunks are gone once keeping stopped after any pull, so with pulled_ at 3 and
        // keeping_ false this gives nullptr.
        if (spent_ || (!keeping_ && pulled_ > 0)) return nullptr;
        cursor_ = 0;
    }
    // shared_from_this needs the stream to be owned by a shared_ptr.
    return std::make_shared<Reading>(shared_from_this());
}

std::optional<std::vector<std::byte>> ReplayableStream::next() {
    {
        std::lock_guard guard(lock_);
        if (cursor_ < kept_.size()) {
            // Copied, so the chunk stays for a later replay.
            if (keeping_) return kept_[cursor_++];
            std::vector<std::byte> chunk = std::move(kept_[cursor_++]);
            // After the last kept chunk is moved out, the vector is emptied so the following
            // chunks come from the body.
            if (cursor_ == kept_.size()) {
                kept_.clear();
                cursor_ = 0;
            }
            return chunk;
        }
    }
    // The body may wait for the network: never under the lock.
    std::optional<std::vector<std::byte>> chunk;
    try {
        chunk = body_->next();
    } catch (...) {
        spent_ = true;
        throw;
    }
    std::lock_guard guard(lock_);
    if (!chunk) ended_ = true;
    if (chunk) {
        ++pulled_;
        if (keeping_) {
            kept_.push_back(*chunk);
            // The reading under way already has this chunk, so the cursor moves past it.
            cursor_ = kept_.size();
        }
    }
    return chunk;
}

void ReplayableStream::stopKeeping() {
    std::vector<std::vector<std::byte>> released;
    {
        std::lock_guard guard(lock_);
        keeping_ = false;
        // What the reading under way has had goes now; the rest as it is read.
        if (cursor_ >= kept_.size()) {
            // The buffers are freed when `released` goes out of scope, after the lock is released.
            released.swap(kept_);
            cursor_ = 0;
        } else {
            // Only the chunks already read are freed; next() moves the rest out as it hands them
            // over.
            for (std::size_t read = 0; read < cursor_; ++read)
                std::vector<std::byte>().swap(kept_[read]);
        }
    }
}

bool ReplayableStream::keeps() const {
    std::lock_guard guard(lock_);
    return keeping_ && !spent_;
}

bool ReplayableStream::arriving() const {
    std::lock_guard guard(lock_);
    return !ended_ && !spent_;
}

void ReplayableStream::cancel() noexcept {
    spent_ = true;
    body_->cancel();
}

} // namespace sorvalind
