/*
 * Tests FileTransfer, which downloads a request built by APIClient into a private transfer folder
 * while a loopback fake server plays the other side; they also test ProgressThrottle and
 * prepareTransferFolder on their own. The fixture runs each download on a separate thread with
 * std::async. It then pumps the ManualExecutor `main` until the future is ready. Time moves only
 * when a test advances the VirtualClock, so the throttle's windows can be checked exactly. The two
 * progress callbacks can fire from another thread, so they append to `fractions` and `counts`
 * under `mutex`, and tests read those vectors only while holding it.
 */
#include "downloads/file_transfer.h"

#include "downloads/progress_throttle.h"
#include "downloads/transfer_folder.h"
#include "errors/api_error.h"
#include "errors/audio_failure.h"
#include "errors/url_error.h"
#include "http/network_security.h"
#include "loopback/fake_subsonic_server.h"
#include "platform/crypto/digest.h"
#include "runtime/cancellation.h"
#include "runtime/manual_executor.h"
#include "runtime/virtual_clock.h"
#include "server/api_client.h"
#include "support/drive_until.h"
#include "support/paths.h"

#include <gtest/gtest.h>

#include <future>
#include <httplib.h>
#include <sys/stat.h>

namespace sorvalind {
namespace {

using namespace std::chrono_literals;
using loopback::FakeFault;
using loopback::FakeSubsonicServer;

// Returns 0 when the folder was never created, so the "nothing left behind" checks also pass when
// a transfer fails before it makes its folder.
std::size_t filesIn(const std::filesystem::path& folder) {
    if (!std::filesystem::exists(folder)) return 0;
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

struct FileTransferTest : ::testing::Test {
    loopback::FakeSubsonicServer server;
    test::TempDir dir;
    // The folder's parents do not exist beforehand, so the transfer must create the whole chain;
    // one test checks the folder's mode afterwards.
    std::filesystem::path folder = dir.path() / "server" / "Transfers";
    VirtualClock clock;
    ManualExecutor main{clock};
    std::shared_ptr<HttpTransport> session = NetworkSecurity::session();
    APIClient client{ServerConfiguration(server.baseUrl(), "alice", true), "sesame", main, session};
    // 300,000 bytes of 'x'. The empty-body case clears it, and the server handler reads it by
    // reference on each request.
    std::string body = std::string(300'000, 'x');

    // Filled by the two progress callbacks of makeTransfer: fraction reports, then (received,
    // expected) byte counts, both guarded by `mutex`.
    std::vector<double> fractions;
    std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> counts;
    std::mutex mutex;

    void SetUp() override {
        // Captures `this`, so every download answer sends the current `body`. Clearing it before a
        // request changes what the server sends.
        server.setMethod("download", [this](const loopback::FakeRequest&, httplib::Response& res) {
            res.set_content(body, "audio/flac");
        });
    }

    std::unique_ptr<FileTransfer> makeTransfer() {
        // The first callback gets a completed fraction, and the second gets the bytes received
        // with the expected length when it is known.
        return std::make_unique<FileTransfer>(
            session, folder, main,
            [this](double fraction) {
                std::lock_guard lock(mutex);
                fractions.push_back(fraction);
            },
            [this](std::int64_t received, std::optional<std::int64_t> expected) {
                std::lock_guard lock(mutex);
                counts.emplace_back(received, expected);
            });
    }

    std::future<FileTransfer::Result> start(FileTransfer& transfer) {
        auto request = client.downloadRequest("s1", DownloadQuality::original);
        // download blocks, so it runs on its own thread. The request is copied in, but `transfer`
        // is held by reference, so the caller must keep it alive until the future is done.
        return std::async(std::launch::async, [&transfer, request] { return transfer.download(request); });
    }

    FileTransfer::Result finish(std::future<FileTransfer::Result>& result) {
        // Runs the main executor's work until the future is ready, then get() returns the result
        // or rethrows whatever download threw.
        test::driveUntil(main, [&] { return result.wait_for(0s) == std::future_status::ready; });
        return result.get();
    }
};

TEST_F(FileTransferTest, StreamsTheBodyIntoAPrivatePartFile) {
    auto transfer = makeTransfer();
    auto pending = start(*transfer);
    auto result = finish(pending);

    EXPECT_EQ(result.response.status, 200);
    EXPECT_EQ(result.file.parent_path(), folder);
    EXPECT_EQ(result.file.extension(), ".part");
    // The stem must be a UUID written without any of the letters a–f, so the hex digits are upper
    // case.
    EXPECT_TRUE(isUUID(result.file.stem().string()));
    for (char c : result.file.stem().string())
        EXPECT_FALSE(c >= 'a' && c <= 'f');
    EXPECT_EQ(test::readFile(result.file), body);

    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // Only the owner may read, write or enter the folder (0700).
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // Asking for identity encoding means the bytes on disk are exactly the bytes the server sent.
    EXPECT_EQ(requests[0].header("Accept-Encoding"), "identity");

    // Time stands still: the first report passes, later ones are held back
    // until the one that completes the length.
    std::lock_guard lock(mutex);
    // The clock never moves, so at most two reports get through: the first one and the one that
    // reaches 300,000 of 300,000.
    ASSERT_GE(fractions.size(), 1u);
    EXPECT_LE(fractions.size(), 2u);
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
    EXPECT_EQ(counts.back(), (std::pair<std::int64_t, std::optional<std::int64_t>>(300'000, 300'000)));
}

TEST_F(FileTransferTest, RefusedAnswersLeaveNothingBehind) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void(std::exception_ptr)> check;
    };
    // Builds a check that rethrows the captured exception and expects an APIError of the http kind
    // carrying the given status.
    auto httpStatus = [](int status) {
        return [status](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const APIError& api) {
                EXPECT_EQ(api.kind(), APIError::Case::http);
                EXPECT_EQ(api.code(), status);
            }
        };
    };
    auto invalid = [](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const AudioFailure& failure) {
            EXPECT_EQ(failure.kind(), AudioFailure::Case::invalidResponse);
        }
    };
    // The empty-body case comes last because its arrange step clears `body` for good. Earlier
    // cases still send the full 300,000 bytes.
    const Case cases[] = {
        {"server error", [&] { server.injectFault(loopback::FakeFault::status(500), 1, "download"); },
         httpStatus(500)},
        {"redirect",
         [&] {
             // The redirect applies to a single download request and must come back as a 302 error
             // rather than be followed.
             server.injectFault(loopback::FakeFault::redirectTo(server.baseUrl() + "/elsewhere"), 1,
                                "download");
         },
         httpStatus(302)},
        {"empty body", [&] { body.clear(); }, invalid},
    };
    bool elsewhereRequested = false;
    // Records any visit to the redirect target. The final check proves that no case followed the
    // redirect.
    server.setRoute("/elsewhere", [&](const loopback::FakeRequest&, httplib::Response& res) {
        elsewhereRequested = true;
        res.set_content(body, "audio/flac");
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        auto transfer = makeTransfer();
        auto pending = start(*transfer);
        std::exception_ptr error;
        try {
            finish(pending);
        } catch (...) {
            error = std::current_exception();
        }
        ASSERT_TRUE(error);
        c.check(error);
        // After every refused answer the folder holds no part file.
        EXPECT_EQ(filesIn(folder), 0u);
    }
    EXPECT_FALSE(elsewhereRequested);
}

TEST_F(FileTransferTest, CancelBeforeTheStartSendsNothing) {
    auto transfer = makeTransfer();
    // Cancelling before download starts makes it throw CancellationError without sending a single
    // request.
    transfer->cancel();
    auto pending = start(*transfer);
    EXPECT_THROW(finish(pending), CancellationError);
    EXPECT_EQ(server.requestCount("download"), 0u);
}

TEST_F(FileTransferTest, CancelAndTotalTimeoutEndARunningTransfer) {
    for (bool timeout : {false, true}) {
        SCOPED_TRACE(timeout ? "total timeout" : "cancel");
        server.clearRequests();
        // The stalled fault holds the download answer partway through the body until
        // releaseStalled is called.
        server.injectFault(loopback::FakeFault::stalled(), 1, "download");
        auto transfer = makeTransfer();
        auto pending = start(*transfer);
        // Wait until the first half of the body has arrived.
        main.runUntil([&] {
            std::lock_guard lock(mutex);
            return !counts.empty();
        });
        if (timeout) {
            // One second short of totalTimeout the future is still pending. The final second ends
            // it with URLError::timedOut, while cancel gives URLError::cancelled.
            clock.advance(FileTransfer::totalTimeout - 1s);
            EXPECT_EQ(pending.wait_for(0s), std::future_status::timeout);
            clock.advance(1s);
        } else {
            transfer->cancel();
        }
        try {
            finish(pending);
            ADD_FAILURE() << "the transfer succeeded";
        } catch (const URLError& error) {
            EXPECT_EQ(error.code(), timeout ? URLError::timedOut : URLError::cancelled);
        }
        EXPECT_EQ(filesIn(folder), 0u);
        // Lets the held server answer finish, and clears `counts` so that the next iteration's
        // runUntil waits for a fresh report.
        server.releaseStalled();
        std::lock_guard lock(mutex);
        counts.clear();
    }
}

// A transport whose answer comes as a burst of pieces, then nothing until
// the test lets the rest go: a body that stalls with bytes on disk.
class BurstThenStall final : public HttpTransport {
public:
    // The burst sends 10 × 20,000 = 200,000 bytes. The remaining 100,000 follow only after
    // `release`.
    static constexpr std::int64_t piece = 20'000;
    static constexpr int burst = 10;
    static constexpr std::int64_t total = 300'000;

