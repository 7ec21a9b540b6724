// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipewireserver.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

namespace velmora::test {
namespace {

constexpr int32_t kRate = 44100;
// How long each step of the start may take on a busy machine.
constexpr double kStepSeconds = 30;

// The graph runs at the tests' rate, so that what a client plays reaches the
// sink's monitor sample for sample; the sink is there before any client is.
constexpr const char *kPipeWireFragment = R"(context.properties = {
    default.clock.rate = 44100
    default.clock.allowed-rates = [ 44100 ]
}
context.objects = [
    { factory = adapter
        args = {
            factory.name     = support.null-audio-sink
            node.name        = audition
            node.description = "Audition"
            media.class      = Audio/Sink
            audio.rate       = 44100
            audio.channels   = 1
            audio.position   = [ MONO ]
        }
    }
]
)";

// The session manager of the test's server opens no device of the machine.
constexpr const char *kDeviceMonitorsOff = R"(alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
)";
constexpr const char *kBluetoothOff = "bluez_monitor.enabled = false\n";

void writeText(const std::filesystem::path &file, const std::string &text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// Whether a server listens on the Unix socket at `path`.
bool listens(const std::filesystem::path &path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.string().size() >= sizeof(address.sun_path)) return false;
    std::strcpy(address.sun_path, path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

}  // namespace

PipeWireServer::PipeWireServer(const std::filesystem::path &folder)
    : folder_(folder), runtime_(folder / "runtime") {
    std::filesystem::create_directories(runtime_);
    std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
    const std::filesystem::path config = folder / "config", home = folder / "home";
    std::filesystem::create_directories(home);
    writeText(config / "pipewire/pipewire.conf.d/50-audition.conf", kPipeWireFragment);
    writeText(config / "wireplumber/main.lua.d/51-audition.lua", kDeviceMonitorsOff);
    writeText(config / "wireplumber/bluetooth.lua.d/51-audition.lua", kBluetoothOff);
    // Every path the servers take is in the test's folder; nothing reaches
    // a server, bus or display the user may be running.
    environment_ = {
        {"XDG_RUNTIME_DIR", runtime_.string()},
        {"PIPEWIRE_RUNTIME_DIR", runtime_.string()},
        {"PULSE_RUNTIME_PATH", (runtime_ / "pulse").string()},
        {"XDG_CONFIG_HOME", config.string()},
        {"XDG_STATE_HOME", (folder / "state").string()},
        {"XDG_DATA_HOME", (folder / "data").string()},
        {"HOME", home.string()},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (runtime_ / "bus").string()},
        {"PIPEWIRE_REMOTE", std::nullopt},
        {"PIPEWIRE_CONFIG_DIR", std::nullopt},
        {"PIPEWIRE_CONFIG_PREFIX", std::nullopt},
        {"PIPEWIRE_CONFIG_NAME", std::nullopt},
        {"WIREPLUMBER_CONFIG_DIR", std::nullopt},
        {"WIREPLUMBER_DATA_DIR", std::nullopt},
        {"PULSE_SERVER", std::nullopt},
        {"DISPLAY", std::nullopt},
        {"WAYLAND_DISPLAY", std::nullopt},
    };
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    ::setenv("PULSE_SERVER", ("unix:" + (runtime_ / "pulse/native").string()).c_str(), 1);
    running_ = startBus() && startServers() && sinkPlays();
}

PipeWireServer::~PipeWireServer() {
    for (auto p = processes_.rbegin(); p != processes_.rend(); ++p) (void)end(p->pid);
}

void PipeWireServer::start(const std::string &name, const std::vector<std::string> &args) {
    processes_.push_back({name, spawn(args, "/dev/null", logFile(name).string(), environment_)});
}

std::filesystem::path PipeWireServer::logFile(const std::string &name) const {
    return folder_ / (name + ".log");
}

bool PipeWireServer::startBus() {
    // The bus prints its address once it listens.
    const std::filesystem::path address = folder_ / "bus.address";
    processes_.push_back({"dbus-daemon",
                          spawn({"dbus-daemon",
                                 "--session",
                                 "--nofork",
                                 "--nopidfile",
                                 "--address=unix:path=" + (runtime_ / "bus").string(),
                                 "--print-address=1"},
                                address.string(),
                                logFile("dbus-daemon").string(),
                                environment_)});
    return comesAbout([&] { return readText(address).find('\n') != std::string::npos; },
                      "the session bus did not start");
}

bool PipeWireServer::startServers() {
    // The session manager and the PulseAudio server give up where they find
    // no PipeWire to connect to.
    start("pipewire", {"pipewire"});
    if (!comesAbout([&] { return listens(runtime_ / "pipewire-0"); }, "pipewire did not listen"))
        return false;
    start("wireplumber", {"wireplumber"});
    start("pipewire-pulse", {"pipewire-pulse"});
    return comesAbout([&] { return answers(std::getenv("PULSE_SERVER")); }, "pipewire-pulse did not answer");
}

// The sink is there, the default, and linked to what plays on it once a
// sound played to it is heard on its monitor, as a client of the tests would.
bool PipeWireServer::sinkPlays() {
    if (!comesAbout([] { return commandOutput("pactl get-default-sink 2>/dev/null") == "audition\n"; },
                    "the null sink did not become the default sink"))
        return false;
    const std::filesystem::path probe = folder_ / "probe.raw";
    const std::vector<int16_t> tone(kRate / 10, 4000);
    std::ofstream(probe, std::ios::binary)
        .write(reinterpret_cast<const char *>(tone.data()), static_cast<std::streamsize>(tone.size() * 2));
    MonitorRecording recording(folder_ / "probe-monitor.raw", kRate, recordingLatencyMs());
    pid_t player = -1;
    const bool heard = comesAbout(
        [&] {
            if (recording.heardSound()) return true;
            if (player > 0 && childStatus(player) != "running") {
                (void)end(player);  // played, and not heard yet: again
                player = -1;
            }
            if (player < 0)
                player = spawn({"pacat",
                                "--raw",
                                "--format=s16le",
                                "--rate=" + std::to_string(kRate),
                                "--channels=1",
                                "--device=audition",
                                probe.string()},
                               "/dev/null",
                               logFile("probe").string());
            return false;
        },
        "nothing played to the null sink was heard on its monitor");
    (void)end(player);
    (void)recording.stop();
    if (!heard) failure_ += "\nparec: " + recording.log();
    return heard;
}

// Stops waiting early where a process of the server has ended: the logs say why.
bool PipeWireServer::comesAbout(const std::function<bool()> &condition, const std::string &otherwise) {
    const auto anEnded = [&] {
        return std::any_of(processes_.begin(), processes_.end(), [](const Process &p) {
            return childStatus(p.pid) != "running";
        });
    };
    if (waitFor([&] { return condition() || anEnded(); }, kStepSeconds) && !anEnded()) return true;
    failure_ = otherwise;
    return false;
}

std::string PipeWireServer::log() const {
    std::string text = failure_.empty() ? std::string() : failure_ + "\n";
    for (const Process &p : processes_) {
        const std::string said = readText(logFile(p.name));
        if (!said.empty()) text += "--- " + p.name + ":\n" + said;
    }
    return text;
}

std::string PipeWireServer::status() const {
    std::string ended;
    for (const Process &p : processes_)
        if (const std::string status = childStatus(p.pid); status != "running")
            ended += p.name + " " + status + "\n";
    return ended.empty() ? "running" : ended + log();
}

}  // namespace velmora::test
