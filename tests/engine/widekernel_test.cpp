// SPDX-License-Identifier: GPL-3.0-or-later
// The wide recursion against the 16-bit run's twin, and the last step, y to
// a stored sample, at the edges where rounding and saturation meet.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "filterkernel.h"
#include "floatkernel.h"
#include "fpenv.h"
#include "rowname.h"
#include "widekernel.h"

namespace tessaro12 {
namespace {

using velmora::test::PrintTo;

std::vector<std::int16_t> someSamples() {
    std::vector<std::int16_t> x;
    for (int i = 0; i < 5000; ++i)
        x.push_back(
            static_cast<std::int16_t>(std::lround(32000.0 * std::sin(0.091 * i) * std::cos(0.0013 * i))));
    return x;
}

const Section kBoost = scaledSection(1.0406, -1.8897, 0.8627, -1.8897, 0.9033, 90);

// 16-bit values as 32-bit integers and as floats give the 16-bit run's
// samples and unrounded state, and the float kernel's outputs.
TEST(WideKernel, SixteenBitValuesGiveTheSixteenBitRunAndTheFloatKernel) {
    resetFloatingPoint();
    const std::vector<std::int16_t> x = someSamples();
    std::vector<std::int16_t> run = x;
    SectionState runState;
    filterMonoPlain(run.data(), run.size(), kBoost, runState);

    const std::vector<std::int32_t> wideX(x.begin(), x.end());
    std::vector<long double> y(x.size());
    WideState state;
    filterWide(wideX.data(), 1, y.data(), y.size(), kBoost, state);
    for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(sixteenBitSample(y[i]).value, run[i]) << i;
    EXPECT_EQ(state.y1, runState.y1);
    EXPECT_EQ(state.y2, runState.y2);

    std::vector<double> asValues;
    std::vector<float> asFloats;
    for (const std::int16_t s : x) asValues.push_back(s / 32768.0), asFloats.push_back(s / 32768.0f);
    std::vector<long double> yf(x.size());
    WideState floatState;
    filterWide(asValues.data(), 1, yf.data(), yf.size(), kBoost, floatState);
    std::vector<float> kernel(x.size());
    FloatState kernelState;
    filterMonoFloatPlain(
        asFloats.data(), kernel.data(), kernel.size(), kBoost, kernelState, FloatOutput::unrounded);
    for (std::size_t i = 0; i < x.size(); ++i) {
        ASSERT_EQ(yf[i], y[i]) << i;
        ASSERT_EQ(floatSample(yf[i]), kernel[i]) << i;
    }
}

// Interleaved channels each keep their own state: every second value filtered
// with a stride of two is the channel filtered alone.
TEST(WideKernel, AStrideReadsOneChannelOfInterleavedFrames) {
    resetFloatingPoint();
    const std::vector<std::int16_t> x = someSamples();
    std::vector<std::int32_t> interleaved, left;
    for (std::size_t i = 0; i < x.size(); ++i) {
        interleaved.push_back(x[i] * 256);
        interleaved.push_back(-7);
        left.push_back(x[i] * 256);
    }
    std::vector<long double> strided(x.size()), alone(x.size());
    WideState a, b;
    filterWide(interleaved.data(), 2, strided.data(), strided.size(), kBoost, a);
    filterWide(left.data(), 1, alone.data(), alone.size(), kBoost, b);
    EXPECT_EQ(strided, alone);
}

struct EdgeRow {
    const char *name;
    long double y;
    int bits;
    std::int32_t value;
    bool outOfRange;
};

class StoredSample : public ::testing::TestWithParam<EdgeRow> {};

TEST_P(StoredSample, RoundsToNearestEvenAndSaturatesOnlyPastTheRange) {
    resetFloatingPoint();
    const EdgeRow &row = GetParam();
    const IntegerSample s = row.bits == 16 ? sixteenBitSample(row.y) : saturatedSample(row.y, row.bits);
    EXPECT_EQ(s.value, row.value);
    EXPECT_EQ(s.outOfRange, row.outOfRange);
}

constexpr long double k24High = 8388607.0L, k24Low = -8388608.0L;
constexpr long double k32High = 2147483647.0L, k32Low = -2147483648.0L;
INSTANTIATE_TEST_SUITE_P(
    Edges, StoredSample,
    ::testing::Values(EdgeRow{"TieToEvenDown", 2.5L, 24, 2, false},
                      EdgeRow{"TieToEvenUp", 3.5L, 24, 4, false},
                      EdgeRow{"NegativeTie", -2.5L, 24, -2, false},
                      EdgeRow{"HighestJustBelowTheTie", k24High + 0.4999L, 24, 8388607, false},
                      EdgeRow{"HighTieSaturates", k24High + 0.5L, 24, 8388607, true},
                      EdgeRow{"LowTieRoundsToLow", k24Low - 0.5L, 24, -8388608, false},
                      EdgeRow{"BelowLowSaturates", k24Low - 0.5001L, 24, -8388608, true},
                      EdgeRow{"ThirtyTwoHighTie", k32High + 0.5L, 32, 2147483647, true},
                      EdgeRow{"ThirtyTwoLowTie", k32Low - 0.5L, 32, -2147483647 - 1, false},
                      EdgeRow{"NotANumber", std::numeric_limits<long double>::quiet_NaN(), 24, 0, true},
                      EdgeRow{"SixteenAsTheRun", 32767.5L, 16, -32768, true},
                      EdgeRow{"SixteenLowTie", -32768.5L, 16, -32768, false},
                      EdgeRow{"SixteenInRange", 32767.4L, 16, 32767, false}),
    velmora::test::RowName());

TEST(WideKernel, FloatOutputsAreNeverClippedButCountBeyondFullScale) {
    EXPECT_EQ(floatSample(65536.0L), 2.0f);
    EXPECT_TRUE(beyondFullScale(32768.5L));
    EXPECT_FALSE(beyondFullScale(-32768.0L));
    EXPECT_TRUE(beyondFullScale(std::numeric_limits<long double>::quiet_NaN()));
}

}  // namespace
}  // namespace tessaro12
