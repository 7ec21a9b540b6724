// SPDX-License-Identifier: GPL-3.0-or-later
// The measuring pass against real runs: it counts exactly the conversions a
// run finds out of range, and its peak is the unrounded recursion's rounded
// to a double; its x87 loops against their plain twin.
#include <algorithm>
#include <cfenv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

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
    EXPECT_EQ(lm.peak, static_cast<double>(left.peak));
    if (stereo) {
        EXPECT_EQ(rm.outOfRange, countMinimum(written, 1, step));
        EXPECT_EQ(rm.peak, static_cast<double>(right.peak));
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
    std::string name;
    int16_t x;
    double b0;
    bool outOfRange;
};

// An output b0 * x (exact in extended precision for these x) on the given
// side of `tie` yet within a double's rounding of it, so that only its
// extended value tells on which side of the tie it lies.
EdgeRow withinADoubleOf(const char *name, long double tie, bool above, bool outOfRange) {
    for (int16_t x = 3; x < 200; x += 2) {
        const auto signedX = static_cast<int16_t>(tie < 0 ? -x : x);
        const double base = static_cast<double>(tie / signedX);
        for (int k = -8; k <= 8; ++k) {
            double b0 = base;
            for (int j = 0; j < std::abs(k); ++j) b0 = std::nextafter(b0, k < 0 ? -1e9 : 1e9);
            const long double y = static_cast<long double>(b0) * signedX;
            if ((above ? y > tie : y < tie) && static_cast<double>(y) == static_cast<double>(tie))
                return {name, signedX, b0, outOfRange};
        }
    }
    ADD_FAILURE() << "no product near the tie for " << name;
    return {name, 0, 0, false};
}

std::vector<EdgeRow> edgeRows() {
    std::vector<EdgeRow> rows = {
        {"JustBelowTheTopTie", 2, 16383.7499, false},                 // 32767.4998 -> 32767
        {"TheTopTieRoundsToEven32768", 2, 16383.75, true},            // 32767.5
        {"FullScaleExactly", 16384, 2.0, true},                       // 32768
        {"JustBelowTheNextTie", 2, 16384.2499, true},                 // 32768.4998 -> 32768
        {"TheBottomTieRoundsToEvenMinus32768", -2, 16384.25, false},  // -32768.5
        {"JustBeyondTheBottomTie", -2, 16384.2501, true},             // -32768.5002 -> -32769
        {"TheLowestInRangeTop", -2, 16383.75, false},                 // -32767.5 -> -32768
        {"NotANumber", 1, std::numeric_limits<double>::quiet_NaN(), true},
    };
    rows.push_back(withinADoubleOf("WithinADoubleBelowTheTopTie", 32767.5L, false, false));
    rows.push_back(withinADoubleOf("WithinADoubleAboveTheTopTie", 32767.5L, true, true));
    rows.push_back(withinADoubleOf("WithinADoubleInsideTheBottomTie", -32768.5L, true, false));
    rows.push_back(withinADoubleOf("WithinADoubleBeyondTheBottomTie", -32768.5L, false, true));
    return rows;
}

TEST(MeasureEdges, CountsExactlyTheOutputsThatRoundOutOfRange) {
    TempFolder dir;
    for (const EdgeRow &row : edgeRows()) {
        SCOPED_TRACE(row.name);
        const Section s{row.b0, 0, 0, 0, 0};
        SectionState state;
        ClipMeasure measure;
        tessaro12::measureMono(&row.x, 1, s, state, measure);
        EXPECT_EQ(measure.outOfRange, row.outOfRange ? 1u : 0u);

        // The same output in either channel of a frame, the other silent.
        for (int channel = 0; channel < 2; ++channel) {
            SCOPED_TRACE(channel == 0 ? "left" : "right");
            int16_t frame[2] = {0, 0};
            frame[channel] = row.x;
            const Section silent{0, 0, 0, 0, 0};
            SectionState ls, rs;
            ClipMeasure measures[2];
            tessaro12::measureStereo(frame,
                                     2,
                                     channel == 0 ? s : silent,
                                     ls,
                                     measures[0],
                                     channel == 1 ? s : silent,
                                     rs,
                                     measures[1]);
            EXPECT_EQ(measures[channel].outOfRange, row.outOfRange ? 1u : 0u);
            EXPECT_EQ(measures[1 - channel].outOfRange, 0u);
        }

        const std::string in = dir.file("edge.raw"), out = dir.file("edge-out.raw");
        writeBytes(in, concat(Bytes(44, 'H'), samples16(Samples{row.x})));
        std::remove(out.c_str());
        const uint16_t flags = filterMono(in, out, 2, 44, Coefficients{row.b0, 0, 0, 0, 0}, 100);
        EXPECT_EQ((flags & kInvalid) != 0, row.outOfRange) << "the run agrees";
    }
}

