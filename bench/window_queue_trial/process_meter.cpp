/*
 * Reads the program's processor times and memory from outside, from the files under /proc/<pid>:
 * each thread's stat, schedstat and comm under task/, and the status file for the resident set.
 * The GUI thread's time comes from the task whose id is the process's own; the work time sums the
 * threads but for the sound's. CpuTrace keeps cumulative samples of both and a quiet mark it moves
 * whenever work since the mark exceeds its allowance; waitQuiet polls it every millisecond until a
 * quiet span shows or the bound passes.
 */
#include "window_queue_trial/process_meter.h"

#include "store_bench/bench_timing.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include <unistd.h>

namespace sorvalind::bench {

ProcessMeter::ProcessMeter(pid_t pid) : folder_("/proc/" + std::to_string(pid)) {}

namespace {

// utime + stime of a /proc stat file, in seconds.
double statSeconds(const std::string& file) {
    std::ifstream stat(file);
    std::string line;
    std::getline(stat, line);
    // The fields after the command, whose parentheses may hold spaces.
    const auto end = line.rfind(')');
    // A missing or unreadable file, as for a thread that has just ended, counts as 0 seconds.
    if (end == std::string::npos) return 0;
    // Skipping ") " leaves the state as the first field here.
    std::istringstream fields(line.substr(end + 2));
    std::string field;
    long long user = 0;
    long long system = 0;
    // utime and stime are the 14th and 15th fields, the 12th and 13th here.
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i == 12) user = std::stoll(field);
        if (i == 13) system = std::stoll(field);
    }
    // Ticks over ticks a second, e.g. 250 ticks at 100 a second give 2.5 s.
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

} // namespace

double ProcessMeter::guiSeconds() const {
    // Dropping "/proc/" leaves the pid, which is also the main thread's task id.
    const std::string thread = folder_ + "/task/" + folder_.substr(6);
    std::ifstream schedule(thread + "/schedstat");
    long long nanoseconds = 0;
    // The first number of schedstat is the thread's run time in nanoseconds; without one the stat
    // ticks are used.
    if (schedule >> nanoseconds) return static_cast<double>(nanoseconds) * 1e-9;
    return statSeconds(thread + "/stat");
}

double ProcessMeter::workSeconds() const {
    double seconds = 0;
    for (const auto& [id, thread] : threadTimes())
        if (thread.name != "decoder" && thread.name != "audio-streams" && thread.name != "threaded-ml")
            seconds += thread.seconds;
    return seconds;
}

ProcessMeter::ThreadTimes ProcessMeter::threadTimes() const {
    ThreadTimes times;
    std::error_code error;
    // With the error_code form, a process that is gone gives an empty map instead of throwing.
    for (const auto& task : std::filesystem::directory_iterator(folder_ + "/task", error)) {
        ThreadTime time;
        std::ifstream(task.path() / "comm") >> time.name;
        time.seconds = statSeconds((task.path() / "stat").string());
        if (std::ifstream schedule(task.path() / "schedstat"); schedule) {
            long long nanoseconds = 0;
            if (schedule >> nanoseconds) time.seconds = static_cast<double>(nanoseconds) * 1e-9;
        }
        // Keyed by the task folder's name, the thread id, so threadsSince can match threads across
        // calls.
        times[std::stol(task.path().filename().string())] = time;
    }
    return times;
}

std::vector<ProcessMeter::ThreadTime> ProcessMeter::threadsSince(const ThreadTimes& before) const {
    std::vector<ThreadTime> since;
    for (auto& [id, time] : threadTimes()) {
        const auto earlier = before.find(id);
        since.push_back({time.name, time.seconds - (earlier == before.end() ? 0 : earlier->second.seconds)});
    }
    std::sort(since.begin(), since.end(),
              [](const ThreadTime& a, const ThreadTime& b) { return a.seconds > b.seconds; });
    return since;
}

std::size_t ProcessMeter::resident() const {
    return statusBytes(folder_ + "/status", "VmRSS:");
}

std::size_t ProcessMeter::peak() const {
    return statusBytes(folder_ + "/status", "VmHWM:");
}

CpuTrace::CpuTrace(const ProcessMeter& meter, std::chrono::milliseconds quietSpan, double allowance)
    : meter_(meter), quietSpan_(quietSpan),
      allowance_(allowance), samples_{{std::chrono::steady_clock::now(), meter.guiSeconds(),
                                       meter.workSeconds()}} {}

bool CpuTrace::sample() {
    samples_.push_back({std::chrono::steady_clock::now(), meter_.guiSeconds(), meter_.workSeconds()});
    // Work is cumulative, so this is the work since the mark: with allowance 0.005, a rise of 0.01
    // s moves the mark here and the span starts over.
    if (samples_.back().work - quiet().work > allowance_) {
        markBusy();
        return false;
    }
    // With a 500 ms span, quiet once the newest sample is 500 ms past the mark.
    return samples_.back().at - quiet().at >= quietSpan_;
}

double CpuTrace::busiestWithin(std::chrono::milliseconds span) const {
    double most = 0;
    std::size_t first = 0;
    // A sliding window over time-ordered samples: first moves up until the window spans at most
    // `span`, and the gui difference is what the GUI thread ran inside it.
    for (std::size_t last = 0; last < samples_.size(); ++last) {
        while (samples_[last].at - samples_[first].at > span)
            ++first;
        most = std::max(most, samples_[last].gui - samples_[first].gui);
    }
    return most;
}

bool waitQuiet(CpuTrace& trace, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (trace.sample()) return true;
    }
    return false;
}

} // namespace sorvalind::bench
