// section.h - the section's derived values: the band width from the band
// width setting, the frequency knob's scale in both directions, and the
// frequency limit of a sample rate.
//
// Every function returns nothing where its arithmetic fails (a value out of
// range, a division by zero); the caller then keeps the previous value.
#pragma once

#include <cstdint>
#include <optional>

#include "session.h"

namespace velmora {

struct KnobScale {
    double lower = 60.0;
    double upper = 16000.0;
    ScaleMode mode = ScaleMode::logarithmic;
};

// setting 1 ... 100 at centre frequency F (Hz).
[[nodiscard]] std::optional<std::int16_t> computeBandWidth(std::int16_t setting,
                                                           std::int32_t centreFrequency);

// Knob position 1 ... 100 to Hz, and back, both rounded halves to even.
[[nodiscard]] std::optional<std::int32_t> positionToFrequency(int position, const KnobScale &scale);
[[nodiscard]] std::optional<int> frequencyToPosition(double frequency, const KnobScale &scale);

// 18000 at 48000 Hz, else the largest multiple of 500 not above
// 16 / 44.1 x rate (rounded).
[[nodiscard]] std::optional<std::int16_t> frequencyLimitFor(std::int32_t sampleRate);

}  // namespace velmora
