// SPDX-License-Identifier: GPL-3.0-or-later
#include "clipmeasure.h"

#include <cmath>

#include "fpenv.h"
#include "recursion.h"

namespace tessaro12 {
namespace {

// The coefficients as the loop reads them: from memory as doubles at every
// use. Left to itself the compiler widens them once before the loop and
// reads them back as 80-bit values, whose loads cost several times a
// double's on the x87; the values are the same, since a double widens
// exactly.
double readAgain(const double &d) {
    return *static_cast<const volatile double *>(&d);
}

Section everyUse(const Section &c) {
    return {readAgain(c.b0), readAgain(c.b1), readAgain(c.b2), readAgain(c.a1), readAgain(c.a2)};
}

inline void measureOne(int16_t x, const Section &c, SectionState &s, ClipMeasure &m) {
    const long double y = nextOutput(everyUse(c), s, x);
    const long double magnitude = std::fabs(y);
    if (magnitude > m.peak) m.peak = magnitude;
    m.outOfRange += static_cast<std::uint64_t>(!convertsInRange(y));
    advance(s, x, y);
}

}  // namespace

void measureMono(const int16_t *samples, std::size_t count, const Section &c, SectionState &state,
                 ClipMeasure &measure) {
    const RunEnvironment environment;
    SectionState s = state;
    ClipMeasure m = measure;
    for (std::size_t i = 0; i < count; ++i) measureOne(samples[i], c, s, m);
    state = s;
    measure = m;
}

void measureStereo(const int16_t *values, std::size_t count, const Section &left, SectionState &leftState,
                   ClipMeasure &leftMeasure, const Section &right, SectionState &rightState,
                   ClipMeasure &rightMeasure) {
    const RunEnvironment environment;
    SectionState ls = leftState, rs = rightState;
    ClipMeasure lm = leftMeasure, rm = rightMeasure;
    std::size_t i = 0;
    for (; i + 1 < count; i += 2) {
        measureOne(values[i], left, ls, lm);
        measureOne(values[i + 1], right, rs, rm);
    }
    if (i < count) measureOne(values[i], left, ls, lm);
    leftState = ls, rightState = rs;
    leftMeasure = lm, rightMeasure = rm;
}

}  // namespace tessaro12
