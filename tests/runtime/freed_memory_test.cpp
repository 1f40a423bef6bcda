#include "runtime/freed_memory.h"
#include "runtime/manual_executor.h"
#include "runtime/virtual_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace sorvalind {
namespace {

using namespace std::chrono_literals;

double residentMiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    return 0;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool ownAllocator = true;
#else
constexpr bool ownAllocator = false;
#endif

// A list freed on a worker while smaller values made beside it live on, as
// a replaced queue's songs are freed while the rest of the program's values
// stay: its memory is scattered between theirs, and only a trim gives it
// back.
TEST(FreedMemory, AListFreedBetweenLiveValuesGoesBackToTheSystem) {
    if (ownAllocator) GTEST_SKIP() << "the sanitizer's allocator keeps its own heaps";
    double freed = 0;
    double returned = 0;
    std::thread worker([&] {
        constexpr int count = 200'000;
        std::vector<std::unique_ptr<char[]>> list;
        std::vector<std::unique_ptr<char[]>> kept;
        list.reserve(count);
        kept.reserve(count);
        // Runs of the list's values, each a few pages long, between the
        // live ones.
        for (int index = 0; index < count; ++index) {
            list.push_back(std::make_unique<char[]>(1000));
            if (index % 16 == 0) kept.push_back(std::make_unique<char[]>(24));
        }
        const double full = residentMiB();
        { const auto gone = std::move(list); }
        freed = full - residentMiB();
        const double before = residentMiB();
        returnFreedMemory();
        // The trim comes a moment later, on a thread of its own.
        const auto end = std::chrono::steady_clock::now() + 30s;
        while ((returned = before - residentMiB()) < 100 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(50ms);
    });
    worker.join();
    // About 190 MiB were freed; little of it left the process by itself.
    EXPECT_LT(freed, 50) << "freed memory left without a trim";
    EXPECT_GT(returned, 100) << "freed " << freed << " MiB at once";
}

TEST(FreedMemory, ReleaseOnLetsGoOfTheValuesOnTheExecutor) {
    VirtualClock clock;
    ManualExecutor executor(clock);
    auto value = std::make_shared<std::vector<int>>(1000);
    const std::weak_ptr<std::vector<int>> watched = value;
    releaseOn(executor, std::move(value), std::string("beside"));
    EXPECT_FALSE(watched.expired()) << "nothing is freed on the caller";
    executor.runUntilIdle();
    EXPECT_TRUE(watched.expired());
}

} // namespace
} // namespace sorvalind
