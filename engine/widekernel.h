// SPDX-License-Identifier: GPL-3.0-or-later
// widekernel.h - the run's recursion for samples wider than 16 bits: 24 and
// 32-bit integers (x the integer value) and floats (x the float value times
// 32768, so that a float made from a 16-bit sample gives the 16-bit run's
// y). The outputs are the unrounded y; turning them into stored samples is
// the caller's last step (see wideOutput below).
#pragma once

#include <cstddef>
#include <cstdint>

#include "filterkernel.h"

namespace tessaro12 {

// Direct form I with every past value in extended precision: the inputs
// (whole numbers up to 2^31, or doubles times 32768, all exact) and the
// unrounded outputs.
struct WideState {
    long double x1 = 0, x2 = 0;
    long double y1 = 0, y2 = 0;
};

// Filters `count` inputs read at in[0], in[stride], ... into y[0..count).
// x is taken as the value itself (integers) or times 32768 (floats).
void filterWide(const std::int32_t *in, std::size_t stride, long double *y, std::size_t count,
                const Section &c, WideState &state);
void filterWide(const double *in, std::size_t stride, long double *y, std::size_t count, const Section &c,
                WideState &state);

// The stored sample of an output y.
struct IntegerSample {
    std::int32_t value;
    bool outOfRange;
};

// 16 bits, as the 16-bit run converts: rounded to nearest even, and -32768
// for a value out of range or not a number.
IntegerSample sixteenBitSample(long double y);
// 24 or 32 bits: rounded to nearest even and saturated to the range.
IntegerSample saturatedSample(long double y, int bits);
// A float sample: y / 32768 rounded once to float (or double); never clipped.
float floatSample(long double y);
double doubleSample(long double y);
// Beyond full scale, for the out-of-range count of float outputs.
bool beyondFullScale(long double y);

}  // namespace tessaro12
