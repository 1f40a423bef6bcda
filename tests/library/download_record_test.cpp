/*
 * Tests DownloadRecord's identity string, its JSON encoding and decoding, and the reference-date
 * helpers it relies on. The encoding stores completedAt as seconds from the reference date, which
 * referenceSeconds maps to zero. Round trips must keep every field, with the time exact to the
 * microsecond. Malformed input must throw DecodingError naming the path of the bad field. Each
 * test starts from the fixed record built by record() and changes one field.
 */
#include "library/download_record.h"
#include "library/json_coding.h"
#include "library/reference_date.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sorvalind {
namespace {

using namespace std::chrono;
using nlohmann::json;

// Builds a record with fixed path, size and completion time; the 123456 microseconds make
// sub-second precision part of every round trip.
DownloadRecord record(const char* songId, DownloadQuality quality) {
    DownloadRecord made;
    made.song = Song::make(songId, "T", "A");
    made.quality = quality;
    made.path = "/music/42.flac";
    made.bytes = 1234;
    made.completedAt = sys_days(2024y / 3 / 5) + 13h + 7min + 9s + 123456us;
    return made;
}

TEST(DownloadRecordCoding, IdentityIsSongAndQuality) {
    // The id joins the song id and the quality name with a colon; a colon inside the song id is
    // kept as is, so "a:b" gives "a:b:mp3_320".
    EXPECT_EQ(record("42", DownloadQuality::original).id(), "42:original");
    EXPECT_EQ(record("42", DownloadQuality::mp3_192).id(), "42:mp3_192");
    EXPECT_EQ(record("a:b", DownloadQuality::mp3_320).id(), "a:b:mp3_320");
}

TEST(DownloadRecordCoding, CompletedAtIsSecondsSince2001) {
    DownloadRecord made = record("42", DownloadQuality::mp3_320);
    made.completedAt = sys_days(2001y / 1 / 1) + 90s + 500ms;
    json encoded = made.encode();
    // 90 seconds plus 500 ms after the reference encodes as 90.5, and the object carries exactly
    // five keys.
    EXPECT_EQ(encoded["completedAt"], 90.5);
    EXPECT_EQ(encoded["quality"], "mp3_320");
    EXPECT_EQ(encoded.size(), 5u);
    made.completedAt = sys_days(2000y / 12 / 31);
    // One day before the reference encodes as minus 86400 seconds and decodes back to the same
    // time point.
    EXPECT_EQ(made.encode()["completedAt"], -86400.0);
    EXPECT_EQ(fromJSON<DownloadRecord>(made.encode()).completedAt, made.completedAt);
}

TEST(DownloadRecordCoding, RoundTripKeepsEveryFieldToTheMicrosecond) {
    for (auto when : {sys_days(2024y / 3 / 5) + 13h + 7min + 9s + 123456us, sys_days(1970y / 1 / 1) + 1us,
                      sys_days(2100y / 12 / 31) + 999999us, sys_days(2001y / 1 / 1) - 1us}) {
        DownloadRecord made = record("42", DownloadQuality::mp3_256);
        made.completedAt = when;
        made.song.duration = 215.5;
        DownloadRecord back = fromJSONText<DownloadRecord>(toJSONText(made));
        // Adding 500 ns before flooring rounds to the nearest microsecond, so a decoded double
        // that lands just under the true microsecond still matches.
        EXPECT_EQ(floor<microseconds>(back.completedAt + 500ns), floor<microseconds>(when));
        EXPECT_EQ(back.song, made.song);
        EXPECT_EQ(back.quality, made.quality);
        EXPECT_EQ(back.path, made.path);
        EXPECT_EQ(back.bytes, made.bytes);
        // Encoding the decoded record gives text identical to the first encoding.
        EXPECT_EQ(toJSONText(back), toJSONText(made));
    }
}

TEST(DownloadRecordCoding, RefusesEveryMalformedRecord) {
    const json good = record("42", DownloadQuality::original).encode();
    ASSERT_NO_THROW(fromJSON<DownloadRecord>(good));
    struct Case {
        const char* key;
        json value; // null also stands for "remove the key" below
        const char* path;
    };
    const Case cases[] = {
        {"quality", "MP3_320", "quality"},
        {"quality", 320, "quality"},
        {"bytes", 12.5, "bytes"},
        {"bytes", "12", "bytes"},
        {"completedAt", "2024-03-05T13:07:09Z", "completedAt"},
        {"completedAt", 1e300, "completedAt"},
        {"path", false, "path"},
        {"song", json{{"id", "42"}}, "song.title"},
        {"song", json::array(), "song"},
    };
    for (const auto& c : cases) {
        json bad = good;
        // A null value in a case stands for the removed key.
        bad[c.key] = c.value;
        try {
            fromJSON<DownloadRecord>(bad);
            ADD_FAILURE() << c.key << " " << c.value.dump();
        } catch (const DecodingError& error) {
            // The error path names the failing field, with nested fields joined by a dot, as in
            // "song.title".
            EXPECT_EQ(error.path(), c.path) << error.what();
        }
    }
    // Each of the five keys makes decoding throw both when it is missing and when it is null.
    for (const char* key : {"song", "quality", "path", "bytes", "completedAt"}) {
        json missing = good;
        missing.erase(key);
        EXPECT_THROW(fromJSON<DownloadRecord>(missing), DecodingError) << key;
        json null = good;
        null[key] = nullptr;
        EXPECT_THROW(fromJSON<DownloadRecord>(null), DecodingError) << key;
    }
}

TEST(ReferenceDate, ConversionsAndLimits) {
    EXPECT_EQ(referenceSeconds(sys_days(2001y / 1 / 1)), 0.0);
    // The Unix epoch lies 11323 days, 978307200 seconds, before the reference.
    EXPECT_EQ(referenceSeconds(sys_days(1970y / 1 / 1)), -978307200.0);
    EXPECT_EQ(timeFromReferenceSeconds(0.25), sys_days(2001y / 1 / 1) + 250ms);
    EXPECT_EQ(timeFromReferenceSeconds(-0.25), sys_days(2001y / 1 / 1) - 250ms);
    // NaN and values too large either way give an empty result instead of a time point.
    EXPECT_FALSE(timeFromReferenceSeconds(std::nan("")));
    EXPECT_FALSE(timeFromReferenceSeconds(1e300));
    EXPECT_FALSE(timeFromReferenceSeconds(-1e300));
}

} // namespace
} // namespace sorvalind
