/*
 * Runs an HTTP server on a loopback port in a background thread, answering REST calls under
 * "/rest/" and any exact paths registered with setRoute(). Each request is turned into a
 * FakeRequest by describe(), logged, and matched against the pending faults under mutex_.
 * dispatch() then hands it to a route handler, to handleRest() (which authenticates before calling
 * the registered method), or answers 404, and finally applies the fault to the finished answer.
 * Body faults swap the body for a content provider that writes it in pieces, closing or stalling
 * as the fault requires. A stall waits on stallChanged_ until releaseStalled() bumps
 * releaseGeneration_ or the destructor sets stopping_.
 */
#include "loopback/fake_subsonic_server.h"

#include "loopback/fake_library.h"
#include "platform/crypto/digest.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace sorvalind::loopback {

namespace {

// Case-insensitive comparison of ASCII letters only, as header names need; any other byte,
// including those of UTF-8 letters, must match exactly. Strings of different lengths compare
// unequal because std::equal is given both ends.
bool sameName(std::string_view a, std::string_view b) {
    // Adding 32 maps 'A'..'Z' onto 'a'..'z' in ASCII.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char x, char y) { return lower(x) == lower(y); });
}

// Standard form decoding: "+" is a space, then %XX escapes.
std::vector<QueryItem> formDecoded(std::string_view text) {
    std::vector<QueryItem> items;
    auto decode = [](std::string_view part) {
        std::string spaced(part);
        // Plus signs become spaces before percent decoding, so an encoded "%2B" still decodes to a
        // literal '+'.
        std::replace(spaced.begin(), spaced.end(), '+', ' ');
        return percentDecoded(spaced);
    };
    // Splits on '&' and skips empty pairs such as the one in "a=1&&b". A pair without '=' yields a
    // name with no value (nullopt), while "a=" yields an empty value. Example: "x=a+b&y" gives {x,
    // "a b"} and {y, nullopt}.
    while (!text.empty()) {
        std::size_t end = text.find('&');
        std::string_view pair = text.substr(0, end);
        if (!pair.empty()) {
            std::size_t equals = pair.find('=');
            if (equals == std::string_view::npos)
                items.push_back({decode(pair), std::nullopt});
            else
                items.push_back({decode(pair.substr(0, equals)), decode(pair.substr(equals + 1))});
        }
        // With no '&' left, the last pair has already been handled; otherwise end + 1 also skips
        // the '&'.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return items;
}

// Connections served at once.
constexpr std::size_t threadCount = 24;

// Builds the logged copy of a request. "/rest/ping.view" and "/rest/ping" both give restMethod
// "ping"; any path outside "/rest/" leaves it empty, which dispatch() treats as not a REST call.
FakeRequest describe(const httplib::Request& req) {
    FakeRequest request;
    request.received = std::chrono::steady_clock::now();
    request.httpMethod = req.method;
    request.path = req.path;
    if (req.path.starts_with("/rest/")) {
        // 6 is the length of "/rest/", and the 5 below is the length of ".view".
        std::string name = req.path.substr(6);
        if (name.ends_with(".view")) name.resize(name.size() - 5);
        request.restMethod = name;
    }
    // Query items are decoded from the raw target in order, with repeats kept for paramValues().
    std::size_t question = req.target.find('?');
    if (question != std::string::npos)
        request.params = formDecoded(std::string_view(req.target).substr(question + 1));
    for (const auto& [name, value] : req.headers)
        request.headers.emplace_back(name, value);
    request.body = req.body;
    request.remotePort = req.remote_port;
    std::string type = req.get_header_value("Content-Type");
    // Form-body items are appended after the query items, so for a name present in both, param()
    // returns the query's value. starts_with lets a charset parameter follow the type.
    if (type.starts_with("application/x-www-form-urlencoded")) {
        std::vector<QueryItem> form = formDecoded(req.body);
        request.params.insert(request.params.end(), form.begin(), form.end());
    }
    return request;
}

} // namespace

// Returns the first item with exactly this (case-sensitive) name. A name sent without '=' counts
// as present with an empty value; nullopt means absent.
std::optional<std::string> FakeRequest::param(std::string_view name) const {
    for (const auto& item : params)
        if (item.name == name) return item.value.value_or("");
    return std::nullopt;
}

// All values of a repeated name in request order; empty when the name is absent.
std::vector<std::string> FakeRequest::paramValues(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& item : params)
        if (item.name == name) values.push_back(item.value.value_or(""));
    return values;
}

