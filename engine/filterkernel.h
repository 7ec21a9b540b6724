// SPDX-License-Identifier: GPL-3.0-or-later
// filterkernel.h - the per-sample recursion of the engine, over one block in
// memory. Linked statically into the library and into the program, so that
// what the program computes in memory is exactly what a run writes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaro12 {

// b0, b1, b2 already scaled by the volume.
struct Section {
    double b0, b1, b2, a1, a2;
};

// The set a run filters with: b0, b1, b2 scaled by the output level (percent).
Section scaledSection(double b0, double b1, double b2, double a1, double a2, int16_t volume);

// Direct form I: the inputs one and two samples back (always 16-bit values)
// and the unrounded outputs one and two samples back.
struct SectionState {
    int16_t x1 = 0, x2 = 0;
    long double y1 = 0, y2 = 0;
};

// The run's loops: x87 code on x86-64, the plain twin elsewhere.

// Filters count samples in place.
void filterMono(int16_t *samples, std::size_t count, const Section &c, SectionState &state);

// Filters count interleaved values in place: even positions with the left
// section, odd ones with the right.
void filterStereo(int16_t *values, std::size_t count, const Section &left, SectionState &leftState,
                  const Section &right, SectionState &rightState);

// The same recursion and conversion written plainly, compiled everywhere: the
// same samples, the same state and the same floating-point flags as the loops
// above, value for value.
void filterMonoPlain(int16_t *samples, std::size_t count, const Section &c, SectionState &state);
void filterStereoPlain(int16_t *values, std::size_t count, const Section &left, SectionState &leftState,
                       const Section &right, SectionState &rightState);

}  // namespace tessaro12
