// SPDX-License-Identifier: GPL-3.0-or-later
// pulseserver.h - sound servers of the test's own that speak PulseAudio's
// protocol, each with one null sink "audition" in a private runtime folder,
// and parec recording that sink's monitor. PulseAudio itself is here.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testfiles.h"

namespace velmora::test {

// Variables given to a child, or taken from it where there is no value.
using ChildEnvironment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Starts a child with its standard output in `outputFile` and its standard
// error appended to `errorFile`, real-time where the system allows it. The
// child is ended when the thread that started it ends, so that no server
// outlives a test run that crashed or was killed: start children from the
// main thread.
[[nodiscard]] pid_t spawn(const std::vector<std::string> &args, const std::string &outputFile,
                          const std::string &errorFile, const ChildEnvironment &environment = {});
// Ends a child and reaps it: empty, or how it ended when it had ended
// before it was asked to.
[[nodiscard]] std::string end(pid_t pid);
// "running", or how the child ended.
[[nodiscard]] std::string childStatus(pid_t pid);
// What a shell command writes to its standard output.
[[nodiscard]] std::string commandOutput(const std::string &command);
// Whether a PulseAudio-protocol server answers at `server`.
[[nodiscard]] bool answers(const std::string &server);

class SoundServer {
public:
    virtual ~SoundServer() = default;
    // Whether it answers and its sink plays.
    [[nodiscard]] bool running() const { return running_; }
    [[nodiscard]] virtual std::string log() const = 0;
    // Whether the server still runs, and else how it ended.
    [[nodiscard]] virtual std::string status() const = 0;
    // The latency parec asks of the server for the monitor's recording.
    [[nodiscard]] virtual int recordingLatencyMs() const = 0;

protected:
    bool running_ = false;
};

// PulseAudio, with no configuration file read; points PULSE_SERVER at it.
class PulseAudioServer final : public SoundServer {
public:
    explicit PulseAudioServer(const std::filesystem::path &folder);
    ~PulseAudioServer() override;
    PulseAudioServer(const PulseAudioServer &) = delete;
    PulseAudioServer &operator=(const PulseAudioServer &) = delete;
    [[nodiscard]] std::string log() const override;
    [[nodiscard]] std::string status() const override;
    [[nodiscard]] int recordingLatencyMs() const override { return 5; }

private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
};

// parec on the null sink's monitor, mono 16-bit at `rate`, into a file.
class MonitorRecording {
public:
    MonitorRecording(const std::filesystem::path &file, int32_t rate, int latencyMs);
    ~MonitorRecording();
    MonitorRecording(const MonitorRecording &) = delete;
    MonitorRecording &operator=(const MonitorRecording &) = delete;

    // Seconds on the steady clock at which the recording's first frame was
    // heard; found from how the file grows, so waits until it does.
    [[nodiscard]] double firstFrameTime();
    // Whether any frame recorded so far is not silent.
    [[nodiscard]] bool heardSound() const;
    // How many of the frames recorded so far are not silent.
    [[nodiscard]] std::size_t soundFrames() const;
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

// Waits until `condition` holds, looking every few milliseconds; false when
// `seconds` passed first.
[[nodiscard]] bool waitFor(const auto &condition, double seconds) {
    const double until = steadySeconds() + seconds;
    while (!condition()) {
        if (steadySeconds() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace velmora::test