    // Sends the head with the expected length and the ten pieces, then signals `burstSent` and
    // blocks on `release`. The stop token is not consulted, so only the test's set_value ends the
    // wait.
    HttpResponseHead stream(const HttpRequest&, HttpStreamHandler& handler, std::stop_token) override {
        HttpResponseHead head;
        head.status = 200;
        head.expectedContentLength = total;
        handler.onResponse(head);
        const std::string bytes(piece, 'x');
        for (int i = 0; i < burst; ++i)
            handler.onData(bytes);
        burstSent.set_value();
        release.get_future().wait();
        handler.onData(std::string(total - piece * burst, 'x'));
        return head;
    }
    void cancelAll() noexcept override {}
    void invalidate() noexcept override {}

    std::promise<void> burstSent;
    std::promise<void> release;
};

TEST_F(FileTransferTest, AStalledBodyShowsTheBurstsLastCount) {
    auto transport = std::make_shared<BurstThenStall>();
    auto burstSent = transport->burstSent.get_future();
    // There is no fraction callback. Each count is stored with BurstThenStall::total instead of
    // the reported expected length.
    FileTransfer transfer(transport, folder, main, {},
                          [this](std::int64_t received, std::optional<std::int64_t>) {
                              std::lock_guard lock(mutex);
                              counts.emplace_back(received, BurstThenStall::total);
                          });
    auto pending = std::async(std::launch::async, [&] {
        return transfer.download(client.downloadRequest("s1", DownloadQuality::original));
    });
    // Blocks until all ten pieces have been handed to the handler, so the counts below reflect the
    // whole burst.
    burstSent.wait();
    auto received = [&] {
        std::vector<std::int64_t> values;
        std::lock_guard lock(mutex);
        for (const auto& count : counts)
            values.push_back(count.first);
        return values;
    };
    // Time stands still through the burst: only its first piece is shown.
    main.runUntilIdle();
    EXPECT_EQ(received(), std::vector<std::int64_t>{BurstThenStall::piece});
    // At 99 ms the throttle window is still open, so the held 200,000 stays unreported.
    clock.advance(99ms);
    main.runUntilIdle();
    EXPECT_EQ(received().size(), 1u);
    // The window ends during the stall: the bytes on disk are shown.
    clock.advance(1ms);
    main.runUntilIdle();
    EXPECT_EQ(received(), (std::vector<std::int64_t>{BurstThenStall::piece, BurstThenStall::piece * 10}));
    // Another second adds nothing, because no new bytes arrived after the trailing report.
    clock.advance(1s);
    main.runUntilIdle();
    EXPECT_EQ(received().size(), 2u);

    transport->release.set_value();
    finish(pending);
    // The last 100,000 bytes complete the length, so 300,000 is reported at once.
    EXPECT_EQ(received().back(), BurstThenStall::total);
    // Nothing trails a transfer that has returned.
    const auto sent = received().size();
    clock.advance(1s);
    main.runUntilIdle();
    EXPECT_EQ(received().size(), sent);
}

// The first report passes at t=0 and the next is held at t=50. The report that reaches the total
// passes at t=50 and opens a new window. That is why a report at t=149 is held and one at t=150
// passes.
TEST(ProgressThrottle, FirstReportThenTenASecondPlusTheLast) {
    VirtualClock clock;
    ProgressThrottle throttle(clock.steady());
    EXPECT_TRUE(throttle.admit(10, 1000).now);
    clock.advance(50ms);
    EXPECT_FALSE(throttle.admit(20, 1000).now);
    EXPECT_TRUE(throttle.admit(1000, 1000).now); // completes the total
    clock.advance(99ms);
    EXPECT_FALSE(throttle.admit(1000, std::nullopt).now);
    clock.advance(1ms);
    EXPECT_TRUE(throttle.admit(1000, std::nullopt).now);
}

// Traced in ms: sent at 0, and at 30 the first held report asks for a trailing report at 100. At
// 250 a report is sent; the one at 300 asks for a trailing report, but the completing report at
// 300 is sent. Because of that, the trailing report at 350 has nothing to send. Sent at 400, held
// at 410 with a trailing report due at 500, sent on time at 510; the trailing report is then moved
// to 610.
TEST(ProgressThrottle, AHeldBackCountTrailsAtTheEndOfItsWindow) {
    VirtualClock clock;
    ProgressThrottle throttle(clock.steady());
    const SteadyTime start = clock.steady().now();
    ASSERT_TRUE(throttle.admit(10, std::nullopt).now);
    clock.advance(30ms);
    // The first report held back asks for a trailing report; later ones in
    // the same window ride on it.
    auto held = throttle.admit(20, std::nullopt);
    EXPECT_FALSE(held.now);
    EXPECT_EQ(held.trailingAt, start + 100ms);
    EXPECT_FALSE(throttle.admit(30, std::nullopt).trailingAt);
    clock.advance(70ms);
    EXPECT_TRUE(throttle.trailing().now);
    // Nothing held back: the trailing report is not needed.
    clock.advance(150ms);
    ASSERT_TRUE(throttle.admit(40, std::nullopt).now);
    clock.advance(50ms);
    EXPECT_TRUE(throttle.admit(50, std::nullopt).trailingAt);
    EXPECT_TRUE(throttle.admit(60, 60).now); // completes the total
    clock.advance(50ms);
    EXPECT_FALSE(throttle.trailing().now);
    // A report sent on time opens a new window, which a late trailing report
    // must wait for.
    clock.advance(50ms);
    ASSERT_TRUE(throttle.admit(70, std::nullopt).now);
    clock.advance(10ms);
    EXPECT_TRUE(throttle.admit(80, std::nullopt).trailingAt);
    clock.advance(100ms);
    ASSERT_TRUE(throttle.admit(90, std::nullopt).now);
    EXPECT_FALSE(throttle.admit(95, std::nullopt).trailingAt);
    const SteadyTime sent = clock.steady().now();
    auto late = throttle.trailing();
    EXPECT_FALSE(late.now);
    EXPECT_EQ(late.trailingAt, sent + 100ms);
    clock.advance(100ms);
    EXPECT_TRUE(throttle.trailing().now);
}

TEST(TransferFolder, IsMadePrivateAndRefusesALink) {
    test::TempDir dir;
    const auto folder = dir.path() / "a" / "Transfers";
    // Creates the missing parent "a" as well, and leaves the folder with mode 0700.
    prepareTransferFolder(folder);
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Widening the permissions and preparing again shows that an existing folder is made private
    // again, not just left as it is.
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    prepareTransferFolder(folder);
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const auto link = dir.path() / "Link";
    std::filesystem::create_directory_symlink(folder, link);
    // A symbolic link to a directory is refused with a filesystem_error rather than followed.
    EXPECT_THROW(prepareTransferFolder(link), std::filesystem::filesystem_error);
}

} // namespace
} // namespace sorvalind
