// SPDX-License-Identifier: GPL-3.0-or-later
#include "response.h"

#include <cmath>

namespace velmora::graph {

// Evaluates one second-order section's gain in dB at a frequency and maps gains to pixel rows.
// plotScale derives the shared scale once per plot; rowOf then turns each gainAt result into a row
// through it. Both rowOf and the column code end in truncateToCoordinate.
double gainAt(double frequency, double sampleRate, const Coefficients &c) {
    const double w = frequency / sampleRate * std::atan(1.0) * 8.0;
    const double cosw = std::cos(w);
    const double sinw = std::sin(w);
    // The double angle from the single one, as the plot has always formed it.
    const double cos2w = cosw * cosw - sinw * sinw;
    const double sin2w = sinw * cosw * 2.0;
    const double nr = c.b0 + c.b1 * cosw + c.b2 * cos2w;
    // The imaginary parts omit their minus sign, here and in di; squaring below makes it
    // irrelevant.
    const double ni = c.b2 * sin2w + c.b1 * sinw;
    const double dr = c.a1 * cosw + c.a2 * cos2w + 1.0;
    const double di = c.a2 * sin2w + c.a1 * sinw;
    const double p = (nr * nr + ni * ni) / (dr * dr + di * di);
    if (p == 0.0) return 0.0;  // no logarithm of 0: such a point is plotted at 0 dB
    return std::log(p) / std::log(10.0) * 10.0;
}

PlotScale plotScale(int16_t width, int16_t height, int32_t sampleRate) {
    PlotScale s{};
    s.fmax = sampleRate * 0.5;
    if (s.fmax > 20000.0) s.fmax = 20000.0;
    s.f0 = s.fmax * 0.0009765625;
    s.df = s.fmax / (width - 1);
    s.xpf = width / s.fmax;
    s.ymid = height * 0.5;
    // Half the height spans 24 dB: at height 200, +12 dB lands on row 50.
    s.ypd = s.ymid * (1.0 / 24.0);
    return s;
}

int16_t truncateToCoordinate(double value) {
    // NaN fails both range comparisons, so it must leave before the cast.
    if (std::isnan(value)) return 0;
    if (value <= INT16_MIN) return INT16_MIN;
    if (value >= INT16_MAX) return INT16_MAX;
    return static_cast<int16_t>(value);
}

int16_t rowOf(double gain, const PlotScale &scale) {
    const double y = scale.ymid - scale.ypd * gain;
    return truncateToCoordinate(std::isnan(y) ? scale.ymid : y);
}

}  // namespace velmora::graph
