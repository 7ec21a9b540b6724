// SPDX-License-Identifier: GPL-3.0-or-later
// The counted and measured runs against the plain ones and the recursion
// written out: the same bytes and result flags, a count of exactly the values
// written out of range, however those mix with -32768 values that are in
// range, and whether or not the run has raised inexact by then, and the peak
// of the values as written.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "enginetest.h"
#include "filterkernel.h"
#include "rowname.h"

namespace {

using namespace enginetest;
using velmora::test::PrintTo;

const Coefficients kCut = design(1000, 44100, -12, 100);
const Coefficients kBoost = design(150, 44100, 12, 300);
const Coefficients kWideBoost = design(5000, 44100, 6, 2000);
// y = b0 x, nothing else: at volume 100 the outputs are exactly 2 x, every
// one a whole number, so nothing in the run is inexact.
const Coefficients kDouble = {2, 0, 0, 0, 0};
// At volume 101 y = 1.01 x: -32444 gives -32768.44, written as -32768 in
// range, and 32500 gives 32825, out of range.
const Coefficients kUnity = {1, 0, 0, 0, 0};
// y = 1.5 x: whole for even x, and 21845 gives 32767.5, out of range (to
// even 32768) and not whole, which the run's 16-bit store does not call inexact.
const Coefficients kThreeHalves = {1.5, 0, 0, 0, 0};
const Coefficients kNotANumber = {std::numeric_limits<double>::quiet_NaN(), 0, 0, 0, 0};

// Loud values in and out of range of a scaled output, interleaved with
// quiet even ones, `clipping` first where asked: in-range -32768 values then come
// after the invalid flag is up, within the same pieces as clipped ones.
Samples lowestAmongClipped(std::size_t count, int16_t clipping, int16_t lowest, bool clippingFirst) {
    Samples v(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t k = i % 7;
        v[i] = k == 0   ? lowest
               : k == 3 ? clipping
                        : static_cast<int16_t>(2 * (static_cast<int>(i % 151) - 75));
    }
    if (!clippingFirst)
        for (std::size_t i = 0; i < count / 2; ++i)
            if (v[i] == clipping) v[i] = 0;
    return v;
}

struct CountedRow {
    const char *name;
    int channels;
    Coefficients set;
    int16_t volume;
    std::function<Samples(std::size_t)> signal;
    int32_t length;                   // bytes
    bool clips, writesLowestInRange;  // what the signal must show
    bool inexact = true;              // what the run must raise
};

// The largest magnitude among 16-bit values.
uint32_t peakOf(const Bytes &written) {
    int peak = 0;
    for (const int16_t v : toSamples(written)) peak = std::max(peak, std::abs(int{v}));
    return static_cast<uint32_t>(peak);
}

Samples busy(std::size_t count) {
    return testSignal(count, 20000, 5);
}

class CountedRun : public testing::TestWithParam<CountedRow> {
protected:
    TempFolder dir;
    const std::string in = dir.file("in.raw"), plain = dir.file("plain.raw"),
                      counted = dir.file("counted.raw");
};

TEST_P(CountedRun, WritesWhatThePlainRunWritesAndCountsExactlyTheValuesOutOfRange) {
    const CountedRow &row = GetParam();
    const Samples values = row.signal(static_cast<std::size_t>(row.length) / 2);
    Bytes data = samples16(values);
    if (row.length % 2 != 0) data.push_back(0x7F);
    writeBytes(in, concat(Bytes(44, 'H'), data));
    const Coefficients &c = row.set;
    uint64_t outOfRange = 12345;
    uint32_t peak = 12345;
    uint16_t plainFlags = 0, countedFlags = 0;
    if (row.channels == 1) {
        plainFlags = filterMono(in, plain, row.length, 44, c, row.volume);
        countedFlags = FILTRAMONO_MEASURED(nullptr,
                                           in.c_str(),
                                           counted.c_str(),
                                           row.length,
                                           44,
                                           c.b0,
                                           c.b1,
                                           c.b2,
                                           c.a1,
                                           c.a2,
                                           row.volume,
                                           &outOfRange,
                                           &peak);
    } else {
        plainFlags = filterStereo(in, plain, row.length, 44, c, row.volume, c, row.volume);
        countedFlags = FILTRASTEREO_MEASURED(nullptr,
                                             in.c_str(),
                                             counted.c_str(),
                                             row.length,
                                             44,
                                             c.b0,
                                             c.b1,
                                             c.b2,
                                             c.a1,
                                             c.a2,
                                             row.volume,
                                             c.b0,
                                             c.b1,
                                             c.b2,
                                             c.a1,
                                             c.a2,
                                             row.volume,
                                             &outOfRange,
                                             &peak);
    }
    EXPECT_EQ(readBytes(counted), readBytes(plain));
    EXPECT_EQ(countedFlags, plainFlags);
    EXPECT_EQ(peak, peakOf(readBytes(plain)));

    std::size_t expected = 0, lowestInRange = 0;
    for (int channel = 0; channel < row.channels; ++channel) {
        Samples one;
        for (std::size_t i = static_cast<std::size_t>(channel); i < values.size();
             i += static_cast<std::size_t>(row.channels))
            one.push_back(values[i]);
        const Reference ref = referenceFilter(one, c, row.volume);
        expected += ref.outOfRange;
        lowestInRange += ref.roundedToMinimum;
    }
    ASSERT_EQ(expected > 0, row.clips) << "the row's signal does not show what it should";
    ASSERT_EQ((plainFlags & TESSARO12_FLAG_INEXACT) != 0, row.inexact) << "the row's run does not show it";
    ASSERT_EQ(lowestInRange > 0, row.writesLowestInRange) << "the row's signal does not show what it should";
    EXPECT_EQ(outOfRange, expected);
    EXPECT_EQ((countedFlags & kInvalid) != 0, expected > 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CountedRun,
    testing::Values(
        CountedRow{"MonoBoostClips", 1, kBoost, 140, busy, 3 * kBlock + 1000, true, false},
        CountedRow{"MonoCutStaysInRange", 1, kCut, 100, busy, 3 * kBlock, false, false},
        CountedRow{"MonoOddLength", 1, kWideBoost, 150, busy, 2 * kBlock + 777, true, false},
        CountedRow{"StereoBothClipOddLastBlock", 2, kWideBoost, 150, busy, 3 * kBlock + 1003, true, false},
        CountedRow{"LowestInRangeWithoutClipping",
                   1,
                   kUnity,
                   101,
                   [](std::size_t n) { return lowestAmongClipped(n, 100, -32444, true); },
                   2 * kBlock,
                   false,
                   true},
        CountedRow{"LowestInRangeAmongClipped",
                   2,
                   kUnity,
                   101,
                   [](std::size_t n) { return lowestAmongClipped(n, 32500, -32444, true); },
                   3 * kBlock + 2,
                   true,
                   true},
        CountedRow{"LowestInRangeBeforeTheFirstClip",
                   1,
                   kUnity,
                   101,
                   [](std::size_t n) { return lowestAmongClipped(n, 32500, -32444, false); },
                   3 * kBlock,
                   true,
                   true},
        // Every output whole, and one block, whose progress strip is exact:
        // the run never raises inexact, so the count must take the outputs
        // as they are, not rounded by another store.
        CountedRow{"ClippedWithNothingInexact",
                   2,
                   kDouble,
                   100,
                   [](std::size_t n) { return lowestAmongClipped(n, 20000, -16384, true); },
                   kBlock,
                   true,
                   true,
                   false},
        CountedRow{"ClippedNotWholeWithNothingInexact",
                   1,
                   kThreeHalves,
                   100,
                   [](std::size_t n) { return lowestAmongClipped(n, 21845, -21844, true); },
                   kBlock,
                   true,
                   false,
                   false},
        CountedRow{"NotANumberEverywhere", 1, kNotANumber, 100, busy, kBlock, true, false, false}),
    velmora::test::RowName());

TEST(CountedRunFailure, CountsNothingWhereTheRunCannotStart) {
    TempFolder dir;
    const std::string missing = dir.file("missing.raw"), out = dir.file("out.raw");
    uint64_t outOfRange = 12345, measuredOutOfRange = 12345;
    uint32_t peak = 12345;
    EXPECT_EQ(
        FILTRAMONO_COUNTED(nullptr, missing.c_str(), out.c_str(), 100, 0, 1, 0, 0, 0, 0, 100, &outOfRange),
        kFileWork);
    EXPECT_EQ(outOfRange, 0u);
    EXPECT_EQ(
        FILTRAMONO_MEASURED(
            nullptr, missing.c_str(), out.c_str(), 100, 0, 1, 0, 0, 0, 0, 100, &measuredOutOfRange, &peak),
        kFileWork);
    EXPECT_EQ(measuredOutOfRange, 0u);
    EXPECT_EQ(peak, 0u);
    // Without a place for the count the counted run is the plain one.
    writeBytes(dir.file("in.raw"), samples16(busy(1000)));
    EXPECT_EQ(FILTRAMONO_COUNTED(nullptr,
                                 dir.file("in.raw").c_str(),
                                 dir.file("a.raw").c_str(),
                                 2000,
                                 0,
                                 kBoost.b0,
                                 kBoost.b1,
                                 kBoost.b2,
                                 kBoost.a1,
                                 kBoost.a2,
                                 140,
                                 nullptr),
              filterMono(dir.file("in.raw"), dir.file("b.raw"), 2000, 0, kBoost, 140));
    EXPECT_EQ(readBytes(dir.file("a.raw")), readBytes(dir.file("b.raw")));
}

// The peak alone is taken on the plain loop: the same bytes and flags.
TEST(MeasuredRun, GivesThePeakWithoutTheCount) {
    TempFolder dir;
    const std::string in = dir.file("in.raw"), measured = dir.file("measured.raw"),
                      plain = dir.file("plain.raw");
    const int32_t length = 2 * kBlock + 10;
    writeBytes(in, samples16(busy(static_cast<std::size_t>(length) / 2)));
    uint32_t peak = 12345;
    const uint16_t flags = FILTRAMONO_MEASURED(nullptr,
                                               in.c_str(),
                                               measured.c_str(),
                                               length,
                                               0,
                                               kCut.b0,
                                               kCut.b1,
                                               kCut.b2,
                                               kCut.a1,
                                               kCut.a2,
                                               100,
                                               nullptr,
                                               &peak);
    EXPECT_EQ(flags, filterMono(in, plain, length, 0, kCut, 100));
    const Bytes written = readBytes(plain);
    EXPECT_EQ(readBytes(measured), written);
    EXPECT_GT(peakOf(written), 0u);
    EXPECT_EQ(peak, peakOf(written));
}

// The judgement of a kept output, at both rounding edges.
TEST(WrittenOutOfRange, JudgesBothEdgesAndWhatIsNotANumber) {
    const long double inf = std::numeric_limits<long double>::infinity();
    const struct {
        const char *name;
        long double y;
        bool outOfRange;
    } rows[] = {
        {"zero", 0.0L, false},
        {"negative zero", -0.0L, false},
        {"just below the top tie", std::nextafter(32767.5L, 0.0L), false},
        {"the top tie, rounded to even 32768", 32767.5L, true},
        {"full scale", 32768.0L, true},
        {"the lowest in range top", -32767.5L, false},
        {"the bottom tie, rounded to even -32768", -32768.5L, false},
        {"just beyond the bottom tie", std::nextafter(-32768.5L, -inf), true},
        {"just inside the bottom tie", std::nextafter(-32768.5L, 0.0L), false},
        {"a huge negative value", -1e300L, true},
        {"infinity", inf, true},
        {"minus infinity", -inf, true},
        {"not a number", std::numeric_limits<long double>::quiet_NaN(), true},
        {"a tiny value", std::numeric_limits<long double>::denorm_min(), false},
    };
    for (const auto &row : rows) EXPECT_EQ(tessaro12::writtenOutOfRange(row.y), row.outOfRange) << row.name;
}

}  // namespace
