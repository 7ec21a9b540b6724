// SPDX-License-Identifier: GPL-3.0-or-later
#include "widekernel.h"

#include <cmath>
#include <cstdint>

#include "recursion.h"

namespace tessaro12 {
namespace {

constexpr long double kFullScale = 32768.0L;

// x: an integer as it is, a float value times 32768; both exact, since a
// 32-bit integer or a double times a power of two fits the significand.
inline long double inputOf(std::int32_t v) {
    return static_cast<long double>(v);
}
inline long double inputOf(double v) {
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
        s = {x, s.x1, out, s.y1};
        y[i] = out;
    }
    state = s;
}

}  // namespace

void filterWide(const std::int32_t *in, std::size_t stride, long double *y, std::size_t count,
                const Section &c, WideState &state) {
    filterWideOf(in, stride, y, count, c, state);
}

void filterWide(const double *in, std::size_t stride, long double *y, std::size_t count, const Section &c,
                WideState &state) {
    filterWideOf(in, stride, y, count, c, state);
}

}  // namespace tessaro12
