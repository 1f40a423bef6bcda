/*
 * Tests DownloadJob on its own, with no store or server. A job's id joins the song id and the
 * quality, and its status text and received byte count together choose the line shown and whether
 * the job counts as active. The tests also check the JSON form: absent optional fields and the
 * error are left out, a false flag comes back as false, and decoding needs the four keys song,
 * quality, progress and status, with a known quality.
 */
#include "downloads/download_job.h"

#include "library/json_coding.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sorvalind {
namespace {

// Every job here is the same song "a1b2" at mp3_320, so only the status and the received byte
// count vary from case to case.
DownloadJob job(std::string status, std::optional<std::int64_t> received = std::nullopt) {
    DownloadJob result(Song::make("a1b2", "Song"), DownloadQuality::mp3_320);
    result.status = std::move(status);
    result.receivedBytes = received;
    return result;
}

TEST(DownloadJob, IdentityIsSongAndQuality) {
    // The id is the song id and the quality name joined by a colon, so the same song at another
    // quality is another job.
    EXPECT_EQ(job("Waiting").id(), "a1b2:mp3_320");
    EXPECT_NE(DownloadJob(Song::make("a1b2", "Song"), DownloadQuality::original).id(), job("Waiting").id());
}

TEST(DownloadJob, StatusLines) {
    struct Case {
        std::string status;
        std::optional<std::int64_t> received;
        std::string line;
        bool active;
    };
    // Only "Verifying" and "Downloading" are active here. Downloading with no count or with 0
    // bytes reads as waiting for the server. One byte is singular, and 3'200'000 bytes reads as
    // 3.2 MB, in units of a million bytes.
    const Case cases[] = {
        {"Waiting", std::nullopt, "Waiting", false},
        {"Verifying", 10, "Verifying", true},
        {"Paused", 10, "Paused", false},
        {"Failed", std::nullopt, "Failed", false},
        {"Downloading", std::nullopt, "Waiting for server\u2026", true},
        {"Downloading", 0, "Waiting for server\u2026", true},
        {"Downloading", 1, "Downloading \u00b7 1 byte received", true},
        {"Downloading", 3'200'000, "Downloading \u00b7 3.2 MB received", true},
        // Another letter case is another status.
        {"downloading", 3'200'000, "downloading", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        auto j = job(c.status, c.received);
        EXPECT_EQ(j.statusDescription(), c.line);
        EXPECT_EQ(j.isActive(), c.active);
    }
}

TEST(DownloadJob, JsonOmitsErrorAndAbsentCounts) {
    auto j = job("Failed");
    j.error = "The server returned HTTP 500.";
    auto json = j.encode();
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items())
        keys.push_back(key);
    // nlohmann::json keeps object keys sorted, so this is the full key list: the error and the
    // absent byte counts are not encoded.
    EXPECT_EQ(keys, (std::vector<std::string>{"progress", "quality", "song", "status"}));

    auto back = fromJSON<DownloadJob>(json);
    EXPECT_EQ(back.id(), j.id());
    EXPECT_EQ(back.status, "Failed");
    EXPECT_FALSE(back.error);
    EXPECT_FALSE(back.receivedBytes);
    // A flag that was never set decodes as absent, not false.
    EXPECT_FALSE(back.resumeAutomatically);

    j.receivedBytes = 5;
    j.expectedBytes = 10;
    j.resumeAutomatically = false;
    j.progress = 0.5;
    back = fromJSON<DownloadJob>(j.encode());
    EXPECT_EQ(back.receivedBytes, 5);
    EXPECT_EQ(back.expectedBytes, 10);
    EXPECT_EQ(back.resumeAutomatically, false); // false stays false, not none
    EXPECT_DOUBLE_EQ(back.progress, 0.5);
}

TEST(DownloadJob, DecodingRequiresTheFourKeys) {
    const auto good = job("whatever").encode();
    EXPECT_EQ(fromJSON<DownloadJob>(good).status, "whatever"); // any status text is kept
    for (const char* key : {"song", "quality", "progress", "status"}) {
        SCOPED_TRACE(key);
        auto broken = good;
        broken.erase(key);
        // Each of the four keys is required: without any one of them, decoding throws instead of
        // filling in a default.
        EXPECT_THROW(fromJSON<DownloadJob>(broken), DecodingError);
    }
    auto badQuality = good;
    // A quality name outside the known set fails decoding, just as a missing key does.
    badQuality["quality"] = "mp3_128";
    EXPECT_THROW(fromJSON<DownloadJob>(badQuality), DecodingError);
    auto nullCount = good;
    nullCount["receivedBytes"] = nullptr;
    // A null count is read as absent rather than refused.
    EXPECT_FALSE(fromJSON<DownloadJob>(nullCount).receivedBytes);
}

} // namespace
} // namespace sorvalind
