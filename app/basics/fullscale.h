// SPDX-License-Identifier: GPL-3.0-or-later
// fullscale.h - the full scale of 16-bit samples for every dBFS figure.
#pragma once

namespace velmora {

// 32768, the magnitude of the lowest sample, so that -32768 is 0 dBFS and
// 32767 about -0.0003 dBFS.
inline constexpr double kFullScale = 32768.0;

}  // namespace velmora
