// SPDX-License-Identifier: GPL-3.0-or-later
#include <cfenv>
#include <filesystem>
#include <limits>

#include <gtest/gtest.h>

#include "enginetest.h"
#include "recordingdc.h"
#include "rowname.h"

namespace {

using namespace enginetest;
using velmora::test::DrawCall;
using velmora::test::PrintTo;
using velmora::test::RecordingDC;

// The default set for tests in which the kind of filter does not matter.
const Coefficients kCut = design(1000, 44100, -12, 100);

// Gives each test its own folder and an output file that already holds 44 bytes. The engine
// appends, so the checks look at what follows those bytes.
class MonoRun : public testing::Test {
protected:
    // Must stay the first member: the two paths below are built from it during construction.
    TempFolder dir;
    const std::string in = dir.file("in.raw");
    const std::string out = dir.file("out.raw");
    const Bytes header = Bytes(44, 'H');  // what the caller wrote before the run

    void SetUp() override { writeBytes(out, header); }
    // Skips the header. Should the run leave fewer bytes than that, the result is empty and the
    // comparison fails.
    Samples appended() const { return toSamples(readBytes(out), header.size()); }
};

TEST_F(MonoRun, ImpulseResponseKeepsUnroundedState) {
    Samples impulse(12, 0);
    impulse[0] = 10000;
    writeBytes(in, samples16(impulse));
    const uint16_t flags = filterMono(in, out, 24, 0, kCut, 100);
    // A state of rounded samples would give -102 for the third one.
    EXPECT_EQ(appended(), (Samples{10000, -106, -101, -95, -87, -77, -66, -54, -41, -27, -13, 2}));
    // Inexact is the one flag allowed here, since rounding fractional outputs raises it.
    EXPECT_EQ(flags & ~TESSARO12_FLAG_INEXACT, 0);
}

// The part of the file to filter, in bytes. An odd length ends with a byte that forms no sample.
struct RangeRow {
    const char *name;
    int32_t length, offset;
};

class MonoRange : public MonoRun, public testing::WithParamInterface<RangeRow> {};

// Bytes before the offset and after the range are neither filtered nor copied,
// and block boundaries leave the recursion as it would run unbroken.
TEST_P(MonoRange, AppendsTheFilteredRangeOnly) {
    const RangeRow &row = GetParam();
    // Integer division leaves the odd byte out: 16385 bytes give 8192 samples, and the byte added
    // below completes the length.
    const Samples range = testSignal(static_cast<std::size_t>(row.length) / 2);
    Bytes data = samples16(range);
    if (row.length % 2 != 0) data.push_back(0x55);
    // The filler on both sides is nonzero, so a run that started early or read on too far would
    // give other samples or more of them.
    writeBytes(in, concat(concat(Bytes(static_cast<std::size_t>(row.offset), 0x7F), data), Bytes(300, 0x33)));

    const uint16_t flags = filterMono(in, out, row.length, row.offset, kCut, 100);
    const Reference ref = referenceFilter(range, kCut, 100);
    // Compares the whole file, which shows at once that the header survived, that the samples
    // follow it directly and that an odd last byte wrote nothing.
    EXPECT_EQ(readBytes(out), concat(header, samples16(ref.out)));
    EXPECT_EQ(flags & (kFileWork | kInvalid), 0);
    // With no samples there is nothing to round, so even inexact must stay clear.
    if (row.length == 0) {
        EXPECT_EQ(flags, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MonoRange,
                         testing::Values(RangeRow{"Empty", 0, 44}, RangeRow{"TwoFullBlocks", 2 * kBlock, 44},
                                         RangeRow{"OneBytePastABlock", kBlock + 1, 58},
                                         RangeRow{"OddLength", 3 * kBlock + 1001, 44},
                                         RangeRow{"ManyBlocksOddLength", 50 * kBlock + 3, 44}),
                         velmora::test::RowName());

// The expected right edge for each block in drawing order, so the length of the list also fixes
// the number of calls.
struct StripRow {
    const char *name;
    int32_t length;
    std::vector<int> rightEdges;
};

class ProgressStrip : public MonoRun, public testing::WithParamInterface<StripRow> {};

TEST_P(ProgressStrip, GrowsBeforeEveryBlockWithTheSurfacesPenAndBrush) {
    const StripRow &row = GetParam();
    // The strip depends on the block count and not on the sound, so silence will do as input.
    writeBytes(in, Bytes(static_cast<std::size_t>(row.length), 0));
    RecordingDC surface;
    filterMono(in, out, row.length, 0, kCut, 100, surface.dc());

    std::vector<int> edges;
    for (const DrawCall &call : surface.calls()) {
        // Stops at once on another kind of call, because the checks below read the arguments as a
        // rectangle's.
        ASSERT_EQ(call.kind, DrawCall::Kind::rectangle);
        // Left, top and bottom stay put at -1, -1 and 17. Only the right edge, args[2], moves from
        // block to block.
        EXPECT_EQ(call.args[0], -1);
        EXPECT_EQ(call.args[1], -1);
        EXPECT_EQ(call.args[3], 17);
        // The pen and brush must be those the surface came with, so the engine may not draw with
        // objects of its own.
        EXPECT_EQ(call.pen, RecordingDC::kEntryPen);
        EXPECT_EQ(call.brush, RecordingDC::kEntryBrush);
        edges.push_back(call.args[2]);
    }
    EXPECT_EQ(edges, row.rightEdges);
}

// With N blocks, block i has its edge at 1 + 133 * i / N, cut to a whole number: for N = 10 and i
// = 3, 39.9 + 1 gives 40. As drawing comes before the block's work, the last edge is 120 and not
// 134.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgressStrip,
    testing::Values(StripRow{"TenBlocks", 10 * kBlock, {1, 14, 27, 40, 54, 67, 80, 94, 107, 120}},
                    StripRow{"OneBytePastABlock", kBlock + 1, {1, 67}}, StripRow{"Empty", 0, {}}),
    velmora::test::RowName());

// Settings whose output is known without a reference run: full silence, or the input itself.
struct LevelRow {
    const char *name;
    Coefficients set;
    int16_t volume;
    int32_t blocks;
    bool silence;     // else the input comes back unchanged
    int expectFlags;  // -1: not checked
};

class OutputLevel : public MonoRun, public testing::WithParamInterface<LevelRow> {};

TEST_P(OutputLevel, SilencesOrPassesExactly) {
    const LevelRow &row = GetParam();
    Samples input = testSignal(static_cast<std::size_t>(row.blocks * kBlock / 2), 30000);
    // The two extreme samples go first, so an exact pass-through is also shown at both ends of the
    // 16-bit range.
    input[0] = INT16_MIN;
    input[1] = INT16_MAX;
    writeBytes(in, samples16(input));
    const uint16_t flags = filterMono(in, out, row.blocks * kBlock, 0, row.set, row.volume);
    EXPECT_EQ(appended(), row.silence ? Samples(input.size(), 0) : input);
    // Exact zeros raise nothing; only the strip's 133 / N can be inexact.
    if (row.expectFlags >= 0) {
        EXPECT_EQ(flags, row.expectFlags);
    }
}

// 133 / 1 is exact and 133 / 3 is not, hence 0 for one block and inexact for three. These runs
// pass no surface, so the step is computed even when nothing is drawn.
INSTANTIATE_TEST_SUITE_P(
    Table, OutputLevel,
    testing::Values(LevelRow{"VolumeZeroOneBlock", kCut, 0, 1, true, 0},
                    LevelRow{"VolumeZeroThreeBlocks", kCut, 0, 3, true, TESSARO12_FLAG_INEXACT},
                    LevelRow{"PassThroughSet", design(1000, 44100, 12, 0), 100, 2, false, -1}),
    velmora::test::RowName());

// The written sample alone cannot tell a true -32768 from an out-of-range value, so each row also
// names the flags that must and must not be raised.
struct ConversionRow {
    const char *name;
    double value;  // the output for an input sample of 1
    int16_t sample;
    uint16_t mustSet, mustClear;
};

class Conversion : public MonoRun, public testing::WithParamInterface<ConversionRow> {};

TEST_P(Conversion, RoundsToEvenAndWritesOutOfRangeAsMinimum) {
    const ConversionRow &row = GetParam();
    writeBytes(in, samples16({1}));
    // With b0 as the sole coefficient, volume 100 and an input of 1, the filter's output is the
    // row's value itself.
    const uint16_t flags = filterMono(in, out, 2, 0, {row.value, 0, 0, 0, 0}, 100);
    EXPECT_EQ(appended(), Samples{row.sample});
    EXPECT_EQ(flags & row.mustSet, row.mustSet);
    EXPECT_EQ(flags & row.mustClear, 0);
    // Bits 6 to 14 of the result must be clear for every row.
    EXPECT_EQ(flags & 0x7FC0, 0);
}

constexpr uint16_t kInexact = TESSARO12_FLAG_INEXACT;
INSTANTIATE_TEST_SUITE_P(
    Table, Conversion,
    testing::Values(
        ConversionRow{"JustBelowTheTop", 32767.4, 32767, kInexact, kInvalid},
        ConversionRow{"HalfAboveTheTop", 32767.5, INT16_MIN, kInvalid, 0},
        ConversionRow{"FarAboveIsNotSaturated", 1e6, INT16_MIN, kInvalid, 0},
        ConversionRow{"JustBelowTheBottom", -32768.4, INT16_MIN, kInexact, kInvalid},
        ConversionRow{"HalfBelowTheBottomRoundsToEven", -32768.5, INT16_MIN, kInexact, kInvalid},
        ConversionRow{"BelowTheBottom", -32769.0, INT16_MIN, kInvalid, 0},
        ConversionRow{"NotANumber", std::numeric_limits<double>::quiet_NaN(), INT16_MIN, kInvalid, 0},
        ConversionRow{"TieRoundsDownToEven", 2.5, 2, kInexact, kInvalid},
        ConversionRow{"TieRoundsUpToEven", -3.5, -4, kInexact, kInvalid},
        ConversionRow{"DenormalCoefficientIsReported", 1e-310, 0, TESSARO12_FLAG_DENORMAL, kInvalid}),
    velmora::test::RowName());

// overflows states what the reference must show for the row, so a change to the signal or the set
// cannot quietly take the overflow out of the test.
struct LongRunRow {
    const char *name;
    int32_t f0;
    int16_t G, B, volume;
    bool overflows;
};

class LongRun : public MonoRun, public testing::WithParamInterface<LongRunRow> {};

TEST_P(LongRun, MatchesOneUninterruptedRecursion) {
    const LongRunRow &row = GetParam();
    // 20000 samples are 40000 bytes: two full blocks and 7232 bytes more, so the state has to
    // cross two block boundaries.
    const Samples input = testSignal(20000, 20000, 7);
    const Coefficients set = design(row.f0, 44100, row.G, row.B);
    writeBytes(in, samples16(input));
    const uint16_t flags = filterMono(in, out, 40000, 0, set, row.volume);
    const Reference ref = referenceFilter(input, set, row.volume);
    ASSERT_EQ(ref.invalid, row.overflows) << "the row's signal does not show what it should";
    EXPECT_EQ(appended(), ref.out);
    // Only the invalid bit is held against the reference, which does not track the other flags.
    EXPECT_EQ((flags & kInvalid) != 0, ref.invalid);
}

INSTANTIATE_TEST_SUITE_P(Table, LongRun,
                         testing::Values(LongRunRow{"Cut", 1000, -12, 100, 100, false},
                                         LongRunRow{"WideCutAtReducedLevel", 1000, -24, 1000, 73, false},
                                         LongRunRow{"BoostOverflows", 150, 12, 300, 140, true},
                                         LongRunRow{"LoudBoostOverflows", 5000, 6, 2000, 150, true}),
                         velmora::test::RowName());

// A surface that leaves its own floating-point traces behind.
struct NoisySurface {
    GdiDC dc;
    static int rectangle(GdiDC *, int, int, int, int) {
        // Invalid and divide-by-zero are sticky flags: if the engine did not shield its own, they
        // would show up in the run's result.
        std::feraiseexcept(FE_INVALID | FE_DIVBYZERO);
        // Upward rounding would change samples and state from the first block on if it were still
        // in force after the drawing call.
        std::fesetround(FE_UPWARD);
        return 1;
    }
};

TEST_F(MonoRun, SurfaceFloatingPointWorkStaysOutOfTheRun) {
    // The rectangle is the one operation supplied. The rest are null, so this test relies on the
    // engine drawing with nothing else. The table is static and outlives the surface that points
    // to it.
    static const GdiOps ops = {
        &NoisySurface::rectangle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    NoisySurface surface{{&ops}};
    const Samples input = testSignal(3 * kBlock / 2);
    writeBytes(in, samples16(input));
    const uint16_t flags = filterMono(in, out, 3 * kBlock, 0, kCut, 100, &surface.dc);
    // Must come before referenceFilter, whose arithmetic and nearbyint follow the current mode,
    // and it keeps upward rounding from reaching later tests.
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(appended(), referenceFilter(input, kCut, 100).out);
    // Inexact is left out of the mask, since the filtering itself may raise it.
    EXPECT_EQ(flags & (kInvalid | TESSARO12_FLAG_DIVBYZERO), 0);
}

}  // namespace
