// SPDX-License-Identifier: GPL-3.0-or-later
// enginetest.h - sample files and the plain recursion the engine's runs are
// held against.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tessaro12.h"
#include "testfiles.h"

namespace enginetest {

using velmora::test::Bytes;
using velmora::test::readBytes;
using velmora::test::samples16;
using velmora::test::TempFolder;
using velmora::test::writeBytes;
using Samples = std::vector<int16_t>;

// The field order matters, because tests fill this by position: {2.5, 0, 0, 0, 0} sets b0 alone,
// which makes each output 2.5 times its input at volume 100.
struct Coefficients {
    double b0, b1, b2, a1, a2;
};

// Lets the engine compute the set through its five output pointers, so tests filter with the
// coefficients the library itself produces.
inline Coefficients design(int32_t f0, int32_t fs, int16_t G, int16_t B) {
    Coefficients c{};
    CALCOLO_COEF(f0, fs, G, B, &c.b0, &c.b1, &c.b2, &c.a1, &c.a2);
    return c;
}

// Joins byte pairs, low byte first, starting at `from`. A start at or past the end gives an empty
// result.
inline Samples toSamples(const Bytes &bytes, std::size_t from = 0) {
    Samples samples;
    // The test on i + 1 drops an unpaired last byte: 5 bytes give 2 samples.
    for (std::size_t i = from; i + 1 < bytes.size(); i += 2)
        samples.push_back(static_cast<int16_t>(static_cast<uint16_t>(bytes[i] | (bytes[i + 1] << 8))));
    return samples;
}

// The first argument is taken by value, so the caller's bytes stay unchanged while the copy grows.
inline Bytes concat(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A loud, busy signal: a tone under pseudo-random noise, the same every run.
inline Samples testSignal(std::size_t count, int amplitude = 12000, uint32_t seed = 1) {
    Samples samples(count);
    uint32_t state = seed;
    for (std::size_t i = 0; i < count; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, which keeps the sequence well defined and the
        // same on each platform.
        state = state * 1664525u + 1013904223u;
        const double noise = static_cast<double>(state >> 16) / 65536.0 - 0.5;
        const double tone = std::sin(static_cast<double>(i) * 0.0712);
        // The tone adds at most 0.7 and the noise at most 0.3, so the value stays within the
        // amplitude and fits 16 bits for amplitudes up to 32767.
        samples[i] = static_cast<int16_t>(std::lround(amplitude * (0.7 * tone + 0.6 * noise)));
    }
    return samples;
}

// The recursion written out once, sample after sample, with no blocks.
struct Reference {
    Samples out;
    bool invalid = false;
    std::size_t outOfRange = 0;        // written as -32768 with invalid
    std::size_t roundedToMinimum = 0;  // in range, and -32768 all the same
    long double peak = 0;              // the largest |y| that is a number
};

inline Reference referenceFilter(const Samples &in, const Coefficients &c, int16_t volume) {
    const double v = volume * 0.01;
    // The volume scales the input side alone. The feedback terms work on outputs that already
    // carry it, so scaling a1 and a2 too would change the filter. The products are rounded to
    // double before the recursion starts.
    const double b0 = c.b0 * v, b1 = c.b1 * v, b2 = c.b2 * v;
    long double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    Reference ref;
    for (int16_t sample : in) {
        const long double x = sample;
        // Keep this grouping: floating-point addition is not associative, and another order can
        // change the last bits, which the feedback then carries on.
        const long double y = ((b2 * x2 + b1 * x1) - (c.a2 * y2 + c.a1 * y1)) + b0 * x;
        // nearbyint follows the current rounding mode, so the caller must have round-to-nearest
        // set. Ties then go to even: 2.5 gives 2 and -3.5 gives -4.
        const long double r = std::nearbyint(y);
        // A NaN fails both comparisons and so takes the out-of-range branch.
        if (r >= -32768.0L && r <= 32767.0L) {
            ref.out.push_back(static_cast<int16_t>(r));
            if (r == -32768.0L) ++ref.roundedToMinimum;
        } else {
            ref.out.push_back(INT16_MIN);
            ref.invalid = true;
            ++ref.outOfRange;
        }
        if (std::fabs(y) > ref.peak) ref.peak = std::fabs(y);
        x2 = x1;
        x1 = x;
        y2 = y1;
        // The state keeps the unrounded y, even when the written sample was replaced by -32768.
        y1 = y;
    }
    return ref;
}

inline uint16_t filterMono(const std::string &in, const std::string &out, int32_t length, int32_t offset,
                           const Coefficients &c, int16_t volume, GdiDC *dc = nullptr) {
    return FILTRAMONO(dc, in.c_str(), out.c_str(), length, offset, c.b0, c.b1, c.b2, c.a1, c.a2, volume);
}

inline uint16_t filterStereo(const std::string &in, const std::string &out, int32_t length, int32_t offset,
                             const Coefficients &l, int16_t lv, const Coefficients &r, int16_t rv,
                             GdiDC *dc = nullptr) {
    return FILTRASTEREO(dc,
                        in.c_str(),
                        out.c_str(),
                        length,
                        offset,
                        l.b0,
                        l.b1,
                        l.b2,
                        l.a1,
                        l.a2,
                        lv,
                        r.b0,
                        r.b1,
                        r.b2,
                        r.a1,
                        r.a2,
                        rv);
}

constexpr uint16_t kInvalid = TESSARO12_FLAG_INVALID;
constexpr uint16_t kFileWork = TESSARO12_FLAG_FILE_WORK;
// Counted in bytes: one block is 8192 mono samples or 4096 stereo frames.
constexpr int32_t kBlock = 16384;

}  // namespace enginetest
