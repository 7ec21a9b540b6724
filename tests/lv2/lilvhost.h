// SPDX-License-Identifier: GPL-3.0-or-later
// lilvhost.h - a small LV2 host on lilv for the plugin's tests: the built
// bundle loaded alone, instances run block by block over whole signals.
#pragma once

#include <lilv/lilv.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace velmora::test {

inline constexpr const char *kMonoUri = "urn:velmora12:lv2:section-mono";
inline constexpr const char *kStereoUri = "urn:velmora12:lv2:section-stereo";

// The world with LV2's own vocabularies and the built bundle, once per process.
class Lv2World {
public:
    static Lv2World &get();
    [[nodiscard]] LilvWorld *world() const { return world_; }
    [[nodiscard]] const LilvPlugin *plugin(const std::string &uri) const;
    // A URI node, kept for the life of the world.
    [[nodiscard]] const LilvNode *uri(const std::string &uri);

private:
    Lv2World();
    LilvWorld *world_;
    std::map<std::string, LilvNode *> uris_;
};

using ControlValues = std::map<std::string, float>;
using Channels = std::vector<std::vector<float>>;

class Lv2Instance {
public:
    // Not valid() when the plugin refuses the rate.
    Lv2Instance(const LilvPlugin *plugin, double rate);
    ~Lv2Instance();
    Lv2Instance(const Lv2Instance &) = delete;
    Lv2Instance &operator=(const Lv2Instance &) = delete;

    [[nodiscard]] bool valid() const { return instance_ != nullptr; }
    [[nodiscard]] int channels() const { return static_cast<int>(inputs_.size()); }
    void set(const ControlValues &values);
    [[nodiscard]] float control(const std::string &symbol) const;

    // Runs the whole input in blocks of the sizes `nextBlock` gives; before a
    // block that starts at frame f, `before(f)` may set controls.
    [[nodiscard]] Channels run(const Channels &in, const std::function<std::size_t()> &nextBlock,
                               const std::function<void(std::size_t)> &before = {});
    [[nodiscard]] Channels run(const Channels &in, std::size_t block) {
        return run(in, [block] { return block; });
    }
    // Input and output in one buffer, as hosts may connect them.
    void runInPlace(bool inPlace) { inPlace_ = inPlace; }
    // Set while the plugin's run() runs, and only then.
    void watchRuns(std::atomic<bool> *inRun) { inRun_ = inRun; }

private:
    const LilvPlugin *plugin_;
    LilvInstance *instance_ = nullptr;
    std::vector<uint32_t> inputs_, outputs_;
    std::vector<float> controls_;  // by port index
    std::map<std::string, uint32_t> controlIndex_;
    std::atomic<bool> *inRun_ = nullptr;
    bool inPlace_ = false;
};

}  // namespace velmora::test
