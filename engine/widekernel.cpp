// SPDX-License-Identifier: GPL-3.0-or-later
#include "widekernel.h"

#include <cmath>
#include <cstdint>

#include "recursion.h"

namespace tessaro12 {
namespace {

// Runs the second-order recursion over 32-bit integer, float and double samples, with its history
// in long double. inputOf brings a sample to the recursion's scale and nextOutputOf computes the
// output, which filterWide leaves unrounded in an array, while filterWideStoredPlain scales it,
// converts it through store and counts the values out of range. The caller's state carries the
// last two inputs and outputs, so successive blocks of one channel must come in order with the
// same state.
constexpr long double kFullScale = 32768.0L;

// x: an integer as it is, a float value times 32768; both exact, since a
// 32-bit integer or a double times a power of two fits the significand.
inline long double inputOf(std::int32_t v) {
    return static_cast<long double>(v);
}
inline long double inputOf(double v) {
    return static_cast<long double>(v) * kFullScale;
}
inline long double inputOf(float v) {
    return static_cast<long double>(v) * kFullScale;
}

template <typename Input>
void filterWideOf(const Input *in, std::size_t stride, long double *y, std::size_t count, const Section &c,
                  WideState &state) {
    WideState s = state;
    const Input *at = in;
    for (std::size_t i = 0; i < count; ++i, at += stride) {
        const long double x = inputOf(*at);
        const long double out = nextOutputOf(c, s, x);
        // The right side is built in full before the assignment, so s.x1 and s.y1 are still the
        // previous values as they move to two back.
        s = {x, s.x1, out, s.y1};
        y[i] = out;
    }
    state = s;
}

// One output, already at the output's scale, stored as `how` says; true
// where it is out of range.
inline bool store(long double y, std::int32_t &out, const WideStore &how) {
    // how.bits matters only for the saturating form; any kind other than sixteenBit ends up there.
    const IntegerSample s =
        how.kind == WideSampleKind::sixteenBit ? sixteenBitSample(y) : saturatedSample(y, how.bits);
    out = s.value;
    return s.outOfRange;
}
inline bool store(long double y, double &out, const WideStore &how) {
    // A floatValue output is rounded to float first and then widened exactly, so the double holds
    // float precision only.
    out = how.kind == WideSampleKind::doubleValue ? doubleSample(y) : static_cast<double>(floatSample(y));
    // The test is on y, not on the stored value: 32768 exactly is in range, while a y just above
    // it counts even if it rounds to 1.0. Not a number counts too.
    return beyondFullScale(y);
}
inline bool store(long double y, float &out, const WideStore &) {
    out = floatSample(y);
    return beyondFullScale(y);
}

}  // namespace

template <typename In, typename Out>
std::uint64_t filterWideStoredPlain(const In *in, Out *out, const WideBlock &block, const Section &c,
                                    WideState *states, const WideStore &how) {
    // A power of two: the product is exact.
    const long double factor = std::ldexp(1.0L, how.shift);
    std::uint64_t outOfRange = 0;
    for (std::size_t ch = 0; ch < block.channels; ++ch) {
        WideState s = states[ch];
        // Channel 1 with stride 2 visits places 1, 3, 5. Each input is read before the same place
        // is written, which lets out be in.
        for (std::size_t i = 0, at = ch; i < block.frames; ++i, at += block.stride) {
            const long double x = inputOf(in[at]);
            const long double y = nextOutputOf(c, s, x);
            s = {x, s.x1, y, s.y1};
            // Only the stored value is scaled; s keeps y unrounded at the input's scale. With
            // shift -8, a y of 384 becomes 1.5 and an integer output stores 2, to nearest even.
            outOfRange += store(y * factor, out[at], how) ? 1 : 0;
        }
        states[ch] = s;
    }
    return outOfRange;
}

// The template's body is in this source file, so other sources can link only to the type pairs
// instantiated here. A further sample type needs its own lines, plus overloads of inputOf and
// store.
template std::uint64_t filterWideStoredPlain(const std::int32_t *, std::int32_t *, const WideBlock &,
                                             const Section &, WideState *, const WideStore &);
template std::uint64_t filterWideStoredPlain(const std::int32_t *, double *, const WideBlock &,
                                             const Section &, WideState *, const WideStore &);
template std::uint64_t filterWideStoredPlain(const double *, std::int32_t *, const WideBlock &,
                                             const Section &, WideState *, const WideStore &);
template std::uint64_t filterWideStoredPlain(const double *, double *, const WideBlock &, const Section &,
                                             WideState *, const WideStore &);
template std::uint64_t filterWideStoredPlain(const float *, float *, const WideBlock &, const Section &,
                                             WideState *, const WideStore &);
template std::uint64_t filterWideStoredPlain(const std::int32_t *, float *, const WideBlock &,
                                             const Section &, WideState *, const WideStore &);
template std::uint64_t filterWideStoredPlain(const float *, std::int32_t *, const WideBlock &,
                                             const Section &, WideState *, const WideStore &);
template std::uint64_t filterWideStoredPlain(const float *, double *, const WideBlock &, const Section &,
                                             WideState *, const WideStore &);
template std::uint64_t filterWideStoredPlain(const double *, float *, const WideBlock &, const Section &,
                                             WideState *, const WideStore &);

void filterWide(const std::int32_t *in, std::size_t stride, long double *y, std::size_t count,
                const Section &c, WideState &state) {
    filterWideOf(in, stride, y, count, c, state);
}

void filterWide(const double *in, std::size_t stride, long double *y, std::size_t count, const Section &c,
                WideState &state) {
    filterWideOf(in, stride, y, count, c, state);
}

}  // namespace tessaro12
