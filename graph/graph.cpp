// SPDX-License-Identifier: GPL-3.0-or-later
// The library's two exports: the response plot and the power function.
#include "graph.h"

#include <cmath>

#include "plot.h"
#include "points.h"
#include "response.h"

namespace {

// A width or height of 1 is refused as well as zero and negative ones.
bool drawable(GdiDC *hdc, int16_t width, int16_t height, int32_t sampleRate) {
    return hdc != nullptr && width > 1 && height > 1 && sampleRate > 0;
}

}  // namespace

extern "C" int16_t GRAPH(GdiDC *hdc, int16_t plot_width, int16_t plot_height, int32_t sample_rate,
                         int32_t centre_freq, double b0, double b1, double b2, double a1, double a2,
                         int16_t log_axis) {
    using namespace velmora::graph;
    if (!drawable(hdc, plot_width, plot_height, sample_rate)) return 0;
    const PlotScale scale = plotScale(plot_width, plot_height, sample_rate);
    const Axis axis = buildAxis({scale, plot_width, centre_freq, log_axis != 0});
    // Not const, because paintAreas writes two closing corners behind the curve's points for each
    // area it fills.
    CurvePoints curve = curvePoints(axis, scale, sample_rate, {b0, b1, b2, a1, a2});
    paintAreas(hdc, curve, plot_width, plot_height);
    // Comes after the areas, since their fills would otherwise cover the grid lines.
    drawGrid(hdc, plot_width, plot_height);
    return 0;
}

// Domain and range cases are left to std::pow, so a negative base with a fractional exponent gives
// NaN.
extern "C" double POWER(double base, double exponent) {
    return std::pow(base, exponent);
}
