// SPDX-License-Identifier: GPL-3.0-or-later
// labels.cpp - the monitor window's label texts.
#include "monitor/labels.h"

#include "basics/numtext.h"

namespace velmora {

// Builds the label texts for the monitor's frequency axis, in a logarithmic and a linear version,
// and for its gain axis. Both frequency versions end the axis at half the sample rate, but at no
// more than 20000 Hz. The logarithmic one starts from the previous labels and overwrites what it
// can compute, while the linear one needs no plot library.
FrequencyLabels logLabels(std::int32_t sampleRate, const PowerFunction &power,
                          const FrequencyLabels &previous) {
    FrequencyLabels labels = previous;
    labels[0] = std::string(1, '0');
    labels[10] = std::string("Hz");
    const double half = sampleRate / 2.0;
    std::optional<std::int16_t> upper =
        half > 20000.0 ? std::optional<std::int16_t>(20000) : roundHalfEvenToInt16(half);
    if (!upper) return labels;
    for (int i = 1; i <= 9; ++i) {
        const std::optional<double> octave = power ? power(2.0, i - 10) : std::nullopt;
        if (!octave) continue;
        // The grid line's frequency goes through its text form, as every label value does.
        const double v = textToReal(realToText(*upper * *octave));
        const auto index = static_cast<std::size_t>(i);
        if (v >= 1000.0) {
            labels[index] = formatFixed(v / 1000.0, FixedPattern::oneDecimal) + "K";
        } else if (const std::optional<std::int16_t> hz = roundHalfEvenToInt16(v)) {
            labels[index] = blankNumber(*hz);
        }
    }
    return labels;
}

FrequencyLabels linLabels(std::int32_t sampleRate) {
    FrequencyLabels labels;
    labels[0] = std::string(1, '0');
    labels[10] = std::string("KHz");
    const double upper = sampleRate / 2.0;
    if (upper > 20000.0) {
        for (std::size_t i = 1; i <= 9; ++i) labels[i] = std::to_string(2 * i);
        return labels;
    }
    const double step = upper / 10.0;
    for (std::size_t i = 1; i <= 9; ++i)
        labels[i] = formatFixed(step * static_cast<double>(i) / 1000.0, FixedPattern::oneDecimal);
    return labels;
}

std::array<std::string, 7> gainLabels() {
    return {"-24", "-12", "-3", "0", "+3", "+12", "+24"};
}

}  // namespace velmora
