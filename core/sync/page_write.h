#pragma once
// One page of a synchronisation run written on the store's queue while the
// run goes on, so that the run takes the next page and makes its songs' JSON
// texts meanwhile. start() hands the page with its checkpoint to the store;
// wait() blocks until it is written and rethrows the write's failure (a
// CancellationError when the store's queue shut down before it ran).
// A write the run's stop finds not yet begun is dropped, and one under way
// is rolled back: either fails with a CancellationError and leaves the
// checkpoint of the page before, so that quitting never waits for a page.
// The page is freed on the run's thread, once its write has been waited
// for. Destroying the object waits for a write in progress (its failure is
// then dropped: the run is already ending with another). At most one write
// is in progress, so pages are still written one after the other, in order.
// The run's thread only, never the main actor.

#include "library/search_page.h"
#include "store/library_repository.h"

#include <functional>
#include <future>
#include <memory>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace sorvalind {

class PageWrite {
public:
    PageWrite(LibraryRepository& repository, std::stop_token stop)
        : repository_(repository), stop_(std::move(stop)) {}
    ~PageWrite();
    PageWrite(const PageWrite&) = delete;
    PageWrite& operator=(const PageWrite&) = delete;

    // The JSON texts of the page's songs, in order, as the store compares
    // and writes them. Throws EncodingError.
    static std::vector<std::string> songTexts(const SearchPage& page);

    // Starts writing `page` with `checkpoint` under `generation`; the
    // previous write must have been waited for. `onWritten` runs on the
    // store's queue as soon as the page is committed, so that its progress
    // is told then and not only when the run next waits for the write (after
    // the next page has come, which a slow server may take long to send).
    // It must not throw.
    void start(SearchPage page, std::string generation, std::string checkpoint,
               std::vector<std::string> songTexts, std::function<void()> onWritten = {});
    // Whether a write was started and not yet waited for.
    bool pending() const noexcept { return written_.valid(); }
    void wait();

private:
    LibraryRepository& repository_;
    std::stop_token stop_;
    std::future<void> written_;
    // The page being written, freed here once it is: its values were made
    // on this thread, and freeing them on the store's would take the
    // allocator's locks this thread is using.
    std::unique_ptr<const SearchPage> page_;
    std::vector<std::string> songTexts_;
};

} // namespace sorvalind
