// The transcoded stream's body against the loopback fake server: every byte
// once and in order however slowly it is read, back-pressure, the answers
// that are not a stream, the first failure winning, cancellation, and the
// MP3 stream decoder on top.
#include "audio_test_support.h"
#include "served_bytes.h"

#include "http/http_session.h"
#include "support/paths.h"

#include "audio/streaming_body.h"
#include "errors/api_error.h"
#include "errors/audio_failure.h"
#include "errors/url_error.h"
#include "runtime/thread_executor.h"

#include <httplib.h>

#include <future>

namespace sorvalind::testing {
namespace {

using loopback::FakeFault;
using loopback::FakeMedia;

// The "noise" media has only a 320 variant of 3 MiB plus 77 bytes. Two transfer workers run the
// downloads that feed each body.
class StreamingBodyTest : public ::testing::Test {
protected:
    StreamingBodyTest() { server.setMedia("noise", loopback::FakeMedia{{}, "audio/flac", {{320, noise}}}); }

    // The extra query items are appended after id, format mp3 and maxBitRate 320. The tests
    // observe pauses before any next() call, which shows the transfer starts when the body is
    // built.
    std::shared_ptr<StreamingBody> body(const std::string& id, std::vector<QueryItem> extra = {}) {
        std::vector<QueryItem> parameters = {{"id", id}, {"format", "mp3"}, {"maxBitRate", "320"}};
        parameters.insert(parameters.end(), extra.begin(), extra.end());
        return std::make_shared<StreamingBody>(mediaRequest(server, "stream", parameters), session,
                                               transfers);
    }

    // Calls next() until it returns no chunk and concatenates every chunk in order.
    static std::string drain(StreamingBody& body) {
        std::string all;
        while (auto chunk = body.next())
            all.append(reinterpret_cast<const char*>(chunk->data()), chunk->size());
        return all;
    }

