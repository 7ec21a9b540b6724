// SPDX-License-Identifier: GPL-3.0-or-later
// benchsignal.h - the samples the benchmarks filter: a tone under noise from
// a fixed generator, so that every run measures the same work.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace velmora::bench {

// `count` values of a tone of `toneStep` radians a frame (interleaved pairs
// share a frame) under white noise, about a third of full scale each.
inline std::vector<std::int16_t> toneInNoise(std::size_t count, std::uint32_t seed, double toneStep) {
    std::vector<std::int16_t> out(count);
    std::uint32_t state = seed;
    for (std::size_t i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        const double noise = static_cast<double>(state >> 16) / 65536.0 - 0.5;
        const double tone = std::sin(static_cast<double>(i / 2) * toneStep);
        out[i] = static_cast<std::int16_t>(std::lround(8000.0 * tone + 9000.0 * noise));
    }
    return out;
}

// A file of `header` and then `dataBytes` of toneInNoise, written a piece
// at a time, so that the writer holds no more than the engine does.
inline void writeToneInNoise(const std::string &path, const std::vector<char> &header,
                             std::uint32_t dataBytes, double toneStep) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    constexpr std::size_t kPiece = 1 << 20;
    std::uint32_t seed = 1;
    for (std::size_t done = 0; done < dataBytes; done += kPiece) {
        const std::size_t bytes = std::min<std::size_t>(kPiece, dataBytes - done);
        const std::vector<std::int16_t> piece = toneInNoise(bytes / 2, seed++, toneStep);
        out.write(reinterpret_cast<const char *>(piece.data()), static_cast<std::streamsize>(bytes));
    }
}

}  // namespace velmora::bench
