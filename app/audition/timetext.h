// SPDX-License-Identifier: GPL-3.0-or-later
// timetext.h - a play position as the audition window shows it: mm:ss.t.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace velmora::audition {

// Minutes, seconds and tenths, the tenths cut (not rounded), so that a
// position never shows past the length; minutes go past 59.
[[nodiscard]] inline std::string timeText(int64_t frame, int32_t rate) {
    if (rate <= 0 || frame < 0) frame = 0;
    const int64_t tenths = rate > 0 ? frame * 10 / rate : 0;
    const int64_t minutes = tenths / 600, seconds = tenths / 10 % 60, tenth = tenths % 10;
    char text[32];
    std::snprintf(text,
                  sizeof text,
                  "%02lld:%02lld.%lld",
                  static_cast<long long>(minutes),
                  static_cast<long long>(seconds),
                  static_cast<long long>(tenth));
    return text;
}

}  // namespace velmora::audition