    // Not audio: the body is only carried, never parsed here.
    const std::string noise = patternBytes(3 * 1024 * 1024 + 77);
    loopback::FakeSubsonicServer server;
    std::shared_ptr<HttpSession> session = std::make_shared<HttpSession>();
    WorkerPool transfers{2, "transfers"};
};

// With no one reading, the transfer fills its buffer and pauses once before finishing. Draining
// then resumes it, and the bytes must match the noise exactly.
TEST_F(StreamingBodyTest, ASlowReaderPausesTheTransferAndLosesNoByte) {
    auto stream = body("noise");
    waitUntil([&] { return stream->pauses() == 1; });
    EXPECT_FALSE(stream->finished());
    std::string all = drain(*stream);
    EXPECT_EQ(all.size(), noise.size());
    EXPECT_TRUE(all == noise) << "bytes lost, repeated or out of order";
    EXPECT_GE(stream->pauses(), 1);
    EXPECT_EQ(server.requests().back().header("Cache-Control"), "no-store");
    EXPECT_EQ(server.requests().back().header("Pragma"), "no-cache");
}

// A throttled answer must still arrive whole and byte for byte.
TEST_F(StreamingBodyTest, AThrottledBodyArrivesWhole) {
    server.setMedia("small", loopback::FakeMedia{{}, "audio/flac", {{128, patternBytes(40000)}}});
    server.injectFault(loopback::FakeFault::throttle(100000), 1, "stream");
    auto stream = body("small");
    EXPECT_TRUE(drain(*stream) == patternBytes(40000));
}

// Each case is an answer that is not a 200 audio stream. The first next() must throw
// APIError::response, and resetting the route to nullptr restores the default stream handler.
TEST_F(StreamingBodyTest, OnlyA200AudioAnswerIsAStream) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
    };
    auto typed = [this](std::string type) {
        return [this, type] {
            server.setRoute("/rest/stream.view",
                            [type](const loopback::FakeRequest&, httplib::Response& res) {
                                res.status = 200;
                                res.set_content("<a/>", type);
                            });
        };
    };
    const std::vector<Case> cases = {
        {"404", [this] { server.injectFault(loopback::FakeFault::status(404), 1, "stream"); }},
        {"JSON error envelope",
         [this] { server.injectFault(loopback::FakeFault::subsonicError(70), 1, "stream"); }},
        {"redirect",
         [this] { server.injectFault(loopback::FakeFault::redirectTo("http://127.0.0.1:1/"), 1, "stream"); }},
        {"XML", typed("text/xml")},
        {"JSON with a charset", typed("application/json; charset=utf-8")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        auto stream = body("noise");
        try {
            stream->next();
            ADD_FAILURE() << "accepted";
        } catch (const APIError& error) {
            EXPECT_EQ(error, APIError::response());
        }
        server.setRoute("/rest/stream.view", nullptr);
    }
    // A missing type is a stream.
    server.setRoute("/rest/stream.view", [](const loopback::FakeRequest&, httplib::Response& res) {
        res.status = 200;
        res.body = "abc";
    });
    EXPECT_EQ(drain(*body("noise")), "abc");
}

// A body the server cuts short of the length it announced is an incomplete
// song, not a network that went away; a connection lost under a body of no
// announced length stays the transport's failure. Either wins over the
// chunks still buffered.
TEST_F(StreamingBodyTest, ABodyCutShortFailsAsIncompleteAndWinsOverBufferedChunks) {
    struct Case {
        const char* name;
        bool announced;
        bool incomplete;
    };
    for (const Case& c :
         {Case{"under its announced length", true, true}, Case{"with no length announced", false, false}}) {
        SCOPED_TRACE(c.name);
        if (c.announced) {
            // dropAt cuts the body at 40000 bytes, below the full length the server announced.
            server.injectFault(loopback::FakeFault::dropAt(40000), 1, "stream");
        } else {
            server.setRoute("/rest/stream.view",
                            [this](const loopback::FakeRequest&, httplib::Response& res) {
                                // Returning false after 40000 bytes aborts the chunked answer with
                                // no final chunk, so no length was ever announced.
                                res.set_chunked_content_provider(
                                    "audio/mpeg", [this](std::size_t offset, httplib::DataSink& sink) {
                                        if (offset >= 40000) return false;
                                        return sink.write(noise.data() + offset, 40000 - offset);
                                    });
                            });
        }
        auto stream = body("noise");
        // The transfer records its failure before any next(). Both calls below must throw the same
        // error, so the failure outranks the chunks already buffered and stays.
        waitUntil([&] { return stream->finished(); });
        for (int call = 0; call < 2; ++call) {
            try {
                stream->next();
                ADD_FAILURE() << "a chunk came out after the failure";
            } catch (const AudioFailure& failure) {
                EXPECT_TRUE(c.incomplete) << failure.what();
                EXPECT_EQ(failure, AudioFailure::invalidResponse());
            } catch (const URLError& error) {
                EXPECT_FALSE(c.incomplete) << error.what();
                EXPECT_EQ(error.code(), URLError::networkConnectionLost);
            }
        }
        server.setRoute("/rest/stream.view", nullptr);
    }
}

TEST_F(StreamingBodyTest, CancelEndsAWaitingNextAtOnce) {
    // The delayed headers keep next() blocked, so only cancel() can end it.
    server.injectFault(loopback::FakeFault::delayHeaders(std::chrono::minutes(5)), 1, "stream");
    auto stream = body("noise");
    std::future<void> waiting = std::async(std::launch::async, [&] { stream->next(); });
    waitUntil([&] { return server.requestCount("stream") == 1; });
    stream->cancel();
    try {
        waiting.get();
        ADD_FAILURE() << "next() returned after cancel()";
    } catch (const AudioFailure& failure) {
        EXPECT_EQ(failure, AudioFailure::cancelled());
    }
    // The cancelled body keeps failing on every later call.
    EXPECT_THROW(stream->next(), AudioFailure);
}

TEST_F(StreamingBodyTest, AnExecutorThatDropsTheTransferEndsTheBody) {
    auto pool = std::make_unique<WorkerPool>(1);
    // The pool is shut down before the body is built, so the transfer is never run. next() must
    // throw rather than wait forever.
    pool->shutdown();
    StreamingBody stream(mediaRequest(server, "stream", {{"id", "noise"}}), session, *pool);
    EXPECT_THROW(stream.next(), AudioFailure);
}

// The decoder over a transcoded stream: the prepared file for the bit rate,
// cut at the whole seconds of the offset, decodes as that file does.
TEST_F(StreamingBodyTest, FeedsTheMP3StreamDecoder) {
    const fixtures::Tone tone{44100, 2, 16, 4 * 44100};
    const std::string at128 = test::readFile(fixtures::mp3(audioFolder(), "at128", tone, 128));
    const std::string at320 = test::readFile(fixtures::mp3(audioFolder(), "at320", tone, 320));
    server.setMedia("song", loopback::FakeMedia{{}, "audio/flac", {{128, at128}, {320, at320}}});

    struct Case {
        std::string maxBitRate;
        int offset;
        const std::string& file;
    };
    // A request for 192 is expected to get the 128 file. The offset case asks the server to start
    // 2 seconds in.
    for (const Case& c : {Case{"320", 0, at320}, Case{"192", 0, at128}, Case{"320", 2, at320}}) {
        SCOPED_TRACE(c.maxBitRate + " from " + std::to_string(c.offset));
        std::vector<QueryItem> parameters = {{"id", "song"}, {"format", "mp3"}, {"maxBitRate", c.maxBitRate}};
        if (c.offset > 0) parameters.push_back({"timeOffset", std::to_string(c.offset)});
        // Throttling makes the decoder meet chunks that arrive slowly and in small pieces.
        server.injectFault(loopback::FakeFault::throttle(200000), 1, "stream");
        auto stream =
            std::make_shared<StreamingBody>(mediaRequest(server, "stream", parameters), session, transfers);
        PCMDecoder decoder(stream, nullptr, 48000);
        PCMBuffer decoded = decodeAll(decoder);
        // The expected samples come from the same prepared file cut at the offset and decoded from
        // memory.
        PCMDecoder expected(std::make_shared<MemoryChunks>(loopback::mp3From(c.file, c.offset)), nullptr,
                            48000);
        EXPECT_EQ(decoded.channels, decodeAll(expected).channels);
        if (c.offset > 0) {
            // For offset 2 the decode should last (4 - 2) * 48000 = 96000 frames, give or take 4 *
            // 1152 = 4608. It must therefore fall strictly between 91392 and 100608.
            EXPECT_LT(decoded.frameLength(), static_cast<std::size_t>((4 - c.offset) * 48000 + 4 * 1152));
            EXPECT_GT(decoded.frameLength(), static_cast<std::size_t>((4 - c.offset) * 48000 - 4 * 1152));
        }
    }

    // An empty body is not a stream of audio.
    server.setMedia("empty", loopback::FakeMedia{{}, "audio/flac", {{320, ""}}});
    try {
        // An empty body is refused while the decoder is being built, before any decode call.
        PCMDecoder decoder(body("empty"), nullptr, 48000);
        ADD_FAILURE() << "an empty body decoded";
    } catch (const AudioFailure& failure) {
        EXPECT_EQ(failure, AudioFailure::invalidResponse());
    }
}

} // namespace
} // namespace sorvalind::testing
