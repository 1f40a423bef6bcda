// HttpSession against the loopback fake server: real HTTP on 127.0.0.1.
#include "http/http_session.h"
#include "loopback/fake_subsonic_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

namespace sorvalind {
namespace {

using loopback::FakeFault;
using loopback::FakeRequest;
using loopback::FakeSubsonicServer;

// Each test gets its own fake server and its own session; the session is declared after the
// server, so it is destroyed first, while the server is still up.
class HttpSessionTest : public ::testing::Test {
protected:
    // A request built from a bare URL carries no body and goes out as a GET, as the echo test
    // shows with "hello GET".
    HttpRequest request(const std::string& path) { return HttpRequest(Url::parse(server.baseUrl() + path)); }

    // The form body makes this a POST to /rest/<method>.view, with the server's own credentials
    // first and any extra items after them; for example, restRequest("getSong", {{"id", "so-1"}})
    // sends the auth items followed by id=so-1.
    HttpRequest restRequest(const std::string& method, std::vector<QueryItem> extra = {}) {
        HttpRequest r = request("/rest/" + method + ".view");
        std::vector<QueryItem> items = server.authItems();
        items.insert(items.end(), extra.begin(), extra.end());
        r.setFormBody(items);
        return r;
    }

    // Gives the URLError code a transfer fails with, or 0 if it succeeds; other exception types
    // pass through. The body-cap test relies on ResponseTooLargeError being caught here as a
    // URLError.
    int failureCode(const HttpRequest& r, std::stop_token stop = {}) {
        try {
            session.perform(r, stop);
        } catch (const URLError& error) {
            return error.code();
        }
        return 0;
    }

