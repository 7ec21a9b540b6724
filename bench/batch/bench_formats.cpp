// SPDX-License-Identifier: GPL-3.0-or-later
// velmora12-batch on a 24-bit and a float WAV file against the 16-bit run
// of the same samples and length: the best of five whole-file runs of each,
// and the ratios to the 16-bit run (the goal: within 1.2 times).
//
//   bench_formats [--seconds S] [--dir D]
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "benchsignal.h"

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kRepeats = 5;

bool writeFile(const std::string &path, int format, const std::vector<std::int16_t> &samples) {
    SF_INFO info{};
    info.channels = kChannels;
    info.samplerate = kRate;
    info.format = format;
    SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    // The 16-bit samples at each width: shifted integers, or over 32768 as floats.
    std::vector<int> wide(samples.begin(), samples.end());
    for (int &v : wide) v = static_cast<int>(static_cast<unsigned>(v) << 16);
    const auto frames = static_cast<sf_count_t>(samples.size() / kChannels);
    const bool ok = sf_writef_int(f, wide.data(), frames) == frames;
    sf_close(f);
    return ok;
}

double secondsOfRun(const std::string &input, const std::string &output) {
    std::vector<std::string> args{
        VELMORA_BATCH, "-g", "6", "-f", "2000", "-w", "400", "-y", "-o", output, input};
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double bestOf(const std::string &input, const std::string &output) {
    double best = 1e30;
    for (int i = 0; i < kRepeats; ++i) {
        const double s = secondsOfRun(input, output);
        if (s < 0) return -1;
        best = std::min(best, s);
    }
    return best;
}

}  // namespace

int main(int argc, char **argv) {
    int seconds = 120;
    std::filesystem::path dir = std::filesystem::temp_directory_path();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--seconds") seconds = std::atoi(argv[i + 1]);
        if (option == "--dir") dir = argv[i + 1];
    }
    const auto samples =
        velmora::bench::toneInNoise(static_cast<std::size_t>(seconds) * kRate * kChannels, 7, 0.0712);
    struct Row {
        const char *name;
        int format;
    };
    const Row rows[] = {{"16-bit WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                        {"24-bit WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
                        {"float WAV", SF_FORMAT_WAV | SF_FORMAT_FLOAT}};
    double sixteen = 0;
    std::printf("%d s of stereo at %d Hz, best of %d runs\n", seconds, kRate, kRepeats);
    for (const Row &row : rows) {
        const std::string input = (dir / "bench-formats-in.wav").string();
        const std::string output = (dir / "bench-formats-out.wav").string();
        if (!writeFile(input, row.format, samples)) {
            std::fprintf(stderr, "bench_formats: cannot write %s\n", input.c_str());
            return 1;
        }
        const double s = bestOf(input, output);
        std::filesystem::remove(input);
        std::filesystem::remove(output);
        if (s < 0) {
            std::fprintf(stderr, "bench_formats: the %s run failed\n", row.name);
            return 1;
        }
        if (sixteen == 0) sixteen = s;
        std::printf("%-11s %7.3f s  %5.2f times the 16-bit run\n", row.name, s, s / sixteen);
    }
    return 0;
}
