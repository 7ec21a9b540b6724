// SPDX-License-Identifier: GPL-3.0-or-later
// What the clip forecast costs next to the run it forecasts: a forecast and
// a safe-level search over a 10-minute 44100 Hz stereo file, each against a
// real FILTRASTEREO run over the same file with the same section.
//
//   bench_forecast [--seconds N] [--dir D]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "analysis/clipforecast.h"
#include "benchsignal.h"
#include "tessaro12.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kRate = 44100;
constexpr std::size_t kHeaderBytes = 44;
constexpr int16_t kLevel = 100;

// A bass boost that makes a loud file clip at full level.
velmora::Coefficients boost() {
    velmora::Coefficients c;
    CALCOLO_COEF(150, kRate, 12, 300, &c.b0, &c.b1, &c.b2, &c.a1, &c.a2);
    return c;
}

// The samples only behind a 44-byte stand-in header: the forecast and the
// run are both told where the data lies.
void writeTestFile(const std::string &path, uint32_t dataBytes) {
    velmora::bench::writeToneInNoise(path, std::vector<char>(kHeaderBytes, 'H'), dataBytes, 0.0212);
}

template <class F>
double bestSeconds(int repeats, F &&f) {
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        const auto start = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

uint16_t runStereo(const std::string &in, const std::string &out, int32_t length, int16_t level) {
    std::filesystem::remove(out);
    const velmora::Coefficients c = boost();
    return FILTRASTEREO(nullptr,
                        in.c_str(),
                        out.c_str(),
                        length,
                        static_cast<int32_t>(kHeaderBytes),
                        c.b0,
                        c.b1,
                        c.b2,
                        c.a1,
                        c.a2,
                        level,
                        c.b0,
                        c.b1,
                        c.b2,
                        c.a1,
                        c.a2,
                        level);
}

}  // namespace

int main(int argc, char **argv) {
    int seconds = 600;
    std::string parent = std::filesystem::temp_directory_path().string();
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--dir") == 0) parent = argv[i + 1];
    }
    std::string pattern = (std::filesystem::path(parent) / "bench-forecast-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path dir = pattern;
    const std::string in = (dir / "in.wav").string(), out = (dir / "out.raw").string();
    const auto dataBytes = static_cast<uint32_t>(kRate) * static_cast<uint32_t>(seconds) * 4;
    writeTestFile(in, dataBytes);
    const velmora::ForecastSource source{in, static_cast<int64_t>(kHeaderBytes), dataBytes, 2};
    const auto length = static_cast<int32_t>(dataBytes);

    uint16_t flags = 0;
    const double run = bestSeconds(3, [&] { flags = runStereo(in, out, length, kLevel); });
    velmora::ClipForecast forecast;
    const double fore =
        bestSeconds(3, [&] { forecast = velmora::forecastClipping(source, boost(), kLevel); });
    velmora::SafeLevel safe;
    const double search = bestSeconds(3, [&] { safe = velmora::safeLevel(source, boost()); });

    std::printf(
        "%d s of 44100 Hz stereo (%u data bytes), bass boost +12 dB at %d %%\n", seconds, dataBytes, kLevel);
    std::printf("  FILTRASTEREO run  %7.3f s  flags 0x%04X\n", run, flags);
    std::printf("  forecast          %7.3f s  ratio to the run %.2f  peak %.2f dBFS, %llu out of range\n",
                fore,
                fore / run,
                forecast.peakDbfs,
                static_cast<unsigned long long>(forecast.outOfRange));
    std::printf("  safe level        %7.3f s  ratio to the run %.2f  level %d %%\n",
                search,
                search / run,
                safe.level ? *safe.level : -1);

    // The forecast's own claims, checked against runs: the safe level is clean, one more clips.
    bool ok = forecast.status == velmora::ForecastStatus::done && safe.level.has_value() &&
              ((flags & TESSARO12_FLAG_INVALID) != 0) == (forecast.outOfRange > 0);
    if (ok) {
        ok = (runStereo(in, out, length, *safe.level) & TESSARO12_FLAG_INVALID) == 0;
        if (*safe.level < velmora::kHighestOutputLevel)
            ok = ok &&
                 (runStereo(in, out, length, static_cast<int16_t>(*safe.level + 1)) & TESSARO12_FLAG_INVALID);
    }
    std::printf("  runs at the safe level and one above agree: %s\n", ok ? "yes" : "NO");
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return ok ? 0 : 1;
}
