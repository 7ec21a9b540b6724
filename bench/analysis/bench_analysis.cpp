// SPDX-License-Identifier: GPL-3.0-or-later
// bench_analysis - the long-term spectrum of a long stereo file (from the
// page cache: written, then read once before timing), with 1 ... 8 threads
// and both transform sizes; the median of several runs each. The target is
// 0.3 s for ten minutes of 44100 Hz stereo.
//
//   bench_analysis [MINUTES [RUNS]]     defaults: 10 minutes, 7 runs
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <vector>

#include "analysis/frequencylevels.h"
#include "files/wavwriter.h"

namespace {

namespace fs = std::filesystem;
using velmora::spectrum::AnalysisStatus;

// Writes a synthetic recording into a folder of its own, then times the two spectrum functions on
// it. The SampleData that writeFile returns is passed to every long-term call, so all sizes and
// thread counts read the same samples. Each run goes through seconds(), and the median of its
// group is printed. The untimed setup and the first call must come before the table, whose rows
// would otherwise carry the cost of making the plan. The short-term part needs no file.
constexpr std::int32_t kRate = 44100;

// The seed is fixed, so each run of the program writes the same samples. The noise spans -1000 to
// just under 1000 and the tone 9000, so a sum stays within about 10000 and fits 16 bits. Ten
// minutes give 26460000 frames, 105840000 bytes. The stream closes on return, before an analysis
// opens the file.
velmora::spectrum::SampleData writeFile(const fs::path &path, int minutes) {
    const auto frames = static_cast<std::size_t>(kRate) * 60 * static_cast<std::size_t>(minutes);
    const auto dataLength = static_cast<std::int32_t>(frames * 4);
    const auto header = velmora::canonicalHeader({2, kRate, 16}, dataLength, 0);
    std::vector<std::int16_t> samples(frames * 2);
    std::uint32_t seed = 1;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        seed = seed * 1664525u + 1013904223u;
        const double noise = static_cast<double>(seed >> 16) / 65536.0 * 2000.0 - 1000.0;
        samples[2 * i] =
            static_cast<std::int16_t>(9000.0 * std::sin(2 * std::numbers::pi * 220.0 * t) + noise);
        samples[2 * i + 1] =
            static_cast<std::int16_t>(9000.0 * std::sin(2 * std::numbers::pi * 1250.0 * t) - noise);
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(header.data()), static_cast<std::streamsize>(header.size()));
    out.write(reinterpret_cast<const char *>(samples.data()),
              static_cast<std::streamsize>(samples.size() * 2));
    return {path, 44, dataLength, 2, kRate, {}};
}

template <typename F>
double seconds(F &&work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Sorts its own copy, leaving the caller's times alone. Needs at least one value; an even count
// gives the upper of the middle two, so 200 runs give the 101st smallest.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    const int minutes = argc > 1 ? std::atoi(argv[1]) : 10;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    const fs::path folder = fs::temp_directory_path() / ("bench_analysis." + std::to_string(::getpid()));
    fs::create_directories(folder);
    const auto data = writeFile(folder / "long.wav", minutes);
    std::printf("%d min of 44100 Hz stereo, %u cores, median of %d runs\n",
                minutes,
                std::thread::hardware_concurrency(),
                runs);

    // The first call makes the plan of each size: timed apart.
    const double first = seconds([&] { (void)velmora::spectrum::longTermSpectrum(data, {}, {8192, 1}); });
    std::printf("first call, 1 thread, 8192 points (plan made): %.3f s\n", first);

    // Counts only the timed runs, 2 sizes x 4 thread counts x 7 runs = 56 by default; a failed
    // run's time still enters its median.
    int failures = 0;
    for (std::size_t points : {std::size_t{8192}, std::size_t{4096}}) {
        double single = 0.0;
        for (unsigned threads : {1U, 2U, 4U, 8U}) {
            std::vector<double> times;
            for (int r = 0; r < runs; ++r) {
                times.push_back(seconds([&] {
                    if (velmora::spectrum::longTermSpectrum(data, {}, {points, threads}).status !=
                        AnalysisStatus::done)
                        ++failures;
                }));
            }
            const double t = median(times);
            // The one-thread median is the base of the ratio, so 1 must stay first in the list of
            // thread counts.
            if (threads == 1) single = t;
            std::printf("%zu points, %u threads: %.3f s  (%.2fx of one thread, %.2f of the 0.3 s target)\n",
                        points,
                        threads,
                        t,
                        single / t,
                        t / 0.3);
        }
    }

    // 4410 frames of two channels, 8820 samples.
    const std::vector<std::int16_t> block(static_cast<std::size_t>(kRate / 10) * 2, 1000);
    std::vector<double> times;
    for (int r = 0; r < 200; ++r)
        times.push_back(seconds([&] { (void)velmora::spectrum::shortTermSpectrum(block, 2, kRate); }));
    std::printf("short-term spectrum of 100 ms stereo, 4096 points: %.1f us\n", median(times) * 1e6);

    fs::remove_all(folder);
    return failures == 0 ? 0 : 1;
}
