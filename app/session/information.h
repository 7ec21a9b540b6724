// SPDX-License-Identifier: GPL-3.0-or-later
// information.h - the values of the information window for a sound file.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "core/userinterface.h"

namespace velmora {

struct SoundFacts {
    std::string sourcePath;
    std::int16_t channels = 0;
    std::int32_t sampleRate = 0;
    std::int16_t bitsPerSample = 0;
    std::int32_t dataLength = 0;
};

// Sample frames: the data length over the block size, rounded halves to
// even; nothing when it does not fit.
[[nodiscard]] std::optional<std::int32_t> sampleCountOf(const SoundFacts &facts);
// Seconds; 0 for a rate of 0, which describes no time.
[[nodiscard]] double durationOf(std::int32_t sampleCount, std::int32_t sampleRate);

// The panels' texts, with the date and time of `moment`.
[[nodiscard]] InformationValues informationValues(const SoundFacts &facts, std::int32_t sampleCount,
                                                  double durationSeconds, std::time_t moment);

}  // namespace velmora