    loopback::FakeSubsonicServer server;
    HttpSession session;
};

TEST_F(HttpSessionTest, GetReturnsStatusHeadersAndBodyAndSendsNoCacheHeaders) {
    // The route copies the request headers it received into response headers, with "none" when one
    // is absent, so the client can see what the session actually sent.
    server.setRoute("/echo", [](const loopback::FakeRequest& req, httplib::Response& res) {
        res.set_header("X-Seen-Cache-Control", req.header("Cache-Control").value_or("none"));
        res.set_header("X-Seen-Pragma", req.header("Pragma").value_or("none"));
        res.set_header("X-Seen-Expect", req.header("Expect").value_or("none"));
        res.set_content("hello " + req.httpMethod, "text/plain");
    });
    HttpResponse response = session.perform(request("/echo"));
    EXPECT_EQ(response.status(), 200);
    EXPECT_EQ(response.body, "hello GET");
    // The lower-case lookup of a header set in mixed case shows that response header names match
    // case-insensitively.
    EXPECT_EQ(response.header("x-seen-cache-control"), "no-store");
    EXPECT_EQ(response.header("X-Seen-Pragma"), "no-cache");
    EXPECT_EQ(response.header("X-Seen-Expect"), "none");
}

TEST_F(HttpSessionTest, FormBodySurvivesReservedAndNonAsciiCharacters) {
    // The list holds reserved characters, non-ASCII text, an empty value, a valueless flag and a
    // repeated name; the server's parsed params must equal it item for item and in order, so ""
    // and std::nullopt must stay distinct.
    std::vector<QueryItem> items = {{"plus", "a+b"},
                                    {"amp", "x&y=z"},
                                    {"space", "two words"},
                                    {"unicode", "Zoë – 東京"},
                                    {"empty", ""},
                                    {"flag", std::nullopt},
                                    {"id", "1"},
                                    {"id", "2"},
                                    {"percent", "100%"}};
    HttpRequest r = request("/form");
    r.setFormBody(items);
    server.setRoute("/form", [](const loopback::FakeRequest&, httplib::Response& res) {
        res.set_content("ok", "text/plain");
    });
    EXPECT_EQ(session.perform(r).status(), 200);

    std::vector<loopback::FakeRequest> log = server.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].httpMethod, "POST");
    EXPECT_EQ(log[0].header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_EQ(log[0].params, items);
    // Spaces must be sent percent-encoded and literal plus signs escaped, because in a form body a
    // bare '+' decodes as a space.
    EXPECT_EQ(log[0].body.find('+'), std::string::npos) << "a plus would decode as a space";
}

TEST_F(HttpSessionTest, AuthenticatedRestCallsReachTheFakeServer) {
    // restRequest sends the server's own credentials, so ping succeeds and the JSON reports the
    // fake server's version and openSubsonic flag.
    HttpResponse ok = session.perform(restRequest("ping"));
    EXPECT_EQ(ok.status(), 200);
    auto body = nlohmann::json::parse(ok.body)["subsonic-response"];
    EXPECT_EQ(body["status"], "ok");
    EXPECT_EQ(body["version"], "1.16.1");
    EXPECT_EQ(body["openSubsonic"], true);

    HttpRequest wrong = request("/rest/ping.view");
    // These credentials are not the fake server's, so it answers with status "failed" and error
    // code 40 inside the JSON body.
    wrong.setFormBody(
        {{"u", "alice"}, {"t", "0123"}, {"s", "abcd"}, {"v", "1.16.1"}, {"c", "tests"}, {"f", "json"}});
    auto refused = nlohmann::json::parse(session.perform(wrong).body)["subsonic-response"];
    EXPECT_EQ(refused["status"], "failed");
    EXPECT_EQ(refused["error"]["code"], 40);

    // With default options, the fake server answers an unknown REST method with HTTP 501.
    EXPECT_EQ(session.perform(restRequest("noSuchMethod")).status(), 501);
}

TEST_F(HttpSessionTest, RedirectIsReturnedAndNotFollowed) {
    // The fault makes the server answer the next request with a 302 to another path.
    server.injectFault(loopback::FakeFault::redirectTo(server.baseUrl() + "/rest/elsewhere.view"));
    HttpResponse response = session.perform(restRequest("ping"));
    EXPECT_EQ(response.status(), 302);
    EXPECT_EQ(response.header("Location"), server.baseUrl() + "/rest/elsewhere.view");
    // A single logged request shows the session returned the 302 and did not follow Location.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HttpSessionTest, BodyOverTheCapFailsWithItsOwnError) {
    // Both routes serve 10000 bytes: one with a known length, one chunked with no length up front,
    // so the cap must also hold while the body is still being read.
    const std::string big(10000, 'x');
    server.setRoute("/big", [&](const loopback::FakeRequest&, httplib::Response& res) {
        res.set_content(big, "text/plain");
    });
    server.setRoute("/big-chunked", [&](const loopback::FakeRequest&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [&](std::size_t offset, httplib::DataSink& sink) {
            // Writes at most 1000 bytes per call: offsets 0, 1000, …, 9000 give ten writes, and at
            // offset 10000 the stream is ended.
            if (offset < big.size())
                sink.write(big.data() + offset, std::min<std::size_t>(1000, big.size() - offset));
            else
                sink.done();
            return true;
        });
    });
    for (const char* path : {"/big", "/big-chunked"}) {
        HttpRequest r = request(path);
        r.maxBodyBytes = 9999;
        EXPECT_THROW(session.perform(r), ResponseTooLargeError) << path;
        EXPECT_EQ(failureCode(r), URLError::dataLengthExceedsMaximum) << path;
        // A cap equal to the body size succeeds, so the cap is inclusive: 9999 fails and 10000
        // passes.
        r.maxBodyBytes = 10000;
        EXPECT_EQ(session.perform(r).body, big) << path;
    }
}

TEST_F(HttpSessionTest, StalledBodyEndsWithTimedOutAlsoOnAReusedConnection) {
    // Two rounds, each ending with a successful ping, so the second stall runs on a session that
    // has already finished transfers and may reuse a connection.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The stalled fault sends the start of the body and then sends nothing more; the stall
        // tests' handlers do receive a first chunk.
        server.injectFault(loopback::FakeFault::stalled());
        HttpRequest r = restRequest("ping");
        r.idleTimeout = std::chrono::seconds(1);
        // One second with no new data ends the transfer with timedOut.
        EXPECT_EQ(failureCode(r), URLError::timedOut);
        // The session stays usable right after a timed-out transfer.
        EXPECT_EQ(session.perform(restRequest("ping")).status(), 200);
    }
}

