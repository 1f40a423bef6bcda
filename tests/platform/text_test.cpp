/*
 * Exercises the text helpers directly with byte strings: Unicode normalisation and code-point
 * ordering, full locale-free case mapping, diacritic folding, White_Space handling, character
 * classes, invalid UTF-8, and validation. The regex tests cover ICU-syntax matching over UTF-8
 * with byte offsets, literal replacements, callback replacements, and work and input-size limits
 * that turn runaway matching into RegexLimitError. The locale tests check how the user locale is
 * read from environment variables and how decimals and counts are grouped per locale.
 */
#include "platform/text/locale_number.h"
#include "platform/text/text.h"
#include "platform/text/text_regex.h"
#include "support/locale_environment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvalind::text {
namespace {

// The same letter in composed and decomposed form, used to check that nfc and nfd convert between
// them.
const std::string kComposedE = "\xC3\x89";    // U+00C9
const std::string kDecomposedE = "E\xCC\x81"; // E + U+0301

TEST(Text, NormalisationAndCanonicalOrder) {
    EXPECT_EQ(nfc(kDecomposedE + "lectro"), kComposedE + "lectro");
    EXPECT_EQ(nfd(kComposedE), kDecomposedE);
    EXPECT_TRUE(canonicallyEqual(kComposedE + "x", kDecomposedE + "x"));
    // Code point order of the composed forms: U+00C9 sorts after every ASCII letter.
    EXPECT_TRUE(canonicalLess("Zebra", kDecomposedE));
    // Ordering is by code point, not case-insensitive: 'O' (0x4F) sorts before 'o' (0x6F), so the
    // first string is less despite its trailing space.
    EXPECT_TRUE(canonicalLess("ROCK ", "Rock"));
    // The ordering is strict: equal strings are not less than each other.
    EXPECT_FALSE(canonicalLess("b", "b"));
}

TEST(Text, CaseMappingsAreFullAndLocaleFree) {
    struct Case {
        std::string input, folded, lower, upper;
    };
    const Case cases[] = {
        {"Hip Hop", "hip hop", "hip hop", "HIP HOP"},
        {"Stra\xC3\x9F"
         "e",
         "strasse",
         "stra\xC3\x9F"
         "e",
         "STRASSE"},
        // Dotted capital I lower-cases to i + combining dot without Turkish rules.
        {"\xC4\xB0", "i\xCC\x87", "i\xCC\x87", "\xC4\xB0"},
        {"\xC3\x89lectro", "\xC3\xA9lectro", "\xC3\xA9lectro", "\xC3\x89LECTRO"},
        {"flac", "flac", "flac", "FLAC"},
    };
    // Each input is checked against folding, lowercasing and uppercasing; the input is printed on
    // failure.
    for (const Case& c : cases) {
        EXPECT_EQ(foldCase(c.input), c.folded) << c.input;
        EXPECT_EQ(toLower(c.input), c.lower) << c.input;
        EXPECT_EQ(toUpper(c.input), c.upper) << c.input;
    }
}

TEST(Text, CapitalizeEveryWord) {
    EXPECT_EQ(capitalize("composer"), "Composer");
    // Every word is lowercased after its first letter, and separators are kept as they are,
    // including the double space and the tab.
    EXPECT_EQ(capitalize("LEAD  vocals\tmIxEr"), "Lead  Vocals\tMixer");
    EXPECT_EQ(capitalize("\xC3\xA9lectro"), "\xC3\x89lectro");
    EXPECT_EQ(capitalize(""), "");
}

TEST(Text, DiacriticFolding) {
    EXPECT_EQ(foldDiacritics("Ra\xC3\xAF"), "Rai");
    EXPECT_EQ(foldCaseAndDiacritics("Beyonc\xC3\xA9"), "beyonce");
    EXPECT_EQ(foldCaseAndDiacritics(kDecomposedE + "LECTRO"), "electro");
    // Spacing characters that are no marks stay.
    EXPECT_EQ(foldDiacritics("\xC3\x98"
                             "ystein"),
              "\xC3\x98"
              "ystein");
}

// trim, isBlank and collapseWhiteSpace treat every Unicode White_Space character as space, not
// just ASCII.
TEST(Text, WhiteSpaceIsTheUnicodeProperty) {
    const std::string nbsp = "\xC2\xA0", ideographic = "\xE3\x80\x80";
    EXPECT_EQ(trim("  \t Hip Hop\n "), "Hip Hop");
    EXPECT_EQ(trim(nbsp + "x" + ideographic), "x");
    EXPECT_EQ(trim(" \n "), "");
    EXPECT_TRUE(isBlank(nbsp + "\r\n"));
    EXPECT_FALSE(isBlank("\xE2\x80\x8B")); // zero-width space is not White_Space
    EXPECT_EQ(collapseWhiteSpace("  Hip   Hop "), "Hip Hop");
    // Each run of white space, of any kind, collapses to one ASCII space.
    EXPECT_EQ(collapseWhiteSpace("a" + nbsp + nbsp + "b\tc"), "a b c");
    EXPECT_EQ(collapseWhiteSpace(""), "");
    EXPECT_TRUE(isWhiteSpace(0x85));
    // 0x85 is White_Space; 0x110000 lies past the last code point and is rejected.
    EXPECT_FALSE(isWhiteSpace(0x110000));
}

TEST(Text, CharacterClassesAndRuns) {
    EXPECT_TRUE(isAlphanumeric(U'\u00E9'));
    EXPECT_TRUE(isAlphanumeric(0x0301));    // combining acute is a mark
    EXPECT_TRUE(isAlphanumeric(U'\u0663')); // Arabic-Indic three
    EXPECT_FALSE(isAlphanumeric(U'\u2013'));
    EXPECT_FALSE(isAlphanumeric(U'-'));
    // Runs split at anything not alphanumeric, so the dash and the brackets vanish and only words
    // remain.
    EXPECT_EQ(alphanumericRuns("beyonce \xE2\x80\x93 halo (live)"),
              (std::vector<std::string>{"beyonce", "halo", "live"}));
    EXPECT_EQ(letterOrNumberRuns("\"Caf" + std::string("e\xCC\x81") + "\" ab-12 \xF0\x9F\x8E\xB5x"),
              (std::vector<std::string>{"Cafe\xCC\x81", "ab", "12", "x"}));
    // Input made only of punctuation and spaces yields no runs at all.
    EXPECT_TRUE(letterOrNumberRuns(" ,;'\"* ").empty());
}

TEST(Text, InvalidUtf8ReadsAsReplacementCharacter) {
    const std::string bad = "a\xFF"
                            "b";
    // Each invalid byte becomes the replacement character, in normalisation, code-point decoding
    // and run splitting alike.
    EXPECT_EQ(nfc(bad + "\xC3\xA9"), "a\xEF\xBF\xBD"
                                     "b\xC3\xA9");
    EXPECT_EQ(codePoints(bad), (std::u32string{U'a', 0xFFFD, U'b'}));
    EXPECT_EQ(alphanumericRuns(bad), (std::vector<std::string>{"a", "b"}));
    std::string out;
    // A lone surrogate cannot be encoded, so appendCodePoint writes the replacement character; the
    // next call appends a valid four-byte sequence.
    appendCodePoint(out, 0xD800);
    appendCodePoint(out, 0x1F3B5);
    EXPECT_EQ(out, "\xEF\xBF\xBD\xF0\x9F\x8E\xB5");
}

TEST(Text, IsValidUTF8) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain ascii", true},
        {"Caf\xC3\xA9 \xE2\x80\x93 \xF0\x9F\x8E\xB5", true},
        {std::string("a\0b", 3), true},
        {"\xEF\xBF\xBF", true},      // U+FFFF, a noncharacter, is still well-formed
        {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF, the last code point
        {"a\xFF", false},            // never a UTF-8 byte
        {"\x80", false},             // stray continuation byte
        {"\xC3", false},             // sequence cut short at the end
        {"\xC3(", false},            // lead byte without its continuation
        {"\xC0\xAF", false},         // overlong "/"
        {"\xE0\x80\xAF", false},     // overlong in three bytes
        {"\xED\xA0\x80", false},     // a surrogate (U+D800)
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\xE9t\xE9", false},        // Latin-1 text
    };
    // PrintToString shows the raw bytes of a failing case.
    for (const auto& [bytes, valid] : cases)
        EXPECT_EQ(isValidUTF8(bytes), valid) << ::testing::PrintToString(bytes);
}

