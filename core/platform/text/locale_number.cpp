#include "platform/text/locale_number.h"

#include "platform/text/unicode_string.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

namespace sorvalind::text {
namespace {

// The POSIX way of naming the user's locale for numbers: LC_ALL, then
// LC_NUMERIC, then LANG.
std::string environmentLocale() {
    for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

// Building a formatter reads the locale's data and costs far more than a
// number: a progress line formats on every tick, so each thread keeps the
// few formatters it has asked for.
const icu::number::LocalizedNumberFormatter& formatter(int minFractionDigits, int maxFractionDigits,
                                                       std::string_view localeId) {
    struct Kept {
        std::string localeId;
        int minFractionDigits;
        int maxFractionDigits;
        icu::number::LocalizedNumberFormatter formatter;
    };
    thread_local std::vector<Kept> kept;
    for (const Kept& each : kept)
        if (each.minFractionDigits == minFractionDigits && each.maxFractionDigits == maxFractionDigits &&
            each.localeId == localeId)
            return each.formatter;
    // A handful is all a program asks for; start over rather than grow.
    if (kept.size() >= 16) kept.clear();
    const icu::Locale locale = icu::Locale::createFromName(std::string(localeId).c_str());
    kept.push_back(
        {std::string(localeId), minFractionDigits, maxFractionDigits,
         icu::number::NumberFormatter::withLocale(locale)
             .precision(icu::number::Precision::minMaxFraction(minFractionDigits, maxFractionDigits))
             .roundingMode(UNUM_ROUND_HALFUP)});
    return kept.back().formatter;
}

} // namespace

std::string userLocaleId() {
    std::string posix = environmentLocale();
    // "de_DE.UTF-8@euro" names the locale "de_DE" plus a charset and modifier.
    posix = posix.substr(0, posix.find_first_of(".@"));
    if (posix.empty() || posix == "C" || posix == "POSIX") return std::string(kFixedLocaleId);
    const icu::Locale locale = icu::Locale::createCanonical(posix.c_str());
    if (locale.isBogus()) return std::string(kFixedLocaleId);
    return locale.getName();
}

std::string decimalText(double value, int minFractionDigits, int maxFractionDigits,
                        std::string_view localeId) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString formatted = formatter(minFractionDigits, maxFractionDigits, localeId)
                                             .formatDouble(value, status)
                                             .toString(status);
    if (U_FAILURE(status)) return {};
    return icuutil::toUtf8(formatted);
}

std::string countText(std::int64_t count, std::string_view localeId) {
    // Built once per thread and locale, like the formatters above.
    struct Kept {
        std::string localeId;
        icu::number::LocalizedNumberFormatter formatter;
    };
    thread_local std::vector<Kept> kept;
    const Kept* found = nullptr;
    for (const Kept& each : kept)
        if (each.localeId == localeId) found = &each;
    if (found == nullptr) {
        if (kept.size() >= 4) kept.clear();
        const icu::Locale locale = icu::Locale::createFromName(std::string(localeId).c_str());
        // Aligned grouping groups every count of four digits or more, in
        // threes where the locale's own pattern has no grouping at all.
        kept.push_back({std::string(localeId), icu::number::NumberFormatter::withLocale(locale)
                                                   .precision(icu::number::Precision::integer())
                                                   .grouping(UNUM_GROUPING_ON_ALIGNED)});
        found = &kept.back();
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString formatted =
        found->formatter.formatInt(static_cast<int64_t>(count), status).toString(status);
    if (U_FAILURE(status)) return std::to_string(count);
    return icuutil::toUtf8(formatted);
}

} // namespace sorvalind::text