TEST_F(HttpSessionTest, TruncatedBodyIsALostConnection) {
    server.injectFault(loopback::FakeFault::truncated());
    // A body that stops short of its promised end counts as a lost connection, not a timeout.
    EXPECT_EQ(failureCode(restRequest("ping")), URLError::networkConnectionLost);
}

// Records the first chunk so a test can act while the body is still arriving.
class FirstChunkHandler : public HttpStreamHandler {
public:
    Flow onData(std::string_view chunk) override {
        // Fulfils the promise on the first call, so a test can wait until bytes are actually
        // flowing.
        if (body.empty()) firstChunk.set_value();
        body.append(chunk);
        return Flow::proceed;
    }
    std::promise<void> firstChunk;
    std::string body;
};

// Streams `request` on another thread; the future gives the URLError code
// the transfer ended with, or 0.
std::future<int> streamInBackground(HttpSession& session, const HttpRequest& request,
                                    HttpStreamHandler& handler, std::stop_token stop = {}) {
    // The session, request and handler are captured by reference and must outlive the future; the
    // stop token is copied. Exceptions other than URLError are stored in the future and rethrown
    // by get().
    return std::async(std::launch::async, [&session, &request, &handler, stop] {
        try {
            session.stream(request, handler, stop);
        } catch (const URLError& error) {
            return error.code();
        }
        return 0;
    });
}

TEST_F(HttpSessionTest, StopRequestCancelsAStalledTransferAtOnce) {
    server.injectFault(loopback::FakeFault::stalled());
    HttpRequest r = restRequest("ping");
    // Far longer than any test run: only the stop request can end the transfer.
    r.idleTimeout = std::chrono::seconds(600);
    std::stop_source stop;
    FirstChunkHandler handler;
    std::future<void> arrived = handler.firstChunk.get_future();
    auto result = streamInBackground(session, r, handler, stop.get_token());
    // Waiting for the first chunk makes the stop land mid-transfer, not before the request is
    // sent.
    arrived.wait();
    stop.request_stop();
    EXPECT_EQ(result.get(), URLError::cancelled);
}

