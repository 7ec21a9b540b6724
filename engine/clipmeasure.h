// SPDX-License-Identifier: GPL-3.0-or-later
// clipmeasure.h - what a run would clip, measured in memory: the run's own
// recursion over the samples, with nothing written and no flag left behind.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filterkernel.h"

namespace tessaro12 {

// One channel's outputs so far.
struct ClipMeasure {
    // The largest magnitude of an unrounded output that is a number, rounded
    // to a double (to nearest); an output beyond the doubles makes it
    // infinite, outputs that are not numbers leave it as it is (they are
    // counted below).
    double peak = 0;
    // The outputs a run writes as -32768 with the invalid flag: those that
    // round (to nearest even) out of -32768 ... 32767, and those that are not
    // a number.
    std::uint64_t outOfRange = 0;
};

// Runs the recursion over count samples as filterMono would, carrying the
// state on, and adds the outputs to the measure. The caller's floating-point
// environment is left as it was; the pass computes in the run's.
void measureMono(const int16_t *samples, std::size_t count, const Section &c, SectionState &state,
                 ClipMeasure &measure);

// The same for interleaved values, as filterStereo: even positions with the
// left section, odd ones with the right. An odd count ends with a left value
// whose right partner is not there (a run's short last block); only the last
// call of a run may pass one.
void measureStereo(const int16_t *values, std::size_t count, const Section &left, SectionState &leftState,
                   ClipMeasure &leftMeasure, const Section &right, SectionState &rightState,
                   ClipMeasure &rightMeasure);

// The same passes in plain C++, compiled everywhere: the same state and the
// same measure, value for value (the loops above are x87 code on x86-64).
void measureMonoPlain(const int16_t *samples, std::size_t count, const Section &c, SectionState &state,
                      ClipMeasure &measure);
void measureStereoPlain(const int16_t *values, std::size_t count, const Section &left,
                        SectionState &leftState, ClipMeasure &leftMeasure, const Section &right,
                        SectionState &rightState, ClipMeasure &rightMeasure);

}  // namespace tessaro12