// Header names compare case-insensitively; the first match wins.
std::optional<std::string> FakeRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (sameName(key, name)) return value;
    return std::nullopt;
}

FakeSubsonicServer::FakeSubsonicServer() : FakeSubsonicServer(Options{}) {}

FakeSubsonicServer::FakeSubsonicServer(Options options)
    : options_(std::move(options)), server_(std::make_unique<httplib::Server>()),
      library_(std::make_unique<FakeLibrary>(options_.library)) {
    // Every generated playlist is owned by the configured user.
    for (auto& [id, playlist] : library_->playlists)
        playlist["owner"] = options_.user;
    addStandardMethods();
    addMediaMethods();
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { dispatch(req, res); };
    // Every GET and POST path reaches dispatch(), which does its own routing.
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    server_->set_keep_alive_timeout(1);
    // A real server keeps a connection for as many requests as a client
    // sends; a ranged reader sends one a block on the same connection.
    server_->set_keep_alive_max_count(1000000);
    // Enough threads for the parallel downloads and streams of the tests on
    // top of the REST calls (the library's default follows the core count).
    // The server owns and deletes the queue it is given.
    server_->new_task_queue = [] { return new httplib::ThreadPool(threadCount); };
    // Answers go out in several writes; without this each waits for a delayed ACK.
    server_->set_tcp_nodelay(true);
    // A non-positive port means binding failed; throwing here happens before any thread is
    // started.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("the fake server could not bind to 127.0.0.1");
    // listen_after_bind() blocks until stop(), so it runs on its own thread. The loop polls every
    // millisecond until the server is running, so a test's first request cannot arrive before it
    // accepts connections.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stopping_ is set under the lock and every waiter woken before stop(), so that answers stalled in
// pause() or in a content provider return false and end; join() then waits for listen_after_bind()
// to return.
FakeSubsonicServer::~FakeSubsonicServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stallChanged_.notify_all();
    server_->stop();
    thread_.join();
}

std::string FakeSubsonicServer::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

// Each call makes a new salt, and the token is md5Hex(password + salt), the same value
// authenticate() computes, so these items pass it.
std::vector<QueryItem> FakeSubsonicServer::authItems() const {
    std::string salt = randomHex(16);
    return {{"u", options_.user}, {"t", md5Hex(options_.password + salt)},
            {"s", salt},          {"v", "1.16.1"},
            {"c", "tests"},       {"f", "json"}};
}

// Replaces any handler of the same name. The lock is needed because handleRest() reads methods_ on
// server threads.
void FakeSubsonicServer::setMethod(const std::string& name, RestHandler handler) {
    std::lock_guard lock(mutex_);
    methods_[name] = std::move(handler);
}

// Returns a copy, so the caller can wrap it and call it without holding the lock.
FakeSubsonicServer::RestHandler FakeSubsonicServer::method(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto found = methods_.find(name);
    return found == methods_.end() ? RestHandler() : found->second;
}

void FakeSubsonicServer::setRoute(const std::string& path, RouteHandler handler) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(handler);
}

// Faults are kept in insertion order; dispatch() uses the first one that matches a request.
void FakeSubsonicServer::injectFault(FakeFault fault, int count, const std::string& restMethod,
                                     const std::string& id) {
    std::lock_guard lock(mutex_);
    faults_.push_back({std::move(fault), count, restMethod, id});
}

