// SPDX-License-Identifier: GPL-3.0-or-later
// The plugin's processor without a host: the float kernel against the run's,
// the settings brought into range, the frequency limit against the program's,
// the state through a minute of silence and through samples not finite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "filterkernel.h"
#include "floatkernel.h"
#include "lv2signals.h"
#include "rowname.h"
#include "sectionprocessor.h"
#include "session/section.h"
#include "tessaro12.h"

namespace {

using velmora::test::PrintTo;

using tessaro12::FloatOutput;
using tessaro12::FloatState;
using tessaro12::Section;
using velmora::lv2::Controls;
using velmora::lv2::SectionProcessor;
using velmora::lv2::Settings;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

Section designed(int32_t f0, int32_t fs, int16_t gain, int16_t width, int16_t level) {
    double b0, b1, b2, a1, a2;
    CALCOLO_COEF(f0, fs, gain, width, &b0, &b1, &b2, &a1, &a2);
    return tessaro12::scaledSection(b0, b1, b2, a1, a2, level);
}

struct KernelRow {
    const char *name;
    int32_t f0, fs;
    int16_t gain, width, level;
};

class FloatKernel : public ::testing::TestWithParam<KernelRow> {};

// On floats made from 16-bit samples the float kernel is the run: its
// rounded outputs are the run's samples (out-of-range ones included), its
// unrounded ones within half a step of them, mono and stereo, x87 and plain.
TEST_P(FloatKernel, GivesTheRunsSamplesForSixteenBitInput) {
    const KernelRow &row = GetParam();
    const Section c = designed(row.f0, row.fs, row.gain, row.width, row.level);
    const std::size_t frames = 20000;
    const std::vector<int16_t> values = velmora::test::noisyTones(frames, 2);
    std::vector<int16_t> run = values;
    tessaro12::SectionState runLeft, runRight;
    tessaro12::filterStereo(run.data(), run.size(), c, runLeft, c, runRight);

    const std::vector<float> left = velmora::test::channelAsFloats(values, 2, 0);
    const std::vector<float> right = velmora::test::channelAsFloats(values, 2, 1);
    for (FloatOutput how : {FloatOutput::sixteenBit, FloatOutput::unrounded}) {
        std::vector<float> stereo[2] = {left, right}, plain[2] = {left, right}, mono(frames);
        FloatState s[2], p[2], m;
        const float *in[2] = {left.data(), right.data()};
        float *const inPlace[2] = {stereo[0].data(), stereo[1].data()};
        float *const plainOut[2] = {plain[0].data(), plain[1].data()};
        // In place, and in two pieces, to carry the state over.
        tessaro12::filterStereoFloat(inPlace, inPlace, 7001, c, s[0], c, s[1], how);
        const float *const rest[2] = {inPlace[0] + 7001, inPlace[1] + 7001};
        float *const restOut[2] = {inPlace[0] + 7001, inPlace[1] + 7001};
        tessaro12::filterStereoFloat(rest, restOut, frames - 7001, c, s[0], c, s[1], how);
        tessaro12::filterStereoFloatPlain(in, plainOut, frames, c, p[0], c, p[1], how);
        tessaro12::filterMonoFloat(left.data(), mono.data(), frames, c, m, how);
        int outOfRange = 0;
        for (std::size_t i = 0; i < frames; ++i) {
            for (int ch = 0; ch < 2; ++ch) {
                const float sample = static_cast<float>(run[2 * i + static_cast<std::size_t>(ch)]);
                const float got = stereo[ch][i] * 32768.0f;
                ASSERT_EQ(plain[ch][i], stereo[ch][i]) << i;
                if (how == FloatOutput::sixteenBit) {
                    ASSERT_EQ(sample, got) << "frame " << i << " channel " << ch;
                } else if (sample != -32768.0f) {
                    ASSERT_LE(std::fabs(got - sample), 0.5f) << "frame " << i << " channel " << ch;
                }
                outOfRange += sample == -32768.0f;
            }
            ASSERT_EQ(mono[i], stereo[0][i]) << i;
        }
        EXPECT_EQ(s[0].y1, static_cast<long double>(runLeft.y1) / 32768) << "the unrounded state, scaled";
        EXPECT_EQ(s[1].y2, static_cast<long double>(runRight.y2) / 32768);
        if (row.gain > 6) {
            EXPECT_GT(outOfRange, 0) << "the boost should drive some samples out of range";
        }
    }
}

const KernelRow kKernelRows[] = {
    {"cut_1k_44k", 1000, 44100, -12, 100, 100},
    {"hum_50_48k", 50, 48000, -24, 10, 80},
    {"boost_3k_96k", 3000, 96000, 12, 1500, 100},
    {"presence_48k", 5000, 48000, 3, 2000, 37},
};
INSTANTIATE_TEST_SUITE_P(Lv2, FloatKernel, ::testing::ValuesIn(kKernelRows), velmora::test::RowName{});

// The centre frequency's top at every supported rate is the program's.
TEST(Lv2Settings, FrequencyLimitIsTheProgramsAtEveryRate) {
    for (int32_t rate = 16000; rate <= 768000; ++rate)
        ASSERT_EQ(velmora::frequencyLimitFor(rate), velmora::lv2::frequencyLimitFor(rate)) << rate;
}

struct SettingsRow {
    const char *name;
    Controls controls;
    Settings expected;
    bool exact;
};

class CheckedSettings : public ::testing::TestWithParam<SettingsRow> {};

// Whatever the host hands over becomes a setting in range at 44.1 kHz:
// not a number the default, anything else the nearest whole value.
TEST_P(CheckedSettings, AreInRange) {
    const SettingsRow &row = GetParam();
    EXPECT_EQ(velmora::lv2::checkedSettings(row.controls, 44100), row.expected);
    EXPECT_EQ(velmora::lv2::exactOutput(row.controls), row.exact);
}

const SettingsRow kSettingsRows[] = {
    {"defaults", {}, {1000, 100, 0, 100, true}, false},
    {"within", {440.4f, 99.5f, -3.5f, 50.5f, 1, 1}, {440, 100, -4, 50, true}, true},
    {"above_the_limit", {1e9f, 1e6f, 99, 1000, 2, 0}, {16000, 32767, 24, 100, false}, true},
    {"below", {-5, 0, -99, -1, -1, -1}, {20, 1, -24, 0, false}, false},
    {"infinite", {kInf, -kInf, -kInf, kInf, kInf, -kInf}, {16000, 1, -24, 100, false}, true},
    {"not_numbers", {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN}, {1000, 100, 0, 100, true}, false},
};
INSTANTIATE_TEST_SUITE_P(Lv2, CheckedSettings, ::testing::ValuesIn(kSettingsRows), velmora::test::RowName{});

Controls section(float freq, float width, float gain) {
    Controls c;
    c.freq = freq;
    c.width = width;
    c.gain = gain;
    return c;
}

void runInBlocks(SectionProcessor &p, std::vector<float> &samples, const Controls &c, std::size_t block,
                 const std::function<void()> &afterBlock = {}) {
    for (std::size_t at = 0; at < samples.size(); at += block) {
        float *data = samples.data() + at;
        const float *in[1] = {data};
        float *out[1] = {data};
        p.run(in, out, std::min(block, samples.size() - at), c);
        if (afterBlock) afterBlock();
    }
}

bool subnormal(long double v) {
    return std::fpclassify(v) == FP_SUBNORMAL;
}

struct SilenceRow {
    const char *name;
    float freq, width, gain;
    bool restsWithinAMinute;  // the decay reaches the x87's denormals by then
};

class AfterABurst : public ::testing::TestWithParam<SilenceRow> {};

// A loud burst, then a minute of silence: the state never becomes a denormal
// at a block's end, and where the decay would reach the denormals within
// the minute, the state comes to rest at zero instead.
TEST_P(AfterABurst, AMinuteOfSilenceLeavesNoDenormalState) {
    const SilenceRow &row = GetParam();
    SectionProcessor p(48000, 1);
    const Controls c = section(row.freq, row.width, row.gain);
    std::vector<float> burst(4800);
    for (std::size_t i = 0; i < burst.size(); ++i)
        burst[i] = (i % 2 == 0 ? 0.99f : -0.99f) * (i % 7 == 0 ? 1 : -1);
    runInBlocks(p, burst, c, 256);
    std::vector<float> silence(60 * 48000, 0.0f);
    int blocks = 0;
    runInBlocks(p, silence, c, 256, [&] {
        const FloatState &s = p.state(0);
        ASSERT_FALSE(subnormal(s.y1) || subnormal(s.y2)) << "after block " << blocks;
        ++blocks;
    });
    EXPECT_EQ(silence.back(), 0.0f);
    if (row.restsWithinAMinute) {
        EXPECT_EQ(p.state(0).y1, 0.0L);
        EXPECT_EQ(p.state(0).y2, 0.0L);
    }
}

const SilenceRow kSilenceRows[] = {
    {"narrow_cut", 1000, 100, -24, true},
    {"narrow_boost", 1000, 100, 24, false},
    {"low_hum_cut", 50, 30, -24, false},
    {"wide_cut", 8000, 4000, -12, true},
    {"wide_boost", 8000, 4000, 12, true},
};
INSTANTIATE_TEST_SUITE_P(Lv2, AfterABurst, ::testing::ValuesIn(kSilenceRows), velmora::test::RowName{});

struct BadSampleRow {
    const char *name;
    float value;
};

class BadSample : public ::testing::TestWithParam<BadSampleRow> {};

// A sample that is not finite gives silence on both channels and puts the
// section at rest: what follows is what a fresh processor gives for it.
TEST_P(BadSample, IsSilencedAndTheSectionPlaysOnFromRest) {
    const std::size_t frames = 3000, bad = 1234;
    const std::vector<int16_t> values = velmora::test::noisyTones(frames, 2);
    std::vector<float> ch[2] = {velmora::test::channelAsFloats(values, 2, 0),
                                velmora::test::channelAsFloats(values, 2, 1)};
    ch[1][bad] = GetParam().value;
    const Controls c = section(2000, 500, 9);
    SectionProcessor hit(44100, 2), fresh(44100, 2);
    std::vector<float> out[2] = {std::vector<float>(frames), std::vector<float>(frames)};
    const float *in[2] = {ch[0].data(), ch[1].data()};
    float *o[2] = {out[0].data(), out[1].data()};
    hit.run(in, o, frames, c);
    const float *after[2] = {ch[0].data() + bad + 1, ch[1].data() + bad + 1};
    std::vector<float> expected[2] = {std::vector<float>(frames - bad - 1),
                                      std::vector<float>(frames - bad - 1)};
    float *e[2] = {expected[0].data(), expected[1].data()};
    fresh.run(after, e, frames - bad - 1, c);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(out[k][bad], 0.0f);
        for (std::size_t i = 0; i < frames; ++i) ASSERT_TRUE(std::isfinite(out[k][i])) << i;
        for (std::size_t i = bad + 1; i < frames; ++i) ASSERT_EQ(expected[k][i - bad - 1], out[k][i]) << i;
    }
}

