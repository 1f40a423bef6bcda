// The ranged reader against the loopback fake server: exact bytes across
// blocks, the block cache, one connection, strict checks of every range
// answer, retries on the injected clock, cancellation, and decoding through
// it.
#include "audio_test_support.h"
#include "served_bytes.h"

#include "http/http_session.h"
#include "support/paths.h"

#include "audio/range_reader.h"
#include "errors/api_error.h"
#include "errors/audio_failure.h"
#include "errors/url_error.h"
#include "runtime/manual_executor.h"
#include "runtime/virtual_clock.h"

#include <httplib.h>

#include <fstream>
#include <future>
#include <set>
#include <variant>

namespace sorvalind::testing {
namespace {

using loopback::FakeFault;
using loopback::FakeMedia;
using loopback::FakeRequest;
// The range strings asserted below, such as bytes=0-131071 and bytes=131072-262143, fix this block
// at 131072 bytes, and every range the reader asks for starts on a multiple of it.
constexpr std::int64_t block = RangeReader::blockSize;

// Each test gets a fresh fake server serving "song" and "short", one shared HTTP session, and a
// manual executor on a virtual clock. Retry delays therefore pass only when a test advances the
// clock, never in real time.
class RangeReaderTest : public ::testing::Test {
protected:
    RangeReaderTest() {
        server.setMedia("song", loopback::FakeMedia{song, "audio/flac", {}});
        server.setMedia("short", loopback::FakeMedia{patternBytes(1000), "audio/flac", {}});
    }

    // Prefetch is off by default, so the reader sends nothing until prepare() or a call that needs
    // the size; the first test relies on that silence.
    std::unique_ptr<RangeReader> reader(const std::string& id = "song", bool prefetch = false) {
        return std::make_unique<RangeReader>(
            mediaRequest(server, "stream", {{"id", id}, {"format", "raw"}, {"maxBitRate", "0"}}), session,
            timers, prefetch);
    }

    // Only stream calls are kept, so the fetch counts and the last Range asserted in the tests
    // ignore any other REST calls the server logs.
    std::vector<loopback::FakeRequest> streams() const {
        std::vector<loopback::FakeRequest> out;
        for (const loopback::FakeRequest& request : server.requests())
            if (request.restMethod == "stream") out.push_back(request);
        return out;
    }
    std::string lastRange() const { return streams().back().header("Range").value_or(""); }

    // Views the bytes as chars so a read can be compared directly with a substring of the served
    // pattern.
    static std::string text(const std::vector<std::byte>& bytes) {
        return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    }

