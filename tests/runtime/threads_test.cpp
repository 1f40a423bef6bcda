/*
 * Tests for SerialQueue, WorkerPool, their ThreadExecutor base, runOn, callSync and InlineClaim:
 * the order posted work and timers run in, what shutdown runs or drops, thread priority, and how
 * values and exceptions cross executors. Tasks change shared test state through a Latch, and the
 * test thread blocks on it with a ten second bound. A ManualExecutor on a VirtualClock plays the
 * main executor; its completions run only when the test drives it with runUntilIdle or runUntil.
 */
#include "runtime/async_call.h"
#include "runtime/manual_executor.h"
#include "runtime/thread_executor.h"
#include "runtime/virtual_clock.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace sorvalind {
namespace {

using namespace std::chrono_literals;

// Waits (bounded, only to avoid hanging the run) until `done()` holds.
class Latch {
public:
    // Applies the change under the mutex, so a waiter's predicate never sees it half done. It
    // notifies only after the lock is released, so woken waiters do not block on it again.
    void update(const std::function<void()>& change) {
        {
            std::lock_guard lock(mutex_);
            change();
        }
        changed_.notify_all();
    }
    bool waitFor(const std::function<bool()>& done) {
        std::unique_lock lock(mutex_);
        // The predicate is checked again on every wake, so spurious wakeups are harmless; false
        // means `done` still failed after ten seconds.
        return changed_.wait_for(lock, 10s, done);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

// Four producers post 2000 tasks each. `running` goes above zero only while a task runs: a nonzero
// value from fetch_add means two tasks overlapped.
TEST(SerialQueue, RunsAllPostsOneAtATimeKeepingEachProducersOrder) {
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 2000;
    std::vector<std::vector<int>> received(kProducers); // touched only on the queue
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    Latch latch;
    int done = 0;
    {
        SerialQueue queue("test-serial");
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p) {
            producers.emplace_back([&, p] {
                for (int i = 0; i < kPerProducer; ++i) {
                    queue.post([&, p, i] {
                        if (running.fetch_add(1) != 0) overlapped = true;
                        EXPECT_TRUE(queue.isCurrent());
                        received[p].push_back(i);
                        running.fetch_sub(1);
                        // Each producer's last task counts it as finished. `done` is changed only
                        // under the latch's mutex, which the waiter's predicate also reads.
                        if (i == kPerProducer - 1) latch.update([&] { ++done; });
                    });
                }
            });
        }
        for (auto& t : producers)
            t.join();
        // The test thread is not the queue's thread, even while the queue runs its work.
        EXPECT_FALSE(queue.isCurrent());
        // Once all four last tasks have run, the queue's destructor at the closing brace joins its
        // thread. Only after that are `received` and `overlapped` read without a lock.
        ASSERT_TRUE(latch.waitFor([&] { return done == kProducers; }));
    }
    EXPECT_FALSE(overlapped);
    for (int p = 0; p < kProducers; ++p) {
        ASSERT_EQ(received[p].size(), static_cast<std::size_t>(kPerProducer));
        for (int i = 0; i < kPerProducer; ++i)
            ASSERT_EQ(received[p][i], i);
    }
}

TEST(ThreadExecutor, TimersFireInTimeOrderAndShutdownRunsReadyWorkButDropsTimers) {
    std::vector<int> order;
    Latch latch;
    auto released = std::make_shared<int>(0);
    std::weak_ptr<int> watch = released;
    {
        SerialQueue queue;
        auto base = queue.clock().now();
        // Posted out of order; a tie keeps posting order.
        queue.postAt(base + 30ms, [&] { latch.update([&] { order.push_back(3); }); });
        queue.postAt(base + 10ms, [&] { latch.update([&] { order.push_back(1); }); });
        queue.postAt(base + 10ms, [&] { latch.update([&] { order.push_back(2); }); });
        ASSERT_TRUE(latch.waitFor([&] { return order.size() == 3; }));
        // The capture takes the only owner of `released`, so `watch` expires only when the queue
        // destroys this never-run timer task.
        queue.postAfter(1h, [released = std::move(released)] { FAIL() << "dropped at shutdown"; });
        queue.post([&] { latch.update([&] { order.push_back(4); }); });
    }
    // Task 4 was ready when the destructor began and ran; the timer's FAIL never fired.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(watch.expired());
}

// A task that keeps calling its executor while the executor is destroyed
// (a ticking timer that posts its next tick): the threads are joined before
// the object stops being a SerialQueue or a WorkerPool, so ThreadSanitizer
// sees no call racing the destructor.
TEST(ThreadExecutor, ATaskThatKeepsPostingToItsExecutorOutlivesNoneOfItsCalls) {
    // Twenty rounds give the race between posting and destruction many chances to show.
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> posts{0};
        // Both executors are held as ThreadExecutor, so reset runs each one's destructor through
        // the base pointer.
        std::unique_ptr<ThreadExecutor> executors[] = {std::make_unique<SerialQueue>("test-ticks"),
                                                       std::make_unique<WorkerPool>(2, "test-ticks")};
        for (auto& executor : executors) {
            ThreadExecutor* target = executor.get();
            // Each task posts 200 one-millisecond timers to its own executor, and reset below may
            // begin while this loop is still posting.
            target->post([target, &posts] {
                for (int i = 0; i < 200; ++i) {
                    target->postAfter(1ms, [] {});
                    ++posts;
                }
            });
        }
        for (auto& executor : executors)
            executor.reset();
        // 400 is 200 posts on each of the two executors. Every posting task finished its loop
        // before reset returned.
        EXPECT_EQ(posts.load(), 400);
    }
}

TEST(WorkerPool, RunsWorkConcurrentlyAndJoinsOnDestruction) {
    Latch latch;
    int arrived = 0;
    std::atomic<int> sawAll{0};
    {
        // The pool's destructor at the closing brace joins its three threads before `arrived` and
        // `sawAll` are read.
        WorkerPool pool(3, "test-pool");
        // Three tasks that wait for each other can only finish on three threads.
        for (int i = 0; i < 3; ++i) {
            pool.post([&] {
                latch.update([&] { ++arrived; });
                // With fewer than three threads, the waiting tasks would hold every thread and
                // waitFor would time out after ten seconds, leaving sawAll below 3.
                if (latch.waitFor([&] { return arrived == 3; })) ++sawAll;
            });
        }
    }
    EXPECT_EQ(arrived, 3);
    EXPECT_EQ(sawAll, 3);
}

TEST(SerialQueue, AYieldingQueueRunsBelowTheThreadsThatWaitOnIt) {
    // getpriority with a thread id reads the nice value of that one thread, not the whole process.
    auto niceness = [] { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); };
    SerialQueue normal("test-normal");
    SerialQueue yielding("test-yielding", ThreadPriority::yielding);
    const int here = niceness();
    EXPECT_EQ(callSync(normal, niceness), here);
    // A yielding queue runs five nice steps lower, clamped at 19, the highest nice value: from 0
    // it is 5, from 17 it is 19.
    EXPECT_EQ(callSync(yielding, niceness), std::min(here + 5, 19));
    EXPECT_EQ(niceness(), here) << "only the queue's own thread changes";
}

