// SPDX-License-Identifier: GPL-3.0-or-later
// cliphold.h - a clip lamp that stays lit for a second after the last
// full-scale sample, whatever the rate at which meters are read.
#pragma once

#include <cstdint>

namespace velmora::audition {

class ClipHold {
public:
    static constexpr int64_t kHoldMs = 1000;

    // At time nowMs (any steady clock), with whether a clip came since the last call.
    void note(bool clipped, int64_t nowMs) {
        if (clipped) lastClipMs_ = nowMs;
    }
    [[nodiscard]] bool lit(int64_t nowMs) const { return lastClipMs_ >= 0 && nowMs - lastClipMs_ < kHoldMs; }

private:
    int64_t lastClipMs_ = -1;
};

}  // namespace velmora::audition
