// SPDX-License-Identifier: GPL-3.0-or-later
// bench_report - what --report and --no-clip cost a velmora12-batch run of
// one file: each call against a plain call over the same file in the same
// round, so that a busy machine weighs on both alike. A bass boost that
// clips at full level, and a cut that does not.
//
//   bench_report [SECONDS [ROUNDS]]     defaults: a 44100 Hz stereo file of 120 s, 7 rounds
//   VELMORA_BENCH_BATCH=PATH bench_report ...   another build's velmora12-batch
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "benchsignal.h"
#include "files/wavwriter.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;

struct Cost {
    double wall = 0, cpu = 0;  // seconds; cpu: user and system time of the call
    int status = -1;
};

double cpuSecondsOf(const rusage &u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// VELMORA_BENCH_BATCH names another build's velmora12-batch to measure.
std::string batchProgram() {
    const char *other = std::getenv("VELMORA_BENCH_BATCH");
    return other != nullptr && *other != '\0' ? other : VELMORA_BATCH;
}

Cost call(std::vector<std::string> args) {
    args.insert(args.begin(), batchProgram());
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The report lines and messages are not what is measured.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    Cost cost;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        ::wait4(pid, &status, 0, &usage);
        cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cost.cpu = cpuSecondsOf(usage);
        cost.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return cost;
}

struct Variant {
    const char *name;
    std::vector<std::string> options;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 120;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    std::string pattern = (fs::temp_directory_path() / "velmora-bench-report-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path root = pattern;
    const std::int32_t rate = 44100;
    const auto dataBytes = static_cast<std::uint32_t>(rate) * static_cast<std::uint32_t>(seconds) * 4;
    const auto header = velmora::canonicalHeader({2, rate, 16}, static_cast<std::int32_t>(dataBytes), 0);
    const std::string input = (root / "in.wav").string(), output = (root / "out.wav").string();
    velmora::bench::writeToneInNoise(
        input, std::vector<char>(header.begin(), header.end()), dataBytes, 0.0212);

    struct Setting {
        const char *name;
        std::vector<std::string> section;
    };
    // The boost clips at full level (about +1.4 dBFS); the cut does not.
    const Setting settings[] = {
        {"bass boost +12 dB, clips at level 100", {"--freq", "150", "--gain", "12", "--width", "300"}},
        {"cut -12 dB, does not clip", {"--freq", "1000", "--gain", "-12", "--width", "100"}},
    };
    const Variant variants[] = {
        {"--report", {"--report"}},
        {"--no-clip", {"--no-clip"}},
        {"--no-clip --report", {"--no-clip", "--report"}},
    };
    std::printf(
        "velmora12-batch on one %d s 44100 Hz stereo file (%.0f MB of samples), %u cores, "
        "median of %d rounds (range)\n",
        seconds,
        dataBytes / 1e6,
        std::thread::hardware_concurrency(),
        rounds);
    int failures = 0;
    for (const Setting &setting : settings) {
        const auto argsOf = [&](const std::vector<std::string> &options) {
            std::vector<std::string> args = setting.section;
            args.insert(args.end(), options.begin(), options.end());
            args.insert(args.end(), {"-y", "-o", output, input});
            return args;
        };
        (void)call(argsOf({}));  // the page cache and the loader warmed
        std::vector<double> plainWall;
        std::vector<std::vector<double>> wallRatio(std::size(variants)), cpuRatio(std::size(variants));
        for (int r = 0; r < rounds; ++r) {
            const Cost plain = call(argsOf({}));
            failures += plain.status != 0;
            plainWall.push_back(plain.wall);
            for (std::size_t v = 0; v < std::size(variants); ++v) {
                const Cost cost = call(argsOf(variants[v].options));
                failures += cost.status != 0;
                wallRatio[v].push_back(cost.wall / plain.wall);
                cpuRatio[v].push_back(cost.cpu / std::max(plain.cpu, 1e-6));
            }
        }
        std::printf("  %s: plain run %.3f s\n", setting.name, median(plainWall));
        for (std::size_t v = 0; v < std::size(variants); ++v) {
            const auto [wallLow, wallHigh] = std::minmax_element(wallRatio[v].begin(), wallRatio[v].end());
            std::printf("    %-20s wall %.2f (%.2f to %.2f) of the plain run, CPU %.2f of its CPU\n",
                        variants[v].name,
                        median(wallRatio[v]),
                        *wallLow,
                        *wallHigh,
                        median(cpuRatio[v]));
        }
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    if (failures != 0) std::fprintf(stderr, "%d calls failed\n", failures);
    return failures == 0 ? 0 : 1;
}
