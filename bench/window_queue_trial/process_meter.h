#pragma once
// What the window trial reads of the program from outside, in /proc: the
// processor time of its GUI thread (the main thread, whose id is the
// process's) and of each thread, its resident set and its high-water mark;
// and a trace of those times that tells when the program went quiet.
// The benchmark's thread only.

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace sorvalind::bench {

class ProcessMeter {
public:
    explicit ProcessMeter(pid_t pid);

    // Seconds the GUI thread ran: the scheduler's nanosecond count, or,
    // where the kernel keeps none, the 10 ms ticks of its user and system
    // time.
    double guiSeconds() const;
    // Seconds its threads now running ran, as guiSeconds() counts, but for
    // those of the sound (the decoder, its transfers, the sound server's
    // connection), which run on for as long as a song plays.
    double workSeconds() const;
    // Each thread's name and time by its id.
    struct ThreadTime {
        std::string name;
        double seconds = 0;
    };
    using ThreadTimes = std::map<long, ThreadTime>;
    ThreadTimes threadTimes() const;
    // The threads' time since `before`, the most first (a thread started
    // since counts from nothing).
    std::vector<ThreadTime> threadsSince(const ThreadTimes& before) const;
    // VmRSS and VmHWM, in bytes; 0 once the process is gone.
    std::size_t resident() const;
    std::size_t peak() const;

private:
    std::string folder_;
};

// The GUI thread's time and the program's work at one moment.
struct CpuSample {
    std::chrono::steady_clock::time_point at;
    double gui = 0;
    double work = 0;
};

// The processor times sampled through a step. Quiet is a span of
// `quietSpan` in which the program's work took no more than `allowance`
// seconds (an idle player still ticks): the work a step started on the
// workers has ended too, and what they handed back to the GUI thread. It is
// looked for from the newest busy mark on.
class CpuTrace {
public:
    CpuTrace(const ProcessMeter& meter, std::chrono::milliseconds quietSpan, double allowance);

    // Takes a sample; true once the samples from the quiet mark on make a
    // quiet span.
    bool sample();
    // Moves the quiet mark to the newest sample: what came before does not
    // count (the step still waited for a result then).
    void markBusy() noexcept { quietFrom_ = samples_.size() - 1; }

    const CpuSample& first() const noexcept { return samples_.front(); }
    const CpuSample& last() const noexcept { return samples_.back(); }
    // Where the quiet span began.
    const CpuSample& quiet() const noexcept { return samples_[quietFrom_]; }
    // The most time the GUI thread ran within any `span` of the trace.
    double busiestWithin(std::chrono::milliseconds span) const;

private:
    const ProcessMeter& meter_;
    std::chrono::milliseconds quietSpan_;
    double allowance_;
    std::vector<CpuSample> samples_;
    std::size_t quietFrom_ = 0;
};

// Samples until the program is quiet (true), for at most `bound`.
bool waitQuiet(CpuTrace& trace, std::chrono::milliseconds bound);

} // namespace sorvalind::bench
