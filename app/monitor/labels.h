// SPDX-License-Identifier: GPL-3.0-or-later
// labels.h - the texts of the monitor window's labels.
//
// The frequency labels are the 11 panels below the plot (the left edge, the
// nine grid lines, the unit); the gain labels the 7 panels at its left,
// from the bottom (-24 dB) to the top (+24 dB). `power` is the plot
// library's POWER, through which the grid lines' frequencies are computed;
// when it cannot be had, those panels keep `previous`.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace velmora {

using FrequencyLabels = std::array<std::string, 11>;
using PowerFunction = std::function<std::optional<double>(double, double)>;

[[nodiscard]] FrequencyLabels logLabels(std::int32_t sampleRate, const PowerFunction &power,
                                        const FrequencyLabels &previous = {});
[[nodiscard]] FrequencyLabels linLabels(std::int32_t sampleRate);
[[nodiscard]] std::array<std::string, 7> gainLabels();

}  // namespace velmora
