// SPDX-License-Identifier: GPL-3.0-or-later
#include "points.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graphtest.h"
#include "rowname.h"

namespace velmora::graph {
namespace {

using velmora::test::PrintTo;

// Checks how buildAxis spreads frequencies over plot columns and how curvePoints turns such an
// axis into rows. A scale from plotScale goes into buildAxis together with the width, centre and
// spacing, and the curve tests pass the same scale on to curvePoints. The axis is a list of column
// and frequency pairs in which the centre has an entry of its own, found through centreIndex. Two
// worked axes of 300 columns pin down single values; the parameterized suites then vary the rate,
// the width and the centre, including centres below the first step and above fmax.
Axis axisFor(int16_t width, int32_t sampleRate, int32_t centre, bool logarithmic) {
    return buildAxis({plotScale(width, 150, sampleRate), width, centre, logarithmic});
}

// Keeps repeated columns, so a column shared by the centre and a step shows up twice in the
// comparison.
std::vector<int> columnsOf(const Axis &axis) {
    std::vector<int> columns;
    for (const auto &s : axis.samples) columns.push_back(s.column);
    return columns;
}

// f0 * 2^(10 (x + 1) / W), the frequency of column x on a log axis.
double logRule(int x) {
    // The constants hold for W = 300 and fmax = 20000 only: f0 is 20000 / 1024 = 19.53125. A test
    // with another width or rate needs its own rule.
    return 19.53125 * std::pow(2.0, (x + 1) / 300.0 * 10.0);
}

TEST(WorkedLogAxis, HasItsColumnsAndFrequencies) {
    const Axis axis = axisFor(300, 44100, 1000, true);
    // Columns -2 to 299 make 302 entries. The check is fatal because the lookups below index the
    // vector without a bounds check, up to entry 301.
    ASSERT_EQ(axis.samples.size(), 302u);
    for (std::size_t i = 0; i < axis.samples.size(); ++i)
        EXPECT_EQ(axis.samples[i].column, static_cast<int>(i) - 2) << "entry " << i;

    // Holds because the loop above found one entry per column from -2 on, so column x is entry x +
    // 2.
    auto frequencyInColumn = [&](int x) { return axis.samples[static_cast<std::size_t>(x + 2)].frequency; };
    EXPECT_EQ(frequencyInColumn(-2), 0.0);
    EXPECT_EQ(frequencyInColumn(-1), 19.53125);
    // Values that go through pow are compared within a few units in the last place. Those that
    // must come out exactly, such as 0, f0, the centre and fmax, use plain equality.
    for (int x = 0; x <= 169; ++x) EXPECT_DOUBLE_EQ(frequencyInColumn(x), logRule(x)) << "column " << x;
    // The centre takes column 170; what the rule gives 170 moves to 171, and
    // what it gives 171 is skipped.
    EXPECT_EQ(axis.centreIndex, 172u);
    EXPECT_EQ(frequencyInColumn(170), 1000.0);
    // The rule gives column 170 the frequency 19.53125 * 2^(171/30) = 1015.32 Hz, which now stands
    // in 171. The rule's own value for 171, about 1039 Hz, appears nowhere, so from 172 on columns
    // and rule agree again.
    EXPECT_DOUBLE_EQ(frequencyInColumn(171), logRule(170));
    for (int x = 172; x <= 299; ++x) EXPECT_DOUBLE_EQ(frequencyInColumn(x), logRule(x)) << "column " << x;

    EXPECT_NEAR(frequencyInColumn(0), 19.99, 0.005);
    EXPECT_NEAR(frequencyInColumn(169), 992.13, 0.005);
    EXPECT_NEAR(frequencyInColumn(171), 1015.32, 0.005);
    EXPECT_NEAR(frequencyInColumn(172), 1063.33, 0.005);
    EXPECT_EQ(frequencyInColumn(299), 20000.0);
}

TEST(WorkedLinearAxis, HasTheCentreInColumnFifteen) {
    const Axis axis = axisFor(300, 44100, 1000, false);
    ASSERT_EQ(axis.samples.size(), 300u);
    // Step k lies in column k; the centre point sits between steps 14 and 15.
    std::vector<int> expected;
    // A column is the frequency times 300 / 20000 = 0.015, truncated. Step 14 at 936.45 Hz gives
    // 14.05, the centre gives 15 and step 15 at 1003.34 Hz gives 15.05, so 15 is listed twice.
    // Steps 0 to 298 and the centre make the 300 entries.
    for (int k = 0; k <= 14; ++k) expected.push_back(k);
    expected.push_back(15);
    for (int k = 15; k <= 298; ++k) expected.push_back(k);
    EXPECT_EQ(columnsOf(axis), expected);

    const double df = 20000.0 / 299.0;
    EXPECT_EQ(axis.centreIndex, 15u);
    EXPECT_EQ(axis.samples[15].frequency, 1000.0);
    for (std::size_t i = 0; i < axis.samples.size(); ++i) {
        if (i == 15) continue;
        // Past the centre an entry's index is one more than its step number: entry 16 is step 15.
        // The tolerance absorbs the rounding that builds up over the accumulated steps.
        const double k = static_cast<double>(i < 15 ? i : i - 1);
        EXPECT_NEAR(axis.samples[i].frequency, k * df, 1e-9) << "entry " << i;
    }
    EXPECT_NEAR(df, 66.89, 0.005);
    EXPECT_NEAR(axis.samples[16].frequency, 1003.34, 0.005);
    // The accumulated 299th step lands just above fmax and is left out.
    EXPECT_LT(axis.samples.back().frequency, 20000.0);
}

// The expected fmax is half the sample rate, but 20000 Hz at most: 22050 gives 11025, while 44100
// is capped.
struct LimitCase {
    std::string name;
    int32_t sampleRate;
    double fmax;
};

class AxisEnd : public ::testing::TestWithParam<LimitCase> {};

TEST_P(AxisEnd, ReachesFmaxOfTheRate) {
    const LimitCase &k = GetParam();
    const Axis log = axisFor(300, k.sampleRate, 1000, true);
    EXPECT_EQ(log.samples.back().frequency, k.fmax);
    EXPECT_EQ(log.samples.back().column, 299);
    // Entry 0 is the point at 0 Hz, so entry 1 is f0, ten octaves below fmax. This needs a centre
    // above f0, which 1000 Hz is at each of these rates.
    EXPECT_EQ(log.samples[1].frequency, k.fmax / 1024.0);

    const Axis linear = axisFor(300, k.sampleRate, 1000, false);
    const double df = k.fmax / 299.0;
    // Together these two bounds say that the axis stops at the last step that fits: one more df
    // would pass fmax.
    EXPECT_LE(linear.samples.back().frequency, k.fmax);
    EXPECT_GT(linear.samples.back().frequency + df, k.fmax);
    // The centre is inserted between two neighbouring steps without shifting them, so the entries
    // on either side of it are still one df apart.
    EXPECT_NEAR(
        linear.samples[linear.centreIndex + 1].frequency - linear.samples[linear.centreIndex - 1].frequency,
        df,
        1e-9);
}

INSTANTIATE_TEST_SUITE_P(Rates, AxisEnd,
                         ::testing::Values(LimitCase{"Rate44100", 44100, 20000.0},
                                           LimitCase{"Rate22050", 22050, 11025.0},
                                           LimitCase{"Rate16000", 16000, 8000.0}),
                         velmora::test::RowName());

struct CountCase {
    std::string name;
    int16_t width;
    int32_t sampleRate;
    int32_t centre;
};

class PointCount : public ::testing::TestWithParam<CountCase> {};

// Up to fmax the log axis has W + 2 or W + 3 points and the linear one W or
// W + 1, whatever the width; the list's capacity covers them.
TEST_P(PointCount, FollowsTheWidthAndStaysWithinTheCapacity) {
    const CountCase &k = GetParam();
    for (bool logarithmic : {true, false}) {
        // The request is kept in a variable because axisCapacity must be asked about the same
        // request that built the axis.
        const AxisRequest request{plotScale(k.width, 150, k.sampleRate), k.width, k.centre, logarithmic};
        const Axis axis = buildAxis(request);
        const auto n = static_cast<long>(axis.samples.size());
        const long lowest = logarithmic ? k.width + 2 : k.width;
        EXPECT_GE(n, lowest) << (logarithmic ? "log" : "linear");
        EXPECT_LE(n, lowest + 1) << (logarithmic ? "log" : "linear");
        EXPECT_LE(axis.samples.size(), axisCapacity(request));
        // Equal neighbours are allowed, since on the linear axis the centre can share its column
        // with a step. A column must never run backwards, though.
        for (std::size_t i = 1; i < axis.samples.size(); ++i)
            ASSERT_LE(axis.samples[i - 1].column, axis.samples[i].column) << "entry " << i;
        EXPECT_LE(axis.samples.back().frequency, request.scale.fmax);
    }
}

// The lead-in holds the multiples of df below f0. As df is fmax / (W - 1) and f0 is fmax / 1024,
// both are equal at W = 1025 and only 0 Hz lies below f0. At 1026 df is smaller than f0 and joins
// the lead-in.
INSTANTIATE_TEST_SUITE_P(Widths, PointCount,
                         ::testing::Values(CountCase{"Narrowest", 2, 44100, 1000},
                                           CountCase{"Three", 3, 44100, 1000},
                                           CountCase{"Worked", 300, 44100, 1000},
                                           CountCase{"ProgramAreaAt15Twips", 327, 44100, 1000},
                                           CountCase{"BeyondAFixedListOf330", 400, 22050, 8000},
                                           CountCase{"LastSingleLeadIn", 1025, 44100, 1000},
                                           CountCase{"FirstLongerLeadIn", 1026, 44100, 1000},
                                           CountCase{"Wide", 4000, 16000, 60},
                                           CountCase{"CentreAtFmax", 1500, 16000, 8000},
                                           CountCase{"VeryWide", 30000, 44100, 15000}),
                         velmora::test::RowName());

TEST(WideLogAxis, LeadInStepsByTheFrequencyStep) {
    // df = 20000/3999 ~ 5.0: 0, 5, 10 and 15 Hz lie below f0 = 19.53 Hz.
    const Axis axis = axisFor(4000, 44100, 1000, true);
    const double df = 20000.0 / 3999.0;
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(axis.samples[i].frequency, static_cast<double>(i) * df, 1e-12);
    EXPECT_EQ(axis.samples[4].frequency, 19.53125);
    // Counting one column per entry from -2, the four lead-in points take -2 to 1 and f0 follows
    // in 2, not in the -1 it has on narrow plots.
    EXPECT_EQ(axis.samples[4].column, 2);
}

struct LowCentreCase {
    std::string name;
    int32_t centre;
    bool logarithmic;
    std::vector<int> columns;         // of the first three entries
    std::vector<double> frequencies;  // of the first three entries
    std::size_t centreIndex;
};

class LowCentre : public ::testing::TestWithParam<LowCentreCase> {};

// The first three entries are enough to show where a low centre goes and what it pushes aside;
// centreIndex may lie beyond them, as it does for 20 Hz on the log axis.
TEST_P(LowCentre, PutsTheCentreBeforeTheRisingPart) {
    const LowCentreCase &k = GetParam();
    const Axis axis = axisFor(300, 44100, k.centre, k.logarithmic);
    EXPECT_EQ(axis.centreIndex, k.centreIndex);
    ASSERT_GE(axis.samples.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(axis.samples[i].column, k.columns[i]) << "entry " << i;
        EXPECT_NEAR(axis.samples[i].frequency, k.frequencies[i], 1e-9) << "entry " << i;
    }
}

const double kDf = 20000.0 / 299.0;

// A log centre below f0 takes column -1 and moves f0 to column 0, even when it is zero or
// negative. At 20 Hz the rule's column 0, 19.99 Hz, is still below the centre, so the centre
// becomes entry 3. On the linear axis a centre of 0 precedes step 0, and one of 1 Hz follows it in
// the same column.
INSTANTIATE_TEST_SUITE_P(
    Centres, LowCentre,
    ::testing::Values(LowCentreCase{"LogBelowF0", 19, true, {-2, -1, 0}, {0.0, 19.0, 19.53125}, 1},
                      LowCentreCase{"LogAtZero", 0, true, {-2, -1, 0}, {0.0, 0.0, 19.53125}, 1},
                      LowCentreCase{"LogNegative", -100, true, {-2, -1, 0}, {0.0, -100.0, 19.53125}, 1},
                      LowCentreCase{"LogJustAboveF0",
                                    20,
                                    true,
                                    {-2, -1, 0},
                                    {0.0, 19.53125, 19.53125 * std::pow(2.0, 1.0 / 30.0)},
                                    3},
                      LowCentreCase{"LinearAtZero", 0, false, {0, 0, 1}, {0.0, 0.0, kDf}, 0},
                      // 0.015 * -500 = -7.5, truncated toward zero.
                      LowCentreCase{"LinearNegative", -500, false, {-7, 0, 1}, {-500.0, 0.0, kDf}, 0},
                      LowCentreCase{"LinearBelowFirstStep", 1, false, {0, 0, 1}, {0.0, 1.0, kDf}, 1}),
    velmora::test::RowName());

// The rising part runs while F is below the centre: an axis frequency equal
// to the centre follows the centre point instead of preceding it.
TEST(CentreOnAnAxisFrequency, ComesBeforeThatFrequency) {
    // Both centres are hit exactly, so the frequency occurs twice in a row. For the log case the
    // copy at entry 302 means at least 303 entries, the W + 3 end of the range that PointCount
    // accepts.
    const struct {
        const char *name;
        int16_t width;
        int32_t centre;
        bool logarithmic;
        std::size_t centreIndex;
    } cases[] = {
        // df = 20000 / 200 = 100 Hz exactly: step 10 is 1000 Hz.
        {"linear step", 201, 1000, false, 10},
        // f0 * 2^10 is fmax exactly.
        {"log at fmax", 300, 20000, true, 301},
    };
    for (const auto &k : cases) {
        const Axis axis = axisFor(k.width, 44100, k.centre, k.logarithmic);
        ASSERT_EQ(axis.centreIndex, k.centreIndex) << k.name;
        EXPECT_EQ(axis.samples[k.centreIndex].frequency, k.centre) << k.name;
        EXPECT_EQ(axis.samples[k.centreIndex + 1].frequency, k.centre) << k.name;
    }
}

struct HighCentreCase {
    std::string name;
    int16_t width;
    int32_t sampleRate;
    int32_t centre;
    bool logarithmic;
    bool reachesCentre;  // the rising part runs up to the centre untruncated
};

class HighCentre : public ::testing::TestWithParam<HighCentreCase> {};

// With the centre above fmax the rising part has to continue past the plot's end, so the list's
// length depends on the centre as well as the width. The bound kMaxCurvePoints keeps it finite.
TEST_P(HighCentre, RunsOnPastFmaxWithinTheBound) {
    const HighCentreCase &k = GetParam();
    const AxisRequest request{plotScale(k.width, 150, k.sampleRate), k.width, k.centre, k.logarithmic};
    const Axis axis = buildAxis(request);
    EXPECT_LE(axis.samples.size(), axisCapacity(request));
    EXPECT_LE(axis.samples.size(), kMaxCurvePoints);
    // Past fmax there is no falling part: the centre point comes last.
    ASSERT_EQ(axis.centreIndex + 1, axis.samples.size());
    EXPECT_EQ(axis.samples.back().frequency, static_cast<double>(k.centre));
    const double beforeCentre = axis.samples[axis.centreIndex - 1].frequency;
    EXPECT_LT(beforeCentre, k.centre);
    if (k.reachesCentre) {
        // The gap to the next point tells whether a step was dropped before the centre. On the log
        // axis neighbours differ by the factor 2^(10/W), on the linear one by df; the factor
        // 1.0001 leaves room for rounding.
        const double step =
            k.logarithmic ? beforeCentre * (std::pow(2.0, 10.0 / k.width) - 1.0) : request.scale.df;
        EXPECT_GE(beforeCentre + step * 1.0001, k.centre);
    } else {
        EXPECT_EQ(axis.samples.size(), kMaxCurvePoints);
    }
}

// At a rate of 1, f0 is 0.5 / 1024 and INT32_MAX lies 42 octaves above it. A width of 330 spends
// 33 columns on an octave, about 1386 points, but 20000 spends 2000 and would need 84000. The
// linear axis at 16000 would need some 82 million steps of 24.3 Hz to reach 2000000000.
INSTANTIATE_TEST_SUITE_P(
    Centres, HighCentre,
    ::testing::Values(HighCentreCase{"LogSlightlyAbove", 330, 16000, 20000, true, true},
                      HighCentreCase{"LinearSlightlyAbove", 330, 16000, 20000, false, true},
                      // Forty-odd octaves still fit: the log axis grows slowly.
                      HighCentreCase{"LogFarAboveTinyRate", 330, 1, INT32_MAX, true, true},
                      HighCentreCase{"LogFarAboveWideIsBounded", 20000, 1, INT32_MAX, true, false},
                      HighCentreCase{"LinearFarAboveIsBounded", 330, 16000, 2000000000, false, false},
                      HighCentreCase{"LinearFarAboveTinyRateIsBounded", 330, 1, INT32_MAX, false, false}),
    velmora::test::RowName());

TEST(CurvePoints, PairsEachSampleWithTheRowOfItsGain) {
    const PlotScale scale = plotScale(300, 150, 44100);
    const Axis axis = buildAxis({scale, 300, 1000, true});
    const Coefficients boost = test::peakingSection(1000.0, 44100.0, 12.0, 1.0);
    const CurvePoints curve = curvePoints(axis, scale, 44100.0, boost);
    ASSERT_EQ(curve.count, 302);
    // The vector holds two entries more than the curve has points, so loops over the curve must
    // end at count and not at size().
    EXPECT_EQ(curve.points.size(), 304u);
    EXPECT_NEAR(curve.centreGain, 12.0, 1e-9);
    // +12 dB is row 37.5, truncated; nothing else rises as high.
    EXPECT_EQ(curve.points[172].x, 170);
    EXPECT_EQ(curve.points[172].y, 37);
    // Rows grow downward, so a higher gain means a smaller y and 37 is the least value allowed.
    for (int i = 0; i < curve.count; ++i) EXPECT_GE(curve.points[static_cast<std::size_t>(i)].y, 37) << i;
    EXPECT_EQ(curve.points[0].x, -2);
}

// An all-pass has a gain of exactly 0 dB, and the all-zero set is given 0 dB by gainAt's rule for
// a power ratio of 0. Both therefore land on 150 / 2 = 75 in every column, whichever spacing is
// used.
TEST(CurvePoints, FlatSetsLieOnTheMidRow) {
    const PlotScale scale = plotScale(300, 150, 44100);
    for (bool logarithmic : {true, false}) {
        const Axis axis = buildAxis({scale, 300, 1000, logarithmic});
        for (const Coefficients &c : {test::kAllPass, test::kAllZero}) {
            const CurvePoints curve = curvePoints(axis, scale, 44100.0, c);
            EXPECT_EQ(curve.centreGain, 0.0);
            for (int i = 0; i < curve.count; ++i)
                ASSERT_EQ(curve.points[static_cast<std::size_t>(i)].y, 75) << i;
        }
    }
}

}  // namespace
}  // namespace velmora::graph
