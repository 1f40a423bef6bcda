/*
 * Hands a page, its checkpoint and its songs' texts to the repository's queue, and gets the
 * outcome back through a promise. start() keeps the page and the texts in members, gives the
 * queued Write only pointers to them, and keeps the future. wait() takes the outcome and then
 * frees the page and the texts on this thread. The destructor waits, so the queued task never
 * reads members that have been freed.
 */
#include "sync/page_write.h"

#include "library/json_coding.h"
#include "runtime/cancellation.h"

#include <exception>
#include <memory>
#include <utility>

namespace sorvalind {

PageWrite::~PageWrite() {
    // Keeps page_ and songTexts_ alive while the queued task may still point at them. get() is not
    // called here, so a failure is dropped.
    if (written_.valid()) written_.wait();
}

std::vector<std::string> PageWrite::songTexts(const SearchPage& page) {
    std::vector<std::string> texts;
    // A page without songs gives no texts.
    if (!page.song) return texts;
    texts.reserve(page.song->size());
    for (const Song& song : *page.song)
        texts.push_back(toJSONText(song));
    return texts;
}

void PageWrite::start(SearchPage page, std::string generation, std::string checkpoint,
                      std::vector<std::string> songTexts, std::function<void()> onWritten) {
    // Delivers exactly once: with the outcome when run, with a cancellation
    // when the queue drops the write unrun.
    struct Write {
        const SearchPage* page = nullptr;
        const std::vector<std::string>* songTexts = nullptr;
        std::string generation;
        std::string checkpoint;
        std::function<void()> onWritten;
        std::promise<void> promise;
        bool delivered = false;
        ~Write() {
            // When the queue destroys the write unrun, the promise is still set, so wait() never
            // blocks forever. The delivered flag stops a second set after a run.
            if (!delivered) promise.set_exception(std::make_exception_ptr(CancellationError()));
        }
    };
    // On the heap, the page keeps a fixed address while the queued task reads it.
    page_ = std::make_unique<const SearchPage>(std::move(page));
    auto write = std::make_unique<Write>();
    write->page = page_.get();
    write->generation = std::move(generation);
    write->checkpoint = std::move(checkpoint);
    songTexts_ = std::move(songTexts);
    write->songTexts = &songTexts_;
    write->onWritten = std::move(onWritten);
    written_ = write->promise.get_future();
    repository_.executor().post([write = std::move(write), &repository = repository_,
                                 stop = stop_]() mutable {
        try {
            repository.ingest(*write->page, write->generation, write->checkpoint, *write->songTexts, stop);
            if (write->onWritten) write->onWritten();
            write->promise.set_value();
        } catch (...) {
            write->promise.set_exception(std::current_exception());
        }
        write->delivered = true;
    });
}

void PageWrite::wait() {
    // Moving the future out leaves pending() false however get() ends.
    auto written = std::move(written_);
    written.get();
    // Freed only once get() has returned, after the task has finished ingesting.
    page_.reset();
    songTexts_.clear();
}

} // namespace sorvalind
