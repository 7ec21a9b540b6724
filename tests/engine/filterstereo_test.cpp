// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "enginetest.h"
#include "rowname.h"

namespace {

using namespace enginetest;
using velmora::test::PrintTo;

// What one side of a stereo run needs: its coefficients and its volume in percent.
struct Channel {
    Coefficients set;
    int16_t volume;
};

// Each channel through its own uninterrupted recursion, over the first
// `values` interleaved values.
Reference referenceStereo(const Samples &interleaved, std::size_t values, const Channel &l,
                          const Channel &r) {
    Samples left, right;
    // Even positions are left and odd ones right. An odd count gives the left side one value more:
    // 5 values split into 3 and 2.
    for (std::size_t i = 0; i < values; ++i) (i % 2 == 0 ? left : right).push_back(interleaved[i]);
    const Reference lo = referenceFilter(left, l.set, l.volume), ro = referenceFilter(right, r.set, r.volume);
    Reference out;
    // Position i takes entry i / 2 of its channel, so with 5 values the last one is lo.out[2] and
    // no right value is looked up for it.
    for (std::size_t i = 0; i < values; ++i) out.out.push_back(i % 2 == 0 ? lo.out[i / 2] : ro.out[i / 2]);
    // The engine returns one flag word for both channels, so an overflow on either side counts.
    // The other fields of the result keep their defaults.
    out.invalid = lo.invalid || ro.invalid;
    return out;
}

const Channel kCut{design(1000, 44100, -12, 100), 100};
const Channel kBoost{design(200, 44100, 12, 400), 100};
// The same set as kCut at volume 0, so its channel must be exact silence while the other one
// carries sound.
const Channel kSilenced{design(1000, 44100, -12, 100), 0};
const Channel kLoud{design(3000, 44100, 9, 1500), 180};

// Length is in bytes and need not be a whole number of frames, or even of samples.
struct StereoRow {
    const char *name;
    Channel left, right;
    int32_t length;
};

// The output file does not exist beforehand here, so a run has to create it and the whole file is
// the result.
class StereoRun : public testing::TestWithParam<StereoRow> {
protected:
    TempFolder dir;
    const std::string in = dir.file("in.raw");
    const std::string out = dir.file("out.raw");
};

TEST_P(StereoRun, FiltersEachChannelWithItsOwnSetAndState) {
    const StereoRow &row = GetParam();
    // One value more than the range holds, so reading too far would show, and an odd length still
    // finds its last byte: 16391 bytes are asked for and 16392 are there.
    const Samples input = testSignal(static_cast<std::size_t>(row.length) / 2 + 1, 16000, 3);
    writeBytes(in, samples16(input));
    const uint16_t flags =
        filterStereo(in, out, row.length, 0, row.left.set, row.left.volume, row.right.set, row.right.volume);
    const Reference ref =
        referenceStereo(input, static_cast<std::size_t>(row.length) / 2, row.left, row.right);
    EXPECT_EQ(toSamples(readBytes(out)), ref.out);
    EXPECT_EQ((flags & kInvalid) != 0, ref.invalid);
    // A length that splits a frame or a sample is not a file failure, so this bit stays clear in
    // these rows too.
    EXPECT_EQ(flags & kFileWork, 0);
}

// Pairing unlike sets and volumes makes crossed channels, shared state or exchanged coefficients
// visible, which equal sets on both sides could hide.
INSTANTIATE_TEST_SUITE_P(Table, StereoRun,
                         testing::Values(StereoRow{"SameSetsBothChannels", kCut, kCut, 40000},
                                         StereoRow{"DifferentSets", kCut, kBoost, 40000},
                                         StereoRow{"RightSilenced", kBoost, kSilenced, 40000},
                                         StereoRow{"LeftOverflowsRightDoesNot", kLoud, kCut, 40000},
                                         StereoRow{"ExactBlocks", kCut, kBoost, 2 * kBlock},
                                         // 3 values in the last block: it ends with a left value alone.
                                         StereoRow{"LastBlockEndsOnTheLeft", kBoost, kCut, kBlock + 6},
                                         StereoRow{"OddLength", kCut, kBoost, kBlock + 7},
                                         StereoRow{"ManyBlocks", kBoost, kCut, 50 * kBlock + 6},
                                         StereoRow{"Empty", kCut, kCut, 0}),
                         velmora::test::RowName());

// Splits one signal into two mono files and expects the same samples from all three runs. A stereo
// block holds 4096 frames and a mono block 8192 samples, so the boundaries fall in different
// places and must not matter.
TEST(Stereo, SameSetsGiveTheMonoRunsOfEachChannel) {
    TempFolder dir;
    const Samples input = testSignal(20000, 16000, 5);
    Samples left, right;
    for (std::size_t i = 0; i < input.size(); i += 2) {
        left.push_back(input[i]);
        right.push_back(input[i + 1]);
    }
    writeBytes(dir.file("st.raw"), samples16(input));
    writeBytes(dir.file("l.raw"), samples16(left));
    writeBytes(dir.file("r.raw"), samples16(right));
    const Coefficients c = kBoost.set;
    // 20000 values are 40000 bytes in stereo, and each mono file has half of that.
    filterStereo(dir.file("st.raw"), dir.file("st.out"), 40000, 0, c, 90, c, 90);
    filterMono(dir.file("l.raw"), dir.file("l.out"), 20000, 0, c, 90);
    filterMono(dir.file("r.raw"), dir.file("r.out"), 20000, 0, c, 90);

    const Samples stereo = toSamples(readBytes(dir.file("st.out")));
    const Samples l = toSamples(readBytes(dir.file("l.out"))), r = toSamples(readBytes(dir.file("r.out")));
    // Asserted before the loop, which indexes the stereo result by position.
    ASSERT_EQ(stereo.size(), 20000u);
    for (std::size_t i = 0; i < l.size(); ++i) {
        ASSERT_EQ(stereo[2 * i], l[i]) << "frame " << i;
        ASSERT_EQ(stereo[2 * i + 1], r[i]) << "frame " << i;
    }
}

TEST(Stereo, OverflowOfTheLeftValueLeavesItsRightPartner) {
    TempFolder dir;
    // Two frames, (1, 1) and (2, 2). The left factor 20000 gives 20000 and then 40000, which does
    // not fit and becomes -32768. The right factor 5 gives 5 and 10, which must come through
    // untouched.
    writeBytes(dir.file("in.raw"), samples16({1, 1, 2, 2}));
    const uint16_t flags = filterStereo(
        dir.file("in.raw"), dir.file("out.raw"), 8, 0, {20000, 0, 0, 0, 0}, 100, {5, 0, 0, 0, 0}, 100);
    EXPECT_EQ(toSamples(readBytes(dir.file("out.raw"))), (Samples{20000, 5, INT16_MIN, 10}));
    EXPECT_EQ(flags & kInvalid, kInvalid);
}

}  // namespace