TEST_F(HttpSessionTest, AlreadyStoppedRequestIsNeverSent) {
    std::stop_source stop;
    // The token is already stopped before the transfer starts.
    stop.request_stop();
    EXPECT_EQ(failureCode(restRequest("ping"), stop.get_token()), URLError::cancelled);
    // No request reaches the server, so the stop is checked before anything is sent.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpSessionTest, InvalidatedSessionRefusesAndCancelAllEndsTransfersInFlight) {
    server.injectFault(loopback::FakeFault::stalled());
    HttpRequest r = restRequest("ping");
    r.idleTimeout = std::chrono::seconds(600);
    FirstChunkHandler handler;
    std::future<void> arrived = handler.firstChunk.get_future();
    auto result = streamInBackground(session, r, handler);
    arrived.wait();
    // cancelAll ends the transfer that is in flight, and the session still runs the transfers
    // started after it.
    session.cancelAll();
    EXPECT_EQ(result.get(), URLError::cancelled);
    EXPECT_EQ(session.perform(restRequest("ping")).status(), 200) << "later transfers still run";

    session.invalidate();
    // The log is cleared first, so the emptiness check covers only requests made after invalidate.
    server.clearRequests();
    EXPECT_EQ(failureCode(restRequest("ping")), URLError::cancelled);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpSessionTest, PausedTransferResumesAndPausedTimeIsNotIdleTime) {
    std::string bytes(300000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    server.setRoute("/bytes", [&](const loopback::FakeRequest& req, httplib::Response& res) {
        loopback::serveBytes(req, res, bytes, "application/octet-stream");
    });

    class PausingHandler : public HttpStreamHandler {
    public:
        Flow onData(std::string_view chunk) override {
            // The first chunk is not kept, yet the body must still equal every byte, so a chunk
            // refused with Flow::pause must be delivered again after resume().
            if (!pausedOnce) {
                pausedOnce = true;
                // Longer than the idle timeout: a paused receiver is not an idle server.
                resumer = std::thread([this] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
                    resume();
                });
                return Flow::pause;
            }
            body.append(chunk);
            return Flow::proceed;
        }
        bool pausedOnce = false;
        std::thread resumer;
        std::string body;
    } handler;

    HttpRequest r = request("/bytes");
    // Long enough for a slow machine to answer at all, short enough that the
    // pause outlasts it.
    r.idleTimeout = std::chrono::seconds(2);
    // Without content decoding, the bytes arrive exactly as served, and the later test shows no
    // Accept-Encoding header is sent.
    r.decodeContent = false;
    HttpResponseHead head = session.stream(r, handler);
    // Joins before the checks, since the thread calls resume() on a handler that lives only in
    // this scope.
    handler.resumer.join();
    EXPECT_EQ(head.status, 200);
    // expectedContentLength comes from the response's declared length of 300000 bytes.
    EXPECT_EQ(head.expectedContentLength, static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(handler.body, bytes);
}

// The session hands the libcurl handle of a finished transfer to the next
// one: nothing of one request (method, body, headers, content decoding, a
// pause) may reach the requests after it, in any order.
TEST_F(HttpSessionTest, NothingOfOneRequestCarriesIntoTheNext) {
    const std::string bytes(200000, 'b');
    // serveBytes honours Range: "bytes=0-3" gives 4 bytes and "bytes=10-19" gives 10, both with
    // status 206.
    server.setRoute("/seen", [&](const loopback::FakeRequest& req, httplib::Response& res) {
        loopback::serveBytes(req, res, bytes, "application/octet-stream");
    });
    struct Sent {
        const char* name;
        HttpMethod method;
        HttpHeaders headers;
        bool decodeContent;
        bool pauseOnce;
        std::size_t bodyBytes;
    };
    // Entries are ordered so that each one follows a request with something it must not inherit:
    // extra headers, a pause, a POST body or content decoding.
    const std::vector<Sent> sequence = {
        {"post with extras",
         HttpMethod::post,
         {{"Range", "bytes=0-3"}, {"X-Only-Here", "1"}},
         true,
         false,
         4},
        {"plain get", HttpMethod::get, {}, false, false, bytes.size()},
        {"paused get", HttpMethod::get, {{"Range", "bytes=10-19"}}, false, true, 10},
        {"plain get after a pause", HttpMethod::get, {}, false, false, bytes.size()},
        {"plain post", HttpMethod::post, {}, false, false, bytes.size()},
        {"get after a post", HttpMethod::get, {}, true, false, bytes.size()},
    };

    class Handler : public HttpStreamHandler {
    public:
        explicit Handler(bool pauseOnce) : pauseOnce_(pauseOnce) {}
        // Joins the resumer so its thread never outlives the handler it calls resume() on.
        ~Handler() override {
            if (resumer_.joinable()) resumer_.join();
        }
        Flow onData(std::string_view chunk) override {
            if (pauseOnce_) {
                pauseOnce_ = false;
                // Resumes at once from another thread, so the pause and the resume can happen in
                // either order relative to the session's wait.
                resumer_ = std::thread([this] { resume(); });
                return Flow::pause;
            }
            body.append(chunk);
            return Flow::proceed;
        }
        std::string body;

    private:
        bool pauseOnce_;
        std::thread resumer_;
    };

    // Two rounds, so the first entry also runs after the last one.
    for (int round = 0; round < 2; ++round)
        for (const Sent& sent : sequence) {
            SCOPED_TRACE(sent.name);
            server.clearRequests();
            HttpRequest r = request("/seen");
            // Only a form body makes a request a POST; its content is the entry name, so it
            // differs from one entry to the next.
            if (sent.method == HttpMethod::post) r.setFormBody({{"only", sent.name}});
            for (const auto& [name, value] : sent.headers)
                setHeader(r.headers, name, value);
            r.decodeContent = sent.decodeContent;
            Handler handler(sent.pauseOnce);
            HttpResponseHead head = session.stream(r, handler);
            // 206 is expected exactly when a Range header was sent.
            EXPECT_EQ(head.status, headerValue(sent.headers, "Range") ? 206 : 200);
            EXPECT_EQ(handler.body.size(), sent.bodyBytes);

            std::vector<loopback::FakeRequest> log = server.requests();
            ASSERT_EQ(log.size(), 1u);
            const loopback::FakeRequest& seen = log[0];
            const bool post = sent.method == HttpMethod::post;
            EXPECT_EQ(seen.httpMethod, post ? "POST" : "GET");
            // A GET must arrive with an empty body, even right after a POST.
            EXPECT_EQ(seen.body, post ? r.body : "");
            EXPECT_EQ(seen.header("Content-Type").has_value(), post);
            EXPECT_EQ(seen.header("Range"), headerValue(sent.headers, "Range"));
            EXPECT_EQ(seen.header("X-Only-Here"), headerValue(sent.headers, "X-Only-Here"));
            // Accept-Encoding is present exactly when decodeContent is true.
            EXPECT_EQ(seen.header("Accept-Encoding").has_value(), sent.decodeContent);
            // Every request carries the no-cache header, whatever came before it.
            EXPECT_EQ(seen.header("Cache-Control"), "no-store");
        }
}

// A transfer cancelled while paused leaves nothing paused or half-read for
// the transfers after it.
TEST_F(HttpSessionTest, ATransferCancelledWhilePausedDoesNotHoldUpTheNext) {
    const std::string bytes(300000, 'p');
    server.setRoute("/bytes", [&](const loopback::FakeRequest& req, httplib::Response& res) {
        loopback::serveBytes(req, res, bytes, "application/octet-stream");
    });
    HttpRequest r = request("/bytes");
    r.decodeContent = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Pauses on every call and never resumes; exchange fulfils the promise only once, whatever
        // the number of calls.
        class PauseForGood : public HttpStreamHandler {
        public:
            Flow onData(std::string_view) override {
                if (!paused.exchange(true)) pausedAt.set_value();
                return Flow::pause;
            }
            std::atomic<bool> paused{false};
            std::promise<void> pausedAt;
        } pausing;
        std::stop_source stop;
        std::future<void> pausedAt = pausing.pausedAt.get_future();
        auto result = streamInBackground(session, r, pausing, stop.get_token());
        // The stop is requested only after the transfer is paused, so the cancellation has to
        // reach a paused transfer.
        pausedAt.wait();
        stop.request_stop();
        EXPECT_EQ(result.get(), URLError::cancelled);
        // The same request, performed right after the cancellation, returns the whole body, so
        // nothing paused or half-read is left behind.
        EXPECT_EQ(session.perform(r).body, bytes);
    }
}

