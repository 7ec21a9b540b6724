// SPDX-License-Identifier: GPL-3.0-or-later
// streamtiming.h - the audition stream's times and sizes, shared by its
// reader thread and its renderer.
#pragma once

#include <cstddef>
#include <functional>

namespace velmora::audition {

struct Timing {
    double fadeMs = 10;
    double readAheadSeconds = 1.0;
    double historySeconds = 0.5;  // how far back render() may bring a new state forward
    double loudnessSeconds = 10;
    std::size_t blockFrames = 256;  // render()'s own steps
    // How often the reader tops the read-ahead up when nothing else wakes it
    // (a seek, a new setting or the level match switched wake it at once):
    // seldom, since each wake costs the process more than the copy it does,
    // with most of the read-ahead still ahead of the output when it comes.
    double refillMs = 250;
    // How far back a quick state for a new section is warmed up at most (the
    // time it takes grows with it). Every cut fits; the bound exceeds the cap
    // for boosts of 6 dB and more on the narrowest band at the lowest centre
    // (60 Hz, 1 Hz wide), which still stay within one LSB up to 12 dB (18 dB
    // when 3 Hz wide); a 24 dB boost there is audibly off until the exact
    // state takes over.
    double approximateSeconds = 20;
    bool exactCatchUp = true;  // false only to study the quick state alone
    // Test seam: runs on the reader thread before each piece it filters ahead
    // of playing (a warm-up from the start, a quick state, an exact catch-up);
    // none by default.
    std::function<void()> beforeFilterPiece;
};

}  // namespace velmora::audition