TEST(TextRegex, IcuSyntaxOverUtf8) {
    const Regex feat(R"((?i)\s+(?:feat\.?|featuring|with)\s+)");
    // (?i) lets "FEAT." match, and each separator together with its surrounding spaces becomes one
    // comma.
    EXPECT_EQ(feat.replaceAll("Ren\xC3\xA9 FEAT. Ana with Bo", ","), "Ren\xC3\xA9,Ana,Bo");

    const Regex scripts(R"((?is)<(script|style)\b[^>]*>.*?</\1\s*>)");
    // The backreference \1 needs the closing tag to name the same element, and (?s) lets . cross
    // the newline.
    EXPECT_EQ(scripts.replaceAll("a<SCRIPT x>1\n2</script >b<style>c</style>d", ""), "abd");

    // Replacements are literal and offsets are bytes of the UTF-8 text.
    const Regex refs(R"(&(#(?:[xX][0-9a-fA-F]+|[0-9]+)|[a-zA-Z]+);)");
    const auto matches = refs.findAll("\xC3\xA9&amp;x&#233;");
    ASSERT_EQ(matches.size(), 2u);
    // begin counts bytes: the two-byte letter before "&amp;" puts the first match at 2.
    EXPECT_EQ(matches[0].begin, 2u);
    EXPECT_EQ(matches[0].groups[0], "amp");
    EXPECT_EQ(matches[1].text, "&#233;");
    // "$1" and the backslash are inserted literally, with no group substitution.
    EXPECT_EQ(refs.replaceAll("&amp;lt; &bogus;", "$1\\"), "$1\\lt; $1\\");
    EXPECT_EQ(refs.replaceAll("&amp;lt; &bogus;",
                              [](const RegexMatch& m) -> std::optional<std::string> {
                                  // Returning nullopt leaves a match unchanged, so "&bogus;"
                                  // survives while "&amp;" becomes "&".
                                  if (m.groups[0] == "amp") return "&";
                                  return std::nullopt;
                              }),
              "&lt; &bogus;");

    EXPECT_TRUE(Regex("a(b)?c").search("xxac"));
    EXPECT_FALSE(Regex("a(b)?c").matchesWhole("xxac"));
    const auto optionalGroup = Regex("a(b)?c").findAll("ac");
    ASSERT_EQ(optionalGroup.size(), 1u);
    // An optional group that did not take part in the match is an empty optional.
    EXPECT_FALSE(optionalGroup[0].groups[0].has_value());
    EXPECT_EQ(Regex("\n{3,}").replaceAll("a\n\n\n\nb\n\nc", "\n\n"), "a\n\nb\n\nc");
    EXPECT_THROW(Regex("(unclosed"), RegexError);
}

