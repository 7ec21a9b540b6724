// SPDX-License-Identifier: GPL-3.0-or-later
// Band width, the frequency knob's scale, the frequency limit.
#include <gtest/gtest.h>

#include "session/section.h"

namespace velmora {
namespace {

// Checks the calculations behind the frequency and band width knobs against fixed tables: band
// width from a setting and a centre, knob positions to frequencies and back, and the highest
// frequency for a sample rate. They need no started program. Inputs without a usable answer must
// give an empty result, which the tests check apart from the tables.
TEST(BandWidth, FollowsTheSettingAcrossTwoThirdsOfAnOctave) {
    struct Row {
        const char *name;
        std::int16_t setting;
        std::int32_t centre;
        std::int16_t expected;
    };
    const Row rows[] = {
        {"widest at 1000 Hz", 1, 1000, 454},
        {"middle at 1000 Hz", 50, 1000, 238},
        {"narrowest at 1000 Hz", 100, 1000, 17},
        {"widest at 60 Hz", 1, 60, 27},
        {"narrowest at 60 Hz", 100, 60, 1},
    };
    for (const Row &row : rows)
        EXPECT_EQ(computeBandWidth(row.setting, row.centre), row.expected) << row.name;
}

TEST(BandWidth, AFrequencyBeyondRangeGivesNothing) {
    // About 0.454 of the centre would be 45.4 million, far beyond a 16-bit band width.
    EXPECT_FALSE(computeBandWidth(1, 100'000'000));
}

TEST(FrequencyScale, PositionsAndFrequenciesInBothModes) {
    const KnobScale log{60, 16000, ScaleMode::logarithmic};
    const KnobScale lin{60, 16000, ScaleMode::linear};
    struct Row {
        const char *name;
        KnobScale scale;
        int position;
        std::int32_t frequency;
    };
    // Position 91 on the logarithmic scale is (60 + 16000) / 2 = 8030. Linear 50 is 60 + 49 *
    // 15940 / 99 = 7949.49, given as 7949.
    const Row toFrequency[] = {
        {"log bottom", log, 1, 60},
        {"log 25", log, 25, 1010},
        {"log 50", log, 50, 2391},
        {"log 91 is mid-range", log, 91, 8030},
        {"log top", log, 100, 16000},
        {"linear bottom", lin, 1, 60},
        {"linear 50", lin, 50, 7949},
        {"linear top", lin, 100, 16000},
    };
    for (const Row &row : toFrequency)
        EXPECT_EQ(positionToFrequency(row.position, row.scale), row.frequency) << row.name;

    // The way back is rounded: 1000 Hz gives position 25, although position 25 stands for 1010 Hz.
    // Linear 1000 Hz comes to 6.84 and gives 7.
    const Row toPosition[] = {
        {"log 1000 Hz", log, 25, 1000},
        {"log lower", log, 1, 60},
        {"log upper", log, 100, 16000},
        {"linear 1000 Hz", lin, 7, 1000},
        {"linear lower", lin, 1, 60},
        {"linear upper", lin, 100, 16000},
    };
    for (const Row &row : toPosition)
        EXPECT_EQ(frequencyToPosition(row.frequency, row.scale), row.position) << row.name;
}

TEST(FrequencyScale, AScaleWithoutWidthGivesNoPosition) {
    // Equal ends make the width 0, which a position would have to be divided by.
    EXPECT_FALSE(frequencyToPosition(60, {60, 60, ScaleMode::logarithmic}));
    EXPECT_FALSE(frequencyToPosition(60, {60, 60, ScaleMode::linear}));
}

TEST(FrequencyLimit, FromTheSampleRate) {
    struct Row {
        std::int32_t rate;
        std::int32_t limit;
    };
    // The limit reaches 72000 at a rate of 198450 and stays there; rates of 0 and -1 give 0.
    const Row rows[] = {{48000, 18000},
                        {44100, 16000},
                        {32000, 11500},
                        {22050, 8000},
                        {16000, 5500},
                        {0, 0},
                        {90954, 32500},
                        {90955, 33000},
                        {96000, 34500},
                        {176400, 64000},
                        {192000, 69500},
                        {198450, 72000},
                        {384000, 72000},
                        {-1, 0},
                        {2'000'000'000, 72000}};
    for (const Row &row : rows) EXPECT_EQ(frequencyLimitFor(row.rate), row.limit) << row.rate;
    // A band as wide as 0.454 of the highest limit still fits the engine's 16-bit band width.
    EXPECT_EQ(computeBandWidth(1, kHighestFrequencyLimit), 32691);
    // 500 Hz more would need a band of about 32918, above the 16-bit maximum of 32767.
    EXPECT_FALSE(computeBandWidth(1, kHighestFrequencyLimit + 500));
    EXPECT_FALSE(frequencyLimitFor(-2'000'000'000)) << "a negative rate keeps its 16-bit bound";
}

}  // namespace
}  // namespace velmora
