#pragma once
// Memory freed by a library-sized value, given back to the system. The C
// library's allocator keeps what is freed inside its heaps, between blocks
// still in use, and the resident set keeps it: a replaced queue or song
// list of a hundred thousand songs leaves a hundred megabytes and more
// standing after it, and each replacement adds to it. A trim gives back
// every whole free page.
//
// returnFreedMemory() asks for a trim and returns at once. The trim walks
// every heap, which takes milliseconds when they are large, and holds each
// heap's lock meanwhile: it runs on a thread of its own, at a low priority,
// once no other call has come for a second, one trim for a burst of calls.
// Any thread; never throws.

#include "runtime/executor.h"

#include <tuple>
#include <utility>

namespace sorvalind {

void returnFreedMemory() noexcept;

namespace detail {
template <class... Values> auto releasing(Values... values) {
    return [held = std::make_tuple(std::move(values)...)]() mutable {
        { const auto gone = std::move(held); }
        returnFreedMemory();
    };
}
} // namespace detail

// Lets go of `values` on `executor` (a worker: freeing a library-sized list
// itself takes milliseconds), then returns the memory they held.
template <class... Values> void releaseOn(Executor& executor, Values... values) {
    executor.post(detail::releasing(std::move(values)...));
}

// The same, `delay` later: for values whose freeing would compete for the
// allocator with work that must come first.
template <class... Values> void releaseAfter(Executor& executor, SteadyDuration delay, Values... values) {
    executor.postAfter(delay, detail::releasing(std::move(values)...));
}

} // namespace sorvalind
