// SPDX-License-Identifier: GPL-3.0-or-later
#include <cmath>
#include <complex>

#include <gtest/gtest.h>

#include "enginetest.h"
#include "rowname.h"

namespace {

using velmora::test::PrintTo;

using enginetest::Coefficients;
using enginetest::design;

// Checks the coefficient sets that design returns, both against tabulated numbers and by
// properties a set must have. One table compares whole sets to nine decimals, and another expects
// the unity set for inputs that have no design. The remaining tests work without tabulated sets:
// opposite gains must cancel in frequency response, a zero last argument must make numerator and
// denominator equal, and inputs whose correction does not settle must still give finite numbers.
// Each check calls design afresh and shares no state, so order does not matter.
struct DesignRow {
    const char *name;
    int32_t f0, fs;
    int16_t G, B;
    // In the order b0, b1, b2, a1, a2. The denominator's leading coefficient is not stored, being
    // 1.
    Coefficients expected;
};

class WorkedDesigns : public testing::TestWithParam<DesignRow> {};

TEST_P(WorkedDesigns, GiveTheTabulatedSet) {
    const DesignRow &row = GetParam();
    const Coefficients c = design(row.f0, row.fs, row.G, row.B);
    // Half a unit in the ninth decimal, the most that rounding the tabulated values can have moved
    // them.
    constexpr double kNineDecimals = 5e-10;
    EXPECT_NEAR(c.b0, row.expected.b0, kNineDecimals);
    EXPECT_NEAR(c.b1, row.expected.b1, kNineDecimals);
    EXPECT_NEAR(c.b2, row.expected.b2, kNineDecimals);
    EXPECT_NEAR(c.a1, row.expected.a1, kNineDecimals);
    EXPECT_NEAR(c.a2, row.expected.a2, kNineDecimals);
}

// In the second row the numerator and denominator of the first trade places, with no rescaling
// because b0 is 1 in both. A gain of 0 is not a pass-through: b1 is -1.965627330 against an a1 of
// -1.965631724. With 11025 of 44100, a quarter, b1 and a1 vanish.
INSTANTIATE_TEST_SUITE_P(
    Table, WorkedDesigns,
    testing::Values(
        DesignRow{"CutNeedsNoPass",
                  1000,
                  44100,
                  -12,
                  100,
                  {1, -1.976200744, 0.996432809, -1.965631724, 0.985803163}},
        DesignRow{"BoostIsTheCutSwapped",
                  1000,
                  44100,
                  12,
                  100,
                  {1, -1.965631724, 0.985803163, -1.976200744, 0.996432809}},
        // The first pass lands inside the tolerance; only the second may end the loop.
        DesignRow{"WideCutRunsTwoPasses",
                  1000,
                  44100,
                  -24,
                  1000,
                  {0.934520112, -1.841219332, 0.925567938, -1.838702729, 0.862598985}},
        DesignRow{"ZeroGainIsAShallowCut",
                  1000,
                  44100,
                  0,
                  100,
                  {1, -1.965627330, 0.985798755, -1.965631724, 0.985803163}},
        DesignRow{"QuarterRateHasNoOddTerms", 11025, 44100, -12, 100, {1, 0, 0.996433916, 0, 0.985803163}}),
    velmora::test::RowName());

// Evaluates the transfer function on the unit circle at w radians per sample, with z1 standing for
// a delay of one sample. The 1.0 in the denominator is the coefficient that the set leaves out.
std::complex<double> response(const Coefficients &c, double w) {
    const std::complex<double> z1 = std::polar(1.0, -w);
    return (c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1);
}

TEST(Design, BoostResponseIsTheReciprocalOfTheCut) {
    struct Band {
        int32_t f0;
        int16_t G, B;
    } bands[] = {{1000, 12, 100}, {1000, 24, 1000}, {300, 6, 500}, {15000, 9, 2000}};
    for (const Band &band : bands) {
        const Coefficients boost = design(band.f0, 44100, band.G, band.B);
        const Coefficients cut = design(band.f0, 44100, static_cast<int16_t>(-band.G), band.B);
        // Steps from 0.01 to 3.11, staying inside the open range from 0 to pi. Only the magnitude
        // of the product is checked.
        for (double w = 0.01; w < 3.14; w += 0.05)
            EXPECT_NEAR(std::abs(response(boost, w) * response(cut, w)), 1.0, 1e-9)
                << "f0 " << band.f0 << " G " << band.G << " w " << w;
    }
}

// The comparisons are exact because a2 of 1 leaves the denominator undamped, so only an identical
// numerator cancels it completely.
TEST(Design, ZeroBandWidthPassesTheSignalForAnyGain) {
    for (int16_t G : {int16_t{-24}, int16_t{-1}, int16_t{0}, int16_t{1}, int16_t{24}}) {
        const Coefficients c = design(1000, 44100, G, 0);
        EXPECT_EQ(c.b0, 1.0) << G;
        EXPECT_EQ(c.b1, c.a1) << G;
        EXPECT_EQ(c.b2, c.a2) << G;
        EXPECT_EQ(c.a2, 1.0) << G;
    }
}

// Holds no expected set, since every row must give the same one.
struct UndefinedRow {
    const char *name;
    int32_t f0, fs;
    int16_t G, B;
};

class UndefinedDesigns : public testing::TestWithParam<UndefinedRow> {};

TEST_P(UndefinedDesigns, GiveTheUnitySet) {
    const UndefinedRow &row = GetParam();
    const Coefficients c = design(row.f0, row.fs, row.G, row.B);
    EXPECT_EQ(c.b0, 1.0);
    EXPECT_EQ(c.b1, 0.0);
    EXPECT_EQ(c.b2, 0.0);
    EXPECT_EQ(c.a1, 0.0);
    EXPECT_EQ(c.a2, 0.0);
}

// 22050 is exactly half of 44100, so the upper bound itself is already excluded. The last two rows
// have a valid centre and rate; there it is the combination with gain and width that has no
// design.
INSTANTIATE_TEST_SUITE_P(Table, UndefinedDesigns,
                         testing::Values(UndefinedRow{"ZeroSampleRate", 1000, 0, -12, 100},
                                         UndefinedRow{"NegativeSampleRate", 1000, -44100, 12, 100},
                                         UndefinedRow{"ZeroCentre", 0, 44100, -12, 100},
                                         UndefinedRow{"CentreAtHalfTheRate", 22050, 44100, -12, 100},
                                         UndefinedRow{"CentreAtTheRate", 44100, 44100, 6, 100},
                                         UndefinedRow{"NegativeRadicandAtTheStart", 100, 44100, -1, 1000},
                                         UndefinedRow{"NegativeRadicandBoost", 1000, 44100, 1, 8000}),
                         velmora::test::RowName());

TEST(Design, UnsettledCorrectionStopsWithAFiniteSet) {
    // These bands never bring the skirt gain within tolerance.
    struct Band {
        int32_t f0;
        int16_t G, B;
    } bands[] = {{1000, -12, 9000}, {3000, -6, 9000}, {5000, -1, 8000}, {3000, 6, 9000}};
    for (const Band &band : bands) {
        const Coefficients c = design(band.f0, 44100, band.G, band.B);
        EXPECT_TRUE(std::isfinite(c.b0) && std::isfinite(c.b1) && std::isfinite(c.b2) &&
                    std::isfinite(c.a1) && std::isfinite(c.a2))
            << band.f0 << " " << band.B;
        // The unity set is finite too and would pass the check above, but its a1 is 0. None of
        // these bands is centred at 11025, where a genuine design also has an a1 of 0.
        EXPECT_NE(c.a1, 0.0) << "the last pass's set, not the unity set";
    }
}

}  // namespace
