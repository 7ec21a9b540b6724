// filterkernel.h - the per-sample recursion of the engine, over one block in
// memory. Internal to the library (and measured by the engine benchmark).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaro12 {

// b0, b1, b2 already scaled by the volume.
struct Section {
    double b0, b1, b2, a1, a2;
};

// Direct form I: the inputs one and two samples back (always 16-bit values)
// and the unrounded outputs one and two samples back.
struct SectionState {
    int16_t x1 = 0, x2 = 0;
    long double y1 = 0, y2 = 0;
};

// Filters count samples in place.
void filterMono(int16_t *samples, std::size_t count, const Section &c, SectionState &state);

// Filters count interleaved values in place: even positions with the left
// section, odd ones with the right.
void filterStereo(int16_t *values, std::size_t count, const Section &left, SectionState &leftState,
                  const Section &right, SectionState &rightState);

}  // namespace tessaro12
