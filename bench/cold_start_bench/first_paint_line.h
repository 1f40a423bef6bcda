#pragma once
// The line each program of the start-up benchmark prints at its end point,
// the same as the application's first-paint switch prints: the moment on
// the steady clock (shared by every process of the machine) and the
// resident set.

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <string>

namespace sorvalind::bench {

inline std::size_t ownResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            std::size_t kibibytes = 0;
            status >> kibibytes;
            return kibibytes * 1024;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

inline void printFirstPaintLine(const char* what) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("first-paint %s %lld %zu\n", what,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()),
                ownResidentBytes());
    std::fflush(stdout);
}

} // namespace sorvalind::bench
