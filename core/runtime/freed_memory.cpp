#include "runtime/freed_memory.h"

#include "runtime/clock.h"
#include "runtime/thread_executor.h"

#include <atomic>
#include <chrono>
#include <cstdint>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace sorvalind {

namespace {

using namespace std::chrono_literals;

// A trim holds each heap's lock while it walks it, and the threads that
// allocate there wait: it runs once the frees have been quiet this long, so
// that a burst of them (a refresh replaces the lists page after page) ends
// in one trim, after the work that freed them.
constexpr auto quietBeforeTrim = 1s;

Executor& trimmer() {
    // The clock first: the queue's timers use it until the queue is gone.
    static const SteadyClock& clock = systemSteadyClock();
    static SerialQueue queue("memory-trim", ThreadPriority::yielding);
    (void)clock;
    return queue;
}

std::atomic<std::uint64_t> requests{0};

} // namespace

void returnFreedMemory() noexcept {
#if defined(__GLIBC__)
    try {
        const std::uint64_t request = ++requests;
        trimmer().postAfter(quietBeforeTrim, [request] {
            if (requests.load() == request) malloc_trim(0);
        });
    } catch (...) {
        // No memory to ask with: the freed memory stays until the next.
    }
#endif
}

} // namespace sorvalind