TEST_F(HttpSessionTest, HandlerExceptionEndsTheTransferAndIsRethrown) {
    struct Refusal : std::runtime_error {
        Refusal() : std::runtime_error("refused") {}
    };
    class RefusingHandler : public HttpStreamHandler {
    public:
        void onResponse(const HttpResponseHead& head) override {
            // ping answers 200, so this always throws once the response head arrives.
            if (head.status != 206) throw Refusal();
        }
        Flow onData(std::string_view) override { return Flow::proceed; }
    } handler;
    // The handler's own exception type reaches the caller; a URLError would not satisfy
    // EXPECT_THROW here.
    EXPECT_THROW(session.stream(restRequest("ping"), handler), Refusal);
}

TEST_F(HttpSessionTest, ConcurrentTransfersShareTheSession) {
    std::vector<std::future<std::string>> results;
    // Eight threads use one session at once; each must get back its own song id ("so-1" to
    // "so-8"), so responses cannot be mixed between transfers.
    for (int i = 0; i < 8; ++i)
        results.push_back(std::async(std::launch::async, [&, i] {
            return nlohmann::json::parse(
                       session.perform(restRequest("getSong", {{"id", "so-" + std::to_string(i + 1)}}))
                           .body)["subsonic-response"]["song"]["id"]
                .get<std::string>();
        }));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(results[static_cast<std::size_t>(i)].get(), "so-" + std::to_string(i + 1));
}

