// The loopback fake Subsonic server itself: what later tests rely on it for.
#include "http/http_session.h"
#include "loopback/fake_library.h"
#include "loopback/fake_subsonic_server.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <future>
#include <set>
#include <thread>

namespace sorvalind {
namespace {

using loopback::FakeFault;
using loopback::FakeRequest;
using loopback::FakeSubsonicServer;

// The Options default to an empty set. LargeLibraryTest passes a bigger generated library through
// this constructor.
class FakeServerTest : public ::testing::Test {
protected:
    explicit FakeServerTest(loopback::FakeSubsonicServer::Options options = {})
        : server(std::move(options)) {}

    // POSTs to rest/<method>.view with the server's auth items first and the extra parameters
    // after them. It returns the raw response, so a test can check a non-200 status.
    HttpResponse post(const std::string& method, const std::vector<QueryItem>& extra = {}) {
        HttpRequest request(Url::parse(server.baseUrl())
                                .appendingPathComponent("rest")
                                .appendingPathComponent(method + ".view"));
        std::vector<QueryItem> items = server.authItems();
        items.insert(items.end(), extra.begin(), extra.end());
        request.setFormBody(items);
        return session.perform(request);
    }

    // Expects HTTP 200 and returns the inner "subsonic-response" object. Subsonic errors also
    // arrive with status 200, so callers check the "error" field in the result.
    nlohmann::json call(const std::string& method, const std::vector<QueryItem>& extra = {}) {
        HttpResponse response = post(method, extra);
        EXPECT_EQ(response.status(), 200) << method;
        return nlohmann::json::parse(response.body).at("subsonic-response");
    }

