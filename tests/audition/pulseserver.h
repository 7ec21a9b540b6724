// SPDX-License-Identifier: GPL-3.0-or-later
// pulseserver.h - a PulseAudio server of the test's own with one null sink,
// in a private runtime folder, and parec recording that sink's monitor.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velmora::test {

class PulseServer {
public:
    // Starts the server and points PULSE_SERVER at it; running() tells
    // whether it answers.
    explicit PulseServer(const std::filesystem::path &folder);
    ~PulseServer();
    PulseServer(const PulseServer &) = delete;
    PulseServer &operator=(const PulseServer &) = delete;
    [[nodiscard]] bool running() const { return running_; }
    [[nodiscard]] std::string log() const;
    // Whether the server still runs, and else how it ended.
    [[nodiscard]] std::string status() const;
    // Holds the whole server still for a while, as a machine too busy to run
    // it would: its sinks play nothing meanwhile and catch up after.
    void stall(std::chrono::milliseconds duration) const;

private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    bool running_ = false;
};

// parec on the null sink's monitor, mono 16-bit at `rate`, into a file.
class MonitorRecording {
public:
    MonitorRecording(const std::filesystem::path &file, int32_t rate);
    ~MonitorRecording();
    MonitorRecording(const MonitorRecording &) = delete;
    MonitorRecording &operator=(const MonitorRecording &) = delete;

    // Seconds on the steady clock at which the recording's first frame was
    // heard; found from how the file grows, so waits until it does.
    [[nodiscard]] double firstFrameTime();
    // Stops parec and returns the frames recorded.
    [[nodiscard]] std::vector<int16_t> stop();
    // What parec said, and how it ended.
    [[nodiscard]] std::string log() const;

private:
    std::filesystem::path file_;
    int32_t rate_;
    pid_t pid_ = -1;
    std::string ended_;
};

[[nodiscard]] double steadySeconds();

}  // namespace velmora::test
