// SPDX-License-Identifier: GPL-3.0-or-later
#include "lilvhost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace velmora::test {

// Built at the first call. The class has no destructor that frees the world, so plugin pointers
// and nodes from it stay valid until the process ends.
Lv2World &Lv2World::get() {
    static Lv2World world;
    return world;
}

// Only LV2's own vocabularies and our bundle: a plugin of the same URI installed
// on the machine cannot stand in for the one built.
Lv2World::Lv2World() : world_(lilv_world_new()) {
    lilv_world_load_specifications(world_);
    lilv_world_load_plugin_classes(world_);
    // lilv wants a bundle's URI to end in a slash, hence the one added to the folder.
    LilvNode *bundle = lilv_new_file_uri(world_, nullptr, VELMORA_LV2_BUNDLE "/");
    lilv_world_load_bundle(world_, bundle);
    lilv_node_free(bundle);
}

// Null when the bundle has no such plugin. The result belongs to the world and is not freed by the
// caller.
const LilvPlugin *Lv2World::plugin(const std::string &uriText) const {
    LilvNode *node = lilv_new_uri(world_, uriText.c_str());
    const LilvPlugin *p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), node);
    lilv_node_free(node);
    return p;
}

// The node is made at the first request and the same one is returned from then on, so callers must
// not free it.
const LilvNode *Lv2World::uri(const std::string &uriText) {
    auto [it, added] = uris_.try_emplace(uriText, nullptr);
    if (added) it->second = lilv_new_uri(world_, uriText.c_str());
    return it->second;
}

Lv2Instance::Lv2Instance(const LilvPlugin *plugin, double rate) : plugin_(plugin) {
    Lv2World &w = Lv2World::get();
    const LilvNode *audio = w.uri(LILV_URI_AUDIO_PORT), *control = w.uri(LILV_URI_CONTROL_PORT);
    const LilvNode *input = w.uri(LILV_URI_INPUT_PORT);
    const uint32_t ports = lilv_plugin_get_num_ports(plugin);
    // Sized once, before the ports are connected: the plugin keeps the addresses of these floats,
    // and a later resize would leave it with dangling pointers.
    controls_.assign(ports, 0.0f);
    std::vector<float> defaults(ports);
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
    for (uint32_t i = 0; i < ports; ++i) {
        const LilvPort *port = lilv_plugin_get_port_by_index(plugin, i);
        const bool in = lilv_port_is_a(plugin, port, input);
        if (lilv_port_is_a(plugin, port, audio)) {
            (in ? inputs_ : outputs_).push_back(i);
        } else if (lilv_port_is_a(plugin, port, control)) {
            // lilv gives NaN for a port that states no default.
            controls_[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
            controlIndex_[lilv_node_as_string(lilv_port_get_symbol(plugin, port))] = i;
        }
    }
    instance_ = lilv_plugin_instantiate(plugin, rate, nullptr);
    // The destructor tests for the same null, so a refused rate leaves nothing to undo.
    if (instance_ == nullptr) return;
    // Control ports, outputs included, are connected once for the instance's life, before it is
    // activated; audio ports are connected anew for each block in run().
    for (const auto &[symbol, index] : controlIndex_)
        lilv_instance_connect_port(instance_, index, &controls_[index]);
    lilv_instance_activate(instance_);
}

Lv2Instance::~Lv2Instance() {
    if (instance_ == nullptr) return;
    lilv_instance_deactivate(instance_);
    lilv_instance_free(instance_);
}

// Writes the floats alone; the plugin reads them at its next run(). An unknown symbol fails the
// test and ends this call, with the values before it in map order already written.
void Lv2Instance::set(const ControlValues &values) {
    for (const auto &[symbol, value] : values) {
        const auto it = controlIndex_.find(symbol);
        ASSERT_NE(it, controlIndex_.end()) << symbol;
        controls_[it->second] = value;
    }
}

float Lv2Instance::control(const std::string &symbol) const {
    return controls_.at(controlIndex_.at(symbol));
}

// The input needs a channel for each audio input, all as long as the first. A size of 0 from
// nextBlock would keep the loop from moving on.
Channels Lv2Instance::run(const Channels &in, const std::function<std::size_t()> &nextBlock,
                          const std::function<void(std::size_t)> &before) {
    const std::size_t frames = in.empty() ? 0 : in[0].size();
    Channels out(in.size(), std::vector<float>(frames));
    for (std::size_t at = 0; at < frames;) {
        if (before) before(at);
        // The last block is cut to what is left: 1000 frames in blocks of 333 end with a block of
        // 1.
        const std::size_t n = std::min(nextBlock(), frames - at);
        for (std::size_t ch = 0; ch < inputs_.size(); ++ch) {
            float *const o = out[ch].data() + at;
            const float *i = in[ch].data() + at;
            if (inPlace_) {
                // The copy keeps the caller's input intact, so the same signal can be played
                // through several instances.
                std::copy(i, i + n, o);
                i = o;
            }
            lilv_instance_connect_port(instance_, inputs_[ch], const_cast<float *>(i));
            lilv_instance_connect_port(instance_, outputs_[ch], o);
        }
        // Raised and lowered right around the plugin's call, so that connecting ports and the
        // callbacks are not watched.
        if (inRun_ != nullptr) inRun_->store(true);
        lilv_instance_run(instance_, static_cast<uint32_t>(n));
        if (inRun_ != nullptr) inRun_->store(false);
        at += n;
    }
    return out;
}

}  // namespace velmora::test
