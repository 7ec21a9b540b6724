// SPDX-License-Identifier: GPL-3.0-or-later
// bench_disk - velmora12-batch against the disk: a batch of files side by
// side with the floor of copying each file and syncing it (the least a tool
// that leaves every output on the disk can do) and with sox run on each file
// in parallel (which never syncs); then a 10-minute file written to a pipe
// against sox copying it into the same pipe plus the CPU of the plain run.
//
//   bench_disk [--dir D] [--files N] [--seconds S] [--jobs J] [--repeats R] [--batch PATH]
//
// --batch times another build of velmora12-batch (one without --no-sync
// fails that row and says so).
// Defaults: 48 stereo files of 30 s at 44100 Hz, 15 jobs, best of 5, in a
// folder made under TMPDIR and removed afterwards. Every timed run starts
// after a sync, with its outputs' folder emptied (or, for "replacing",
// holding the outputs of the run before).
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "stereotone.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;

struct Timing {
    double wall = 0;
    double cpu = 0;  // user and system time of the command and all it started
    bool failed = false;
};

// One shell command line, timed from its start to its end.
Timing runShell(const std::string &command) {
    std::string shell = "/bin/sh", dashC = "-c", line = command;
    char *argv[] = {shell.data(), dashC.data(), line.data(), nullptr};
    Timing t;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return {0, 0, true};
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    t.failed = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    return t;
}

std::string shellQuoted(const std::string &text) {
    std::string q = "'";
    for (const char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The best of `repeats` runs of `command`, each after `prepare` and a sync.
Timing best(int repeats, const std::function<void()> &prepare, const std::string &command, int &failures) {
    Timing bestRun{1e9, 0, false};
    for (int r = 0; r < repeats; ++r) {
        prepare();
        ::sync();
        const Timing t = runShell(command);
        failures += t.failed;
        if (t.wall < bestRun.wall) bestRun = t;
    }
    return bestRun;
}

void emptyFolder(const fs::path &folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
}

std::string loadText() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

std::string cpuModel() {
    std::ifstream in("/proc/cpuinfo");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("model name")) return line.substr(line.find(':') + 2);
    return "unknown";
}

void printRow(const char *what, const Timing &t, double floor) {
    std::printf("  %-46s %7.3f s  cpu %7.3f s  %5.2f of the floor\n", what, t.wall, t.cpu, t.wall / floor);
}

}  // namespace

