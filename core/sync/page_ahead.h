#pragma once
// The pages of a synchronisation pass requested ahead of time, in order.
// request() starts a pass's pages on the fetch queue at the offsets given:
// one request at a time, each at the offsets after the items of the one
// before, holding up to `depth` pages the run has not taken yet, so that
// the fetching goes on while the run writes; the pass ends after its first
// empty page or failure. take() waits for the next page and returns it
// (decoded on the caller's thread, while the fetching goes on), or rethrows
// its failure. Destroying the object stops the pass's request in
// progress (through its own stop token, which the run's `stop` also trips)
// and waits until it has ended; the pages not taken are dropped.
// The run's thread only: request(), take() and the destructor are called by
// the thread that runs the pass, never the main actor.

#include "runtime/executor.h"
#include "server/library_api.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace sorvalind {

class PageAhead {
public:
    // Pages fetched and not yet taken, at most. The run holds one more
    // while it waits for the page before it to be written, so the requests
    // stay at most two pages ahead of the writes.
    static constexpr std::size_t depth = 1;

    PageAhead(Executor& fetchQueue, LibraryAPI& api, std::stop_token stop);
    ~PageAhead();
    PageAhead(const PageAhead&) = delete;
    PageAhead& operator=(const PageAhead&) = delete;

    // Starts a pass at these offsets, `count` items of each kind per page;
    // the previous pass must have ended (its empty page or failure taken).
    void request(int artists, int albums, int songs, int count);
    // The next page, once it has arrived; its failure rethrown (a
    // CancellationError when the queue shut down before the pass ran).
    SearchPage take();

private:
    struct Fetched {
        std::unique_ptr<FetchedPage> page;
        std::exception_ptr failure;
    };
    void produce(int artists, int albums, int songs, int count, std::stop_token stop);
    void deliver(Fetched fetched);

    Executor& fetchQueue_;
    LibraryAPI& api_;
    std::stop_source stop_;
    std::optional<std::stop_callback<std::function<void()>>> link_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<Fetched> ready_; // guarded by mutex_
    bool producing_ = false;    // guarded by mutex_
};

} // namespace sorvalind
