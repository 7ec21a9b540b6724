// SPDX-License-Identifier: GPL-3.0-or-later
// clipforecast.h - what an equalisation run would clip, worked out before the
// run: the output's peak and the number of samples the run would write out
// of the 16-bit range, computed with the run's own recursion over the
// source's sample data, read in blocks. Nothing is written.
//
// Plain C++; meant for a worker thread (each call computes in the run's
// floating-point environment and gives the caller's back), cancellable
// between blocks through a std::stop_token.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "basics/fullscale.h"
#include "core/session.h"

namespace velmora {

// Where a source's sample data lies, as a run reads it: `dataLength` bytes
// from byte `dataOffset` of the file, 16-bit little-endian samples, two
// channels interleaved left first. An odd last byte is not a sample.
struct ForecastSource {
    std::string path;
    std::int64_t dataOffset = 0;
    std::int64_t dataLength = 0;
    int channels = 1;  // 1 or 2
};

enum class ForecastStatus {
    done,
    cancelled,  // stopped between two blocks; the figures are not filled in
    failed      // the file could not be opened or read, or the source is not usable
};

// The dBFS figures are of kFullScale. A positive output clips from 32767.5
// on (about -0.00013 dBFS), a negative one below -32768.5 (about +0.00013
// dBFS): the peak alone does not tell whether a run clips, the count does.

// The output levels the fader gives, in percent.
inline constexpr std::int16_t kLowestOutputLevel = 0;
inline constexpr std::int16_t kHighestOutputLevel = 100;

struct ClipForecast {
    ForecastStatus status = ForecastStatus::done;
    // The largest magnitude of an unrounded output, over both channels, in
    // sample units; outputs that are not numbers are left out (and counted).
    double peak = 0.0;
    // 20 log10(peak / kFullScale); minus infinity for a silent output.
    double peakDbfs = -std::numeric_limits<double>::infinity();
    // The samples the run writes as -32768 with its "out of range" flag.
    std::uint64_t outOfRange = 0;
    // The file ends inside the range: the rest counts as silence, as in a run.
    bool inputShort = false;
};

// What a run with `coefficients` at `outputLevel` percent (both channels
// alike, as the program runs) would produce from `source`.
[[nodiscard]] ClipForecast forecastClipping(const ForecastSource &source, const Coefficients &coefficients,
                                            std::int16_t outputLevel, std::stop_token stop = {});

struct SafeLevel {
    ForecastStatus status = ForecastStatus::done;
    // The highest output level in kLowestOutputLevel ... kHighestOutputLevel
    // at which a run writes no sample out of range, while one percent more
    // (if the fader has it) would; none when even the lowest level clips.
    std::optional<std::int16_t> level;
};

// Found from the peak at full level, since the output scales with the level,
// and confirmed with exact passes at the candidate and above it, since the
// rounding of each output makes the relation not quite linear. Usually two
// reads of the file; the levels of one read are measured on threads of their
// own, which end before the call returns.
[[nodiscard]] SafeLevel safeLevel(const ForecastSource &source, const Coefficients &coefficients,
                                  std::stop_token stop = {});

// One read at each of some output levels, as the search below takes it: the
// peak of the unrounded outputs, whether any was out of range and the whole
// forecast; the levels in the order asked, none unless the status is done.
struct MeasuredLevels {
    struct Level {
        std::int16_t level = 0;
        long double peak = 0;
        bool clips = false;
        ClipForecast forecast;
    };
    ForecastStatus status = ForecastStatus::done;
    std::vector<Level> levels;
};
using MeasureLevels = std::function<MeasuredLevels(const std::vector<std::int16_t> &levels)>;

// The search of safeLevel over any measure of the levels (tests give it one
// whose peak misleads the estimate); `lowestIsSilent`: the lowest level's
// outputs are all exactly 0, so it is not measured.
[[nodiscard]] SafeLevel searchSafeLevel(bool lowestIsSilent, const MeasureLevels &measure);

struct CleanLevel {
    ForecastStatus status = ForecastStatus::done;
    // As SafeLevel's, in kLowestOutputLevel ... `clipping` - 1; none when
    // even the lowest level clips.
    std::optional<std::int16_t> level;
    // The forecast at `level`, from the pass that found it.
    std::optional<ClipForecast> forecast;
};

// The same search below a level already forecast to clip, from that
// forecast: no pass at `clipping` again, and the forecast at the level found
// comes with it. Usually one read of the file, the levels on threads.
[[nodiscard]] CleanLevel cleanLevelBelow(const ForecastSource &source, const Coefficients &coefficients,
                                         std::int16_t clipping, const ClipForecast &atClipping,
                                         std::stop_token stop = {});

// The level the search below `clipping` measures first, from the forecast at
// it: the highest whose outputs, scaled from those at `clipping`, stay below
// the positive limit (a negative peak may allow one percent more, rounding
// one less). Nothing where no estimate can be had: coefficients that are not
// all finite, or a forecast that clips at `clipping` below the limit (not a
// number, or a negative peak alone beyond the range).
[[nodiscard]] std::optional<std::int16_t> estimatedCleanLevel(const Coefficients &coefficients,
                                                              std::int16_t clipping,
                                                              const ClipForecast &atClipping);

// Whether a run at `outputLevel` writes any sample out of range: the pass
// stops at the first block that does.
struct ClipCheck {
    ForecastStatus status = ForecastStatus::done;
    bool clips = false;  // when done
};
[[nodiscard]] ClipCheck checkClipping(const ForecastSource &source, const Coefficients &coefficients,
                                      std::int16_t outputLevel, std::stop_token stop = {});

}  // namespace velmora
