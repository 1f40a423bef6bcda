/*
 * Tests PackedOptional over std::int64_t and double: it must read, compare, order, assign and
 * convert like std::optional, with an absent value ordered before every present one. A second test
 * takes edge values of both types (both ends of the 64-bit range, signed zeros, infinity, the
 * smallest denormal and two NaNs) through construction and back out. It also checks that the
 * double form is no larger than a plain double and the integer form is smaller than
 * std::optional<std::int64_t>.
 */
#include "library/packed_optional.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace sorvalind::test {
namespace {

using Whole = PackedOptional<std::int64_t>;
using Real = PackedOptional<double>;

TEST(PackedOptional, ReadsComparesAndOrdersLikeAnOptional) {
    const Whole none;
    const Whole three(3);
    EXPECT_FALSE(none.has_value());
    EXPECT_TRUE(none == std::nullopt);
    EXPECT_EQ(none.value_or(7), 7);
    // value() on an empty one must throw the same exception std::optional throws, so code written
    // against std::optional keeps its error handling.
    EXPECT_THROW((void)none.value(), std::bad_optional_access);
    // The conversion to std::optional must give nullopt for absence, not a present sentinel value.
    EXPECT_EQ(std::optional<std::int64_t>(none), std::nullopt);

    EXPECT_TRUE(three);
    EXPECT_EQ(*three, 3);
    EXPECT_TRUE(three == 3);
    EXPECT_TRUE(three == std::optional<std::int64_t>(3));
    EXPECT_FALSE(three == std::optional<std::int64_t>());
    EXPECT_FALSE(three == none);
    // Built from a narrower std::optional<int>, the 3 must widen and compare equal to one built
    // from 3 directly.
    EXPECT_TRUE(three == Whole(std::optional<int>(3)));

    // Absent before any value, the lowest included.
    const Whole lowest(std::numeric_limits<std::int64_t>::min());
    EXPECT_LT(none, lowest);
    EXPECT_LT(lowest, three);
    // The packed order must agree with std::optional's order on the same pair: min() < 3 is true
    // on both sides.
    EXPECT_EQ(std::optional<std::int64_t>(lowest) < std::optional<std::int64_t>(three), lowest < three);

    Whole changed = three;
    changed.reset();
    EXPECT_EQ(changed, none);
    // A plain value assigned after reset() makes it present again.
    changed = 12;
    EXPECT_EQ(changed.value(), 12);
    changed = std::nullopt;
    EXPECT_FALSE(changed);
}

TEST(PackedOptional, EveryValueStaysAValue) {
    // Each integer of the 64-bit range, and every double but the one NaN the
    // type keeps for absence, whose stand-in is another NaN.
    for (const std::int64_t value :
         {std::numeric_limits<std::int64_t>::min(), std::int64_t{-1}, std::int64_t{0},
          std::int64_t{0x7fffffff00000000}, std::numeric_limits<std::int64_t>::max()}) {
        // Every one of these must read back unchanged, so no integer, either end of the range
        // included, is taken for absence.
        const Whole packed(value);
        ASSERT_TRUE(packed.has_value()) << value;
        EXPECT_EQ(*packed, value);
    }
    for (const double value : {0.0, -0.0, 215.5, std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::denorm_min()}) {
        const Real packed(value);
        ASSERT_TRUE(packed.has_value()) << value;
        // -0.0 == 0.0 holds, so EXPECT_EQ alone would pass if the sign flipped; the sign bit is
        // compared on its own.
        EXPECT_EQ(std::signbit(*packed), std::signbit(value));
        EXPECT_EQ(*packed, value);
    }
    // A NaN never equals itself, so each is only checked to stay present and still be a NaN.
    for (const double nan : {std::nan(""), std::bit_cast<double>(std::uint64_t{0x7ff8'5a5a'0000'0001})}) {
        const Real packed(nan);
        ASSERT_TRUE(packed.has_value());
        EXPECT_TRUE(std::isnan(*packed));
    }
    EXPECT_LE(sizeof(Real), sizeof(double));
    EXPECT_LT(sizeof(Whole), sizeof(std::optional<std::int64_t>));
}

} // namespace
} // namespace sorvalind::test
