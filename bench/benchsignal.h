// benchsignal.h - the samples the benchmarks filter: a tone under noise from
// a fixed generator, so that every run measures the same work.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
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

}  // namespace velmora::bench
