// SPDX-License-Identifier: GPL-3.0-or-later
#include "pulseserver.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace velmora::test {
namespace {

// The sound server and the recording run as a desktop's sound server does:
// real-time where the system allows it (root, or a real-time limit), else
// at a raised nice level where that is allowed, else as they are. So a busy
// machine delays neither, and what the test hears is the program's own doing.
void preferRealTime(pid_t thread) {
    sched_param param{};
    param.sched_priority = 6;  // above the program's output thread: the server must never wait on it
    if (::sched_setscheduler(thread, SCHED_FIFO, &param) == 0) return;
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(thread), -11);
}

// PulseAudio puts its main thread, which takes in what clients send, back to
// ordinary scheduling as it starts (its own real-time threads are the
// sinks'): every thread still ordinary is raised once it answers.
void preferRealTimeForAllThreads(pid_t pid) {
    std::error_code error;
    for (const auto &task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        const auto thread = static_cast<pid_t>(std::atoi(task.path().filename().c_str()));
        if (thread > 0 && ::sched_getscheduler(thread) == SCHED_OTHER) preferRealTime(thread);
    }
}

std::string howItEnded(const siginfo_t &info) {
    if (info.si_code == CLD_EXITED) return "exited with " + std::to_string(info.si_status);
    return std::string("killed by ") + ::strsignal(info.si_status);
}

// This process's environment with `changes` made, as NAME=value lines.
std::vector<std::string> withChanges(const ChildEnvironment &changes) {
    std::vector<std::string> variables;
    for (char **v = environ; *v != nullptr; ++v) {
        const std::string line = *v;
        const std::string name = line.substr(0, line.find('='));
        if (std::none_of(changes.begin(), changes.end(), [&](const auto &c) { return c.first == name; }))
            variables.push_back(line);
    }
    for (const auto &[name, value] : changes)
        if (value) variables.push_back(name + "=" + *value);
    return variables;
}

}  // namespace

pid_t spawn(const std::vector<std::string> &args, const std::string &outputFile, const std::string &errorFile,
            const ChildEnvironment &environment) {
    // Everything the child needs is made before the fork: in a process with
    // threads, the child may only make system calls until it runs the program.
    const std::vector<std::string> variables = withChanges(environment);
    std::vector<char *> argv, envp;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string &v : variables) envp.push_back(const_cast<char *>(v.c_str()));
    envp.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    preferRealTime(0);
    const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

std::string end(pid_t pid) {
    if (pid <= 0) return {};
    const std::string before = childStatus(pid);
    if (before != "running") {
        ::waitpid(pid, nullptr, 0);
        return "had " + before;
    }
    ::kill(pid, SIGTERM);
    if (waitFor([&] { return ::waitpid(pid, nullptr, WNOHANG) == pid; }, 2)) return {};
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return {};
}

// Looks without reaping, so that the child's id stays its own until end().
std::string childStatus(pid_t pid) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0)
        return "running";
    return howItEnded(info);
}

std::string commandOutput(const std::string &command) {
    std::string output;
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) output += buffer;
        ::pclose(pipe);
    }
    return output;
}

bool answers(const std::string &server) {
    const std::string command = "PULSE_SERVER=" + server + " pactl info >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

PulseAudioServer::PulseAudioServer(const std::filesystem::path &folder) : folder_(folder) {
    const std::filesystem::path runtime = folder / "runtime", home = folder / "home";
    std::filesystem::create_directories(runtime);
    std::filesystem::create_directories(home);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const std::string socket = (runtime / "pulse.sock").string();
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
    // Root may run a server of its own when it never exits on idle and its
    // runtime folder is private; no configuration file is read (-n).
    pid_ = spawn({"pulseaudio",
                  "--daemonize=no",
                  "-n",
                  "--exit-idle-time=-1",
                  "--use-pid-file=no",
                  "--log-target=stderr",
                  "--log-level=error",
                  "--realtime=yes",
                  "--high-priority=yes",
                  "--load=module-null-sink sink_name=audition rate=44100 channels=1 norewinds=1",
                  "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket},
                 "/dev/null",
                 (folder / "pulse.log").string());
    const std::string server = "unix:" + socket;
    ::setenv("PULSE_SERVER", server.c_str(), 1);
    running_ = waitFor([&] { return answers(server); }, 5);
    if (running_) preferRealTimeForAllThreads(pid_);
}

PulseAudioServer::~PulseAudioServer() {
    (void)end(pid_);
}

std::string PulseAudioServer::status() const {
    const std::string status = childStatus(pid_);
    return status == "running" ? status : status + ":\n" + log();
}

std::string PulseAudioServer::log() const {
    return readText(folder_ / "pulse.log");
}

MonitorRecording::MonitorRecording(const std::filesystem::path &file, int32_t rate, int latencyMs)
    : file_(file), rate_(rate) {
    pid_ = spawn({"parec",
                  "--raw",
                  "--format=s16le",
                  "--rate=" + std::to_string(rate),
                  "--channels=1",
                  "--latency-msec=" + std::to_string(latencyMs),
                  "--device=audition.monitor"},
                 file.string(),
                 file.string() + ".log");
}

MonitorRecording::~MonitorRecording() {
    (void)end(pid_);
}

std::string MonitorRecording::log() const {
    return ended_ + "\n" + readText(file_.string() + ".log");
}

bool MonitorRecording::heardSound() const {
    std::ifstream in(file_, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return std::any_of(bytes.begin(), bytes.end(), [](char b) { return b != 0; });
}

std::size_t MonitorRecording::soundFrames() const {
    std::ifstream in(file_, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> frames(bytes.size() / 2);
    std::memcpy(frames.data(), bytes.data(), frames.size() * 2);
    return static_cast<std::size_t>(
        std::count_if(frames.begin(), frames.end(), [](int16_t v) { return v != 0; }));
}

double MonitorRecording::firstFrameTime() {
    // The file trails what was heard by parec's small latency: the earliest
    // estimate of the start over many looks is the closest.
    double best = 1e300;
    const double until = steadySeconds() + 0.5;
    while (steadySeconds() < until || best == 1e300) {
        std::error_code error;
        const auto bytes = std::filesystem::file_size(file_, error);
        const double now = steadySeconds();
        if (!error && bytes > 0) best = std::min(best, now - static_cast<double>(bytes) / (2.0 * rate_));
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        if (now > until + 10) break;
    }
    return best;
}

std::vector<int16_t> MonitorRecording::stop() {
    ended_ = end(pid_);
    pid_ = -1;
    std::ifstream in(file_, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> frames(bytes.size() / 2);
    std::memcpy(frames.data(), bytes.data(), frames.size() * 2);
    return frames;
}

}  // namespace velmora::test