TEST(TextRegex, HostileInputHitsTheBoundInsteadOfRunningAway) {
    // Nested quantifiers backtrack exponentially on a near miss.
    const Regex catastrophic("(a+)+$", RegexLimits{.maxInputBytes = 0, .workLimit = 20});
    std::string hostile(64, 'a');
    hostile.push_back('!');
    EXPECT_THROW(catastrophic.search(hostile), RegexLimitError);
    EXPECT_TRUE(catastrophic.search("aaaa"));

    // An unclosed element makes the lazy scan restart at every opening tag.
    const Regex scripts(R"((?is)<(script|style)\b[^>]*>.*?</\1\s*>)", RegexLimits{.workLimit = 5});
    std::string unclosed;
    for (int i = 0; i < 20000; ++i)
        unclosed += "<script>";
    EXPECT_THROW(scripts.replaceAll(unclosed, ""), RegexLimitError);

    // The input cap is inclusive: 9 bytes throws, while 8 bytes are searched normally and simply
    // do not match.
    const Regex capped("x", RegexLimits{.maxInputBytes = 8});
    EXPECT_THROW(capped.search(std::string(9, 'y')), RegexLimitError);
    EXPECT_FALSE(capped.search(std::string(8, 'y')));
}

using test::LocaleEnvironment;

