// SPDX-License-Identifier: GPL-3.0-or-later
// velmora12-batch on 24-bit, 32-bit, float and FLAC files against the 16-bit run of
// the same samples and length (the goal: within 1.2 times; for FLAC, within
// 1.2 times `sox in.flac out.flac` plus the 16-bit run). The runs are paired:
// every round runs each row once, one after the other, so that a busy
// machine weighs on all rows alike; each row's best round is shown, and the
// median over the rounds of its ratio to the same round's 16-bit run.
//
//   bench_formats [--seconds S] [--rounds R] [--dir D]
#include <sndfile.h>
#include <spawn.h>
#include <sys/resource.h>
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

// The wall time of a run and the processor time it took (user and system),
// which a busy machine stretches less; negative where it failed.
struct Took {
    double wall = -1, processor = -1;
};

Took timeOf(std::vector<std::string> args) {
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return {};
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    const auto seconds = [](const timeval &t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return {std::chrono::duration<double>(Clock::now() - start).count(),
            seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

std::vector<std::string> batchRun(const std::string &input, const std::string &output) {
    return {VELMORA_BATCH, "-g", "6", "-f", "2000", "-w", "400", "-y", "-o", output, input};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Row {
    Row(const char *n, int f, bool s = false) : name(n), format(f), sox(s) {}
    const char *name;
    int format;
    bool sox;  // `sox in out` on the row's file instead of the batch
    std::string input, output;
    std::vector<double> seconds, processor;
};

}  // namespace

int main(int argc, char **argv) {
    int seconds = 120, rounds = 9;
    std::filesystem::path dir = std::filesystem::temp_directory_path();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--seconds") seconds = std::atoi(argv[i + 1]);
        if (option == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
        if (option == "--dir") dir = argv[i + 1];
    }
    const auto samples =
        velmora::bench::toneInNoise(static_cast<std::size_t>(seconds) * kRate * kChannels, 7, 0.0712);
    std::vector<Row> rows{{"16-bit WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                          {"24-bit WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
                          {"32-bit WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_32},
                          {"float WAV", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                          {"16-bit FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                          {"24-bit FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
                          {"sox 16-bit FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, true},
                          {"sox 24-bit FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, true}};
    const bool haveSox = timeOf({"sh", "-c", "command -v sox >/dev/null"}).wall >= 0;
    if (!haveSox) {
        std::printf("sox not found: the FLAC rows have nothing to be measured against and are left out\n");
        std::erase_if(rows, [](const Row &r) { return (r.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC; });
    }
    for (std::size_t k = 0; k < rows.size(); ++k) {
        Row &row = rows[k];
        const bool flac = (row.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC;
        const std::string stem = "bench-formats-" + std::to_string(k);
        row.input = (dir / (stem + "-in" + (flac ? ".flac" : ".wav"))).string();
        row.output = (dir / (stem + "-out" + (flac ? ".flac" : ".wav"))).string();
        if (!writeFile(row.input, row.format, samples)) {
            std::fprintf(stderr, "bench_formats: cannot write %s\n", row.input.c_str());
            return 1;
        }
    }
    for (int r = 0; r < rounds; ++r)
        for (Row &row : rows) {
            const Took took =
                row.sox ? timeOf({"sox", row.input, row.output}) : timeOf(batchRun(row.input, row.output));
            if (took.wall < 0) {
                std::fprintf(stderr, "bench_formats: the %s run failed\n", row.name);
                return 1;
            }
            row.seconds.push_back(took.wall);
            row.processor.push_back(took.processor);
        }
    for (const Row &row : rows) {
        std::filesystem::remove(row.input);
        std::filesystem::remove(row.output);
    }

    const auto soxOf = [&](const Row &row) -> const Row * {
        for (const Row &other : rows)
            if (other.sox && other.format == row.format) return &other;
        return nullptr;
    };
    // A row's ratio to the 16-bit run of the same round (FLAC: to the 16-bit
    // run plus sox's FLAC to FLAC of the file), the median over the rounds.
    const auto medianRatio = [&](const Row &row, std::vector<double> Row::*times) {
        const Row *sox = (row.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC ? soxOf(row) : nullptr;
        std::vector<double> ratios;
        for (std::size_t r = 0; r < static_cast<std::size_t>(rounds); ++r)
            ratios.push_back((row.*times)[r] / ((rows[0].*times)[r] + (sox ? (sox->*times)[r] : 0.0)));
        return median(ratios);
    };
    const auto best = [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); };
    std::printf("%d s of stereo at %d Hz, %d rounds: the best round, and the median of the rounds' ratios\n",
                seconds,
                kRate,
                rounds);
    std::printf("%-16s %9s %9s %11s %11s  %s\n", "", "wall", "processor", "wall ratio", "proc ratio", "goal");
    for (const Row &row : rows) {
        if (row.sox) {
            std::printf("%-16s %8.3fs %8.3fs\n", row.name, best(row.seconds), best(row.processor));
            continue;
        }
        const bool flac = (row.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC;
        std::printf("%-16s %8.3fs %8.3fs %11.2f %11.2f  %s\n",
                    row.name,
                    best(row.seconds),
                    best(row.processor),
                    medianRatio(row, &Row::seconds),
                    medianRatio(row, &Row::processor),
                    flac ? "1.2 of 16-bit + sox" : "1.2");
    }
    return 0;
}
