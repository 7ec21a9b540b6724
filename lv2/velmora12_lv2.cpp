// SPDX-License-Identifier: GPL-3.0-or-later
// The LV2 face of the section: ports mapped to the processor, nothing else.
// The ports' symbols, units and ranges are declared in velmora12.ttl; the
// indices here follow it.
#include <cstdint>
#include <new>

#include <lv2/core/lv2.h>

#include "ports.h"
#include "sectionprocessor.h"

namespace {

using velmora::lv2::Controls;
using velmora::lv2::SectionProcessor;

// Adapts the section processor to LV2's C callbacks, once for mono and once for stereo. The host
// finds a descriptor by index, instantiates a Plugin and connects its ports, which only stores
// pointers. Each run reads the controls through those pointers and hands the audio buffers to the
// processor, whose state carries over between calls until activate resets it.
constexpr const char *kMonoUri = "urn:velmora12:lv2:section-mono";
constexpr const char *kStereoUri = "urn:velmora12:lv2:section-stereo";

using velmora::lv2::ControlPort;
using enum velmora::lv2::ControlPort;

struct Plugin {
    Plugin(double rate, int channelCount) : channels(channelCount), processor(rate, channelCount) {}

    const int channels;
    SectionProcessor processor;
    const float *in[2] = {nullptr, nullptr};
    float *out[2] = {nullptr, nullptr};
    // Sized by the enumerator latency (6), so it holds exactly the control inputs numbered before
    // it.
    const float *control[latency] = {};
    float *latencyOut = nullptr;
};

// A control not connected keeps its default.
float valueOf(const Plugin &p, ControlPort port, float fallback) {
    return p.control[port] != nullptr ? *p.control[port] : fallback;
}

template <int Channels>
LV2_Handle instantiate(const LV2_Descriptor *, double rate, const char *, const LV2_Feature *const *) {
    // Checked before construction, because SectionProcessor requires a supported rate; the host
    // sees null as failure, as it does when allocation fails.
    if (!velmora::lv2::rateIsSupported(rate)) return nullptr;
    return new (std::nothrow) Plugin(rate, Channels);
}

void connectPort(LV2_Handle instance, uint32_t port, void *data) {
    auto &p = *static_cast<Plugin *>(instance);
    const auto channels = static_cast<uint32_t>(p.channels);
    // Audio inputs come first, then outputs, then controls. In stereo, ports 0-1 are inputs, 2-3
    // outputs, 4-9 controls and 10 latency. Higher indices are ignored.
    if (port < channels) {
        p.in[port] = static_cast<const float *>(data);
    } else if (port < 2 * channels) {
        p.out[port - channels] = static_cast<float *>(data);
    } else if (port - 2 * channels < latency) {
        p.control[port - 2 * channels] = static_cast<const float *>(data);
    } else if (port - 2 * channels == latency) {
        p.latencyOut = static_cast<float *>(data);
    }
}

void activate(LV2_Handle instance) {
    // After this the next run adopts its settings without a fade.
    static_cast<Plugin *>(instance)->processor.reset();
}

void run(LV2_Handle instance, uint32_t frames) {
    auto &p = *static_cast<Plugin *>(instance);
    const Controls defaults;
    Controls c;
    c.freq = valueOf(p, freq, defaults.freq);
    c.width = valueOf(p, width, defaults.width);
    c.gain = valueOf(p, gain, defaults.gain);
    c.level = valueOf(p, level, defaults.level);
    c.exact16 = valueOf(p, exact16, defaults.exact16);
    c.enabled = valueOf(p, enabled, defaults.enabled);
    // Values go in unchecked; the processor handles NaN and ranges. In mono the second pointers
    // stay null and are not used.
    p.processor.run(p.in, p.out, frames, c);
    if (p.latencyOut != nullptr) *p.latencyOut = 0;
}

void deactivate(LV2_Handle) {}

void cleanup(LV2_Handle instance) {
    delete static_cast<Plugin *>(instance);
}

const void *extensionData(const char *) {
    return nullptr;
}

const LV2_Descriptor kDescriptors[] = {
    {kMonoUri, instantiate<1>, connectPort, activate, run, deactivate, cleanup, extensionData},
    {kStereoUri, instantiate<2>, connectPort, activate, run, deactivate, cleanup, extensionData},
};

}  // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor *lv2_descriptor(uint32_t index) {
    // Null past the last index tells the host to stop enumerating.
    return index < 2 ? &kDescriptors[index] : nullptr;
}
