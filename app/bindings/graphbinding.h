// SPDX-License-Identifier: GPL-3.0-or-later
// graphbinding.h - the response plot library libgraph.so, bound by file
// name at the first call of one of its functions.
//
// Each call returns nothing when the library or the function cannot be
// had: an error of that step, never a crash.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <velmora/gdi.h>

#include "bindings/librarybinding.h"
#include "core/session.h"

namespace velmora {

inline constexpr const char *kGraphFileName = "libgraph.so";

extern "C" {
using GraphFn = std::int16_t (*)(GdiDC *hdc, std::int16_t plot_width, std::int16_t plot_height,
                                 std::int32_t sample_rate, std::int32_t centre_freq, double b0, double b1,
                                 double b2, double a1, double a2, std::int16_t log_axis);
using PowerFn = double (*)(double base, double exponent);
}

class GraphBinding {
public:
    explicit GraphBinding(std::vector<std::filesystem::path> folders);

    // log_axis is the program's Boolean: -1 logarithmic, 0 linear.
    [[nodiscard]] std::optional<std::int16_t> graph(GdiDC *dc, std::int16_t width, std::int16_t height,
                                                    std::int32_t sampleRate, std::int32_t centreFrequency,
                                                    const Coefficients &c, bool logAxis);
    [[nodiscard]] std::optional<double> power(double base, double exponent);

private:
    LibraryBinding library_;
};

}  // namespace velmora
