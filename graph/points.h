// SPDX-License-Identifier: GPL-3.0-or-later
// points.h - the frequency axis of the plot and the curve's point list.
// Internal to the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <velmora/gdi.h>

#include "response.h"

namespace velmora::graph {

// Curve points a list holds at most; log columns (index - 2) stay 16-bit.
inline constexpr std::size_t kMaxCurvePoints = 32768;

// One evaluated point of the axis: its column and the frequency behind it.
struct AxisSample {
    int16_t column;
    double frequency;
};

struct Axis {
    std::vector<AxisSample> samples;
    std::size_t centreIndex = 0;  // the centre frequency's own point
};

struct AxisRequest {
    PlotScale scale;
    int16_t width;
    int32_t centreFrequency;
    bool logarithmic;
};

// Curve points the axis needs: from the width and from the centre
// frequency's excess over fmax, at most kMaxCurvePoints.
std::size_t axisCapacity(const AxisRequest &request);

// The columns and frequencies of the curve, left to right. Needs width > 1
// and a finite scale.
Axis buildAxis(const AxisRequest &request);

// The curve plus two spare entries for the closing corners of a polygon.
struct CurvePoints {
    std::vector<GdiPoint> points;  // count curve points, then two spare
    int count = 0;
    double centreGain = 0.0;
};

CurvePoints curvePoints(const Axis &axis, const PlotScale &scale, double sampleRate, const Coefficients &c);

}  // namespace velmora::graph
