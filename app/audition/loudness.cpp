// SPDX-License-Identifier: GPL-3.0-or-later
#include "audition/loudness.h"

#include <cmath>

#include <ebur128.h>

namespace velmora::audition {

// Feeds 16-bit frames to a libebur128 meter and turns the loudness of two signals into a gain. A
// meter that could not be created stays null: adding to it then does nothing and no loudness is
// reported.
struct LoudnessMeter::State {
    ebur128_state *meter;
};

LoudnessMeter::LoudnessMeter(int channels, int32_t sampleRate)
    : state_(new State{ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(sampleRate),
                                    EBUR128_MODE_I)}) {}

LoudnessMeter::~LoudnessMeter() {
    if (state_->meter != nullptr) ebur128_destroy(&state_->meter);
    delete state_;
}

void LoudnessMeter::add(const int16_t *values, std::size_t frames) {
    if (state_->meter != nullptr) ebur128_add_frames_short(state_->meter, values, frames);
}

std::optional<double> LoudnessMeter::integrated() const {
    double lufs = 0;
    // A success code is not enough: silence gives minus infinity.
    if (state_->meter == nullptr || ebur128_loudness_global(state_->meter, &lufs) != EBUR128_SUCCESS ||
        !std::isfinite(lufs))
        return std::nullopt;
    return lufs;
}

double levelMatchDb(std::optional<double> source, std::optional<double> equalised) {
    if (!source || !equalised) return 0;
    // A source at -20 LUFS and an equalised sound at -17 give +3 dB.
    return *equalised - *source;
}

}  // namespace velmora::audition
