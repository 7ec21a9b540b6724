// SPDX-License-Identifier: GPL-3.0-or-later
// The audition's cost and reaction: the share of one core that playing a
// 44.1 kHz stereo file takes (the output thread's render and the reader
// thread together), the worst render of one block, the time a new section
// takes to reach render() while playing at 5 s, 170 s and 600 s into a
// 10-minute file (heard after that and what the server still holds when it
// asks: against a target of 50 ms), and how long the exact state takes to replace the quick
// one. bench_audition [--quick]
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audition/auditionstream.h"
#include "tessaro12.h"

using namespace velmora::audition;

namespace {

constexpr int32_t kRate = 44100;
constexpr std::size_t kPullFrames = 1024;  // what a sink asks for at a time
// The output's buffer; the server asks for half of it at a time, rendered then.
constexpr double kSinkBufferMs = 30;
constexpr double kHeardTargetMs = 50;  // from a turn of a knob to the new sound

double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

SourceFile writeStereoFile(const std::filesystem::path &path, double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    std::vector<int16_t> v(2 * frames);
    uint32_t noise = 1;
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c) {
            noise = noise * 1664525u + 1013904223u;
            v[2 * i + static_cast<std::size_t>(c)] =
                static_cast<int16_t>(8000 * std::sin(0.1425 * static_cast<double>(i) * (c + 1)) +
                                     static_cast<int>(noise >> 20) - 2048);
        }
    std::ofstream out(path, std::ios::binary);
    const std::string header(44, '\0');  // the reader takes the range as given
    out.write(header.data(), 44);
    out.write(reinterpret_cast<const char *>(v.data()), static_cast<std::streamsize>(v.size() * 2));
    return {path.string(), 44, static_cast<int64_t>(v.size() * 2), 2, kRate};
}

struct Band {
    int32_t centre;
    int16_t width;
    const char *name;
};
constexpr Band kMidBand{1000, 300, "1000 Hz, 300 Hz wide"};
// The narrowest band the knobs allow at the lowest centre: the quick state's
// warm-up is at its cap.
constexpr Band kNarrowLowBand{60, 1, "60 Hz, 1 Hz wide"};

Settings design(int16_t gain, const Band &band = kMidBand) {
    Settings s;
    s.equalised = gain != 0;
    if (s.equalised) CALCOLO_COEF(band.centre, kRate, gain, band.width, &s.b0, &s.b1, &s.b2, &s.a1, &s.a2);
    return s;
}

void waitFor(const AuditionStream &stream, bool (AuditionStream::*what)() const) {
    while (!(stream.*what)()) std::this_thread::sleep_for(std::chrono::microseconds(100));
}

// Plays `seconds` at real-time pace, as a sink would pull; returns the CPU
// share of one core for the whole process and the worst render in µs.
void costOfPlaying(const SourceFile &file, double seconds) {
    AuditionStream stream;
    if (!stream.open(file, design(-12))) return;
    stream.play();
    waitFor(stream, &AuditionStream::ready);
    std::vector<int16_t> out(2 * kPullFrames);
    const auto pulls = static_cast<std::size_t>(seconds * kRate / kPullFrames);
    const double process0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    double renderCpu = 0, worstUs = 0;
    auto next = std::chrono::steady_clock::now();
    const auto period = std::chrono::nanoseconds(static_cast<int64_t>(1e9 * kPullFrames / kRate));
    for (std::size_t k = 0; k < pulls; ++k) {
        const double t0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const auto w0 = std::chrono::steady_clock::now();
        stream.render(out.data(), kPullFrames);
        worstUs = std::max(
            worstUs,
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - w0).count());
        renderCpu += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - t0;
        next += period;
        std::this_thread::sleep_until(next);
    }
    const double played = static_cast<double>(pulls * kPullFrames) / kRate;
    const double process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
    std::printf(
        "playing 44.1 kHz stereo, %.1f s: render %.3f%% of one core, whole stream %.3f%% "
        "(render and reader thread; the pacing loop's own sleeps included), worst render of %zu frames "
        "%.1f us, shortfalls %llu\n",
        played,
        100 * renderCpu / played,
        100 * process / played,
        kPullFrames,
        worstUs,
        static_cast<unsigned long long>(stream.stats().starved));
}

// New sections while playing at real-time pace in pulls of half the output's
// buffer, as the server asks: the time from setSettings() to render() taking
// the section up, played from `at` seconds. What render() gives then plays
// after what the server still holds, at most the other half.
void reaction(const SourceFile &file, double at, int changes, const Band &band, int16_t boost) {
    AuditionStream stream;
    if (!stream.open(file, design(-12, band))) return;
    stream.playFrom(static_cast<int64_t>(at * kRate));
    waitFor(stream, &AuditionStream::ready);
    std::atomic<bool> done{false};
    const auto pull = static_cast<std::size_t>(kRate * kSinkBufferMs / 2000);
    std::thread output([&] {
        std::vector<int16_t> out(2 * pull);
        auto next = std::chrono::steady_clock::now();
        while (!done.load()) {
            stream.render(out.data(), pull);
            next += std::chrono::microseconds(static_cast<int64_t>(1e6 * static_cast<double>(pull) / kRate));
            std::this_thread::sleep_until(next);
        }
    });
    double worst = 0, sum = 0, exactWorst = 0;
    for (int k = 0; k < changes; ++k) {
        const Stats before = stream.stats();
        const auto t0 = std::chrono::steady_clock::now();
        stream.setSettings(design(static_cast<int16_t>(k % 2 ? -12 : boost), band));
        waitFor(stream, &AuditionStream::settled);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        worst = std::max(worst, ms);
        sum += ms;
        // The next change waits for the exact state, so that each one is measured alike.
        while (stream.stats().quickStates > before.quickStates &&
               stream.stats().exactSwitches == before.exactSwitches)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        exactWorst = std::max(
            exactWorst,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    done.store(true);
    output.join();
    const double blockMs = 1000.0 * static_cast<double>(pull) / kRate;
    const double heard = worst + blockMs;
    const Stats stats = stream.stats();
    std::printf(
        "new section (%s) at %.0f s into the file: reaches render() after %.1f ms on average, %.1f ms at "
        "worst; heard after at most %.1f ms (with the %.0f ms the server holds when it asks for more) = %.2f "
        "of "
        "the %.0f ms target; quick states %llu (last %.1f ms), exact state in place after at most %.1f ms "
        "(%llu switches, %llu of them faded)\n",
        band.name,
        at,
        sum / changes,
        worst,
        heard,
        blockMs,
        heard / kHeardTargetMs,
        kHeardTargetMs,
        static_cast<unsigned long long>(stats.quickStates),
        stats.lastQuickMs,
        exactWorst,
        static_cast<unsigned long long>(stats.exactSwitches),
        static_cast<unsigned long long>(stats.exactFades));
}

}  // namespace

int main(int argc, char **argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bench_audition_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // Ten minutes and a few seconds more to play on at the end.
    const SourceFile minutes = writeStereoFile(folder / "long.wav", quick ? 20 : 606);
    costOfPlaying(minutes, quick ? 1 : 20);
    const int changes = quick ? 3 : 20;
    for (const double at : {5.0, quick ? 10.0 : 170.0, quick ? 15.0 : 600.0})
        reaction(minutes, at, changes, kMidBand, 9);
    reaction(minutes, quick ? 15 : 600, changes, kNarrowLowBand, 24);
    std::filesystem::remove_all(folder);
    return 0;
}