int main(int argc, char **argv) {
    int files = 48, length = 30, jobs = 15, repeats = 5;
    fs::path base = fs::temp_directory_path();
    std::string batchPath = VELMORA_BATCH;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--dir") base = argv[i + 1];
        if (option == "--files") files = std::max(1, std::atoi(argv[i + 1]));
        if (option == "--seconds") length = std::max(1, std::atoi(argv[i + 1]));
        if (option == "--jobs") jobs = std::max(1, std::atoi(argv[i + 1]));
        if (option == "--repeats") repeats = std::max(1, std::atoi(argv[i + 1]));
        if (option == "--batch") batchPath = argv[i + 1];
    }
    std::string pattern = (base / "velmora-bench-disk-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const fs::path root = pattern;
    const fs::path in = root / "in", out = root / "out";
    fs::create_directories(in);
    std::string inputs;
    for (int i = 0; i < files; ++i) {
        const fs::path p = in / ("take" + std::to_string(i) + ".wav");
        velmora::bench::writeStereoTone(p, length, i);
        inputs.push_back(' ');
        inputs.append(shellQuoted(p.string()));
    }
    const std::string batch = shellQuoted(batchPath);
    const std::string section = " --gain 6 --freq 1250 --width 400";
    const std::string parallel = "printf '%s\\n'" + inputs + " | xargs -P" + std::to_string(jobs) + " -n1 ";
    const std::string outName = shellQuoted(out.string()) + "/\"${1##*/}\"";
    const std::string floorCommand =
        parallel + "sh -c 'cp \"$1\" " + outName + " && sync " + outName + "' sh";
    const std::string soxCommand = parallel + "sh -c 'sox \"$1\" " + outName + " equalizer 1250 400h 6' sh";
    const std::string batchCommand =
        batch + section + " -j " + std::to_string(jobs) + " -d " + shellQuoted(out.string()) + inputs;

    int failures = 0;
    const auto fresh = [&] { emptyFolder(out); };
    fresh();
    (void)runShell(batchCommand);  // the page cache and the loader warmed
    const auto keep = [&] {
        if (!fs::exists(out / "take0.wav")) (void)runShell(batchCommand);
    };
    fresh();
    const Timing floor = best(repeats, fresh, floorCommand, failures);
    const Timing sox = best(repeats, fresh, soxCommand, failures);
    const auto copies = [&] {
        if (!fs::exists(out / "take0.wav")) (void)runShell(floorCommand);
    };
    const Timing floorReplacing = best(repeats, copies, floorCommand, failures);
    const Timing synced = best(repeats, fresh, batchCommand, failures);
    const Timing replacing = best(repeats, keep, batchCommand + " --force", failures);
    const Timing unsynced = best(repeats, fresh, batchCommand + " --no-sync", failures);

    std::printf("%d stereo files of %d s at 44100 Hz (%.0f MB), %d jobs; %u cores (%s), load %s\n",
                files,
                length,
                files * length * 44100.0 * 4 / 1e6,
                jobs,
                std::thread::hardware_concurrency(),
                cpuModel().c_str(),
                loadText().c_str());
    printRow("floor: cp + sync of each file, in parallel", floor, floor.wall);
    printRow("cp + sync of each file over an existing one", floorReplacing, floor.wall);
    printRow("sox equalizer on each file, in parallel", sox, floor.wall);
    printRow("velmora12-batch into an empty folder", synced, floor.wall);
    printRow("velmora12-batch --force over its outputs", replacing, floor.wall);
    printRow("velmora12-batch --no-sync", unsynced, floor.wall);
    std::printf("  batch / sox wall time: %.2f, cpu: %.2f\n", synced.wall / sox.wall, synced.cpu / sox.cpu);

    // The pipe: one 10-minute file.
    const fs::path longInput = root / "long.wav";
    velmora::bench::writeStereoTone(longInput, 600, 0);
    const fs::path longOutput = root / "long-out.wav";
    const std::string toPipe = " | cat > " + shellQuoted(longOutput.string());
    const auto none = [] {};
    const auto removeLong = [&] { fs::remove(longOutput); };
    const Timing pipeFloor =
        best(repeats, none, "sox " + shellQuoted(longInput.string()) + " -t wav -" + toPipe, failures);
    const Timing plain = best(
        repeats,
        removeLong,
        batch + section + " -o " + shellQuoted(longOutput.string()) + " " + shellQuoted(longInput.string()),
        failures);
    const Timing piped =
        best(repeats, none, batch + section + " -o - " + shellQuoted(longInput.string()) + toPipe, failures);
    const double target = pipeFloor.wall + plain.cpu;
    std::printf("10 minutes of stereo to a pipe (%.0f MB)\n", 600 * 44100.0 * 4 / 1e6);
    std::printf("  sox in.wav -t wav - | cat > out.wav     %7.3f s\n", pipeFloor.wall);
    std::printf("  the plain run into a file               %7.3f s  cpu %7.3f s\n", plain.wall, plain.cpu);
    std::printf("  velmora12-batch -o - | cat > out.wav    %7.3f s  cpu %7.3f s\n", piped.wall, piped.cpu);
    std::printf("  pipe / (its floor + the plain run's cpu): %.2f\n", piped.wall / target);
    fs::remove_all(root);
    if (failures != 0) std::fprintf(stderr, "%d runs failed\n", failures);
    return failures == 0 ? 0 : 1;
}
