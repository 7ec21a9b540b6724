// SPDX-License-Identifier: GPL-3.0-or-later
// graphtest.h - shared inputs of the response plot's tests.
#pragma once

#include <cmath>
#include <numbers>

#include "response.h"

namespace velmora::graph::test {

// A peaking section of gainDb at fc, designed independently of the engine
// (the well-known audio-cookbook form), to give the plot a real boost or cut.
inline Coefficients peakingSection(double fc, double fs, double gainDb, double q) {
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2.0 * std::numbers::pi * fc / fs;
    const double alpha = std::sin(w0) / (2.0 * q);
    const double a0 = 1.0 + alpha / a;
    return {(1.0 + alpha * a) / a0,
            -2.0 * std::cos(w0) / a0,
            (1.0 - alpha * a) / a0,
            -2.0 * std::cos(w0) / a0,
            (1.0 - alpha / a) / a0};
}

inline constexpr Coefficients kAllPass{1.0, 0.0, 0.0, 0.0, 0.0};
inline constexpr Coefficients kAllZero{0.0, 0.0, 0.0, 0.0, 0.0};

}  // namespace velmora::graph::test
