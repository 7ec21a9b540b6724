// SPDX-License-Identifier: GPL-3.0-or-later
#include "widekernel.h"

#include <cmath>
#include <cstdint>

#include "recursion.h"

namespace tessaro12 {
namespace {

constexpr long double kFullScale = 32768.0L;

template <typename Input>
void filterWideOf(const Input *in, std::size_t stride, long double *y, std::size_t count, const Section &c,
                  WideState &state, long double scale) {
    WideState s = state;
    for (std::size_t i = 0; i < count; ++i) {
        // Exact: a 32-bit integer or a double times a power of two fits the significand.
        const long double x = static_cast<long double>(in[i * stride]) * scale;
        const long double out = nextOutputOf(c, s, x);
        s = {x, s.x1, out, s.y1};
        y[i] = out;
    }
    state = s;
}

}  // namespace

void filterWide(const std::int32_t *in, std::size_t stride, long double *y, std::size_t count,
                const Section &c, WideState &state) {
    filterWideOf(in, stride, y, count, c, state, 1.0L);
}

void filterWide(const double *in, std::size_t stride, long double *y, std::size_t count, const Section &c,
                WideState &state) {
    filterWideOf(in, stride, y, count, c, state, kFullScale);
}

}  // namespace tessaro12