    // 18 * 131072 + 4321 = 2363617 bytes: eighteen whole blocks plus a short nineteenth, so the
    // last block's range must stop early.
    const std::string song = patternBytes(18 * block + 4321);
    loopback::FakeSubsonicServer server;
    std::shared_ptr<HttpSession> session = std::make_shared<HttpSession>();
    VirtualClock clock;
    ManualExecutor timers{clock};
};

// The block fetches are checked against the exact Range headers sent and against the count of
// stream requests.
TEST_F(RangeReaderTest, ReadsExactBytesInBlocksOverOneConnection) {
    auto r = reader();
    EXPECT_TRUE(r->read(0, 10).empty()) << "nothing before the size is known";
    EXPECT_EQ(streams().size(), 0u);

    r->prepare();
    // A second prepare() is a no-op: the count below stays at one request.
    r->prepare();
    EXPECT_EQ(r->size(), static_cast<std::int64_t>(song.size()));
    ASSERT_EQ(streams().size(), 1u);
    // prepare() fetches block 0 whole and learns the total size from that same answer.
    EXPECT_EQ(lastRange(), "bytes=0-131071");

    // Straddling blocks 0 and 1: block 1 is fetched once.
    EXPECT_EQ(text(r->read(block - 2, 10)), song.substr(block - 2, 10));
    // This read lies wholly inside block 1, which the previous read already fetched, so the count
    // stays at two.
    EXPECT_EQ(text(r->read(block + 5, 100)), song.substr(block + 5, 100));
    EXPECT_EQ(streams().size(), 2u);
    EXPECT_EQ(lastRange(), "bytes=131072-262143");

    // The last block is asked for up to the last byte, never past it.
    const auto size = static_cast<std::int64_t>(song.size());
    // size - 10 = 2363607 falls in block 18, which starts at 2359296. The read is clipped to the
    // 10 bytes left, and the range ends at size - 1 = 2363616.
    EXPECT_EQ(text(r->read(size - 10, 100)), song.substr(song.size() - 10));
    EXPECT_EQ(lastRange(), "bytes=" + std::to_string(18 * block) + "-" + std::to_string(size - 1));
    // An offset at the end or before the start returns nothing and sends no request.
    EXPECT_TRUE(r->read(size, 10).empty());
    EXPECT_TRUE(r->read(-1, 10).empty());
    // Counts only bytes received: blocks 0 and 1 plus the 4321-byte tail, 2 * 131072 + 4321 =
    // 266465.
    EXPECT_EQ(r->transferredBytes(), 2 * block + 4321);
    // Block start offsets are recorded in the order they were fetched.
    EXPECT_EQ(r->requestedOffsets(), (std::deque<std::int64_t>{0, block, 18 * block}));

    // Every request asks for the bytes as stored, past any cache, on one connection.
    std::set<int> ports;
    for (const loopback::FakeRequest& request : streams()) {
        EXPECT_EQ(request.header("Accept-Encoding"), "identity");
        EXPECT_EQ(request.header("Cache-Control"), "no-store");
        EXPECT_EQ(request.header("Pragma"), "no-cache");
        ports.insert(request.remotePort);
    }
    // A single remote port means every range went over one kept-alive connection.
    EXPECT_EQ(ports.size(), 1u);
}

// With prefetch on, size() answers without an explicit prepare(). The first range still asks for a
// full block, because the size is unknown until the answer arrives. The read at 990 is clipped to
// 10 bytes and served from that cached block.
TEST_F(RangeReaderTest, ShortResourceAndPrefetch) {
    auto r = reader("short", true);
    EXPECT_EQ(r->size(), 1000);
    EXPECT_EQ(lastRange(), "bytes=0-131071");
    EXPECT_EQ(text(r->read(990, 100)), patternBytes(1000).substr(990));
    EXPECT_EQ(streams().size(), 1u);
}

// The cache holds 16 blocks and evicts in fetch order, not by last use. Blocks 0 to 15 take 16
// requests, and the read at 0 is a hit. Block 16 pushes out block 0 even though it was just read.
// Block 2 is still cached, so the count is 17, and block 0 costs an eighteenth request.
TEST_F(RangeReaderTest, TheSeventeenthBlockEvictsTheFirstFetchedEvenIfJustRead) {
    auto r = reader();
    r->prepare();
    for (std::int64_t b = 1; b < 16; ++b)
        r->read(b * block, 1);
    r->read(0, 1); // a hit changes nothing
    EXPECT_EQ(streams().size(), 16u);
    r->read(16 * block, 1);
    r->read(2 * block, 1);
    EXPECT_EQ(streams().size(), 17u);
    EXPECT_EQ(text(r->read(0, 5)), song.substr(0, 5));
    EXPECT_EQ(streams().size(), 18u);
    EXPECT_EQ(lastRange(), "bytes=0-131071");
}

// A stream method answering every range with what `answer` makes of it.
void answerWith(loopback::FakeSubsonicServer& server,
                std::function<void(std::int64_t start, httplib::Response&)> answer) {
    // The start is parsed after the six-character "bytes=" prefix, and stoll stops at the '-'. A
    // request with no Range counts as starting at 0.
    server.setMethod("stream", [answer](const loopback::FakeRequest& request, httplib::Response& res) {
        std::string range = request.header("Range").value_or("bytes=0-");
        answer(std::stoll(range.substr(6)), res);
    });
}

// Builds a 206 answer whose Content-Range and body are given verbatim, so a test can make them
// disagree.
void partial(httplib::Response& res, const std::string& contentRange, const std::string& body) {
    res.status = 206;
    res.set_header("Content-Range", contentRange);
    res.set_content(body, "audio/flac");
}

// Each case breaks one stream answer, and prepare() must fail with exactly the expected error type
// and value. The reader must then recover completely once the normal handler is back.
TEST_F(RangeReaderTest, RefusesEveryAnswerThatIsNotExactlyTheRange) {
    using Expected = std::variant<AudioFailure, URLError, APIError>;
    struct Case {
        std::string name;
        std::function<void(loopback::FakeSubsonicServer&)> arrange;
        Expected expected;
    };
    const std::string body = patternBytes(1000);
    // A fault applies to one stream request only.
    auto fault = [](loopback::FakeFault f) {
        return [f](loopback::FakeSubsonicServer& s) { s.injectFault(f, 1, "stream"); };
    };
    auto answer = [&](std::string contentRange, std::string content) {
        return [contentRange, content](loopback::FakeSubsonicServer& s) {
            answerWith(s, [contentRange, content](std::int64_t, httplib::Response& res) {
                partial(res, contentRange, content);
            });
        };
    };
    // "total not above the start" has a total of 0 for a range starting at 0. "shorter" claims
    // 131072 bytes but sends 1000. "longer" sends block + 1 bytes.
    const std::vector<Case> cases = {
        {"200 with the whole file", fault(loopback::FakeFault::ignoreRange()),
         AudioFailure::rangeUnavailable()},
        {"redirect", fault(loopback::FakeFault::redirectTo("http://127.0.0.1:1/x")),
         AudioFailure::rangeUnavailable()},
        {"404", fault(loopback::FakeFault::status(404)), AudioFailure::rangeUnavailable()},
        // A success that is no song says so, not that ranges are missing:
        // the server's error envelope, or any other document.
        {"error envelope", fault(loopback::FakeFault::subsonicError(70)), APIError::response()},
        {"200 with a text", fault(loopback::FakeFault::status(200)), APIError::response()},
        // An unavailable or overloaded server reports its status, not a fault of its ranges.
        {"503", fault(loopback::FakeFault::status(503)), APIError::http(503)},
        {"500", fault(loopback::FakeFault::status(500)), APIError::http(500)},
        {"429", fault(loopback::FakeFault::status(429)), APIError::http(429)},
        {"range one byte later", fault(loopback::FakeFault::shiftContentRange()),
         AudioFailure::invalidResponse()},
        {"total an asterisk", answer("bytes 0-999/*", body), AudioFailure::invalidResponse()},
        {"no Content-Range", answer("", body), AudioFailure::invalidResponse()},
        {"another unit", answer("items 0-999/1000", body), AudioFailure::invalidResponse()},
        {"total not above the start", answer("bytes 0-999/0", body), AudioFailure::invalidResponse()},
        {"shorter than the range", answer("bytes 0-131071/300000", body), AudioFailure::invalidResponse()},
        {"longer than asked", answer("bytes 0-131071/300000", patternBytes(block + 1)),
         AudioFailure::invalidResponse()},
        {"body cut short", fault(loopback::FakeFault::dropAt(500)),
         URLError(URLError::networkConnectionLost)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The standard handler is saved before arranging the case, because answer() overwrites it.
        loopback::FakeSubsonicServer::RestHandler standard = server.method("stream");
        c.arrange(server);
        auto r = reader("short");
        // Transient failures are retried: let them all fail.
        if (std::holds_alternative<URLError>(c.expected))
            server.injectFault(loopback::FakeFault::dropAt(500), 4, "stream");
        // prepare() runs on another thread because retries sleep on the virtual clock. The loop
        // advances that clock one second every 2 ms until prepare() ends, so any retry delay
        // elapses at once.
        std::future<void> read = std::async(std::launch::async, [&] { r->prepare(); });
        while (read.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
            clock.advance(std::chrono::seconds(1));
        try {
            read.get();
            ADD_FAILURE() << "accepted";
        } catch (const AudioFailure& failure) {
            ASSERT_TRUE(std::holds_alternative<AudioFailure>(c.expected)) << failure.what();
            EXPECT_EQ(failure, std::get<AudioFailure>(c.expected));
        } catch (const URLError& error) {
            ASSERT_TRUE(std::holds_alternative<URLError>(c.expected)) << error.code();
            EXPECT_EQ(error.code(), std::get<URLError>(c.expected).code());
        } catch (const APIError& error) {
            ASSERT_TRUE(std::holds_alternative<APIError>(c.expected)) << error.what();
            EXPECT_EQ(error, std::get<APIError>(c.expected));
        }
        // Nothing of the refused answer stays: the next read asks again and succeeds.
        EXPECT_EQ(r->size(), 0);
        EXPECT_EQ(r->transferredBytes(), 0);
        // Restoring the handler proves the refused answer left no size, bytes or cancelled state
        // behind.
        server.setMethod("stream", standard);
        r->prepare();
        EXPECT_EQ(r->size(), 1000);
        EXPECT_EQ(text(r->read(0, 1000)), body);
    }
}

// The first block sets the size. A later block claiming a total of 999999999 is refused, and the
// size learned first is kept.
TEST_F(RangeReaderTest, ASizeThatChangesBetweenBlocksIsRefused) {
    auto r = reader();
    r->prepare();
    answerWith(server, [](std::int64_t start, httplib::Response& res) {
        partial(res,
                "bytes " + std::to_string(start) + "-" + std::to_string(start + block - 1) + "/999999999",
                patternBytes(block));
    });
    EXPECT_THROW(r->read(block, 1), AudioFailure);
    EXPECT_EQ(r->size(), static_cast<std::int64_t>(song.size()));
}

// Retry delays double from 500 ms: 500, 1000, 2000, then 4000. With 4 drops the fifth attempt
// succeeds. With 5 drops the fifth failure is thrown and no further timer is set. Both passes make
// exactly five requests.
TEST_F(RangeReaderTest, RetriesLostConnectionsAfterGrowingDelaysOnTheClock) {
    for (int failures : {4, 5}) {
        SCOPED_TRACE(failures);
        // Clearing the log makes the per-retry request counts start at zero for each pass.
        server.clearRequests();
        server.injectFault(loopback::FakeFault::dropAt(100), failures, "stream");
        auto r = reader();
        std::future<void> read = std::async(std::launch::async, [&] { r->prepare(); });
        for (int retry = 0; retry < 4; ++retry) {
            // One pending timer means the reader is sleeping before a retry. By then retry + 1
            // attempts have been sent.
            waitUntil([&] { return clock.pendingTimers() == 1; });
            EXPECT_EQ(streams().size(), static_cast<std::size_t>(retry + 1));
            auto delay = std::chrono::milliseconds(500) * (1 << retry);
            // Stopping 1 ms short proves the timer does not fire early.
            clock.advance(delay - std::chrono::milliseconds(1));
            EXPECT_EQ(clock.pendingTimers(), 1u) << "waits the whole delay";
            clock.advance(std::chrono::milliseconds(1));
        }
        if (failures == 4) {
            read.get();
            EXPECT_EQ(r->size(), static_cast<std::int64_t>(song.size()));
        } else {
            try {
                read.get();
                ADD_FAILURE() << "the fifth failure must be thrown";
            } catch (const URLError& error) {
                EXPECT_EQ(error.code(), URLError::networkConnectionLost);
            }
        }
        EXPECT_EQ(streams().size(), 5u);
        EXPECT_EQ(clock.pendingTimers(), 0u);
    }
}

// A cancel ends a read in either wait without outside help. It makes a sleeping retry throw
// AudioFailure and a stalled answer throw URLError cancelled, and it leaves the reader refusing
// everything after.
TEST_F(RangeReaderTest, CancelWakesAWaitingReadAtOnce) {
    // Waiting out a retry delay: ends without the clock moving.
    server.injectFault(loopback::FakeFault::dropAt(100), 1, "stream");
    auto delayed = reader();
    std::future<void> read = std::async(std::launch::async, [&] { delayed->prepare(); });
    waitUntil([&] { return clock.pendingTimers() == 1; });
    delayed->cancel();
    EXPECT_THROW(read.get(), AudioFailure);

    // Waiting for a stalled answer: ends without the server going on.
    server.injectFault(loopback::FakeFault::stallAt(10), 1, "stream");
    auto stalled = reader();
    read = std::async(std::launch::async, [&] { stalled->prepare(); });
    // Two stream requests: one from the first reader's dropped attempt, then this reader's stalled
    // one.
    waitUntil([&] { return streams().size() == 2; });
    stalled->cancel();
    try {
        read.get();
        ADD_FAILURE() << "a cancelled read returned";
    } catch (const URLError& error) {
        EXPECT_EQ(error.code(), URLError::cancelled);
    }

    // For good.
    try {
        stalled->read(0, 1);
        ADD_FAILURE() << "a cancelled reader read";
    } catch (const AudioFailure& failure) {
        EXPECT_EQ(failure, AudioFailure::cancelled());
    }
    EXPECT_THROW(stalled->prepare(), AudioFailure);
    // Releases the stalled server handler so the server can finish that connection.
    server.releaseStalled();
}

TEST_F(RangeReaderTest, ReadsALocalFileFromItsURL) {
    std::filesystem::path path = audioFolder() / "local-file.bin";
    std::ofstream(path, std::ios::binary) << patternBytes(5000);
    RangeReader r(HttpRequest(Url::parse("file://" + path.string())), nullptr, timers);
    EXPECT_EQ(r.size(), 5000);
    EXPECT_EQ(text(r.read(-5, 10)), patternBytes(10));
    EXPECT_EQ(text(r.read(4995, 10)), patternBytes(5000).substr(4995));
}

// Songs decoded through the reader equal the same files decoded from disk;
// a range refused midway stops the decoder with the reader's own failure.
TEST_F(RangeReaderTest, DecodersReadThroughItAndFailWithItsFailure) {
    const fixtures::Tone tone{44100, 2, 16, 10 * 44100 + 17};
    for (const std::filesystem::path& file :
         {fixtures::flac(audioFolder(), "ranged", tone), fixtures::mp3(audioFolder(), "ranged", tone, 320)}) {
        SCOPED_TRACE(file.filename());
        // Both fixtures are served as audio/mpeg; the reader passes on raw bytes whatever the
        // declared type.
        server.setMedia("audio", loopback::FakeMedia{test::readFile(file), "audio/mpeg", {}});
        PCMDecoder local(file, 48000);
        PCMBuffer expected = decodeAll(local);

        std::shared_ptr<RangeReader> r = reader("audio");
        // This decoder pulls its input through the ranged reader, and its samples must match the
        // decode of the same file from disk.
        PCMDecoder remote(r, 48000);
        PCMBuffer decoded = decodeAll(remote);
        EXPECT_EQ(decoded.channels, expected.channels);

        std::shared_ptr<RangeReader> broken = reader("audio");
        PCMDecoder failing(broken, 48000);
        // The fault is armed after the decoder is built and covers 1000 requests. Every later
        // range from this reader then gets a shifted Content-Range, and decoding stops with
        // invalidResponse.
        server.injectFault(loopback::FakeFault::shiftContentRange(), 1000, "stream");
        try {
            decodeAll(failing);
            ADD_FAILURE() << "decoded past a refused range";
        } catch (const AudioFailure& failure) {
            EXPECT_EQ(failure, AudioFailure::invalidResponse());
        }
        // Faults are cleared so the next fixture starts from a clean server.
        server.clearFaults();
    }
}

} // namespace
} // namespace sorvalind::testing
