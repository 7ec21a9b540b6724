// SPDX-License-Identifier: GPL-3.0-or-later
// response.h - the magnitude response of one section and the plot's scales.
// Internal to the library.
#pragma once

#include <cstdint>

namespace velmora::graph {

// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2)
struct Coefficients {
    double b0, b1, b2, a1, a2;
};

// Gain in dB at `frequency` Hz; 0 dB where the power ratio is exactly 0.
// Not finite where the denominator vanishes or a coefficient is not finite.
double gainAt(double frequency, double sampleRate, const Coefficients &c);

// The values derived once per plot, in the order the plot derives them.
struct PlotScale {
    double fmax;  // upper plot frequency, at most 20000 Hz
    double f0;    // log start frequency, ten octaves below fmax
    double df;    // frequency step
    double xpf;   // pixels per hertz
    double ymid;  // row of 0 dB
    double ypd;   // pixels per dB
};

// Needs width > 1 and sampleRate > 0 for finite steps.
PlotScale plotScale(int16_t width, int16_t height, int32_t sampleRate);

// Truncates toward zero into the 16-bit range: values beyond it are clamped,
// so the conversion is defined for any input; NaN gives 0.
int16_t truncateToCoordinate(double value);

// Row of a gain; a gain that is not a number lies on the 0 dB row.
int16_t rowOf(double gain, const PlotScale &scale);

}  // namespace velmora::graph
