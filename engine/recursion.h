// SPDX-License-Identifier: GPL-3.0-or-later
// recursion.h - one output of the recursion in plain C++, shared by the plain
// twin of the x87 loops and by the measuring pass, so that both compute the
// very values a run computes.
#pragma once

#include <cstdint>

#include "filterkernel.h"

namespace tessaro12 {

// y = ((b2 x2 + b1 x1) - (a2 y2 + a1 y1)) + b0 x in extended precision, in
// exactly this grouping; the doubles and the 16-bit inputs widen exactly.
// Any input type that widens exactly (16-bit samples, wider integers,
// floats at full scale) goes through this one expression.
template <typename State, typename Input>
inline long double nextOutputOf(const Section &c, const State &s, Input x) {
    const long double feedForward =
        c.b2 * static_cast<long double>(s.x2) + c.b1 * static_cast<long double>(s.x1);
    const long double feedBack = c.a2 * s.y2 + c.a1 * s.y1;
    return (feedForward - feedBack) + c.b0 * static_cast<long double>(x);
}

inline long double nextOutput(const Section &c, const SectionState &s, int16_t x) {
    return nextOutputOf(c, s, x);
}

// The state keeps the unrounded output, never the sample written.
inline void advance(SectionState &s, int16_t x, long double y) {
    s = {x, s.x1, y, s.y1};
}

// Whether y converts to a 16-bit sample, rounded to nearest even: exactly the
// values in [-32768.5, 32767.5). Not a number lies outside.
inline bool convertsInRange(long double y) {
    return y >= -32768.5L && y < 32767.5L;
}

}  // namespace tessaro12