void FakeSubsonicServer::clearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

// Bumping a generation rather than setting a flag releases exactly the answers whose request was
// logged before this call; a later request records the new generation and can stall again.
void FakeSubsonicServer::releaseStalled() {
    {
        std::lock_guard lock(mutex_);
        ++releaseGeneration_;
    }
    stallChanged_.notify_all();
}

// A copy, so the caller can read it while requests keep arriving.
std::vector<FakeRequest> FakeSubsonicServer::requests() const {
    std::lock_guard lock(mutex_);
    return log_;
}

std::size_t FakeSubsonicServer::requestCount(const std::string& restMethod) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(
        log_.begin(), log_.end(), [&](const FakeRequest& r) { return r.restMethod == restMethod; }));
}

void FakeSubsonicServer::clearRequests() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

// Payload keys are merged after the fixed ones, so a payload can override "status" or "version".
void FakeSubsonicServer::okResponse(httplib::Response& res, const nlohmann::json& payload) const {
    nlohmann::json body = {{"status", "ok"}, {"version", "1.16.1"}};
    if (options_.openSubsonic) {
        body["type"] = "fakesonic";
        body["serverVersion"] = "0.55.0";
        body["openSubsonic"] = true;
    }
    for (const auto& [key, value] : payload.items())
        body[key] = value;
    res.status = 200;
    res.set_content(nlohmann::json{{"subsonic-response", body}}.dump(), "application/json");
}

void FakeSubsonicServer::okResponse(httplib::Response& res) const {
    okResponse(res, nlohmann::json::object());
}

// Builds the ok envelope with the error object, then re-parses it to set status to "failed",
// keeping every field okResponse() adds.
void FakeSubsonicServer::failedResponse(httplib::Response& res, int code, const std::string& message) const {
    okResponse(res, {{"error", {{"code", code}, {"message", message}}}});
    nlohmann::json body = nlohmann::json::parse(res.body);
    body["subsonic-response"]["status"] = "failed";
    res.set_content(body.dump(), "application/json");
}

