// SPDX-License-Identifier: GPL-3.0-or-later
// loudness.h - integrated loudness (EBU R128, through libebur128) of 16-bit
// frames, for matching the level of the untouched source to the equalised
// sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace velmora::audition {

class LoudnessMeter {
public:
    LoudnessMeter(int channels, int32_t sampleRate);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter &) = delete;
    LoudnessMeter &operator=(const LoudnessMeter &) = delete;

    void add(const int16_t *values, std::size_t frames);
    // LUFS; nothing for silence, too short a part or a meter that failed.
    [[nodiscard]] std::optional<double> integrated() const;

private:
    struct State;
    State *state_ = nullptr;  // libebur128's meter
};

// The gain in dB that brings `source` to the loudness of `equalised`; 0 when
// either has no loudness.
[[nodiscard]] double levelMatchDb(std::optional<double> source, std::optional<double> equalised);

}  // namespace velmora::audition
