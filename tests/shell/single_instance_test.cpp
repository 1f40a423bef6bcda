// One instance per profile, within this process: a later launch asks the
// holder of the lock over its socket, and an instance that is quitting tells
// it so instead of coming forward, so that the launch waits for its lock.

#include "shell/single_instance.h"
#include "support/paths.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <optional>
#include <string>

namespace sorvalind::test {
namespace {

using namespace std::chrono_literals;

// A runtime folder of this test's own, so the lock and socket are not the
// user's; the earlier value comes back afterwards.
struct SingleInstanceTest : ::testing::Test {
    TempDir runtime;
    std::optional<std::string> saved;

    void SetUp() override {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved = old;
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    }
    void TearDown() override {
        saved ? ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
    }

    // Asks off this thread, serving the socket here until the answer came.
    static SingleInstance::Answer ask() {
        auto answer = std::async(std::launch::async, [] { return SingleInstance::askRunningInstance(10s); });
        while (answer.wait_for(5ms) != std::future_status::ready)
            QCoreApplication::processEvents();
        return answer.get();
    }
};

TEST_F(SingleInstanceTest, TheHolderAnswersRaisedOrQuittingAsItStands) {
    auto first = SingleInstance::claim();
    ASSERT_TRUE(first);
    EXPECT_FALSE(SingleInstance::claim());
    bool quitting = false;
    int raises = 0;
    ASSERT_TRUE(first->listen([&] {
        if (quitting) return false;
        ++raises;
        return true;
    }));

    EXPECT_EQ(ask(), SingleInstance::Answer::raised);
    EXPECT_EQ(raises, 1);
    quitting = true;
    EXPECT_EQ(ask(), SingleInstance::Answer::quitting);
    EXPECT_EQ(raises, 1);
}

TEST_F(SingleInstanceTest, ALaunchWaitsForTheLockOfAQuittingInstanceWithinItsBound) {
    auto first = SingleInstance::claim();
    ASSERT_TRUE(first);
    // Held throughout: the wait gives up at its bound.
    EXPECT_FALSE(SingleInstance::claimWithin(100ms));

    auto waiting = std::async(std::launch::async, [] { return SingleInstance::claimWithin(60s); });
    EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
    first.reset();
    auto second = waiting.get();
    EXPECT_TRUE(second);
    EXPECT_FALSE(SingleInstance::claim());
}

} // namespace
} // namespace sorvalind::test
