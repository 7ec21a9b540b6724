#include "filterkernel.h"

#include <cmath>
#include <cfenv>

namespace tessaro12 {
namespace {

// Rounds to nearest even; out of range or not a number gives -32768 and
// raises invalid, as the x87 integer store does by itself.
inline void storeSample(int16_t *out, long double y) {
#if defined(__x86_64__) || defined(__i386__)
    asm("fists %0" : "=m"(*out) : "t"(y));
#else
    const long double r = std::nearbyint(y);
    if (r >= -32768.0L && r <= 32767.0L) {
        if (r != y) std::feraiseexcept(FE_INEXACT);
        *out = static_cast<int16_t>(r);
    } else {
        std::feraiseexcept(FE_INVALID);
        *out = INT16_MIN;
    }
#endif
}

// One output value, in exactly this grouping.
inline long double step(long double x, long double x1, long double x2, long double y1,
                        long double y2, double b0, double b1, double b2, double a1, double a2) {
    return ((b2 * x2 + b1 * x1) - (a2 * y2 + a1 * y1)) + b0 * x;
}

}  // namespace

void filterMono(int16_t *samples, std::size_t count, const Section &c, SectionState &state) {
    // The state lives in locals for the whole block.
    long double x1 = state.x1, x2 = state.x2, y1 = state.y1, y2 = state.y2;
    const double b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;
    for (int16_t *p = samples, *end = samples + count; p != end; ++p) {
        const long double x = *p;
        const long double y = step(x, x1, x2, y1, y2, b0, b1, b2, a1, a2);
        storeSample(p, y);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }
    state = {x1, x2, y1, y2};
}

void filterStereo(int16_t *values, std::size_t count, const Section &left, SectionState &leftState,
                  const Section &right, SectionState &rightState) {
    // The channels are independent, so running both recursions side by side
    // gives the samples of two separate passes, with twice the parallelism.
    const std::size_t frames = count / 2;
    long double lx1 = leftState.x1, lx2 = leftState.x2, ly1 = leftState.y1, ly2 = leftState.y2;
    long double rx1 = rightState.x1, rx2 = rightState.x2, ry1 = rightState.y1, ry2 = rightState.y2;
    int16_t *p = values;
    for (int16_t *end = values + 2 * frames; p != end; p += 2) {
        const long double lx = p[0];
        const long double rx = p[1];
        const long double ly = step(lx, lx1, lx2, ly1, ly2, left.b0, left.b1, left.b2, left.a1, left.a2);
        const long double ry =
            step(rx, rx1, rx2, ry1, ry2, right.b0, right.b1, right.b2, right.a1, right.a2);
        storeSample(p, ly);
        storeSample(p + 1, ry);
        lx2 = lx1;
        lx1 = lx;
        ly2 = ly1;
        ly1 = ly;
        rx2 = rx1;
        rx1 = rx;
        ry2 = ry1;
        ry1 = ry;
    }
    leftState = {lx1, lx2, ly1, ly2};
    rightState = {rx1, rx2, ry1, ry2};
    // An odd count ends with a left value whose right partner is not in range.
    if (count % 2 != 0) filterMono(p, 1, left, leftState);
}

}  // namespace tessaro12