// A libcurl group that fails (it cannot run or wait for its transfers) ends
// every transfer in it with URLError(unknown) at once, instead of leaving a
// stalled one to hang; the next transfer tries the group again.
TEST_F(HttpSessionTest, AFailingGroupEndsItsTransfersAndTheNextOneTriesAgain) {
    using Step = HttpSession::GroupStep;
    // The constructor's callback is asked at each group step; returning true makes that step fail.
    for (Step failing : {Step::perform, Step::poll}) {
        SCOPED_TRACE(failing == Step::perform ? "perform" : "poll");
        std::atomic<bool> failOnce{false};
        // exchange(false) makes exactly one step fail after the flag is armed, and none before.
        HttpSession broken([&](Step step) { return step == failing && failOnce.exchange(false); });

        server.injectFault(loopback::FakeFault::stalled());
        HttpRequest r = restRequest("ping");
        // Far longer than any test run: only the failing group can end it.
        r.idleTimeout = std::chrono::seconds(600);
        FirstChunkHandler handler;
        std::future<void> arrived = handler.firstChunk.get_future();
        auto result = streamInBackground(broken, r, handler);
        arrived.wait();
        // Armed only after the first chunk, so the failure hits a transfer already in flight.
        failOnce.store(true);
        // The 600-second idle timeout cannot have fired, so the failing group itself ended the
        // transfer.
        EXPECT_EQ(result.get(), URLError::unknown);
        // The session recovers: the next transfer runs the group again and succeeds.
        EXPECT_EQ(broken.perform(restRequest("ping")).status(), 200);
    }
}

// A group that keeps failing fails each transfer once and then waits for the
// next one, rather than spinning on a step that fails at once.
TEST_F(HttpSessionTest, ABrokenGroupFailsEachTransferWithoutSpinning) {
    std::atomic<int> tries{0};
    // This group fails at every step and counts how often it is tried.
    HttpSession broken([&](HttpSession::GroupStep) {
        ++tries;
        return true;
    });
    std::vector<int> triesAfter;
    // Three transfers in a row, each expected to fail with unknown, recording the try count after
    // each.
    for (int i = 0; i < 3; ++i) {
        int code = 0;
        try {
            broken.perform(restRequest("ping"));
        } catch (const URLError& error) {
            code = error.code();
        }
        EXPECT_EQ(code, URLError::unknown);
        triesAfter.push_back(tries.load());
    }
    // One try of the group per transfer, none in between.
    EXPECT_EQ(triesAfter[1] - triesAfter[0], 1);
    EXPECT_EQ(triesAfter[2] - triesAfter[1], 1);
}

TEST_F(HttpSessionTest, ConnectionFailuresMapToUrlErrorCodes) {
    // A bound socket that never listens refuses connections on its port.
    int socketHandle = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(socketHandle, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(socketHandle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(socketHandle, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::string refused = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/rest/ping.view";
    // The socket is bound but never listening, so connecting to its port is refused.
    EXPECT_EQ(failureCode(HttpRequest(Url::parse(refused))), URLError::cannotConnectToHost);
    ::close(socketHandle);

    // A reserved name that never resolves; some resolvers report a failed lookup instead.
    int unknown = failureCode(HttpRequest(Url::parse("http://nonexistent.invalid/rest/ping.view")));
    // The .invalid top-level name is reserved and never resolves.
    EXPECT_TRUE(unknown == URLError::cannotFindHost || unknown == URLError::dnsLookupFailed) << unknown;

    // A scheme other than HTTP is rejected as unsupportedURL.
    EXPECT_EQ(failureCode(HttpRequest(Url::parse("ftp://127.0.0.1/file"))), URLError::unsupportedURL);
}

} // namespace
} // namespace sorvalind