void FakeSubsonicServer::dispatch(const httplib::Request& req, httplib::Response& res) {
    FakeRequest request = describe(req);
    // Byte ranges are answered by the handlers themselves (serveBytes), never
    // by the library's own range handling. Nor are answers ever compressed,
    // whatever the client accepts: the library compresses at its slowest
    // setting, which would make the server the slowest part of every test,
    // and ranged readers need the bytes as they are. The request object is
    // not const inside the library; only its handler interface is.
    auto& mutableRequest = const_cast<httplib::Request&>(req);
    mutableRequest.ranges.clear();
    mutableRequest.headers.erase("Accept-Encoding");

    std::optional<FakeFault> fault;
    RouteHandler route;
    // A release reaches every request logged before it, even one whose
    // answer has not started yet.
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        log_.push_back(request);
        generation = releaseGeneration_;
        // Only the first matching fault is used per request. Its count drops by one and at zero or
        // below it is removed, so injectFault(f, 3) hits three matching requests. erase()
        // invalidates the iterator, so the loop must break right after.
        for (auto it = faults_.begin(); it != faults_.end(); ++it) {
            if (!it->restMethod.empty() && it->restMethod != request.restMethod) continue;
            // A request without an "id" gives nullopt, which never equals a non-empty id.
            if (!it->id.empty() && request.param("id") != it->id) continue;
            fault = it->fault;
            if (--it->remaining <= 0) faults_.erase(it);
            break;
        }
        // Routes match the exact path; the query is not part of it.
        if (auto found = routes_.find(request.path); found != routes_.end()) route = found->second;
    }
    // These three faults answer in place of any handler, so neither authentication nor the method
    // handler runs.
    if (fault && fault->kind == FakeFault::Kind::httpStatus) {
        res.status = fault->code;
        res.set_content("HTTP " + std::to_string(fault->code), "text/plain");
        return;
    }
    if (fault && fault->kind == FakeFault::Kind::redirect) {
        res.status = fault->code;
        res.set_header("Location", fault->location);
        res.set_content("Redirecting", "text/plain");
        return;
    }
    if (fault && fault->kind == FakeFault::Kind::subsonicError) {
        failedResponse(res, fault->code, "Injected failure");
        return;
    }
    // The wait happens before any handler runs; if the server stops meanwhile, the answer is a
    // bodiless 503.
    if (fault && fault->kind == FakeFault::Kind::delayedHeaders && !pause(fault->delay)) {
        res.status = 503;
        return;
    }
    // Only the handlers' copy loses the header; the log entry pushed above still shows it.
    // serveBytes() then answers 200 with the whole body.
    if (fault && fault->kind == FakeFault::Kind::ignoredRange)
        std::erase_if(request.headers, [](const auto& header) { return sameName(header.first, "Range"); });

    // A registered route wins over REST dispatch, even for a path under "/rest/".
    if (route)
        route(request, res);
    else if (!request.restMethod.empty())
        handleRest(request, res);
    else {
        res.status = 404;
        res.set_content("Not found", "text/plain");
    }
    // Only 206 answers whose header parses as three numbers are changed; any other header stays as
    // it is. The old header is erased first because set_header adds another value rather than
    // replacing it.
    if (fault && fault->kind == FakeFault::Kind::wrongContentRange && res.status == 206) {
        // "bytes a-b/n" becomes "bytes a+1-b+1/n".
        std::string range = res.get_header_value("Content-Range");
        unsigned long long first = 0, last = 0, total = 0;
        if (std::sscanf(range.c_str(), "bytes %llu-%llu/%llu", &first, &last, &total) == 3) {
            res.headers.erase("Content-Range");
            res.set_header("Content-Range", "bytes " + std::to_string(first + 1) + "-" +
                                                std::to_string(last + 1) + "/" + std::to_string(total));
        }
    }
    // Overwrites each byte in place, keeping status, headers and length: byte i becomes text[i %
    // 19].
    if (fault && fault->kind == FakeFault::Kind::notAudio) {
        static constexpr std::string_view text = "This is not audio. ";
        for (std::size_t at = 0; at < res.body.size(); ++at)
            res.body[at] = text[at % text.size()];
    }
    // Body faults come last, so they act on the final body of whichever handler answered.
    if (fault) applyBodyFault(*fault, res, generation);
}

// True when the whole span passed. The predicate ends the wait early only when stopping_ is set; a
// wake-up from releaseStalled() or a spurious one resumes waiting.
bool FakeSubsonicServer::pause(std::chrono::milliseconds span) {
    std::unique_lock lock(mutex_);
    return !stallChanged_.wait_for(lock, span, [this] { return stopping_; });
}

// Accepts either the salted token (t with s) or the plain password (p); when t and s are both
// present the token is checked and p is ignored. v and c need only be present. Missing parameters
// give error 10, a wrong user or secret error 40, both as failed envelopes in HTTP 200.
bool FakeSubsonicServer::authenticate(const FakeRequest& request, httplib::Response& res) const {
    std::optional<std::string> user = request.param("u");
    std::optional<std::string> token = request.param("t");
    std::optional<std::string> salt = request.param("s");
    std::optional<std::string> password = request.param("p");
    if (!user || !request.param("v") || !request.param("c") || (!(token && salt) && !password)) {
        failedResponse(res, 10, "Required parameter is missing.");
        return false;
    }
    bool valid = *user == options_.user && (token && salt ? *token == md5Hex(options_.password + *salt)
                                                          : *password == options_.password);
    if (!valid) failedResponse(res, 40, "Wrong username or password");
    return valid;
}

