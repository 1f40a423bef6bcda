// Url parsing and path building; the form encoding of query items.
#include "errors/url_error.h"
#include "platform/curl/url.h"

#include <gtest/gtest.h>

namespace sorvalind {
namespace {

struct ParsedCase {
    const char* text;
    const char* scheme;
    const char* host;
    std::optional<std::uint16_t> port;
    const char* path;
};

TEST(HttpUrl, KeepsTheOriginalTextAndReadsItsParts) {
    const ParsedCase cases[] = {
        {"https://Music.Example.com:8443/navidrome/", "https", "Music.Example.com", 8443, "/navidrome/"},
        {"HTTPS://music.example.com", "https", "music.example.com", std::nullopt, "/"},
        {"http://192.168.1.10:4533", "http", "192.168.1.10", 4533, "/"},
        {"http://[::1]:4533/", "http", "::1", 4533, "/"},
        {"http://[fe80::1%25en0]/", "http", "fe80::1%en0", std::nullopt, "/"},
        {"http://localhost./x%20y", "http", "localhost.", std::nullopt, "/x%20y"},
        {"ftp://files.example.com/a", "ftp", "files.example.com", std::nullopt, "/a"},
        {"file:///home/me/song.flac", "file", "", std::nullopt, "/home/me/song.flac"},
    };
    for (const auto& c : cases) {
        Url url = Url::parse(c.text);
        EXPECT_EQ(url.absoluteString(), c.text);
        EXPECT_EQ(url.scheme(), c.scheme) << c.text;
        EXPECT_EQ(url.host(), c.host) << c.text;
        EXPECT_EQ(url.port(), c.port) << c.text;
        EXPECT_EQ(url.path(), c.path) << c.text;
        Url copy = url;
        EXPECT_EQ(copy.host(), url.host());
    }
    EXPECT_TRUE(Url::parse("https://a.example/").isHTTP());
    EXPECT_FALSE(Url::parse("ftp://a.example/").isHTTP());
    EXPECT_TRUE(Url::parse("file:///tmp/x").isFile());
}

TEST(HttpUrl, RefusesTextThatIsNoAbsoluteUrl) {
    for (const char* text :
         {"", "music.example.com", "not a url", "http://exa mple.com/", "http://host:99999/", "https://"}) {
        EXPECT_FALSE(Url::tryParse(text).has_value()) << text;
    }
    try {
        Url::parse("no scheme");
        FAIL();
    } catch (const URLError& error) {
        EXPECT_EQ(error.code(), URLError::badURL);
    }
}

TEST(HttpUrl, ReadsUserFragmentAndQueryItems) {
    Url url = Url::parse("https://me:secret@host.example/p?a=1&b&c=%20x+y#frag");
    EXPECT_EQ(url.user(), "me");
    EXPECT_EQ(url.password(), "secret");
    EXPECT_EQ(url.fragment(), "frag");
    EXPECT_EQ(url.queryItems(), (std::vector<QueryItem>{{"a", "1"}, {"b", std::nullopt}, {"c", " x+y"}}));
    Url plain = Url::parse("https://host.example/p");
    EXPECT_FALSE(plain.user());
    EXPECT_FALSE(plain.query());
    EXPECT_TRUE(plain.queryItems().empty());
}

TEST(HttpUrl, AppendsPathComponentsKeepingTheQuery) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://host.example/navidrome", "https://host.example/navidrome/rest/getSong.view"},
        {"https://host.example/navidrome/", "https://host.example/navidrome/rest/getSong.view"},
        {"https://host.example", "https://host.example/rest/getSong.view"},
        {"http://127.0.0.1:4533/?x=1", "http://127.0.0.1:4533/rest/getSong.view?x=1"},
    };
    for (const auto& [base, expected] : cases)
        EXPECT_EQ(Url::parse(base)
                      .appendingPathComponent("rest")
                      .appendingPathComponent("getSong.view")
                      .absoluteString(),
                  expected);
    EXPECT_EQ(percentDecoded(Url::parse("https://h.example/").appendingPathComponent("a b/c?").path()),
              "/a b/c?");
    EXPECT_EQ(Url::parse("http://[fe80::1%25en0]/").appendingPathComponent("rest").host(), "fe80::1%en0");
}

TEST(HttpUrl, FormEncodingEscapesEverythingButUnreservedCharacters) {
    EXPECT_EQ(formEncoded({{"q", "a+b c&d=e"}, {"name", "Zoë"}, {"flag", std::nullopt}, {"k-._~", "v"}}),
              "q=a%2Bb%20c%26d%3De&name=Zo%C3%AB&flag&k-._~=v");
    EXPECT_EQ(percentDecoded("a%2Bb%zz%4"), "a+b%zz%4");
    EXPECT_EQ(parseQueryItems("x=%C3%AB&&y="),
              (std::vector<QueryItem>{{"x", "ë"}, {"", std::nullopt}, {"y", ""}}));
}

} // namespace
} // namespace sorvalind
