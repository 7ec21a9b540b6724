// SPDX-License-Identifier: GPL-3.0-or-later
// Number-to-text and rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "basics/numtext.h"

namespace velmora {
namespace {

// Checks how numbers turn into text and back, and how reals are rounded to integers, with values
// picked at the edges of each rule. Integer conversions return an optional, so a value out of
// range is compared as empty and not as a wrapped number. The tests share no fixture and can run
// in any order. Most table rows carry a name, printed on failure to tell which case broke.
TEST(BlankNumber, ReservesTheFirstCharacterForTheSign) {
    EXPECT_EQ(blankNumber(1575), " 1575");
    EXPECT_EQ(blankNumber(0), " 0");
    EXPECT_EQ(blankNumber(-650), "-650");
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
    struct Row {
        const char *name;
        double value;
        int expected;
    };
    // 2.5 goes down to 2 while 3.5 goes up to 4; rounding away from zero would give 3 for the
    // first, so the pair tells the two rules apart.
    const Row rows[] = {
        {"half below even", 2.5, 2},
        {"half above odd", 3.5, 4},
        {"negative half", -2.5, -2},
        {"negative odd half", -3.5, -4},
        {"just above half", 2.5000001, 3},
        {"just below half", 2.4999999, 2},
        {"zero half", 0.5, 0},
        {"whole", 7.0, 7},
    };
    for (const Row &row : rows) EXPECT_EQ(roundHalfEvenToInt16(row.value), row.expected) << row.name;
}

TEST(RoundHalfEven, ValuesThatDoNotFitGiveNothing) {
    // The range is judged after rounding: 32767.4 becomes 32767 and fits, 32767.6 becomes 32768,
    // one above the 16-bit maximum.
    EXPECT_EQ(roundHalfEvenToInt16(32767.4), 32767);
    EXPECT_FALSE(roundHalfEvenToInt16(32767.6));
    EXPECT_FALSE(roundHalfEvenToInt16(-32768.6));
    EXPECT_FALSE(roundHalfEvenToInt32(1e12));
    EXPECT_FALSE(roundHalfEvenToInt32(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(roundHalfEvenToInt32(std::numeric_limits<double>::infinity()));
}

TEST(FormatFixed, PatternsRoundHalvesAwayFromZeroOnTheDecimalForm) {
    struct Row {
        const char *name;
        double value;
        FixedPattern pattern;
        const char *expected;
    };
    // The double nearest to 2.675 lies slightly below it, so rounding the binary value would give
    // 2.67; 2.68 needs the decimal digits. 9.996 carries to 10.00 and then loses its last zero.
    const Row rows[] = {
        {"one decimal exact", 2.5, FixedPattern::oneDecimal, "2.5"},
        {"one decimal half up", 1.25, FixedPattern::oneDecimal, "1.3"},
        {"whole gets a decimal", 10.0, FixedPattern::oneDecimal, "10.0"},
        {"below one", 0.0441, FixedPattern::oneDecimal, "0.0"},
        {"decimal form of 2.675 rounds up", 2.675, FixedPattern::oneOrTwoDecimals, "2.68"},
        {"second decimal dropped when zero", 1.0, FixedPattern::oneOrTwoDecimals, "1.0"},
        {"second decimal kept", 1.25, FixedPattern::oneOrTwoDecimals, "1.25"},
        {"carry into the units", 9.996, FixedPattern::oneOrTwoDecimals, "10.0"},
        {"negative", -1.25, FixedPattern::oneDecimal, "-1.3"},
        {"negative that rounds to zero has no sign", -0.01, FixedPattern::oneDecimal, "0.0"},
        {"a third", 1.0 / 3.0, FixedPattern::oneOrTwoDecimals, "0.33"},
    };
    for (const Row &row : rows) EXPECT_EQ(formatFixed(row.value, row.pattern), row.expected) << row.name;
}

TEST(RealText, ReadsBackWhatItWrites) {
    // The blank in front holds the sign's place, and textToReal has to skip it for the round trip.
    EXPECT_EQ(realToText(39.0625), " 39.0625");
    EXPECT_EQ(realToText(-1.5), "-1.5");
    EXPECT_EQ(realToText(1000.0), " 1000");
    EXPECT_DOUBLE_EQ(textToReal(" 39.0625"), 39.0625);
    // Fifteen significant digits: the tail of the binary value is gone.
    EXPECT_EQ(textToReal(realToText(0.1 + 0.2)), 0.3);
}

}  // namespace
}  // namespace velmora
