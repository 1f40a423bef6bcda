/*
 * Summarises benchmark runs: wall-clock seconds from the steady clock, order statistics over
 * collected samples, resident-memory figures read from the process's status file, and short
 * printable texts for durations, ratios and sizes.
 */
#include "store_bench/bench_timing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <sstream>

namespace sorvalind::bench {

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Samples::total() const {
    return std::accumulate(seconds_.begin(), seconds_.end(), 0.0);
}

// Takes the ceil(fraction × n)-th smallest sample: with 9 samples the median is ceil(4.5) = 5th,
// and with 200 samples p99 is the 198th; sorting a copy leaves the samples in the order they were
// taken.
double Samples::quantile(double fraction) const {
    if (seconds_.empty()) return 0;
    std::vector<double> sorted = seconds_;
    std::sort(sorted.begin(), sorted.end());
    const auto index = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size()))) - 1;
    return sorted[std::min(index, sorted.size() - 1)];
}

std::size_t statusBytes(const std::string& file, const std::string& key) {
    std::ifstream status(file);
    std::string line;
    while (std::getline(status, line)) {
        // A prefix test: only the line that starts with the key is read, and a value that fails to
        // parse gives 0.
        if (line.rfind(key, 0) == 0) {
            std::istringstream fields(line.substr(key.size()));
            std::size_t kibibytes = 0;
            fields >> kibibytes;
            // The status file gives these sizes in kB, that is kibibytes, so they are scaled to
            // bytes.
            return kibibytes * 1024;
        }
    }
    return 0;
}

std::size_t peakResidentBytes() {
    return statusBytes("/proc/self/status", "VmHWM:");
}

std::size_t residentBytes() {
    return statusBytes("/proc/self/status", "VmRSS:");
}

bool resetPeakResident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

std::string duration(double seconds) {
    char text[32];
    // Units are picked by size: 0.0004 s prints "400.0 us", 0.25 s "250.00 ms", 3 s "3.00 s".
    if (seconds < 1e-3)
        std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
    else if (seconds < 1)
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    else
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

std::string ratio(double value, double floor) {
    char text[32];
    // A floor of zero or less prints "0.00x" rather than dividing by it.
    std::snprintf(text, sizeof text, "%.2fx", floor > 0 ? value / floor : 0.0);
    return text;
}

std::string mebibytes(std::size_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

} // namespace sorvalind::bench
