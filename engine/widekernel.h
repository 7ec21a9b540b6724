// SPDX-License-Identifier: GPL-3.0-or-later
// widekernel.h - the run's recursion for samples wider than 16 bits: 24 and
// 32-bit integers (x the integer value) and floats (x the float value times
// 32768, so that a float made from a 16-bit sample gives the 16-bit run's
// y). The outputs are the unrounded y; turning them into stored samples is
// the caller's last step (see wideOutput below).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "recursion.h"

#include "filterkernel.h"

namespace tessaro12 {

// Direct form I with every past value in extended precision: the inputs
// (whole numbers up to 2^31, or doubles times 32768, all exact) and the
// unrounded outputs.
struct WideState {
    long double x1 = 0, x2 = 0;
    long double y1 = 0, y2 = 0;
};

// Filters `count` inputs read at in[0], in[stride], ... into y[0..count).
// x is taken as the value itself (integers) or times 32768 (floats).
void filterWide(const std::int32_t *in, std::size_t stride, long double *y, std::size_t count,
                const Section &c, WideState &state);
void filterWide(const double *in, std::size_t stride, long double *y, std::size_t count, const Section &c,
                WideState &state);

// How one section's outputs become the stored samples of the output format:
// y moved to the output's scale (times 2^shift, exact), then rounded.
enum class WideSampleKind {
    sixteenBit,   // as sixteenBitSample below
    saturated,    // as saturatedSample below, at `bits` (24 or 32)
    floatValue,   // as floatSample (widened back in a double output)
    doubleValue,  // as doubleSample
};
struct WideStore {
    WideSampleKind kind = WideSampleKind::sixteenBit;
    int bits = 16;
    int shift = 0;  // the output's scale less the input's, in bits (-16 to 16)
};

// One channel (`channels` 1) or two neighbouring ones (2) of interleaved
// frames: the values at in[i * stride + ch] for i < frames.
struct WideBlock {
    std::size_t frames = 0;
    std::size_t stride = 1;
    std::size_t channels = 1;
};

// Filters the channels of `block` with `c`, each with its own state
// (states[0], states[1]), and stores every output at the same place of
// `out` in the form `how` gives; out may be in. Returns how many outputs
// were out of range: saturated, replaced (16 bits), or beyond full scale
// (floats). In is std::int32_t (the integer value), float or double (the
// float value); out is std::int32_t for integer kinds, float for floatValue
// as it is stored, double for either float kind.
// x87 code on x86-64, the plain twin elsewhere.
template <typename In, typename Out>
std::uint64_t filterWideStored(const In *in, Out *out, const WideBlock &block, const Section &c,
                               WideState *states, const WideStore &how);

// The same written plainly from filterWide's recursion and the stored-sample
// functions below: the same samples, count and state, value for value.
template <typename In, typename Out>
std::uint64_t filterWideStoredPlain(const In *in, Out *out, const WideBlock &block, const Section &c,
                                    WideState *states, const WideStore &how);

// The stored sample of an output y.
struct IntegerSample {
    std::int32_t value;
    bool outOfRange;
};

// y rounded to a whole number in the environment's rounding (nearest even
// after the run's reset), as the 16-bit run's fistp rounds; y lies in range.
inline std::int64_t roundedInRange(long double y) {
#if defined(__x86_64__)
    std::int64_t r;
    asm("fistpll %0" : "=m"(r) : "t"(y) : "st");
    return r;
#else
    return std::llrint(y);
#endif
}

// 16 bits, as the 16-bit run converts: rounded to nearest even, and -32768
// for a value out of range or not a number.
inline IntegerSample sixteenBitSample(long double y) {
    if (!convertsInRange(y)) return {-32768, true};
    return {static_cast<std::int32_t>(roundedInRange(y)), false};
}

// 24 or 32 bits: rounded to nearest even and saturated to the range. Rounded
// to nearest even, y goes past `high` from high + 0.5 on (high is odd, high
// + 1 even) and below `low` only under low - 0.5 (low is even).
inline IntegerSample saturatedSample(long double y, int bits) {
    const long double high = static_cast<long double>((std::int64_t{1} << (bits - 1)) - 1);
    const long double low = -high - 1.0L;
    if (std::isnan(y)) return {0, true};
    if (!(y < high + 0.5L)) return {static_cast<std::int32_t>(high), true};
    if (y < low - 0.5L) return {static_cast<std::int32_t>(low), true};
    return {static_cast<std::int32_t>(roundedInRange(y)), false};
}

// A float sample: y / 32768 rounded once to float (or double); never clipped.
inline float floatSample(long double y) {
    return static_cast<float>(y / 32768.0L);
}
inline double doubleSample(long double y) {
    return static_cast<double>(y / 32768.0L);
}
// Beyond full scale, for the out-of-range count of float outputs.
inline bool beyondFullScale(long double y) {
    return !(std::fabs(y) <= 32768.0L);
}

}  // namespace tessaro12
