#include "sync/page_ahead.h"

#include "library/value_sharing.h"
#include "runtime/cancellation.h"

#include <memory>
#include <utility>

namespace sorvalind {
PageAhead::PageAhead(Executor& fetchQueue, LibraryAPI& api, std::stop_token stop)
    : fetchQueue_(fetchQueue), api_(api) {
    link_.emplace(std::move(stop), std::function<void()>([this] { stop_.request_stop(); }));
}

PageAhead::~PageAhead() {
    link_.reset();
    stop_.request_stop();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !producing_; });
}

void PageAhead::request(int artists, int albums, int songs, int count) {
    {
        std::unique_lock lock(mutex_);
        // The previous pass ends right after delivering its last page.
        changed_.wait(lock, [this] { return !producing_; });
        producing_ = true;
    }
    // Ends the pass exactly once: after it ran, or with a cancellation when
    // the queue drops it unrun.
    struct Pass {
        explicit Pass(PageAhead* ahead) : ahead(ahead) {}
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        PageAhead* ahead;
        bool ran = false;
        ~Pass() {
            if (!ran) ahead->deliver({nullptr, std::make_exception_ptr(CancellationError())});
            std::lock_guard lock(ahead->mutex_);
            ahead->producing_ = false;
            // Notified under the lock: the destructor, once woken, may free
            // the object.
            ahead->changed_.notify_all();
        }
    };
    auto pass = std::make_unique<Pass>(this);
    fetchQueue_.post([pass = std::move(pass), token = stop_.get_token(), artists, albums, songs, count] {
        pass->ran = true;
        pass->ahead->produce(artists, albums, songs, count, token);
    });
}

void PageAhead::produce(int artists, int albums, int songs, int count, std::stop_token stop) {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (!changed_.wait(lock, stop, [this] { return ready_.size() < depth; })) return;
        }
        Fetched fetched;
        try {
            fetched.page = api_.fetchPage(artists, albums, songs, count, stop);
        } catch (...) {
            fetched.failure = std::current_exception();
        }
        const bool last =
            fetched.failure || fetched.page->artists + fetched.page->albums + fetched.page->songs == 0;
        if (!last) {
            artists += fetched.page->artists;
            albums += fetched.page->albums;
            songs += fetched.page->songs;
        }
        deliver(std::move(fetched));
        if (last) return;
    }
}

void PageAhead::deliver(Fetched fetched) {
    std::lock_guard lock(mutex_);
    ready_.push_back(std::move(fetched));
    changed_.notify_all();
}

SearchPage PageAhead::take() {
    Fetched next;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !ready_.empty() || !producing_; });
        if (ready_.empty()) throw CancellationError();
        next = std::move(ready_.front());
        ready_.pop_front();
        changed_.notify_all();
    }
    if (next.failure) std::rethrow_exception(next.failure);
    // The songs of one album share its texts and credits: fewer values to
    // make here and to free once the page is written.
    ValueSharing sharing;
    const ValueSharing::Scope scope(sharing);
    return next.page->decode();
}

} // namespace sorvalind
