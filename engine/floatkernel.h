// SPDX-License-Identifier: GPL-3.0-or-later
// floatkernel.h - the run's recursion for float samples at full scale, where
// 1.0 stands for 32768: for front ends that are handed floats (the LV2
// plugin). Every operation is the run's on x = 32768 in, scaled by 2^-15,
// which rounds alike, so the outputs are the run's unrounded y over 32768:
// a float made from a 16-bit sample gives the run's y for that sample.
#pragma once

#include <cstddef>

#include "filterkernel.h"

namespace tessaro12 {

// Direct form I at full scale: the inputs one and two back as handed over,
// the unrounded outputs (y / 32768) one and two back.
struct FloatState {
    float x1 = 0, x2 = 0;
    long double y1 = 0, y2 = 0;
};

enum class FloatOutput {
    unrounded,   // y / 32768 rounded once, to the nearest float
    sixteenBit,  // the run's sample over 32768: y rounded to nearest even,
                 // -1.0 where the run writes -32768 for a value out of range
};

// Filters count samples from in to out; out may be in.
void filterMonoFloat(const float *in, float *out, std::size_t count, const Section &c, FloatState &state,
                     FloatOutput how);

// Two channels in one pass, each with its own section and state; the
// channels' buffers may be the same in and out.
void filterStereoFloat(const float *const in[2], float *const out[2], std::size_t count, const Section &left,
                       FloatState &leftState, const Section &right, FloatState &rightState, FloatOutput how);

// The same written plainly, compiled everywhere: the same outputs and state.
void filterMonoFloatPlain(const float *in, float *out, std::size_t count, const Section &c, FloatState &state,
                          FloatOutput how);
void filterStereoFloatPlain(const float *const in[2], float *const out[2], std::size_t count,
                            const Section &left, FloatState &leftState, const Section &right,
                            FloatState &rightState, FloatOutput how);

}  // namespace tessaro12
