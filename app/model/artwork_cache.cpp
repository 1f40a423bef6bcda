/*
 * Caches cover art on three levels: encoded bytes in memory, files in the folder on disk, and
 * decoded thumbnails, downloading covers the disk lacks. Requests for the same id are joined: disk
 * reads, downloads and decodes each keep waiters keyed by id, the first request starts the work
 * and later ones wait for its result. Shared state changes only under mutex_, while callbacks,
 * posts and stop requests are gathered as actions and run after the lock is released. outstanding_
 * counts running disk reads, downloads and decodes; shutdown stops downloads and decodes, and its
 * handle finishes once that count reaches zero.
 */
#include "model/artwork_cache.h"

#include <new>
#include <utility>

namespace sorvalind {
namespace {

// Work for an executor that may drop it unrun (while shutting down): then
// `dropped` runs instead, on the dropping thread, so that whoever waits for
// the work still hears of its end.
template <class Run, class Dropped> Task guardedWork(Run run, Dropped dropped) {
    // The destructor runs dropped whenever run was never called, so a task destroyed unrun still
    // reports its end and keeps outstanding_ balanced.
    struct Job {
        Run run;
        Dropped dropped;
        bool ran = false;
        ~Job() {
            if (!ran) dropped();
        }
    };
    // The job lives as long as the task does: calling the task marks it ran, and destroying it
    // uncalled triggers dropped.
    return [job = std::make_unique<Job>(std::move(run), std::move(dropped))] {
        job->ran = true;
        job->run();
    };
}

// Removes and returns the value for key, or a default-constructed one when the key is absent, such
// as an empty waiter list.
template <class Map> auto take(Map& map, const std::string& key) {
    typename Map::mapped_type value{};
    if (auto found = map.find(key); found != map.end()) {
        value = std::move(found->second);
        map.erase(found);
    }
    return value;
}

// A view of the string's bytes without a copy: valid only while text lives and is unchanged.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

std::shared_ptr<ArtworkCache> ArtworkCache::make(std::filesystem::path root, Executor& workers,
                                                 const SteadyClock& clock,
                                                 std::shared_ptr<const ImageDecoder> decoder) {
    // The methods rely on shared_from_this and weak_from_this, so the cache must be owned by a
    // shared_ptr from the start.
    return std::shared_ptr<ArtworkCache>(
        new ArtworkCache(std::move(root), workers, clock, std::move(decoder)));
}

ArtworkCache::ArtworkCache(std::filesystem::path root, Executor& workers, const SteadyClock& clock,
                           std::shared_ptr<const ImageDecoder> decoder)
    : folder_(std::move(root)), workers_(workers), clock_(clock), decoder_(std::move(decoder)),
      permits_(workers) {}

// A file of exactly kMaxImageBytes is rejected, which is why disk reads and downloads stop at
// kMaxImageBytes - 1.
bool ArtworkCache::isValidImage(std::span<const std::uint8_t> bytes) const {
    return bytes.size() < kMaxImageBytes && decoder_->isDecodable(bytes);
}

DecodedImagePointer ArtworkCache::cachedImage(const std::string& id) const {
    // After shutdown every look-up misses, even before images_ is cleared.
    if (isShutdown_.load()) return nullptr;
    return images_.get(id);
}

// Deliveries ------------------------------------------------------------------

void ArtworkCache::run(Actions& actions) {
    // Called after the lock is released, so a completion may call back into the cache without
    // deadlocking on mutex_.
    for (Task& action : actions)
        action();
    actions.clear();
}

void ArtworkCache::deliver(Actions& after, DataWaiter waiter, ArtworkBytes bytes) {
    after.emplace_back([waiter = std::move(waiter), bytes = std::move(bytes)]() mutable {
        // Without a target the completion runs on whichever thread runs the actions; a null bytes
        // pointer means a miss.
        if (!waiter.target) return waiter.done(std::move(bytes));
        waiter.target->post([done = std::move(waiter.done), bytes = std::move(bytes)] { done(bytes); });
    });
}

void ArtworkCache::deliver(Actions& after, ImageWaiter waiter, DecodedImagePointer image) {
    after.emplace_back([waiter = std::move(waiter), image = std::move(image)]() mutable {
        if (!waiter.target) return waiter.done(std::move(image));
        waiter.target->post([done = std::move(waiter.done), image = std::move(image)] { done(image); });
    });
}

// Encoded bytes -----------------------------------------------------------------

void ArtworkCache::data(const std::string& id, std::shared_ptr<APIClient> api, Executor& target,
                        DataCompletion done) {
    // The target executor is held by pointer and must outlive the request.
    requestData(id, DataWaiter{std::move(api), &target, std::move(done), {}, nullptr});
}

void ArtworkCache::data(const std::string& id, std::shared_ptr<APIClient> api, DataCompletion done) {
    requestData(id, DataWaiter{std::move(api), nullptr, std::move(done), {}, nullptr});
}

void ArtworkCache::data(const std::string& id, std::shared_ptr<APIClient> api, Executor& target,
                        DataCompletion done, std::stop_token cancel) {
    DataWaiter waiter{std::move(api), &target, std::move(done), cancel, nullptr};
    // A token that can never be stopped needs no watch.
    if (cancel.stop_possible()) {
        // The callback may run on any thread, under the caller's locks: it
        // only hands the look-over to a worker.
        auto look = [weak = weak_from_this(), id] {
            if (auto self = weak.lock())
                self->workers_.post([weak = std::weak_ptr<ArtworkCache>(self), id] {
                    if (auto cache = weak.lock()) cache->dropCancelledWaiters(id);
                });
        };
        // The stop_callback lives in the waiter, so the watch ends when the waiter is answered or
        // destroyed.
        waiter.cancelWatch = std::make_shared<std::stop_callback<std::function<void()>>>(
            std::move(cancel), std::function<void()>(std::move(look)));
    }
    requestData(id, std::move(waiter));
}

void ArtworkCache::dropCancelledWaiters(const std::string& id) {
    // Only waiters of a running download are dropped here; a waiter still behind a disk read is
    // checked in continueAfterDisk.
    Actions after;
    {
        std::lock_guard lock(mutex_);
        const auto running = inFlight_.find(id);
        if (running == inFlight_.end()) return;
        std::vector<DataWaiter>& waiters = running->second.waiters;
        std::vector<DataWaiter> cancelled;
        for (auto it = waiters.begin(); it != waiters.end();) {
            if (!it->cancel.stop_requested()) {
                ++it;
                continue;
            }
            cancelled.push_back(std::move(*it));
            it = waiters.erase(it);
        }
        if (waiters.empty()) {
            // Nobody waits: the download stops (before anyone hears back, so
            // nothing of it is kept), and a later request of the cover starts
            // afresh instead of joining a stopping one.
            after.emplace_back([stop = running->second.stop]() mutable { stop.request_stop(); });
            // With the entry gone, finishDownload finds no match for its serial and treats the
            // result as abandoned.
            inFlight_.erase(running);
        }
        for (DataWaiter& waiter : cancelled)
            deliver(after, std::move(waiter), nullptr);
    }
    run(after);
}

void ArtworkCache::requestData(const std::string& id, DataWaiter waiter) {
    Actions after;
    {
        std::lock_guard lock(mutex_);
        // Checks run in order: shutdown or an already cancelled token answers null, a memory hit
        // answers at once, and only then is the disk consulted.
        if (isShutdown_ || waiter.cancel.stop_requested()) {
            deliver(after, std::move(waiter), nullptr);
        } else if (ArtworkBytes bytes = memory_.get(id)) {
            deliver(after, std::move(waiter), std::move(bytes));
        } else {
            // try_emplace reports first only for the first waiter of an id, so one disk read
            // serves every request that arrives while it runs.
            auto [entry, first] = diskReads_.try_emplace(id);
            entry->second.push_back(std::move(waiter));
            if (first) {
                ++outstanding_;
                // The read is posted after the lock is released, like every other action.
                after.emplace_back([self = shared_from_this(), id] { self->startDiskRead(id); });
            }
        }
    }
    run(after);
}

void ArtworkCache::startDiskRead(const std::string& id) {
    auto self = shared_from_this();
    // If the workers drop the task unrun, finishDiskRead still runs with null, so its waiters hear
    // back and outstanding_ comes down.
    workers_.post(guardedWork(
        [self, id] {
            auto valid = [&](std::span<const std::uint8_t> bytes) { return self->isValidImage(bytes); };
            ArtworkBytes bytes;
            try {
                // On bad_alloc bytes stays null and the waiters go on as after a miss.
                bytes = self->folder_.read(id, kMaxImageBytes - 1, valid);
            } catch (const std::bad_alloc&) {
                // No room for the file now: a miss, like an unreadable one.
            }
            self->finishDiskRead(id, std::move(bytes));
        },
        [self, id] { self->finishDiskRead(id, nullptr); }));
}

void ArtworkCache::finishDiskRead(const std::string& id, ArtworkBytes bytes) {
    Actions after;
    {
        std::lock_guard lock(mutex_);
        // Every waiter that joined this read is taken at once, and the next request for the id
        // starts a new read.
        std::vector<DataWaiter> waiters = take(diskReads_, id);
        if (bytes && !isShutdown_) memory_.insert(id, bytes, bytes->size());
        for (DataWaiter& waiter : waiters)
            continueAfterDisk(after, id, std::move(waiter), bytes);
        // Balances the increment made when the read was started in requestData.
        endWorkLocked(after);
    }
    run(after);
}

void ArtworkCache::continueAfterDisk(Actions& after, const std::string& id, DataWaiter waiter,
                                     const ArtworkBytes& bytes) {
    // Bytes found on disk go to a waiter even if it was cancelled meanwhile, since they cost
    // nothing more.
    if (isShutdown_) return deliver(after, std::move(waiter), nullptr);
    if (bytes) return deliver(after, std::move(waiter), bytes);
    if (waiter.cancel.stop_requested()) return deliver(after, std::move(waiter), nullptr);
    // Another request may have stored it while the file was read.
    if (ArtworkBytes cached = memory_.get(id)) return deliver(after, std::move(waiter), std::move(cached));
    // A request without a client can only be served from memory or disk.
    if (!waiter.api) return deliver(after, std::move(waiter), nullptr);
    // A download of this cover is already running: the waiter joins it.
    if (auto running = inFlight_.find(id); running != inFlight_.end()) {
        running->second.waiters.push_back(std::move(waiter));
        return;
    }
    // After a failed download the id is suppressed until its retry time: a failure at time t
    // answers null to every request before t + kRetryDelay without downloading.
    if (auto suppressed = retryAfter_.find(id);
        suppressed != retryAfter_.end() && clock_.now() < suppressed->second)
        return deliver(after, std::move(waiter), nullptr);

    Download& started = inFlight_[id];
    // The serial tells this download from an earlier one of the same id that was abandoned but
    // whose finish may still arrive.
    started.serial = ++downloadSerial_;
    std::shared_ptr<APIClient> api = waiter.api;
    started.waiters.push_back(std::move(waiter));
    ++outstanding_;
    after.emplace_back([self = shared_from_this(), id, api = std::move(api), serial = started.serial,
                        stop = started.stop.get_token()] { self->startDownload(id, serial, api, stop); });
}

void ArtworkCache::startDownload(const std::string& id, std::uint64_t serial, std::shared_ptr<APIClient> api,
                                 std::stop_token stop) {
    auto self = shared_from_this();
    // The download waits for a permit; both paths give it back before finishing, so a dropped task
    // does not hold a permit.
    permits_.acquire(guardedWork(
        [self, id, serial, api = std::move(api), stop = std::move(stop)] {
            ArtworkBytes bytes = self->download(id, *api, stop);
            self->permits_.release();
            self->finishDownload(id, serial, std::move(bytes));
        },
        [self, id, serial] {
            self->permits_.release();
            self->finishDownload(id, serial, nullptr);
        }));
}

ArtworkBytes ArtworkCache::download(const std::string& id, APIClient& api,
                                    const std::stop_token& stop) const {
    if (stop.stop_requested()) return nullptr;
    try {
        // Asks the server for a 400-pixel cover.
        HttpRequest request = api.authenticatedRequest("getCoverArt", {{"id", id}, {"size", "400"}});
        request.idleTimeout = kRequestTimeout;
        request.connectTimeout = kRequestTimeout;
        // A longer body is refused anyway: stop reading it there.
        request.maxBodyBytes = kMaxImageBytes - 1;
        const HttpResponse response = api.session()->perform(request, stop);
        const std::span<const std::uint8_t> body = bytesOf(response.body);
        // A non-200 reply or an invalid body is a miss and nothing is written.
        if (response.status() != 200 || !isValidImage(body)) return nullptr;
        // A failed write is also a miss, so bytes reach memory only when they are on disk too.
        if (stop.stop_requested() || !folder_.write(id, body)) return nullptr;
        return std::make_shared<const std::vector<std::uint8_t>>(body.begin(), body.end());
    } catch (...) {
        // Every failure, cancellation included, is a miss.
        return nullptr;
    }
}

void ArtworkCache::finishDownload(const std::string& id, std::uint64_t serial, ArtworkBytes bytes) {
    Actions after;
    {
        std::lock_guard lock(mutex_);
        const auto found = inFlight_.find(id);
        // A download given up by everyone who asked has nobody to answer and
        // no fault of the cover's to remember.
        const bool abandoned = found == inFlight_.end() || found->second.serial != serial;
        Download finished;
        if (!abandoned) {
            finished = std::move(found->second);
            inFlight_.erase(found);
        }
        // Abandoned or shut-down results are dropped without setting a retry delay.
        if (abandoned || isShutdown_) {
            bytes = nullptr;
        } else if (bytes) {
            memory_.insert(id, bytes, bytes->size());
            retryAfter_.erase(id);
        } else {
            const SteadyTime now = clock_.now();
            // Expired delays are pruned on each failure, so retryAfter_ holds only ids still
            // suppressed.
            std::erase_if(retryAfter_, [&](const auto& entry) { return entry.second <= now; });
            retryAfter_[id] = now + kRetryDelay;
        }
        // An abandoned download has a default Download with no waiters, so nobody is answered
        // here.
        for (DataWaiter& waiter : finished.waiters)
            deliver(after, std::move(waiter), bytes);
        endWorkLocked(after);
    }
    run(after);
}

// Decoded images ----------------------------------------------------------------

void ArtworkCache::image(const std::string& id, std::shared_ptr<APIClient> api, Executor& target,
                         ImageCompletion done) {
    requestImage(id, std::move(api), ImageWaiter{&target, std::move(done)});
}

void ArtworkCache::image(const std::string& id, std::shared_ptr<APIClient> api, ImageCompletion done) {
    requestImage(id, std::move(api), ImageWaiter{nullptr, std::move(done)});
}

void ArtworkCache::requestImage(const std::string& id, std::shared_ptr<APIClient> api, ImageWaiter waiter) {
    // Decoded images are checked before the bytes, so a decoded hit costs no disk read or
    // download.
    if (isShutdown_) {
        Actions after;
        deliver(after, std::move(waiter), nullptr);
        return run(after);
    }
    if (DecodedImagePointer image = images_.get(id)) {
        Actions after;
        deliver(after, std::move(waiter), std::move(image));
        return run(after);
    }
    // The bytes request carries no target and no cancel token: continueImage runs on whichever
    // thread delivers the bytes.
    requestData(id, DataWaiter{std::move(api),
                               nullptr,
                               [self = shared_from_this(), id, waiter = std::move(waiter)](
                                   ArtworkBytes bytes) { self->continueImage(id, waiter, std::move(bytes)); },
                               {},
                               nullptr});
}

void ArtworkCache::continueImage(const std::string& id, ImageWaiter waiter, ArtworkBytes bytes) {
    Actions after;
    {
        std::lock_guard lock(mutex_);
        if (!bytes || isShutdown_) {
            deliver(after, std::move(waiter), nullptr);
        } else if (DecodedImagePointer image = images_.get(id)) {
            deliver(after, std::move(waiter), std::move(image));
        } else {
            // As with disk reads, only the first waiter starts a decode and later ones join it.
            auto [entry, first] = decoding_.try_emplace(id);
            entry->second.waiters.push_back(std::move(waiter));
            if (first) {
                ++outstanding_;
                after.emplace_back(
                    [self = shared_from_this(), id, bytes = std::move(bytes),
                     stop = entry->second.stop.get_token()] { self->startDecode(id, bytes, stop); });
            }
        }
    }
    run(after);
}

void ArtworkCache::startDecode(const std::string& id, ArtworkBytes bytes, std::stop_token stop) {
    auto self = shared_from_this();
    workers_.post(guardedWork(
        [self, id, bytes = std::move(bytes), stop = std::move(stop)] {
            DecodedImagePointer image;
            try {
                // A decode stopped by shutdown before it began yields no image.
                if (!stop.stop_requested()) image = self->decoder_->thumbnail(*bytes, kThumbnailPixelSize);
            } catch (const std::bad_alloc&) {
                // No room for the pixels now: a failed decode, tried again next time.
            }
            self->finishDecode(id, std::move(image));
        },
        [self, id] { self->finishDecode(id, nullptr); }));
}

void ArtworkCache::finishDecode(const std::string& id, DecodedImagePointer image) {
    Actions after;
    {
        std::lock_guard lock(mutex_);
        Decode finished = take(decoding_, id);
        // A decode finishing after shutdown stores nothing and answers null.
        if (isShutdown_) image = nullptr;
        // A failed decode is not remembered: the next request tries again.
        if (image) images_.insert(id, image, image->byteCount());
        for (ImageWaiter& waiter : finished.waiters)
            deliver(after, std::move(waiter), image);
        endWorkLocked(after);
    }
    run(after);
}

// Shutdown ------------------------------------------------------------------------

TaskHandle ArtworkCache::shutdown() {
    Actions after;
    TaskHandle handle;
    {
        std::lock_guard lock(mutex_);
        // A second call changes nothing and returns the same handle.
        if (!isShutdown_) {
            isShutdown_ = true;
            // Downloads first, then decodes; disk reads are short and run out.
            for (auto& [id, running] : inFlight_)
                after.emplace_back([stop = running.stop]() mutable { stop.request_stop(); });
            for (auto& [id, running] : decoding_)
                after.emplace_back([stop = running.stop]() mutable { stop.request_stop(); });
            // Memory caches are emptied at once; work still running may not refill them, since
            // every finish checks isShutdown_.
            memory_.clear();
            images_.clear();
            shutdownSource_.emplace();
            shutdownHandle_ = shutdownSource_->handle();
            // With no work running, a matching increment lets endWorkLocked take its finishing
            // path now.
            if (outstanding_ == 0) {
                ++outstanding_;
                endWorkLocked(after);
            }
        }
        handle = shutdownHandle_;
    }
    run(after);
    return handle;
}

// Each finished disk read, download or decode comes here under the lock; after shutdown the one
// that brings the count to zero clears every map and finishes the handle. With two downloads
// running at shutdown, the first finish leaves 1 and the second reaches 0 and finishes.
void ArtworkCache::endWorkLocked(Actions& after) {
    --outstanding_;
    if (!isShutdown_ || outstanding_ != 0 || !shutdownSource_) return;
    diskReads_.clear();
    inFlight_.clear();
    decoding_.clear();
    retryAfter_.clear();
    memory_.clear();
    images_.clear();
    // The source is moved into an action, so the shutdown handle is finished only after the lock
    // is released.
    after.emplace_back(
        [source = std::move(*shutdownSource_)]() mutable { source.finish(Outcome<void>::success()); });
    shutdownSource_.reset();
}

} // namespace sorvalind
