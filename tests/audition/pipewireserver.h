// SPDX-License-Identifier: GPL-3.0-or-later
// pipewireserver.h - PipeWire as a desktop runs it, of the test's own:
// pipewire, wireplumber and pipewire-pulse on a private D-Bus session bus
// and runtime folder, with a null sink "audition" served to PulseAudio's
// clients.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pulseserver.h"

namespace velmora::test {

// Starts the server and points PULSE_SERVER at its pipewire-pulse;
// running() once a sound played to the default sink is heard on its
// monitor. No device of the machine is opened.
class PipeWireServer final : public SoundServer {
public:
    explicit PipeWireServer(const std::filesystem::path &folder);
    ~PipeWireServer() override;
    PipeWireServer(const PipeWireServer &) = delete;
    PipeWireServer &operator=(const PipeWireServer &) = delete;
    [[nodiscard]] std::string log() const override;
    [[nodiscard]] std::string status() const override;
    [[nodiscard]] int recordingLatencyMs() const override { return 20; }

private:
    struct Process {
        std::string name;
        pid_t pid = -1;
    };
    void start(const std::string &name, const std::vector<std::string> &args);
    [[nodiscard]] bool startBus();
    [[nodiscard]] bool startServers();
    [[nodiscard]] bool sinkPlays();
    [[nodiscard]] bool comesAbout(const std::function<bool()> &condition, const std::string &otherwise);
    [[nodiscard]] std::filesystem::path logFile(const std::string &name) const;

    std::filesystem::path folder_, runtime_;
    ChildEnvironment environment_;
    std::vector<Process> processes_;  // in the order started
    std::string failure_;             // the step that did not come about
};

}  // namespace velmora::test
