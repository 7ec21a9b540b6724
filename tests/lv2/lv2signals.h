// SPDX-License-Identifier: GPL-3.0-or-later
// lv2signals.h - test signals for the plugin's tests: 16-bit noise with
// tones, loud enough that a boost drives some outputs out of range.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace velmora::test {

// `frames` interleaved frames of `channels`, whole numbers in 16 bits.
inline std::vector<int16_t> noisyTones(std::size_t frames, int channels, uint32_t seed = 12) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-6000, 6000);
    std::vector<int16_t> v;
    v.reserve(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i);
        for (int c = 0; c < channels; ++c) {
            const double tone = 14000.0 * std::sin(0.031 * t * (c + 1)) + 9000.0 * std::sin(0.45 * t);
            v.push_back(static_cast<int16_t>(std::lround(tone) + noise(random)));
        }
    }
    return v;
}

// One channel of interleaved 16-bit values as floats at full scale.
inline std::vector<float> channelAsFloats(const std::vector<int16_t> &values, int channels, int channel) {
    std::vector<float> out;
    for (std::size_t i = static_cast<std::size_t>(channel); i < values.size();
         i += static_cast<std::size_t>(channels))
        out.push_back(static_cast<float>(values[i]) / 32768.0f);
    return out;
}

}  // namespace velmora::test
