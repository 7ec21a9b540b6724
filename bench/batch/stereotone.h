// SPDX-License-Identifier: GPL-3.0-or-later
// stereotone.h - the 16-bit stereo files the batch benchmarks equalise: a
// tone on each channel, the left one's pitch set by the file's index, so that
// no two inputs are alike.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "files/wavwriter.h"

namespace velmora::bench {

inline void writeStereoTone(const std::filesystem::path &path, int seconds, int index) {
    const std::int32_t rate = 44100;
    const auto frames = static_cast<std::size_t>(rate) * static_cast<std::size_t>(seconds);
    const auto dataLength = static_cast<std::int32_t>(frames * 4);
    const auto header = velmora::canonicalHeader({2, rate, 16}, dataLength, 0);
    std::vector<std::int16_t> samples(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        samples[2 * i] = static_cast<std::int16_t>(9000.0 * std::sin(2 * M_PI * (220.0 + 30 * index) * t));
        samples[2 * i + 1] = static_cast<std::int16_t>(9000.0 * std::sin(2 * M_PI * 1250.0 * t));
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(header.data()), static_cast<std::streamsize>(header.size()));
    out.write(reinterpret_cast<const char *>(samples.data()),
              static_cast<std::streamsize>(samples.size() * 2));
}

}  // namespace velmora::bench
