// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectionprocessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fpenv.h"
#include "tessaro12.h"

namespace velmora::lv2 {
namespace {

using tessaro12::FloatOutput;
using tessaro12::FloatState;

constexpr int32_t kHighestFrequencyLimit = 72000;
// Below this (at full scale) a state at rest can no longer reach a sample,
// nor a float; well above the x87's smallest normal value, 2^-16382, so that
// a slow decay is caught at a block's end long before it gets there.
constexpr long double kTinyOutput = 0x1p-15000L;

// Round half to even in the default environment; NaN gives the fallback.
int32_t wholeIn(float value, int32_t low, int32_t high, int32_t fallback) {
    if (std::isnan(value)) return fallback;
    const double rounded = std::nearbyint(static_cast<double>(value));
    if (rounded <= low) return low;
    if (rounded >= high) return high;
    return static_cast<int32_t>(rounded);
}

bool isOn(float value, bool fallback) {
    if (std::isnan(value)) return fallback;
    return value > 0;
}

// What the batch accepts of the engine's design: finite, stable, not the
// engine's fallback, its larger skirt (a boost's smaller one) at unity.
bool designHolds(double b0, double b1, double b2, double a1, double a2, int16_t gain) {
    const bool finite =
        std::isfinite(b0) && std::isfinite(b1) && std::isfinite(b2) && std::isfinite(a1) && std::isfinite(a2);
    const bool fallback = b0 == 1.0 && b1 == 0.0 && b2 == 0.0 && a1 == 0.0 && a2 == 0.0;
    if (!finite || fallback) return false;
    const bool stable = std::abs(a2) < 1.0 && std::abs(a1) < 1.0 + a2;
    const double hDC = (b2 + b1 + b0) / (a2 + a1 + 1.0);
    const double hNy = (b2 - b1 + b0) / (a2 - a1 + 1.0);
    const double skirt = gain > 0 ? 1.0 / std::min(hDC, hNy) : std::max(hDC, hNy);
    return stable && skirt >= 0.99 && skirt <= 1.01;
}

// Whether every one of count samples is finite; no early exit, so that the
// common case runs as a vector loop.
bool allFinite(const float *samples, std::size_t count) {
    uint32_t notFinite = 0;
    for (std::size_t i = 0; i < count; ++i) {
        uint32_t bits;
        std::memcpy(&bits, samples + i, sizeof bits);
        notFinite |= static_cast<uint32_t>((bits & 0x7f800000u) == 0x7f800000u);
    }
    return notFinite == 0;
}

bool frameIsFinite(const float *const in[], int channels, std::size_t frame) {
    for (int ch = 0; ch < channels; ++ch)
        if (!std::isfinite(in[ch][frame])) return false;
    return true;
}

// The run's conversion of a mixed value at full scale.
float onSixteenBitGrid(double value) {
    const double y = value * 32768.0;
    if (!(y >= -32768.5 && y < 32767.5)) return -1.0f;
    return static_cast<float>(std::nearbyint(y)) * (1.0f / 32768.0f);
}

// A dry voice's state after frames more inputs: the last two, as inputs
// and as the outputs given.
void followInput(FloatState &s, const float *in, std::size_t frames) {
    if (frames == 0) return;
    const float x1 = in[frames - 1];
    const float x2 = frames >= 2 ? in[frames - 2] : s.x1;
    s = {x1, x2, x1, x2};
}

}  // namespace

bool rateIsSupported(double rate) {
    return rate >= kLowestRate && rate <= kHighestRate;
}

int32_t frequencyLimitFor(int32_t rate) {
    if (rate == 48000) return 18000;
    const auto x = static_cast<int32_t>(std::nearbyint(16.0 / 44.1 * rate));
    return std::min(x / 500 * 500, kHighestFrequencyLimit);
}

Settings checkedSettings(const Controls &c, int32_t rate) {
    const int32_t limit = frequencyLimitFor(rate);
    Settings s;
    s.freq = wholeIn(c.freq, kLowestFrequency, limit, std::min(kDefaultFrequency, limit));
    s.width = static_cast<int16_t>(wholeIn(c.width, kLowestWidth, kHighestWidth, kDefaultWidth));
    s.gain = static_cast<int16_t>(wholeIn(c.gain, kLowestGain, kHighestGain, kDefaultGain));
    s.level = static_cast<int16_t>(wholeIn(c.level, kLowestLevel, kHighestLevel, kDefaultLevel));
    s.enabled = isOn(c.enabled, true);
    return s;
}

bool exactOutput(const Controls &c) {
    return isOn(c.exact16, false);
}

SectionProcessor::SectionProcessor(double rate, int channels)
    : rate_(static_cast<int32_t>(std::lrint(rate))),
      channels_(channels),
      fadeFrames_(static_cast<std::size_t>(std::max(1L, std::lrint(kFadeSeconds * rate)))) {
    reset();
}

void SectionProcessor::reset() {
    tessaro12::RunEnvironment environment;
    current_ = voiceFor(settings_);
    next_ = Voice{};
    fading_ = false;
    fresh_ = true;
    fadePos_ = 0;
}

const FloatState &SectionProcessor::state(int channel) const {
    return (fading_ ? next_ : current_).state[channel];
}

SectionProcessor::Voice SectionProcessor::voiceFor(const Settings &s) const {
    Voice v;
    if (!s.enabled || s.gain == 0) return v;
    double b0, b1, b2, a1, a2;
    CALCOLO_COEF(s.freq, rate_, s.gain, s.width, &b0, &b1, &b2, &a1, &a2);
    if (!designHolds(b0, b1, b2, a1, a2, s.gain)) return v;
    v.wet = true;
    v.section = tessaro12::scaledSection(b0, b1, b2, a1, a2, s.level);
    return v;
}

// A new setting fades in from where the voice playing is: same inputs, same
// outputs, so that the new section starts from the signal, not from rest.
void SectionProcessor::follow(const Settings &s) {
    if (fresh_) {
        fresh_ = false;
        if (s != settings_) {
            settings_ = s;
            current_ = voiceFor(s);
        }
        return;
    }
    if (fading_ || s == settings_) return;
    settings_ = s;
    Voice v = voiceFor(s);
    if (!v.wet && !current_.wet) return;  // input to input: nothing to fade
    for (int ch = 0; ch < 2; ++ch) v.state[ch] = current_.state[ch];
    next_ = v;
    fading_ = true;
    fadePos_ = 0;
}

void SectionProcessor::run(const float *const in[], float *const out[], std::size_t frames,
                           const Controls &controls) {
    tessaro12::RunEnvironment environment;
    follow(checkedSettings(controls, rate_));
    const bool exact = exactOutput(controls);
    bool finite = true;
    for (int ch = 0; ch < channels_; ++ch) finite = finite && allFinite(in[ch], frames);
    if (finite) {
        renderBlock(in, out, frames, exact);
    } else {
        std::size_t pos = 0;
        while (pos < frames) {
            std::size_t end = pos;
            while (end < frames && frameIsFinite(in, channels_, end)) ++end;
            const float *const inAt[2] = {in[0] + pos, in[channels_ - 1] + pos};
            float *const outAt[2] = {out[0] + pos, out[channels_ - 1] + pos};
            renderBlock(inAt, outAt, end - pos, exact);
            if (end < frames) silenceFrame(out, end);
            pos = end + 1;
        }
    }
    flushTinyStates();
}

void SectionProcessor::renderBlock(const float *const in[], float *const out[], std::size_t frames,
                                   bool exact) {
    std::size_t done = 0;
    while (fading_ && done < frames) {
        const std::size_t n = std::min({frames - done, fadeFrames_ - fadePos_, kChunk});
        const float *const inAt[2] = {in[0] + done, in[channels_ - 1] + done};
        float *const outAt[2] = {out[0] + done, out[channels_ - 1] + done};
        renderFade(inAt, outAt, n, exact);
        advanceFade(n);
        done += n;
    }
    if (done == frames) return;
    const float *const inAt[2] = {in[0] + done, in[channels_ - 1] + done};
    float *const outAt[2] = {out[0] + done, out[channels_ - 1] + done};
    render(current_, inAt, outAt, frames - done, exact ? FloatOutput::sixteenBit : FloatOutput::unrounded);
}

// Both voices into the scratch buffers, then the mix: the input may be the
// output's own buffer.
void SectionProcessor::renderFade(const float *const in[], float *const out[], std::size_t frames,
                                  bool exact) {
    float *const from[2] = {scratch_[0][0].data(), scratch_[0][1].data()};
    float *const to[2] = {scratch_[1][0].data(), scratch_[1][1].data()};
    render(current_, in, from, frames, FloatOutput::unrounded);
    render(next_, in, to, frames, FloatOutput::unrounded);
    const double steps = static_cast<double>(fadeFrames_ + 1);
    for (int ch = 0; ch < channels_; ++ch) {
        for (std::size_t i = 0; i < frames; ++i) {
            const double w = static_cast<double>(fadePos_ + i + 1) / steps;
            const double mixed = (1.0 - w) * from[ch][i] + w * to[ch][i];
            out[ch][i] = exact ? onSixteenBitGrid(mixed) : static_cast<float>(mixed);
        }
    }
}

void SectionProcessor::render(Voice &voice, const float *const in[], float *const out[], std::size_t frames,
                              FloatOutput how) {
    if (!voice.wet) {
        for (int ch = 0; ch < channels_; ++ch) {
            followInput(voice.state[ch], in[ch], frames);
            if (out[ch] != in[ch]) std::memmove(out[ch], in[ch], frames * sizeof(float));
        }
    } else if (channels_ == 1) {
        tessaro12::filterMonoFloat(in[0], out[0], frames, voice.section, voice.state[0], how);
    } else {
        tessaro12::filterStereoFloat(
            in, out, frames, voice.section, voice.state[0], voice.section, voice.state[1], how);
    }
}

void SectionProcessor::advanceFade(std::size_t frames) {
    if (!fading_) return;
    fadePos_ += frames;
    if (fadePos_ < fadeFrames_) return;
    current_ = next_;
    next_ = Voice{};
    fading_ = false;
    fadePos_ = 0;
}

void SectionProcessor::silenceFrame(float *const out[], std::size_t frame) {
    for (int ch = 0; ch < channels_; ++ch) out[ch][frame] = 0.0f;
    for (int ch = 0; ch < 2; ++ch) {
        current_.state[ch] = FloatState{};
        next_.state[ch] = FloatState{};
    }
    advanceFade(1);
}

void SectionProcessor::flushTinyStates() {
    for (Voice *v : {&current_, &next_}) {
        for (FloatState &s : v->state) {
            const bool atRest = s.x1 == 0 && s.x2 == 0;
            if (atRest && std::fabs(s.y1) < kTinyOutput && std::fabs(s.y2) < kTinyOutput) s.y1 = s.y2 = 0;
        }
    }
}

}  // namespace velmora::lv2