const BadSampleRow kBadSampleRows[] = {
    {"not_a_number", kNaN},
    {"plus_infinity", kInf},
    {"minus_infinity", -kInf},
};
INSTANTIATE_TEST_SUITE_P(Lv2, BadSample, ::testing::ValuesIn(kBadSampleRows), velmora::test::RowName{});

// A band the batch refuses to design, and gain 0, play the input unchanged.
TEST(Lv2Processor, WhatCannotBeDesignedPlaysUnchanged) {
    for (const Controls &c : {section(1000, 30000, -3), section(1000, 100, 0)}) {
        SectionProcessor p(44100, 1);
        std::vector<float> samples = velmora::test::channelAsFloats(velmora::test::noisyTones(2000, 1), 1, 0);
        const std::vector<float> before = samples;
        runInBlocks(p, samples, c, 300);
        EXPECT_FALSE(p.filters());
        EXPECT_EQ(samples, before) << "width " << c.width << " gain " << c.gain;
    }
}

struct PresetRow {
    const char *name;
    float freq, width, gain;
};

class PresetDesign : public ::testing::TestWithParam<PresetRow> {};

// The bundle's presets design a section that holds at every common rate,
// rather than falling back to the input unchanged.
TEST_P(PresetDesign, HoldsAtEveryCommonRate) {
    for (const double rate :
         {16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0, 768000.0}) {
        SectionProcessor p(rate, 2);
        std::vector<float> l(64, 0.1f), r(64, 0.1f);
        const float *in[2] = {l.data(), r.data()};
        float *out[2] = {l.data(), r.data()};
        p.run(in, out, l.size(), section(GetParam().freq, GetParam().width, GetParam().gain));
        EXPECT_TRUE(p.filters()) << rate << " Hz";
    }
}

const PresetRow kPresetRows[] = {
    {"hum_50", 50, 10, -24},
    {"hum_60", 60, 10, -24},
    {"presence", 5000, 2000, 3},
};
INSTANTIATE_TEST_SUITE_P(Lv2, PresetDesign, ::testing::ValuesIn(kPresetRows), velmora::test::RowName{});

}  // namespace
