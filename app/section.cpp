// section.cpp - band width, frequency scale and frequency limit.
#include "section.h"

#include <cmath>

#include "numtext.h"

namespace velmora {

// Turns knob settings into band widths and frequencies, and a sample rate into the highest
// frequency allowed. The arithmetic is done in doubles and rounded at the end by helpers whose
// empty result is passed on to the caller. The two knob conversions are inverses apart from
// rounding, so a change to one formula needs the matching change in the other.
std::optional<std::int16_t> computeBandWidth(std::int16_t setting, std::int32_t centreFrequency) {
    const double F = centreFrequency;
    const double r = std::pow(2.0, 2.0 / 3.0);
    // Edges of a two-thirds-octave band whose arithmetic centre is F.
    const double f1 = 2.0 * F / (1.0 + r);
    const double f2 = 2.0 * F * r / (1.0 + r);
    const std::optional<std::int16_t> bMax = roundHalfEvenToInt16(f2 - f1);
    if (!bMax) return std::nullopt;
    // The narrowest band comes from the already rounded widest one. At 1000 Hz they are 17 and
    // 454.
    const std::optional<std::int16_t> bMin = roundHalfEvenToInt16(*bMax / 26.66667);
    if (!bMin) return std::nullopt;
    const double step = (*bMax - *bMin) / 99.0;
    // Setting 1 gives the widest band and 100 the narrowest; at 1000 Hz, setting 50 gives 238.
    return roundHalfEvenToInt16((1.0 - setting) * step + *bMax);
}

std::optional<std::int32_t> positionToFrequency(int position, const KnobScale &scale) {
    const double fl = scale.lower;
    const double fu = scale.upper;
    const double v = position;
    // Both scales give lower at position 1 and upper at 100. With the default limits, position 50
    // on the logarithmic scale is 2391 Hz.
    const double f = scale.mode == ScaleMode::linear
                         ? fu + (v - 100.0) * (fu - fl) / 99.0
                         : fl + (fu - fl) * std::log(100.0 / (101.0 - v)) / std::log(100.0);
    return roundHalfEvenToInt32(f);
}

std::optional<int> frequencyToPosition(double frequency, const KnobScale &scale) {
    const double fl = scale.lower;
    const double fu = scale.upper;
    const double v = scale.mode == ScaleMode::linear
                         ? 100.0 + (frequency - fu) * 99.0 / (fu - fl)
                         : 101.0 - 100.0 / std::exp((frequency - fl) * std::log(100.0) / (fu - fl));
    const std::optional<std::int32_t> position = roundHalfEvenToInt32(v);
    if (!position) return std::nullopt;
    return static_cast<int>(*position);
}

std::optional<std::int16_t> frequencyLimitFor(std::int32_t sampleRate) {
    if (sampleRate == 48000) return static_cast<std::int16_t>(18000);
    const std::optional<std::int32_t> x = roundHalfEvenToInt32(16.0 / 44.1 * sampleRate);
    if (!x) return std::nullopt;
    // Integer division truncates towards zero, so negative values are handled apart to round
    // downwards too. For 32000 Hz, 11610 becomes 11500.
    const std::int32_t limit = *x >= 0 ? *x / 500 * 500 : -((-*x + 499) / 500 * 500);
    // High rates end here: 96000 Hz gives 34500, which does not fit in 16 bits.
    if (limit < INT16_MIN || limit > INT16_MAX) return std::nullopt;
    return static_cast<std::int16_t>(limit);
}

}  // namespace velmora
