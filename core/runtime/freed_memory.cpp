#include "runtime/freed_memory.h"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace sorvalind {

void returnFreedMemory() noexcept {
#if defined(__GLIBC__)
    static std::mutex trimming;
    const std::unique_lock running(trimming, std::try_to_lock);
    if (running.owns_lock()) malloc_trim(0);
#endif
}

} // namespace sorvalind