// The loops against their plain twin over long signals, in uneven pieces:
// the same count, peak and state, with outputs at the edges inside them.
struct TwinRow {
    const char *name;
    int channels;
    Coefficients section;
    int16_t volume;
    std::size_t values;
    std::size_t piece;
    // When set, the section is b0 alone, of the edge row of this name, and
    // that row's input comes every 701 values (in either channel in turn).
    const char *edge;
};

class MeasureAgainstPlainTwin : public testing::TestWithParam<TwinRow> {};

TEST_P(MeasureAgainstPlainTwin, GivesTheSameMeasureAndState) {
    const TwinRow &row = GetParam();
    Samples values = testSignal(row.values, 20000, 11);
    Section s = sectionOf(row.section, row.volume);
    if (row.edge != nullptr) {
        const std::vector<EdgeRow> edges = edgeRows();
        const auto edge =
            std::find_if(edges.begin(), edges.end(), [&](const EdgeRow &e) { return e.name == row.edge; });
        ASSERT_NE(edge, edges.end());
        s = Section{edge->b0, 0, 0, 0, 0};
        for (std::size_t i = 0; i < values.size(); i += 701) values[i] = edge->x;
    }
    const bool stereo = row.channels == 2;
    SectionState fl, fr, pl, pr;
    ClipMeasure flm, frm, plm, prm;
    for (std::size_t at = 0; at < values.size();) {
        const std::size_t n = std::min(row.piece, values.size() - at);
        if (stereo) {
            tessaro12::measureStereo(values.data() + at, n, s, fl, flm, s, fr, frm);
            tessaro12::measureStereoPlain(values.data() + at, n, s, pl, plm, s, pr, prm);
        } else {
            tessaro12::measureMono(values.data() + at, n, s, fl, flm);
            tessaro12::measureMonoPlain(values.data() + at, n, s, pl, plm);
        }
        at += n;
    }
    EXPECT_GT(plm.outOfRange + prm.outOfRange, 0u) << "the row's signal should clip";
    EXPECT_EQ(flm.outOfRange, plm.outOfRange);
    EXPECT_EQ(frm.outOfRange, prm.outOfRange);
    EXPECT_EQ(flm.peak, plm.peak);
    EXPECT_EQ(frm.peak, prm.peak);
    for (const auto &[fast, plain] : {std::pair{fl, pl}, std::pair{fr, pr}}) {
        EXPECT_EQ(fast.x1, plain.x1);
        EXPECT_EQ(fast.x2, plain.x2);
        EXPECT_EQ(fast.y1, plain.y1);
        EXPECT_EQ(fast.y2, plain.y2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, MeasureAgainstPlainTwin,
    testing::Values(
        TwinRow{"MonoBoostInOddPieces", 1, kBoost, 140, 50001, 1777, nullptr},
        TwinRow{"MonoOneValueAtATime", 1, kWideBoost, 150, 3000, 1, nullptr},
        TwinRow{"StereoBoostInOddPieces", 2, kBoost, 160, 50001, 3001, nullptr},
        TwinRow{"StereoInPiecesOfOneFrameAndAHalf", 2, kWideBoost, 150, 6001, 3, nullptr},
        // Outputs the doubles cannot place, among clipped ones.
        TwinRow{"MonoBeyondTheBottomTie", 1, {}, 0, 30001, 4096, "WithinADoubleBeyondTheBottomTie"},
        TwinRow{"StereoBeyondTheBottomTie", 2, {}, 0, 30001, 4095, "WithinADoubleBeyondTheBottomTie"},
        TwinRow{"StereoInsideTheBottomTie", 2, {}, 0, 30001, 5000, "WithinADoubleInsideTheBottomTie"},
        TwinRow{"MonoBelowTheTopTie", 1, {}, 0, 30001, 4096, "WithinADoubleBelowTheTopTie"}),
    velmora::test::RowName());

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
