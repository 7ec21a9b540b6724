// SPDX-License-Identifier: GPL-3.0-or-later
#include "response.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "graphtest.h"
#include "rowname.h"

namespace velmora::graph {
namespace {

using velmora::test::PrintTo;

// Checks the numeric steps from filter coefficients to a plot row: gainAt gives a section's gain
// in dB, plotScale derives the plot's factors from its size and the sample rate, and rowOf uses
// that scale to turn a gain into a row. Infinities and NaN may come out of gainAt, so rowOf and
// truncateToCoordinate are tested with them too. Most comparisons are exact, because the results
// are meant to be reproducible.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A tolerance of 0 asks for exact equality. Infinite results need that, since the difference of
// two equal infinities is NaN and fits no tolerance.
struct GainCase {
    std::string name;
    Coefficients c;
    double frequency;
    double expected;  // dB; NaN means "not a number"
    double tolerance;
};

class GainAtFrequency : public ::testing::TestWithParam<GainCase> {};

TEST_P(GainAtFrequency, MatchesTheSectionsMagnitude) {
    const GainCase &k = GetParam();
    const double gain = gainAt(k.frequency, 44100.0, k.c);
    // NaN is unequal even to itself, so it has to be handled before either comparison.
    if (std::isnan(k.expected))
        EXPECT_TRUE(std::isnan(gain)) << gain;
    else if (k.tolerance == 0.0)
        EXPECT_EQ(gain, k.expected);
    else
        EXPECT_NEAR(gain, k.expected, k.tolerance);
}

const double kSixDb = 20.0 * std::log10(2.0);

// The coefficients are three for the numerator, then two for the denominator after its leading 1.
// {1, -1} at a quarter of the rate gives |1 + j|^2 = 2, hence 10 log10 2 = 3.01 dB. With -2 and 1
// the denominator at 0 Hz is 1 - 2 + 1 = 0, which gives infinity, or NaN if the numerator vanishes
// as well.
INSTANTIATE_TEST_SUITE_P(
    Sections, GainAtFrequency,
    ::testing::Values(
        GainCase{"AllPassAtZeroHz", test::kAllPass, 0.0, 0.0, 0.0},
        GainCase{"AllPassAtOneKilohertz", test::kAllPass, 1000.0, 0.0, 0.0},
        GainCase{"AllPassAtNyquist", test::kAllPass, 22050.0, 0.0, 0.0},
        // A power ratio of exactly 0 is 0 dB, not minus infinity.
        GainCase{"AllZeroIsZeroDb", test::kAllZero, 1000.0, 0.0, 0.0},
        GainCase{"ZeroOnTheUnitCircleIsZeroDb", {1.0, -1.0, 0.0, 0.0, 0.0}, 0.0, 0.0, 0.0},
        GainCase{
            "DifferenceAtQuarterRate", {1.0, -1.0, 0.0, 0.0, 0.0}, 11025.0, 10.0 * std::log10(2.0), 1e-9},
        GainCase{"DoubledInput", {2.0, 0.0, 0.0, 0.0, 0.0}, 5000.0, kSixDb, 1e-12},
        GainCase{"HalvedInput", {0.5, 0.0, 0.0, 0.0, 0.0}, 5000.0, -kSixDb, 1e-12},
        GainCase{"TwoSampleDelayLeavesGainAlone", {0.0, 0.0, 1.0, 0.0, 0.0}, 3000.0, 0.0, 1e-12},
        GainCase{"PoleAtZeroHzIsInfinite", {1.0, 0.0, 0.0, -2.0, 1.0}, 0.0, kInf, 0.0},
        GainCase{"VanishingNumeratorAndDenominator", {1.0, -2.0, 1.0, -2.0, 1.0}, 0.0, kNaN, 0.0},
        GainCase{"CoefficientNotANumber", {kNaN, 0.0, 0.0, 0.0, 0.0}, 1000.0, kNaN, 0.0},
        GainCase{
            "PeakingBoostAtItsCentre", test::peakingSection(1000.0, 44100.0, 12.0, 1.0), 1000.0, 12.0, 1e-9},
        GainCase{
            "PeakingCutAtItsCentre", test::peakingSection(3000.0, 44100.0, -9.0, 2.0), 3000.0, -9.0, 1e-9},
        GainCase{"PeakingBoostFarAway", test::peakingSection(1000.0, 44100.0, 12.0, 4.0), 20.0, 0.0, 0.01}),
    velmora::test::RowName());

// Hexadecimal literals fix inputs and results bit for bit, and the comparison has no tolerance.
// The value at 1000 Hz lies slightly above 12 because the rounding of the calculation is part of
// what is expected.
TEST(GainAtFrequency, KeepsItsArithmeticOrderToTheLastBit) {
    // A 12 dB boost at 1 kHz, one octave wide, at 44100 Hz. Equivalent
    // formulas (cos 2w taken directly, 2 pi as a constant, log10, another
    // order of the sums) move the last bits of these values.
    const Coefficients c{0x1.1a38dfa019e76p+0,
                         -0x1.e965e0d8d53ap+0,
                         0x1.a85eec7af7ca2p-1,
                         -0x1.e965e0d8d53ap+0,
                         0x1.dcd0abbb2b98cp-1};
    const struct {
        double frequency, gain;
    } cases[] = {
        {100.0, 0x1.4a42ddef5b784p-3},
        {440.0, 0x1.8967c40b74d17p+1},
        {992.0, 0x1.7fdd8ae3cf4e1p+3},
        {1000.0, 0x1.800000000000cp+3},
        {1015.0, 0x1.7f89bd9733e64p+3},
        {2500.0, 0x1.4113b74cfe67ap+1},
        {7000.0, 0x1.1c431d676756cp-2},
    };
    for (const auto &k : cases) EXPECT_EQ(gainAt(k.frequency, 44100.0, c), k.gain) << k.frequency << " Hz";
}

struct ScaleCase {
    std::string name;
    int32_t sampleRate;
    double fmax;
};

class PlotScaleOfRate : public ::testing::TestWithParam<ScaleCase> {};

// With W = 300 and H = 150, df divides fmax by the 299 gaps between 300 columns, while xpf divides
// the full 300 by fmax. The 48 dB from +24 to -24 fill the height, so ypd is 150 / 48 = 3.125 rows
// per dB.
TEST_P(PlotScaleOfRate, CapsFmaxAndDerivesTheSteps) {
    const ScaleCase &k = GetParam();
    const PlotScale s = plotScale(300, 150, k.sampleRate);
    EXPECT_EQ(s.fmax, k.fmax);
    EXPECT_EQ(s.f0, k.fmax / 1024.0);
    EXPECT_EQ(s.df, k.fmax / 299.0);
    EXPECT_EQ(s.xpf, 300.0 / k.fmax);
    EXPECT_EQ(s.ymid, 75.0);
    EXPECT_EQ(s.ypd, 3.125);
}

// 40000 sits exactly on the cap, and 11025 shows that halving an odd rate keeps the fraction.
INSTANTIATE_TEST_SUITE_P(Rates, PlotScaleOfRate,
                         ::testing::Values(ScaleCase{"Rate44100CappedAt20000", 44100, 20000.0},
                                           ScaleCase{"Rate48000CappedAt20000", 48000, 20000.0},
                                           ScaleCase{"Rate40000ExactlyAtTheCap", 40000, 20000.0},
                                           ScaleCase{"Rate22050", 22050, 11025.0},
                                           ScaleCase{"Rate16000", 16000, 8000.0},
                                           ScaleCase{"OddRate11025", 11025, 5512.5}),
                         velmora::test::RowName());

struct RowCase {
    std::string name;
    double gain;
    int16_t row;  // for H = 150
};

class RowOfGain : public ::testing::TestWithParam<RowCase> {};

// The row is 75 - 3.125 * gain with its fraction dropped: +3 dB gives 65.625 and row 65, -3 dB
// gives 84.375 and row 84.
TEST_P(RowOfGain, TruncatesTowardZeroAndClamps) {
    const PlotScale s = plotScale(300, 150, 44100);
    EXPECT_EQ(rowOf(GetParam().gain, s), GetParam().row);
}

// Gains beyond 24 dB keep their rows outside the plot and are clamped only at the limits of
// int16_t. NaN goes to the mid row, although truncateToCoordinate turns NaN into 0, so rowOf needs
// a rule of its own for it.
INSTANTIATE_TEST_SUITE_P(
    Gains, RowOfGain,
    ::testing::Values(RowCase{"PlusTwentyFourAtTheTop", 24.0, 0}, RowCase{"ZeroOnTheMidRow", 0.0, 75},
                      RowCase{"MinusTwentyFourAtTheBottom", -24.0, 150},
                      RowCase{"PlusTwelveTruncated", 12.0, 37}, RowCase{"MinusTwelveTruncated", -12.0, 112},
                      RowCase{"PlusThree", 3.0, 65}, RowCase{"MinusThree", -3.0, 84},
                      // 75 - 312.5 = -237.5: toward zero, not down.
                      RowCase{"AboveThePlotTowardZero", 100.0, -237},
                      RowCase{"HugeBoostClamped", 1e6, INT16_MIN}, RowCase{"HugeCutClamped", -1e6, INT16_MAX},
                      RowCase{"InfiniteBoostClamped", kInf, INT16_MIN},
                      RowCase{"InfiniteCutClamped", -kInf, INT16_MAX},
                      RowCase{"NotANumberOnTheMidRow", kNaN, 75}),
    velmora::test::RowName());

// In C++ converting a double whose truncated value does not fit the integer type is undefined, so
// range and NaN must be settled before the cast. 32767.9 still fits once truncated; 4e9 would
// overflow even a 32-bit intermediate.
TEST(TruncateToCoordinate, IsDefinedForEveryDouble) {
    const struct {
        const char *name;
        double value;
        int16_t expected;
    } cases[] = {
        {"positive fraction", 1.9, 1},
        {"negative fraction", -1.9, -1},
        {"just below the top", 32767.9, INT16_MAX},
        {"just above the bottom", -32768.9, INT16_MIN},
        {"far above", 4e9, INT16_MAX},
        {"far below", -4e9, INT16_MIN},
        {"plus infinity", kInf, INT16_MAX},
        {"minus infinity", -kInf, INT16_MIN},
        {"not a number", kNaN, 0},
    };
    for (const auto &k : cases) EXPECT_EQ(truncateToCoordinate(k.value), k.expected) << k.name;
}

}  // namespace
}  // namespace velmora::graph