TEST(LocaleNumber, UserLocaleComesFromTheEnvironment) {
    // The LocaleEnvironment object is created before the set calls, which clear LC_ALL and
    // LC_NUMERIC so LANG decides first.
    LocaleEnvironment environment;
    LocaleEnvironment::set("LC_ALL", std::nullopt);
    LocaleEnvironment::set("LC_NUMERIC", std::nullopt);
    LocaleEnvironment::set("LANG", "de_DE.UTF-8");
    EXPECT_EQ(userLocaleId(), "de_DE");
    // LC_NUMERIC overrides LANG, and its modifier is dropped like LANG's codeset.
    LocaleEnvironment::set("LC_NUMERIC", "fr_FR@euro");
    EXPECT_EQ(userLocaleId(), "fr_FR");
    // LC_ALL overrides both, and "C" maps to kFixedLocaleId.
    LocaleEnvironment::set("LC_ALL", "C");
    EXPECT_EQ(userLocaleId(), kFixedLocaleId);
    LocaleEnvironment::set("LC_ALL", "POSIX");
    // Under POSIX the fixed locale writes no grouping separator.
    EXPECT_EQ(decimalText(1234.5, 0, 3, userLocaleId()), "1234.5");
}

TEST(LocaleNumber, DecimalTextFollowsTheLocale) {
    // The two middle arguments bound the fraction digits: 48.0 with 0..3 drops its zero, and 2.5
    // with 0..0 rounds to 3.
    EXPECT_EQ(decimalText(44.1, 0, 3, "en_US"), "44.1");
    EXPECT_EQ(decimalText(48.0, 0, 3, "en_US"), "48");
    EXPECT_EQ(decimalText(22.05, 0, 3, "de_DE"), "22,05");
    EXPECT_EQ(decimalText(1234.5, 0, 3, "en_US"), "1,234.5");
    EXPECT_EQ(decimalText(1234.5, 0, 3, "de_DE"), "1.234,5");
    EXPECT_EQ(decimalText(1234.5, 0, 3, kFixedLocaleId), "1234.5");
    EXPECT_EQ(decimalText(2.5, 0, 0, kFixedLocaleId), "3");
}

TEST(LocaleNumber, CountsAreGroupedInEveryLocale) {
    // countText always groups thousands, even in the fixed locale, where decimalText does not.
    const struct {
        std::int64_t count;
        std::string_view locale;
        std::string text;
    } cases[] = {
        {0, "en_US", "0"},
        {999, "en_US", "999"},
        {1234, "en_US", "1,234"},
        {100000, "en_US", "100,000"},
        {100000, "de_DE", "100.000"},
        {10505, "de_DE", "10.505"},
        // The fixed locale writes its own numbers ungrouped; a count is still grouped.
        {100000, kFixedLocaleId, "100,000"},
        {-1234, "en_US", "-1,234"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(countText(c.count, c.locale), c.text) << c.count << " " << c.locale;
}

} // namespace
} // namespace sorvalind::text
