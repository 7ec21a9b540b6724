// SPDX-License-Identifier: GPL-3.0-or-later
// The measuring pass against real runs: it counts exactly the conversions a
// run finds out of range, and its peak is the unrounded recursion's.
#include <algorithm>
#include <cfenv>
#include <cstdio>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "clipmeasure.h"
#include "enginetest.h"
#include "fpenv.h"
#include "rowname.h"

namespace {

using namespace enginetest;
using tessaro12::ClipMeasure;
using tessaro12::Section;
using tessaro12::SectionState;
using velmora::test::PrintTo;

Section sectionOf(const Coefficients &c, int16_t volume) {
    return tessaro12::scaledSection(c.b0, c.b1, c.b2, c.a1, c.a2, volume);
}

const Coefficients kCut = design(1000, 44100, -12, 100);
const Coefficients kBoost = design(150, 44100, 12, 300);
const Coefficients kWideBoost = design(5000, 44100, 6, 2000);
const Coefficients kNotANumber = {std::numeric_limits<double>::quiet_NaN(), 0, 0, 0, 0};

struct MeasureRow {
    const char *name;
    int channels;
    Coefficients left;
    int16_t leftVolume;
    Coefficients right;  // stereo only
    int16_t rightVolume;
    int32_t length;  // bytes
    bool leftClips, rightClips;
};

std::size_t countMinimum(const Samples &values, std::size_t from, std::size_t step) {
    std::size_t n = 0;
    for (std::size_t i = from; i < values.size(); i += step) n += values[i] == INT16_MIN ? 1 : 0;
    return n;
}

Samples channelOf(const Samples &values, std::size_t from, std::size_t step) {
    Samples out;
    for (std::size_t i = from; i < values.size(); i += step) out.push_back(values[i]);
    return out;
}

class MeasureAgainstRun : public testing::TestWithParam<MeasureRow> {
protected:
    TempFolder dir;
    const std::string in = dir.file("in.raw"), out = dir.file("out.raw");
};

TEST_P(MeasureAgainstRun, CountsTheRunsInvalidConversionsAndPeaksAsTheRecursion) {
    const MeasureRow &row = GetParam();
    const Samples values = testSignal(static_cast<std::size_t>(row.length) / 2, 20000, 5);
    Bytes data = samples16(values);
    if (row.length % 2 != 0) data.push_back(0x7F);
    writeBytes(in, concat(Bytes(44, 'H'), data));
    const bool stereo = row.channels == 2;
    const uint16_t flags =
        stereo ? filterStereo(in, out, row.length, 44, row.left, row.leftVolume, row.right, row.rightVolume)
               : filterMono(in, out, row.length, 44, row.left, row.leftVolume);
    const Samples written = toSamples(readBytes(out));
    ASSERT_EQ(written.size(), values.size());

    const std::size_t step = stereo ? 2 : 1;
    const Reference left = referenceFilter(channelOf(values, 0, step), row.left, row.leftVolume);
    const Reference right = referenceFilter(channelOf(values, 1, step), row.right, row.rightVolume);
    // Every -32768 the run wrote is then an invalid conversion.
    ASSERT_EQ(left.roundedToMinimum + (stereo ? right.roundedToMinimum : 0), 0u) << "pick another signal";
    ASSERT_EQ(left.invalid, row.leftClips) << "the row's signal does not show what it should";
    if (stereo) {
        ASSERT_EQ(right.invalid, row.rightClips) << "the row's signal does not show what it should";
    }

    // In uneven pieces, the state carried from one to the next.
    const Section l = sectionOf(row.left, row.leftVolume), r = sectionOf(row.right, row.rightVolume);
    SectionState ls, rs;
    ClipMeasure lm, rm;
    for (std::size_t at = 0; at < values.size();) {
        const std::size_t n = std::min<std::size_t>(stereo ? 3000 : 2999, values.size() - at);
        if (stereo)
            tessaro12::measureStereo(values.data() + at, n, l, ls, lm, r, rs, rm);
        else
            tessaro12::measureMono(values.data() + at, n, l, ls, lm);
        at += n;
    }

    EXPECT_EQ(lm.outOfRange, countMinimum(written, 0, step));
    EXPECT_EQ(lm.peak, left.peak);
    if (stereo) {
        EXPECT_EQ(rm.outOfRange, countMinimum(written, 1, step));
        EXPECT_EQ(rm.peak, right.peak);
    } else {
        EXPECT_EQ(rm.outOfRange, 0u);
    }
    EXPECT_EQ((flags & kInvalid) != 0, lm.outOfRange + rm.outOfRange > 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MeasureAgainstRun,
    testing::Values(
        MeasureRow{"MonoBoostClips", 1, kBoost, 140, {}, 0, 3 * kBlock + 1000, true, false},
        MeasureRow{"MonoCutStaysInRange", 1, kCut, 100, {}, 0, 3 * kBlock, false, false},
        MeasureRow{"MonoOddLength", 1, kWideBoost, 150, {}, 0, 2 * kBlock + 777, true, false},
        MeasureRow{"StereoLeftClipsOnly", 2, kWideBoost, 150, kCut, 100, 4 * kBlock, true, false},
        // A short last block of 501 values: its last left value has no partner.
        MeasureRow{
            "StereoBothClipOddLastBlock", 2, kWideBoost, 150, kWideBoost, 155, 3 * kBlock + 1003, true, true},
        MeasureRow{"NotANumberEverywhere", 1, kNotANumber, 100, {}, 0, kBlock, true, false}),
    velmora::test::RowName());

// Both rounding edges, where a run's conversion to 16 bits (to nearest, ties
// to even) goes out of range: one output y = b0 * x each, measured and run.
struct EdgeRow {
    const char *name;
    int16_t x;
    double b0;
    bool outOfRange;
};

TEST(MeasureEdges, CountsExactlyTheOutputsThatRoundOutOfRange) {
    const EdgeRow rows[] = {
        {"JustBelowTheTopTie", 2, 16383.7499, false},                 // 32767.4998 -> 32767
        {"TheTopTieRoundsToEven32768", 2, 16383.75, true},            // 32767.5
        {"FullScaleExactly", 16384, 2.0, true},                       // 32768
        {"JustBelowTheNextTie", 2, 16384.2499, true},                 // 32768.4998 -> 32768
        {"TheBottomTieRoundsToEvenMinus32768", -2, 16384.25, false},  // -32768.5
        {"JustBeyondTheBottomTie", -2, 16384.2501, true},             // -32768.5002 -> -32769
    };
    TempFolder dir;
    for (const EdgeRow &row : rows) {
        SCOPED_TRACE(row.name);
        SectionState state;
        ClipMeasure measure;
        tessaro12::measureMono(&row.x, 1, Section{row.b0, 0, 0, 0, 0}, state, measure);
        EXPECT_EQ(measure.outOfRange, row.outOfRange ? 1u : 0u);

        const std::string in = dir.file("edge.raw"), out = dir.file("edge-out.raw");
        writeBytes(in, concat(Bytes(44, 'H'), samples16(Samples{row.x})));
        std::remove(out.c_str());
        const uint16_t flags = filterMono(in, out, 2, 44, Coefficients{row.b0, 0, 0, 0, 0}, 100);
        EXPECT_EQ((flags & kInvalid) != 0, row.outOfRange) << "the run agrees";
    }
}

// The pass computes in the run's environment and hands the caller's back,
// its rounding and its flags (the x87 denormal flag among them) unchanged.
TEST(MeasureEnvironment, ComputesAsARunAndLeavesTheCallersEnvironment) {
    const Samples values = testSignal(5000, 20000, 3);
    const Section s = sectionOf(kBoost, 140);
    const auto measure = [&] {
        SectionState state;
        ClipMeasure m;
        tessaro12::measureMono(values.data(), values.size(), s, state, m);
        return m;
    };
    tessaro12::resetFloatingPoint();
    const ClipMeasure plain = measure();
    EXPECT_EQ(tessaro12::takeExceptionFlags(), 0) << "flags of the pass leaked out";

    volatile long double tiny = std::numeric_limits<long double>::denorm_min();
    volatile long double sink = tiny * 3;  // the x87 denormal flag
    (void)sink;
    std::feraiseexcept(FE_DIVBYZERO);
    std::fesetround(FE_UPWARD);
    const ClipMeasure underCaller = measure();
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(tessaro12::takeExceptionFlags(), TESSARO12_FLAG_DENORMAL | TESSARO12_FLAG_DIVBYZERO);
    EXPECT_EQ(underCaller.peak, plain.peak);
    EXPECT_EQ(underCaller.outOfRange, plain.outOfRange);
    EXPECT_GT(plain.outOfRange, 0u);
}

}  // namespace
