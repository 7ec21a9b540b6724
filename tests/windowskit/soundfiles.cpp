// SPDX-License-Identifier: GPL-3.0-or-later
#include "soundfiles.h"

#include <cmath>
#include <filesystem>
#include <numbers>
#include <stdexcept>

#include "testfiles.h"

namespace velmora::test {

// The phase is computed in doubles from the frame number, so no error builds up over the frames.
// At 2000 frames and 40 cycles a period is 50 frames, and frame 25 is back at zero.
std::vector<std::int16_t> sine(int frames, int channels, double amplitude, double cycles) {
    std::vector<std::int16_t> samples;
    samples.reserve(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples.push_back(static_cast<std::int16_t>(
                std::lround(amplitude * std::sin(2.0 * std::numbers::pi * cycles * i / frames))));
    return samples;
}

void writeWave(const std::string &path, int channels, std::int32_t sampleRate,
               const std::vector<std::int16_t> &samples) {
    WaveLayout wave;
    wave.channels = static_cast<std::int16_t>(channels);
    wave.sampleRate = sampleRate;
    wave.samples = samples16(samples);
    writeBytes(path, waveFile(wave));
    // Throws if no file stands at the path after writing, so a test stops here and not later at a
    // failed open.
    if (!std::filesystem::exists(path)) throw std::runtime_error("cannot write " + path);
}

void writeToneFile(const std::string &path, std::int32_t sampleRate, int frames) {
    std::vector<std::int16_t> tone;
    tone.reserve(static_cast<std::size_t>(frames));
    for (int n = 0; n < frames; ++n) {
        // At 8000 Hz the 1 kHz tone repeats every 8 frames, and frame 2 reaches the peak of 3000.
        const double phase = 2.0 * std::numbers::pi * 1000.0 * n / sampleRate;
        tone.push_back(static_cast<std::int16_t>(std::lround(3000.0 * std::sin(phase))));
    }
    writeWave(path, 1, sampleRate, tone);
}

}  // namespace velmora::test