    loopback::FakeSubsonicServer server;
    HttpSession session;
};

TEST_F(FakeServerTest, EnvelopeCarriesVersionAndOpenSubsonicMarkers) {
    nlohmann::json body = call("ping");
    EXPECT_EQ(body["status"], "ok");
    EXPECT_EQ(body["version"], "1.16.1");
    EXPECT_TRUE(body.contains("type"));
    EXPECT_TRUE(body.contains("serverVersion"));
    // The ping envelope must mark the server as OpenSubsonic, and the extension list must hold the
    // whole object transcodeOffset with versions [1].
    EXPECT_EQ(body["openSubsonic"], true);

    nlohmann::json extensions = call("getOpenSubsonicExtensions")["openSubsonicExtensions"];
    ASSERT_TRUE(extensions.is_array());
    EXPECT_NE(std::find(extensions.begin(), extensions.end(),
                        nlohmann::json{{"name", "transcodeOffset"}, {"versions", {1}}}),
              extensions.end());
}

TEST_F(FakeServerTest, RefusesMissingOrWrongCredentialsWithHttp200) {
    // A request with no credentials is still answered with HTTP 200, and the refusal is error code
    // 10 inside the envelope.
    HttpRequest bare(Url::parse(server.baseUrl() + "/rest/ping.view"));
    bare.setFormBody({{"v", "1.16.1"}, {"c", "tests"}, {"f", "json"}});
    HttpResponse missing = session.perform(bare);
    EXPECT_EQ(missing.status(), 200);
    EXPECT_EQ(nlohmann::json::parse(missing.body)["subsonic-response"]["error"]["code"], 10);

    // A plain GET with the credentials in the query is served as well.
    std::vector<QueryItem> items = server.authItems();
    items[1].value = "00000000000000000000000000000000";
    // The credentials go in the query string of a GET, and the server still reads them; the
    // mismatch is reported as error code 40.
    HttpResponse wrong =
        session.perform(HttpRequest(Url::parse(server.baseUrl() + "/rest/ping.view?" + formEncoded(items))));
    nlohmann::json body = nlohmann::json::parse(wrong.body)["subsonic-response"];
    EXPECT_EQ(body["status"], "failed");
    EXPECT_EQ(body["error"]["code"], 40);
    EXPECT_EQ(server.requests().back().httpMethod, "GET");
}

class LargeLibraryTest : public FakeServerTest {
protected:
    static loopback::FakeSubsonicServer::Options large() {
        loopback::FakeSubsonicServer::Options options;
        // 7 artists × 3 albums gives 21 albums; × 12 songs gives 252 songs.
        options.library = {
            .artists = 7, .albumsPerArtist = 3, .songsPerAlbum = 12, .playlists = 2, .songsPerPlaylist = 3};
        return options;
    }
    LargeLibraryTest() : FakeServerTest(large()) {}
};

TEST_F(LargeLibraryTest, EmptyQueryPagesThroughTheWholeLibraryWithIndependentOffsets) {
    std::set<std::string> artists, albums, songs;
    int artistOffset = 0, albumOffset = 0, songOffset = 0;
    // Each kind keeps its own offset, which grows by the number of items returned. The loop stops
    // when all three lists come back empty, and 252 songs in pages of 10 need 26 pages, well under
    // 50.
    for (int pageNumber = 0; pageNumber < 50; ++pageNumber) {
        nlohmann::json result =
            call("search3", {{"query", ""},
                             {"artistCount", "10"},
                             {"albumCount", "10"},
                             {"songCount", "10"},
                             {"artistOffset", std::to_string(artistOffset)},
                             {"albumOffset", std::to_string(albumOffset)},
                             {"songOffset", std::to_string(songOffset)}})["searchResult3"];
        auto take = [](const nlohmann::json& list, std::set<std::string>& seen, int& offset) {
            for (const auto& item : list)
                EXPECT_TRUE(seen.insert(item["id"].get<std::string>()).second);
            offset += static_cast<int>(list.size());
            return list.size();
        };
        std::size_t got = take(result.value("artist", nlohmann::json::array()), artists, artistOffset) +
                          take(result.value("album", nlohmann::json::array()), albums, albumOffset) +
                          take(result.value("song", nlohmann::json::array()), songs, songOffset);
        if (got == 0) break;
    }
    EXPECT_EQ(artists.size(), 7u);
    EXPECT_EQ(albums.size(), 21u);
    EXPECT_EQ(songs.size(), 252u);
    EXPECT_TRUE(songs.count("so-1") && songs.count("so-252"));

    // With 12 songs per album, songs 1–12 belong to al-1. That makes so-13 track 1 of al-2, and
    // with 3 albums per artist it still belongs to ar-1.
    nlohmann::json song = call("getSong", {{"id", "so-13"}})["song"];
    EXPECT_EQ(song["albumId"], "al-2");
    EXPECT_EQ(song["artistId"], "ar-1");
    EXPECT_EQ(song["track"], 1);
}

TEST_F(FakeServerTest, EditsChangeWhatLaterReadsReturn) {
    call("star", {{"id", "so-2"}});
    call("setRating", {{"id", "so-2"}, {"rating", "4"}});
    nlohmann::json song = call("getSong", {{"id", "so-2"}})["song"];
    EXPECT_TRUE(song.contains("starred"));
    EXPECT_EQ(song["userRating"], 4);
    call("unstar", {{"id", "so-2"}});
    EXPECT_FALSE(call("getSong", {{"id", "so-2"}})["song"].contains("starred"));
    // An unknown id is answered with error code 70.
    EXPECT_EQ(call("getSong", {{"id", "so-999"}})["error"]["code"], 70);

    // The repeated songId parameters keep their order: so-3, then so-1.
    nlohmann::json created =
        call("createPlaylist", {{"name", "Mix"}, {"songId", "so-3"}, {"songId", "so-1"}})["playlist"];
    std::string id = created["id"];
    EXPECT_EQ(created["songCount"], 2);
    // Removing index 0 drops so-3 and so-4 is appended, leaving so-1 then so-4.
    call("updatePlaylist",
         {{"playlistId", id}, {"name", "Renamed"}, {"songIdToAdd", "so-4"}, {"songIndexToRemove", "0"}});
    nlohmann::json playlist = call("getPlaylist", {{"id", id}})["playlist"];
    EXPECT_EQ(playlist["name"], "Renamed");
    ASSERT_EQ(playlist["entry"].size(), 2u);
    EXPECT_EQ(playlist["entry"][0]["id"], "so-1");
    EXPECT_EQ(playlist["entry"][1]["id"], "so-4");
    EXPECT_EQ(call("getPlaylists")["playlists"]["playlist"].size(), 3u);
    call("deletePlaylist", {{"id", id}});
    EXPECT_EQ(call("getPlaylist", {{"id", id}})["error"]["code"], 70);

    call("scrobble", {{"id", "so-5"}, {"submission", "false"}, {"time", "1700000000000"}});
    // withLibrary gives direct access to the server's state, which shows the scrobble with
    // submission false.
    server.withLibrary([](loopback::FakeLibrary& library) {
        ASSERT_EQ(library.scrobbles.size(), 1u);
        EXPECT_EQ(library.scrobbles[0].id, "so-5");
        EXPECT_FALSE(library.scrobbles[0].submission);
    });

    nlohmann::json share = call("createShare", {{"id", "so-1"}, {"id", "so-2"}})["shares"]["share"][0];
    EXPECT_TRUE(share["url"].get<std::string>().starts_with(server.baseUrl() + "/share/"));
    EXPECT_EQ(call("getUser", {{"username", "alice"}})["user"]["shareRole"], true);
    EXPECT_TRUE(
        call("getArtistInfo2", {{"id", "ar-1"}, {"count", "0"}})["artistInfo2"].contains("biography"));
}

// The 503 fault hits getSong twice and the error-50 fault hits ping once. After that both methods
// answer normally.
TEST_F(FakeServerTest, FaultsHitOnlyTheirMethodAndOnlyAsOftenAsAsked) {
    server.injectFault(loopback::FakeFault::status(503), 2, "getSong");
    server.injectFault(loopback::FakeFault::subsonicError(50), 1, "ping");
    EXPECT_EQ(call("ping")["error"]["code"], 50);
    EXPECT_EQ(call("ping")["status"], "ok");
    EXPECT_EQ(post("getSong", {{"id", "so-1"}}).status(), 503);
    EXPECT_EQ(post("getSong", {{"id", "so-1"}}).status(), 503);
    EXPECT_EQ(call("getSong", {{"id", "so-1"}})["song"]["id"], "so-1");
    // The two faulted getSong requests are counted along with the successful one.
    EXPECT_EQ(server.requestCount("getSong"), 3u);
    // A method the fake does not implement gets HTTP 501.
    EXPECT_EQ(post("getIndexes").status(), 501);
}

TEST_F(FakeServerTest, StalledAnswerFinishesWhenReleased) {
    server.injectFault(loopback::FakeFault::stalled(), 1, "ping");
    class ReleasingHandler : public HttpStreamHandler {
    public:
        explicit ReleasingHandler(loopback::FakeSubsonicServer& s) : server(s) {}
        // The stall is released from inside the first chunk, so this test relies on the stalled
        // answer sending some bytes before it holds.
        Flow onData(std::string_view chunk) override {
            if (body.empty()) server.releaseStalled();
            body.append(chunk);
            return Flow::proceed;
        }
        loopback::FakeSubsonicServer& server;
        std::string body;
    } handler(server);
    HttpRequest request(Url::parse(server.baseUrl() + "/rest/ping.view"));
    request.setFormBody(server.authItems());
    session.stream(request, handler);
    EXPECT_EQ(nlohmann::json::parse(handler.body)["subsonic-response"]["status"], "ok");
}

// A request for a media method with a Range header and no decoding.
HttpRequest mediaRequest(const loopback::FakeSubsonicServer& server, const std::string& method,
                         std::vector<QueryItem> parameters, const char* range = nullptr) {
    // decodeContent is turned off so the body is compared byte for byte, and a Range header is
    // added only when one is given.
    HttpRequest request(Url::parse(server.baseUrl() + "/rest/" + method + ".view"));
    std::vector<QueryItem> items = server.authItems();
    items.insert(items.end(), parameters.begin(), parameters.end());
    request.setFormBody(items);
    request.decodeContent = false;
    if (range) request.headers.emplace_back("Range", range);
    return request;
}

// Repeats a–z, so a slice taken at the wrong place does not match the expected bytes.
std::string letters(std::size_t size) {
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i)
        bytes += static_cast<char>('a' + i % 26);
    return bytes;
}

TEST_F(FakeServerTest, ByteRangesAreAnsweredExactly) {
    const std::string bytes = letters(1000);
    server.setMedia("so-1", {bytes, "audio/flac", {}});
    struct Case {
        const char* range;
        int status;
        const char* contentRange;
        std::size_t start, length;
    };
    const Case cases[] = {
        {nullptr, 200, nullptr, 0, 1000},
        {"bytes=0-131071", 206, "bytes 0-999/1000", 0, 1000},
        {"bytes=10-19", 206, "bytes 10-19/1000", 10, 10},
        {"bytes=990-", 206, "bytes 990-999/1000", 990, 10},
        {"bytes=-5", 206, "bytes 995-999/1000", 995, 5},
        {"bytes=1000-1001", 416, "bytes */1000", 0, 0},
    };
    for (const char* method : {"stream", "download"})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(method) + " " + (c.range ? c.range : "no range"));
            HttpResponse response =
                session.perform(mediaRequest(server, method, {{"id", "so-1"}, {"format", "raw"}}, c.range));
            EXPECT_EQ(response.status(), c.status);
            EXPECT_EQ(response.header("Content-Range"),
                      c.contentRange ? std::optional<std::string>(c.contentRange) : std::nullopt);
            EXPECT_EQ(response.body, bytes.substr(c.start, c.length));
        }
}