TEST(RunOn, DeliversValueOrExceptionOnTheTargetExecutor) {
    VirtualClock clock;
    ManualExecutor main(clock);
    WorkerPool workers(2);

    std::optional<Outcome<std::string>> text;
    std::optional<Outcome<void>> failure;
    std::thread::id mainThread = std::this_thread::get_id(), textThread, failureThread;
    // runOn runs the work on `workers` and hands its Outcome to the completion on `main`.
    runOn(
        workers, main,
        [&] {
            EXPECT_TRUE(workers.isCurrent());
            return std::string("from worker");
        },
        [&](Outcome<std::string> o) {
            textThread = std::this_thread::get_id();
            text = std::move(o);
        });
    runOn(
        workers, main, [] { throw std::invalid_argument("bad"); },
        [&](Outcome<void> o) {
            failureThread = std::this_thread::get_id();
            failure = std::move(o);
        });
    // Move-only results travel too.
    std::unique_ptr<int> owned;
    runOn(
        workers, main, [] { return std::make_unique<int>(9); },
        [&](Outcome<std::unique_ptr<int>> o) { owned = std::move(o).get(); });
    // The completions run only while main is driven here, so all three optionals stay empty until
    // this call.
    ASSERT_TRUE(main.runUntil([&] { return text && failure && owned; }));
    EXPECT_EQ(*owned, 9);
    // ManualExecutor runs tasks on the thread that drives it, so completions land on the test
    // thread.
    EXPECT_EQ(textThread, mainThread);
    EXPECT_EQ(failureThread, mainThread);
    EXPECT_EQ(text->get(), "from worker");
    EXPECT_FALSE(failure->hasValue());
    EXPECT_THROW(failure->get(), std::invalid_argument);
}