// The handler is copied out under the lock and called after the lock is released, so a handler may
// call server members that lock.
void FakeSubsonicServer::handleRest(const FakeRequest& request, httplib::Response& res) {
    RestHandler handler;
    {
        std::lock_guard lock(mutex_);
        if (auto found = methods_.find(request.restMethod); found != methods_.end()) handler = found->second;
    }
    // This check comes before authentication, so an unknown method gets 501 even without
    // credentials.
    if (!handler) {
        // What a real server does for a method it does not implement.
        res.status = 501;
        res.set_content("Not Implemented", "text/plain");
        return;
    }
    if (!authenticate(request, res)) return;
    handler(request, res);
}

void FakeSubsonicServer::applyBodyFault(const FakeFault& fault, httplib::Response& res,
                                        std::uint64_t generation) {
    using Kind = FakeFault::Kind;
    // Where the body stops short (for good or until released), and how fast it goes.
    std::size_t dropAt = std::string::npos;
    std::size_t stallAt = std::string::npos;
    std::size_t rate = 0;
    switch (fault.kind) {
    case Kind::truncatedBody:
        // Half rounds down: a 7-byte body ends after 3 bytes.
        dropAt = res.body.size() / 2;
        break;
    case Kind::stalledBody:
        stallAt = res.body.size() / 2;
        break;
    case Kind::dropAtByte:
        dropAt = fault.bytes;
        break;
    case Kind::stallAtByte:
        stallAt = fault.bytes;
        break;
    case Kind::throttled:
        // A rate of 0 is raised to 1, so a throttled fault always paces its body.
        rate = std::max<std::size_t>(fault.bytesPerSecond, 1);
        break;
    default:
        return;
    }
    // Nothing changes for an empty body, or when the cut point lies at or past the end:
    // dropAt(500) on a 400-byte body sends all 400 bytes normally.
    if (res.body.empty() || (dropAt >= res.body.size() && stallAt >= res.body.size() && rate == 0)) return;

    // The body moves into a shared pointer that the provider lambda copies, so the bytes outlive
    // this function for as long as the library keeps calling the provider.
    auto body = std::make_shared<const std::string>(std::move(res.body));
    res.body.clear();
    std::string type = res.get_header_value("Content-Type");
    // Throttled bodies go out in twentieths of a second's worth of bytes.
    constexpr auto step = std::chrono::milliseconds(50);
    // Unthrottled answers go in a single write. At 1000 bytes/s each 50 ms step carries 50 bytes;
    // rates under 20 still send 1 byte per step.
    const std::size_t slice = rate == 0 ? body->size() : std::max<std::size_t>(rate / 20, 1);
    // The announced length is the full body size even when the provider stops early.
    res.set_content_provider(body->size(), type,
                             [this, body, dropAt, stallAt, rate, slice, step,
                              generation](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 // Returning false closes the connection short of the announced length.
                                 if (offset >= dropAt) return false;
                                 // The stall waits in 50 ms steps so a client that hangs up is
                                 // noticed through is_writable(). It ends when releaseStalled()
                                 // moves the generation past the one recorded at arrival, or fails
                                 // the answer when the server stops.
                                 if (offset >= stallAt) {
                                     std::unique_lock lock(mutex_);
                                     while (!stopping_ && releaseGeneration_ == generation) {
                                         stallChanged_.wait_for(lock, step);
                                         if (!sink.is_writable()) return false;
                                     }
                                     if (stopping_) return false;
                                 }
                                 // Throttling sleeps one step before each write and ends the
                                 // answer if the server stops.
                                 if (rate != 0 && !pause(step)) return false;
                                 // Each write is capped by the requested length, one slice and the
                                 // drop point, and before a stall point also by that point. With
                                 // stallAt 100 on an unthrottled 1000-byte body, the first call
                                 // writes bytes 0..99 and the next call, at offset 100, stalls.
                                 std::size_t end = std::min({offset + length, offset + slice, dropAt});
                                 if (offset < stallAt) end = std::min(end, stallAt);
                                 return sink.write(body->data() + offset, end - offset);
                             });
}

} // namespace sorvalind::loopback
