// SPDX-License-Identifier: GPL-3.0-or-later
// graphbinding.cpp - the plot library's two exports.
#include "bindings/graphbinding.h"

namespace velmora {

// Hands plot and power calls to the plot library's exported C functions, looked up by name through
// library_ on each call. Nothing comes back when the function is not available; otherwise the
// library's own result is passed on unjudged.
GraphBinding::GraphBinding(std::vector<std::filesystem::path> folders)
    : library_(kGraphFileName, std::move(folders)) {}

std::optional<std::int16_t> GraphBinding::graph(GdiDC *dc, std::int16_t width, std::int16_t height,
                                                std::int32_t sampleRate, std::int32_t centreFrequency,
                                                const Coefficients &c, bool logAxis) {
    const auto graph_ = library_.bound<GraphFn>("GRAPH");
    if (!graph_) return std::nullopt;
    // The coefficients go over as five doubles in b0, b1, b2, a1, a2 order, as GraphFn lists them.
    return graph_(dc,
                  width,
                  height,
                  sampleRate,
                  centreFrequency,
                  c.b0,
                  c.b1,
                  c.b2,
                  c.a1,
                  c.a2,
                  static_cast<std::int16_t>(logAxis ? -1 : 0));
}

std::optional<double> GraphBinding::power(double base, double exponent) {
    const auto power_ = library_.bound<PowerFn>("POWER");
    if (!power_) return std::nullopt;
    return power_(base, exponent);
}

}  // namespace velmora
