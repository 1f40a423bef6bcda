#include "sync/page_write.h"

#include "library/json_coding.h"
#include "runtime/cancellation.h"

#include <exception>
#include <memory>
#include <utility>

namespace sorvalind {

PageWrite::~PageWrite() {
    if (written_.valid()) written_.wait();
}

std::vector<std::string> PageWrite::songTexts(const SearchPage& page) {
    std::vector<std::string> texts;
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
        SearchPage page;
        std::string generation;
        std::string checkpoint;
        std::vector<std::string> songTexts;
        std::function<void()> onWritten;
        std::promise<void> promise;
        bool delivered = false;
        ~Write() {
            if (!delivered) promise.set_exception(std::make_exception_ptr(CancellationError()));
        }
    };
    auto write = std::make_unique<Write>();
    write->page = std::move(page);
    write->generation = std::move(generation);
    write->checkpoint = std::move(checkpoint);
    write->songTexts = std::move(songTexts);
    write->onWritten = std::move(onWritten);
    written_ = write->promise.get_future();
    repository_.executor().post([write = std::move(write), &repository = repository_]() mutable {
        try {
            repository.ingest(write->page, write->generation, write->checkpoint, std::move(write->songTexts));
            if (write->onWritten) write->onWritten();
            write->promise.set_value();
        } catch (...) {
            write->promise.set_exception(std::current_exception());
        }
        write->delivered = true;
    });
}

void PageWrite::wait() {
    auto written = std::move(written_);
    written.get();
}

} // namespace sorvalind
