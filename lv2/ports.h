// SPDX-License-Identifier: GPL-3.0-or-later
// ports.h - the plugins' port indices as velmora12.ttl declares them: the
// audio inputs, then the audio outputs, one per channel, then these.
#pragma once

#include <cstdint>

namespace velmora::lv2 {

enum ControlPort : uint32_t { freq, width, gain, level, exact16, enabled, latency, controlPortCount };

// The index of a control port of the plugin with `channels` channels.
constexpr uint32_t portIndex(ControlPort port, int channels) {
    return 2 * static_cast<uint32_t>(channels) + port;
}

}  // namespace velmora::lv2
