// SPDX-License-Identifier: GPL-3.0-or-later
#include "pulseserver.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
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

pid_t spawn(const std::vector<std::string> &args, const std::string &outputFile,
            const std::string &errorFile) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    preferRealTime(0);
    const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

std::string howItEnded(int status) {
    if (WIFEXITED(status)) return "exited with " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("killed by ") + ::strsignal(WTERMSIG(status));
    return "ended";
}

// How the process ended when it had ended before it was asked to.
std::string end(pid_t pid) {
    if (pid <= 0) return {};
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return "had " + howItEnded(status);
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return {};
}

bool answers(const std::string &server) {
    const std::string command = "PULSE_SERVER=" + server + " pactl info >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

}  // namespace

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

PulseServer::PulseServer(const std::filesystem::path &folder) : folder_(folder) {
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
    for (int i = 0; i < 100 && !running_; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        running_ = answers(server);
    }
    if (running_) preferRealTimeForAllThreads(pid_);
}

PulseServer::~PulseServer() {
    (void)end(pid_);
}

std::string PulseServer::status() const {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return "running";
    return howItEnded(status) + ":\n" + log();
}

std::string PulseServer::log() const {
    std::ifstream in(folder_ / "pulse.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void PulseServer::stall(std::chrono::milliseconds duration) const {
    ::kill(pid_, SIGSTOP);
    std::this_thread::sleep_for(duration);
    ::kill(pid_, SIGCONT);
}

MonitorRecording::MonitorRecording(const std::filesystem::path &file, int32_t rate)
    : file_(file), rate_(rate) {
    pid_ = spawn({"parec",
                  "--raw",
                  "--format=s16le",
                  "--rate=" + std::to_string(rate),
                  "--channels=1",
                  "--latency-msec=5",
                  "--device=audition.monitor"},
                 file.string(),
                 file.string() + ".log");
}

MonitorRecording::~MonitorRecording() {
    (void)end(pid_);
}

std::string MonitorRecording::log() const {
    std::ifstream in(file_.string() + ".log");
    std::stringstream text;
    text << in.rdbuf();
    return ended_ + "\n" + text.str();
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