TEST(RunOn, WorkDroppedByAStoppedWorkerCompletesWithCancellation) {
    VirtualClock clock;
    ManualExecutor main(clock);
    auto worker = std::make_unique<SerialQueue>();
    // The queue is stopped before anything is posted, so the work is dropped with its move-only
    // capture.
    worker->shutdown();
    std::optional<Outcome<int>> result;
    auto moveOnly = std::make_unique<int>(7);
    runOn(
        *worker, main, [p = std::move(moveOnly)] { return *p; },
        [&](Outcome<int> o) { result = std::move(o); });
    main.runUntilIdle();
    ASSERT_TRUE(result);
    // The completion still runs on main, with a CancellationError in place of a value.
    EXPECT_THROW(result->get(), CancellationError);
}

TEST(CallSync, ReturnsRethrowsAndRunsInlineOnTheQueueItself) {
    SerialQueue queue;
    // callSync blocks the caller until the queue has run the callable, then returns its value or
    // rethrows its exception.
    EXPECT_EQ(callSync(queue, [] { return 42; }), 42);
    EXPECT_THROW(callSync(queue, [] { throw std::out_of_range("x"); }), std::out_of_range);
    // A nested call on the same queue would wait for itself; it runs inline.
    EXPECT_EQ(callSync(queue, [&] { return callSync(queue, [&] { return queue.isCurrent(); }); }), true);

    queue.shutdown();
    // After shutdown, nothing can run the callable, so callSync throws instead of waiting forever.
    EXPECT_THROW(callSync(queue, [] {}), CancellationError);
}

TEST(InlineClaim, StandsInForAnIdleQueueAndHoldsBackItsTasksUntilItEnds) {
    std::vector<int> order; // touched by the claiming thread, then the queue
    Latch latch;
    bool ran = false;
    // Declared last: its thread stops before what its tasks touch goes.
    SerialQueue queue("test-claim");
    {
        // The claim lets this thread act as the idle queue: isCurrent holds here until the claim
        // ends.
        ThreadExecutor::InlineClaim claim(queue);
        ASSERT_TRUE(claim.held());
        EXPECT_TRUE(queue.isCurrent());
        // A second claim, from any thread, waits its turn like a task.
        std::thread other([&] { EXPECT_FALSE(ThreadExecutor::InlineClaim(queue).held()); });
        other.join();
        queue.post([&] {
            latch.update([&] {
                order.push_back(2);
                ran = true;
            });
        });
        // The pause gives the queue time to run the posted task early if the claim did not hold it
        // back; order {1, 2} shows it waited.
        std::this_thread::sleep_for(20ms);
        order.push_back(1);
    }
    EXPECT_FALSE(queue.isCurrent());
    ASSERT_TRUE(latch.waitFor([&] { return ran; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(InlineClaim, IsRefusedWhileTheExecutorHasWorkOrMoreThanOneThreadOrHasStopped) {
    Latch latch;
    bool started = false;
    bool release = false;
    SerialQueue queue("test-claim");
    queue.post([&] {
        latch.update([&] { started = true; });
        // The task blocks on the latch until the test sets `release`, so the queue stays busy
        // during the first claim.
        latch.waitFor([&] { return release; });
    });
    ASSERT_TRUE(latch.waitFor([&] { return started; }));
    EXPECT_FALSE(ThreadExecutor::InlineClaim(queue).held()) << "a task is running";
    // A second task waits in line, so the queue is not idle until both have run.
    queue.post([] {});
    latch.update([&] { release = true; });
    // The queue's thread leaves the task a moment after its result is out.
    bool idle = false;
    // Up to 10000 tries, one millisecond apart, give the queue's thread time to finish both tasks.
    for (int attempt = 0; attempt < 10000 && !idle; ++attempt) {
        idle = ThreadExecutor::InlineClaim(queue).held();
        if (!idle) std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(idle) << "idle again";

    WorkerPool pool(2, "test-claim-pool");
    // A pool with two threads refuses the claim even when it has no work.
    EXPECT_FALSE(ThreadExecutor::InlineClaim(pool).held());

    queue.shutdown();
    EXPECT_FALSE(ThreadExecutor::InlineClaim(queue).held());
}

TEST(InlineClaim, AShutdownDuringTheClaimWaitsForItsEnd) {
    std::atomic<bool> stopped{false};
    SerialQueue queue("test-claim");
    // The claim lives in an optional so the test can end it at a moment of its own choosing.
    std::optional<ThreadExecutor::InlineClaim> claim(std::in_place, queue);
    ASSERT_TRUE(claim->held());
    std::thread stopper([&] {
        queue.shutdown();
        stopped = true;
    });
    // Twenty milliseconds give the stopper time to finish if shutdown wrongly ignored the standing
    // claim.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(stopped) << "the queue's thread must not end while the claim stands in for it";
    // Ending the claim frees the queue's thread, so shutdown returns and `stopper` can be joined.
    claim.reset();
    stopper.join();
    EXPECT_TRUE(stopped);
}

} // namespace
} // namespace sorvalind