TEST_F(FakeServerTest, AnswersAreNeverCompressedWhateverTheClientAccepts) {
    server.setMedia("so-1", {letters(100000), "text/plain", {}});
    for (auto [method, parameters] : std::vector<std::pair<std::string, std::vector<QueryItem>>>{
             {"ping", {}},
             {"search3", {{"query", ""}, {"songCount", "500"}}},
             {"download", {{"id", "so-1"}}}}) {
        SCOPED_TRACE(method);
        HttpRequest request = mediaRequest(server, method, parameters);
        // The client offers every common encoding. The answer must still have no Content-Encoding,
        // and with decoding off a compressed body would fail the comparison.
        request.headers.emplace_back("Accept-Encoding", "br, gzip, deflate");
        HttpResponse response = session.perform(request);
        EXPECT_EQ(response.status(), 200);
        EXPECT_EQ(response.header("Content-Encoding"), std::nullopt);
        if (method != "download") {
            EXPECT_EQ(nlohmann::json::parse(response.body)["subsonic-response"]["status"], "ok");
        } else {
            EXPECT_EQ(response.body, letters(100000));
        }
    }
}

TEST_F(FakeServerTest, MediaMethodsServeTheirFiles) {
    server.setMedia("so-1", {"original", "audio/flac", {{128, "low"}, {320, "high"}}});
    server.setCoverArt("al-1", "picture", "image/png");
    struct Case {
        std::string method;
        std::vector<QueryItem> parameters;
        std::string body;
        std::string type;
    };
    // The raw format gives the original file. For mp3 the highest bit rate not above maxBitRate is
    // chosen: 320 gives high and 256 gives low. A limit of 0 gives the highest (high), and 64,
    // below every bit rate, gives the lowest (low).
    const std::vector<Case> cases = {
        {"stream", {{"id", "so-1"}, {"format", "raw"}, {"maxBitRate", "0"}}, "original", "audio/flac"},
        {"stream", {{"id", "so-1"}, {"format", "mp3"}, {"maxBitRate", "320"}}, "high", "audio/mpeg"},
        {"stream", {{"id", "so-1"}, {"format", "mp3"}, {"maxBitRate", "256"}}, "low", "audio/mpeg"},
        {"stream", {{"id", "so-1"}, {"format", "mp3"}, {"maxBitRate", "0"}}, "high", "audio/mpeg"},
        {"stream", {{"id", "so-1"}, {"format", "mp3"}, {"maxBitRate", "64"}}, "low", "audio/mpeg"},
        {"download", {{"id", "so-1"}}, "original", "audio/flac"},
        {"getCoverArt", {{"id", "al-1"}, {"size", "300"}}, "picture", "image/png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + " " + c.parameters.back().value.value_or(""));
        HttpResponse response = session.perform(mediaRequest(server, c.method, c.parameters));
        EXPECT_EQ(response.status(), 200);
        EXPECT_EQ(response.body, c.body);
        EXPECT_EQ(response.header("Content-Type"), c.type);
    }
    for (const char* method : {"stream", "download", "getCoverArt"}) {
        // An unknown id gives error code 70, and a missing id gives error code 10.
        EXPECT_EQ(call(method, {{"id", "nothing"}})["error"]["code"], 70) << method;
        EXPECT_EQ(call(method)["error"]["code"], 10) << method;
    }
}

// A MPEG-1 layer 3 frame of 128 kbit/s at 44.1 kHz (417 bytes) whose
// payload starts with `mark`.
std::string mp3Frame(char mark) {
    // The fixed four bytes at the front are the frame header; every byte from index 4 on is
    // `mark`.
    std::string frame(417, mark);
    frame[0] = '\xFF';
    frame[1] = '\xFB';
    frame[2] = '\x90';
    frame[3] = '\x44';
    return frame;
}

// The ID3v2 tag at the start of `bytes` (its length from its header); empty
// when there is none.
std::string leadingTag(const std::string& bytes) {
    // The tag size is built from bytes 6–9, taking 7 low bits of each with the most significant
    // byte first, so 0,0,1,0 gives 128. The result is the 10-byte header plus that many bytes.
    if (bytes.size() < 10 || bytes.compare(0, 3, "ID3") != 0) return {};
    std::size_t size = 0;
    for (std::size_t i = 6; i < 10; ++i)
        size = size << 7 | static_cast<std::size_t>(bytes[i] & 0x7F);
    return bytes.substr(0, 10 + size);
}

TEST_F(FakeServerTest, TranscodesStartAtTheFirstFrameOfTheOffset) {
    // An ID3 tag, the encoder's information frame, then 100 frames of 1152 samples.
    std::string file = std::string("ID3\x03\x00\x00\x00\x00\x00\x05", 10) + "12345";
    std::string information = mp3Frame('\0');
    // Writing "Info" at offset 36 of the first frame marks it as the encoder's information frame.
    information.replace(36, 4, "Info");
    file += information;
    for (int i = 0; i < 100; ++i)
        file += mp3Frame(static_cast<char>('A' + i % 26));
    // An offset of 0 returns the file unchanged.
    EXPECT_EQ(loopback::mp3From(file, 0), file);
    // A transcode from an offset begins with its encoder's tag, then the
    // frames: 1 s at 44.1 kHz starts in frame 38 (38 * 1152 = 43776 < 44100
    // <= 39 * 1152).
    std::string cut = loopback::mp3From(file, 1);
    const std::string tag = leadingTag(cut);
    ASSERT_FALSE(tag.empty());
    EXPECT_NE(tag.find("TSSE"), std::string::npos);
    // The cut must hold only the new tag and 100 − 39 = 61 whole frames of 417 bytes.
    ASSERT_EQ(cut.size(), tag.size() + 61u * 417);
    // Index 4 of the first frame is its first payload byte, and its mark shows that the cut starts
    // at the loop's frame 39.
    EXPECT_EQ(cut[tag.size() + 4], static_cast<char>('A' + 39 % 26));
    // Past the end of the audio (100 frames: 2.6 s) the tag comes alone.
    EXPECT_EQ(loopback::mp3From(file, 3), tag);

    // Only the 320 transcode holds the file, and the server's answer must equal mp3From for the
    // same offset.
    server.setMedia("so-1", {"", "audio/flac", {{320, file}}});
    for (const std::string offset : {"1", "3"}) {
        HttpResponse response = session.perform(
            mediaRequest(server, "stream",
                         {{"id", "so-1"}, {"format", "mp3"}, {"maxBitRate", "320"}, {"timeOffset", offset}}));
        EXPECT_EQ(response.status(), 200);
        EXPECT_EQ(response.body, loopback::mp3From(file, std::stoi(offset)));
    }
}

// Receives a body and keeps it.
struct Collector : HttpStreamHandler {
    Flow onData(std::string_view chunk) override {
        body.append(chunk);
        return Flow::proceed;
    }
    std::string body;
};

TEST_F(FakeServerTest, FaultsByByteOffsetRateAndRange) {
    const std::string bytes = letters(300000);
    server.setMedia("so-1", {bytes, "audio/flac", {}});
    struct Case {
        std::string name;
        loopback::FakeFault fault;
        std::optional<int> urlError;
        std::size_t received;
        int status;
        std::optional<std::string> contentRange;
    };
    // Each case asks for bytes 0–199999. A drop cuts the connection after exactly N bytes with
    // networkConnectionLost, while throttling and delayed headers still deliver all 200,000 bytes.
    // ignoreRange sends the whole 300,000 with status 200, and the shifted Content-Range claims
    // 1–200000 while the body is still the first 200,000 bytes.
    const std::vector<Case> cases = {
        {"drop at byte 1000", loopback::FakeFault::dropAt(1000), URLError::networkConnectionLost, 1000, 206,
         "bytes 0-199999/300000"},
        {"drop at byte 0", loopback::FakeFault::dropAt(0), URLError::networkConnectionLost, 0, 206,
         "bytes 0-199999/300000"},
        {"throttled", loopback::FakeFault::throttle(2000000), std::nullopt, 200000, 206,
         "bytes 0-199999/300000"},
        {"delayed headers", loopback::FakeFault::delayHeaders(std::chrono::milliseconds(200)), std::nullopt,
         200000, 206, "bytes 0-199999/300000"},
        {"range ignored", loopback::FakeFault::ignoreRange(), std::nullopt, 300000, 200, std::nullopt},
        {"Content-Range shifted", loopback::FakeFault::shiftContentRange(), std::nullopt, 200000, 206,
         "bytes 1-200000/300000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.injectFault(c.fault, 1, "download");
        Collector collector;
        HttpResponseHead head;
        try {
            head = session.stream(mediaRequest(server, "download", {{"id", "so-1"}}, "bytes=0-199999"),
                                  collector);
            EXPECT_FALSE(c.urlError) << "ended cleanly";
        } catch (const URLError& error) {
            // value_or(0) makes any URLError fail in cases that expect a clean end.
            EXPECT_EQ(error.code(), c.urlError.value_or(0));
        }
        EXPECT_EQ(collector.body, bytes.substr(0, c.received));
        // The head is checked only without an error, because after a throw it is still the
        // default-built value.
        if (!c.urlError) {
            EXPECT_EQ(head.status, c.status);
            EXPECT_EQ(head.header("Content-Range"), c.contentRange);
        }
    }
}

TEST_F(FakeServerTest, StalledAtAnOffsetGoesOnWhenReleasedAndStarvesNoOtherRequest) {
    const std::string bytes = letters(50000);
    server.setMedia("so-1", {bytes, "audio/flac", {}});
    // More stalled downloads at once than the library's default pool has threads.
    constexpr int downloads = 20;
    // Each of the 20 downloads stalls at byte 1234.
    server.injectFault(loopback::FakeFault::stallAt(1234), downloads, "download");
    std::vector<std::future<std::string>> bodies;
    for (int i = 0; i < downloads; ++i)
        bodies.push_back(std::async(std::launch::async, [&] {
            return session.perform(mediaRequest(server, "download", {{"id", "so-1"}})).body;
        }));
    // Waits until the server has seen all 20 requests, so the ping below is answered while every
    // download is held.
    while (server.requestCount("download") < downloads)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(call("ping")["status"], "ok");
    // Once released, each stalled download sends its full 50,000 bytes.
    server.releaseStalled();
    for (auto& body : bodies)
        EXPECT_EQ(body.get(), bytes);
}

} // namespace
} // namespace sorvalind
