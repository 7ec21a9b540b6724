// SPDX-License-Identifier: GPL-3.0-or-later
// bench_batch - velmora12-batch on a batch of files: all in one call (in
// parallel, and with --jobs 1) against one call per file, one at a time.
//
//   bench_batch [FILES [SECONDS]]     defaults: 16 stereo files of 20 s at 44100 Hz
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "stereotone.h"

// Makes a folder of tone files, then times the batch program on them in child processes. run()
// starts one process and waits for it, so the figures include process start-up as well as the
// filtering. One untimed call goes first, then the three ways of working are timed in turn on the
// same inputs, and the first is compared with the last. Failed calls are counted throughout and
// decide the exit status.
extern char **environ;

namespace {

namespace fs = std::filesystem;

// Returns the child's exit code, or -1 when it could not be started or was ended by a signal, so
// any non-zero result is a failure. The pointers in argv point into the strings of args, which
// must not change once they are collected; the closing null ends the list for posix_spawn.
int run(std::vector<std::string> args) {
    args.insert(args.begin(), VELMORA_BATCH);
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

template <typename F>
double seconds(F &&work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char **argv) {
    const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 16;
    const int length = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    // mkdtemp writes the unique name over the X's in place, so the path is taken from pattern only
    // after the call.
    std::string pattern = (fs::temp_directory_path() / "velmora-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const fs::path root = pattern;
    fs::create_directories(root / "in");
    fs::create_directories(root / "out");
    std::vector<std::string> inputs;
    for (int i = 0; i < files; ++i) {
        const fs::path p = root / "in" / ("take" + std::to_string(i) + ".wav");
        velmora::bench::writeStereoTone(p, length, i);
        inputs.push_back(p.string());
    }
    // With the defaults 16 x 20 x 44100 x 4 bytes, about 56.4 MB, headers left out.
    const double megabytes = files * length * 44100.0 * 4 / 1e6;
    // --force: every call writes over the outputs of the one before.
    const std::vector<std::string> section{"--gain", "6", "--freq", "1250", "--width", "400", "--force"};

    int failures = 0;
    // Adds one to failures for a whole call, however many of its files failed. The warm-up counts
    // too.
    auto batchCall = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = section;
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"--output-dir", (root / "out").string()});
        args.insert(args.end(), inputs.begin(), inputs.end());
        failures += run(args) != 0;
    };
    (void)seconds([&] { batchCall({}); });  // warm the page cache and the loader
    // Each file pays for its own process here, the cost that a single call pays once. The outputs
    // are named "single", apart from those of the batch calls.
    const double oneAtATime = seconds([&] {
        for (int i = 0; i < files; ++i) {
            std::vector<std::string> args = section;
            args.insert(args.end(),
                        {"-o",
                         (root / "out" / ("single" + std::to_string(i) + ".wav")).string(),
                         inputs[static_cast<std::size_t>(i)]});
            failures += run(args) != 0;
        }
    });
    const double oneCallOneJob = seconds([&] { batchCall({"--jobs", "1"}); });
    const double oneCallParallel = seconds([&] { batchCall({}); });

    std::printf("velmora12-batch, %d stereo files of %d s (%.0f MB of samples), %u cores\n",
                files,
                length,
                megabytes,
                std::thread::hardware_concurrency());
    std::printf(
        "  one call per file, one at a time : %7.3f s  %7.1f MB/s\n", oneAtATime, megabytes / oneAtATime);
    std::printf("  one call, --jobs 1               : %7.3f s  %7.1f MB/s\n",
                oneCallOneJob,
                megabytes / oneCallOneJob);
    std::printf("  one call, one job per core       : %7.3f s  %7.1f MB/s\n",
                oneCallParallel,
                megabytes / oneCallParallel);
    // Above 1 the batch is faster: 8 s one at a time against 2 s in one call prints 4.00x.
    std::printf("  speed-up of the batch over one at a time: %.2fx\n", oneAtATime / oneCallParallel);
    fs::remove_all(root);
    if (failures != 0) std::fprintf(stderr, "%d calls failed\n", failures);
    return failures == 0 ? 0 : 1;
}
