// SPDX-License-Identifier: GPL-3.0-or-later
#include "widekernel.h"

#include <cmath>
#include <cstdint>

#include "recursion.h"

namespace tessaro12 {
namespace {

constexpr long double kFullScale = 32768.0L;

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

IntegerSample sixteenBitSample(long double y) {
    if (!convertsInRange(y)) return {-32768, true};
    return {static_cast<std::int32_t>(std::lrint(y)), false};
}

IntegerSample saturatedSample(long double y, int bits) {
    // Rounded to nearest even, y goes past `high` from high + 0.5 on (high is
    // odd, high + 1 even) and below `low` only under low - 0.5 (low is even).
    const long double high = static_cast<long double>((std::int64_t{1} << (bits - 1)) - 1);
    const long double low = -high - 1.0L;
    if (std::isnan(y)) return {0, true};
    if (!(y < high + 0.5L)) return {static_cast<std::int32_t>(high), true};
    if (y < low - 0.5L) return {static_cast<std::int32_t>(low), true};
    return {static_cast<std::int32_t>(roundedInRange(y)), false};
}

float floatSample(long double y) {
    return static_cast<float>(y / kFullScale);
}

double doubleSample(long double y) {
    return static_cast<double>(y / kFullScale);
}

bool beyondFullScale(long double y) {
    return !(std::fabs(y) <= kFullScale);
}

}  // namespace tessaro12
