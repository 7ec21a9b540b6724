// SPDX-License-Identifier: GPL-3.0-or-later
// clipforecast.cpp - passes over a source's sample data with the engine's
// measuring recursion, at one or several output levels at once.
#include "analysis/clipforecast.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <future>
#include <memory>
#include <system_error>
#include <vector>

#include "clipmeasure.h"
#include "files/fileio.h"
#include "filterkernel.h"

static_assert(std::endian::native == std::endian::little, "samples are measured as read");

namespace velmora {
namespace {

using tessaro12::ClipMeasure;
using tessaro12::Section;
using tessaro12::SectionState;

// Whole frames in every block but the last; small enough that a stop is
// seen within about a millisecond.
constexpr std::size_t kBlockValues = 32768;
// Where a positive output stops converting; the estimate of a safe level
// measures from it.
constexpr long double kPositiveLimit = 32767.5L;

// One output level's recursion, for each channel.
struct LevelPass {
    LevelPass(const Coefficients &c, std::int16_t outputLevel)
        : level(outputLevel), section(tessaro12::scaledSection(c.b0, c.b1, c.b2, c.a1, c.a2, outputLevel)) {}

    std::int16_t level;
    Section section;
    SectionState left, right;
    ClipMeasure leftMeasure, rightMeasure;

    void measure(const std::int16_t *values, std::size_t count, int channels) {
        if (channels == 1)
            tessaro12::measureMono(values, count, section, left, leftMeasure);
        else
            tessaro12::measureStereo(values, count, section, left, leftMeasure, section, right, rightMeasure);
    }
    [[nodiscard]] double peak() const { return std::max(leftMeasure.peak, rightMeasure.peak); }
    [[nodiscard]] std::uint64_t outOfRange() const {
        return leftMeasure.outOfRange + rightMeasure.outOfRange;
    }
    [[nodiscard]] bool clips() const { return outOfRange() > 0; }
};

struct Passes {
    ForecastStatus status = ForecastStatus::done;
    bool inputShort = false;
    std::vector<LevelPass> levels;
};

Passes unfinished(ForecastStatus status) {
    Passes passes;
    passes.status = status;
    return passes;
}

bool isUsable(const ForecastSource &source) {
    return (source.channels == 1 || source.channels == 2) && source.dataOffset >= 0 && source.dataLength >= 0;
}

// How far a pass goes: to the end, or (where only whether a level clips
// matters) until every level has clipped.
enum class Extent { whole, untilEachClips };

// One read of the file, every level's recursion over each block.
Passes measureLevels(const ForecastSource &source, const Coefficients &c,
                     const std::vector<std::int16_t> &levels, const std::stop_token &stop,
                     Extent extent = Extent::whole) {
    Passes passes;
    if (!isUsable(source)) return unfinished(ForecastStatus::failed);
    const ReadOnlyFile file(source.path);
    struct stat info {};
    if (file.fd() < 0 || ::fstat(file.fd(), &info) != 0 || S_ISDIR(info.st_mode))
        return unfinished(ForecastStatus::failed);
    ::posix_fadvise(file.fd(), source.dataOffset, source.dataLength, POSIX_FADV_SEQUENTIAL);
    for (std::int16_t level : levels) passes.levels.emplace_back(c, level);

    const auto block = std::make_unique<std::int16_t[]>(kBlockValues);
    const auto total = static_cast<std::uint64_t>(source.dataLength / 2);
    for (std::uint64_t done = 0; done < total;) {
        if (stop.stop_requested()) return unfinished(ForecastStatus::cancelled);
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockValues, total - done));
        const std::size_t bytes = count * sizeof(std::int16_t);
        auto *raw = reinterpret_cast<char *>(block.get());
        const long long got =
            passes.inputShort ? 0 : readAt(file.fd(), raw, bytes, source.dataOffset + 2 * done);
        if (got < 0) return unfinished(ForecastStatus::failed);
        if (static_cast<std::size_t>(got) < bytes) {
            // What the file lacks a run filters as silence.
            std::memset(raw + got, 0, bytes - static_cast<std::size_t>(got));
            passes.inputShort = true;
        }
        for (LevelPass &pass : passes.levels) pass.measure(block.get(), count, source.channels);
        done += count;
        if (extent == Extent::untilEachClips &&
            std::all_of(
                passes.levels.begin(), passes.levels.end(), [](const LevelPass &p) { return p.clips(); }))
            break;
    }
    return passes;
}

// The same as one read for all levels, with each level read and measured on
// a thread of its own: the passes share nothing but the stop token. Where no
// thread can be had, the level is measured on this one.
Passes measureLevelsApart(const ForecastSource &source, const Coefficients &c,
                          const std::vector<std::int16_t> &levels, const std::stop_token &stop,
                          Extent extent = Extent::whole) {
    std::vector<std::future<Passes>> apart;
    for (std::int16_t level : levels) {
        const auto one = [&source, &c, &stop, level, extent] {
            return measureLevels(source, c, {level}, stop, extent);
        };
        try {
            apart.push_back(std::async(std::launch::async, one));
        } catch (const std::system_error &) {
            std::promise<Passes> here;
            here.set_value(one());
            apart.push_back(here.get_future());
        }
    }
    Passes all;
    for (std::future<Passes> &f : apart) {
        Passes one = f.get();
        if (one.status != ForecastStatus::done && all.status != ForecastStatus::failed)
            all.status = one.status;
        all.inputShort = all.inputShort || one.inputShort;
        for (LevelPass &pass : one.levels) all.levels.push_back(pass);
    }
    if (all.status != ForecastStatus::done) all.levels.clear();
    return all;
}

double dbfsOf(double peak) {
    return 20.0 * std::log10(peak / kFullScale);
}

ClipForecast forecastOf(const LevelPass &pass, bool inputShort) {
    ClipForecast forecast;
    forecast.peak = pass.peak();
    forecast.peakDbfs = dbfsOf(pass.peak());
    forecast.outOfRange = pass.outOfRange();
    forecast.inputShort = inputShort;
    return forecast;
}

// The largest level whose outputs, scaled from those at `measured`, stay
// below the positive limit; at most `measured`.
std::int16_t estimatedSafeLevel(long double peakAtMeasured, std::int16_t measured) {
    const long double ratio = kPositiveLimit / peakAtMeasured * measured;
    if (!std::isfinite(ratio)) return measured;
    return static_cast<std::int16_t>(
        std::clamp<long double>(std::ceil(ratio) - 1, kLowestOutputLevel, measured));
}

bool allFinite(const Coefficients &c) {
    return std::isfinite(c.b0) && std::isfinite(c.b1) && std::isfinite(c.b2) && std::isfinite(c.a1) &&
           std::isfinite(c.a2);
}

// With finite coefficients the lowest level's outputs are all exactly 0.
bool lowestIsSilent(const Coefficients &c) {
    return allFinite(c) && kLowestOutputLevel == 0;
}

// What the lowest level gives when it is known to be silent.
ClipForecast silentForecast(bool inputShort) {
    ClipForecast forecast;
    forecast.inputShort = inputShort;
    return forecast;
}

// The levels of a measure as the search takes them, each with its forecast.
MeasuredLevels measuredOf(const Passes &passes) {
    MeasuredLevels measured;
    measured.status = passes.status;
    for (const LevelPass &pass : passes.levels)
        measured.levels.push_back(
            {pass.level, pass.peak(), pass.clips(), forecastOf(pass, passes.inputShort)});
    return measured;
}

// The real measure of the search: the first read, whose peak gives the
// estimate, goes through the whole file; after it a level that clips is known
// to at its first clipped block.
MeasureLevels measureOf(const ForecastSource &source, const Coefficients &coefficients,
                        const std::stop_token &stop, Extent firstExtent) {
    return [&source, &coefficients, &stop, extent = firstExtent](
               const std::vector<std::int16_t> &levels) mutable {
        const Passes passes = measureLevelsApart(source, coefficients, levels, stop, extent);
        extent = Extent::untilEachClips;
        return measuredOf(passes);
    };
}

// Held throughout: nothing clips at `clean`, something does at `clipping`;
// the answer is found where the two are one percent apart. The measure at
// `clean`, once one was taken, is handed back with it.
struct Bounds {
    std::int16_t clean, clipping;
    long double peakAtClipping;
};

struct Boundary {
    ForecastStatus status = ForecastStatus::done;
    std::int16_t clean = kLowestOutputLevel;
    std::optional<MeasuredLevels::Level> cleanLevel;
};

Boundary boundaryBetween(Bounds b, const MeasureLevels &measure) {
    Boundary found;
    // The estimate and the two levels above it: the estimate measures from
    // the positive limit, and a negative peak may allow one percent more.
    const std::int16_t estimate = estimatedSafeLevel(b.peakAtClipping, b.clipping);
    std::vector<std::int16_t> next = {
        estimate, static_cast<std::int16_t>(estimate + 1), static_cast<std::int16_t>(estimate + 2)};
    while (b.clipping - b.clean > 1) {
        std::erase_if(next, [&](std::int16_t level) { return level <= b.clean || level >= b.clipping; });
        // Rounding so far off the estimate that bisection has to find it.
        if (next.empty()) next = {static_cast<std::int16_t>((b.clean + b.clipping) / 2)};
        const MeasuredLevels passes = measure(next);
        if (passes.status != ForecastStatus::done) return {passes.status, b.clean, std::nullopt};
        for (const MeasuredLevels::Level &pass : passes.levels) {
            if (pass.level <= b.clean || pass.level >= b.clipping) continue;
            if (pass.clips) {
                b.clipping = pass.level;
            } else {
                b.clean = pass.level;
                found.cleanLevel = pass;
            }
        }
        next.clear();
    }
    found.clean = b.clean;
    if (found.cleanLevel && found.cleanLevel->level != b.clean) found.cleanLevel.reset();
    return found;
}

}  // namespace

ClipForecast forecastClipping(const ForecastSource &source, const Coefficients &coefficients,
                              std::int16_t outputLevel, std::stop_token stop) {
    const Passes passes = measureLevels(source, coefficients, {outputLevel}, stop);
    if (passes.status != ForecastStatus::done) {
        ClipForecast forecast;
        forecast.status = passes.status;
        return forecast;
    }
    return forecastOf(passes.levels.front(), passes.inputShort);
}

SafeLevel searchSafeLevel(bool lowestIsSilent, const MeasureLevels &measure) {
    std::vector<std::int16_t> first = {kHighestOutputLevel};
    if (!lowestIsSilent) first.push_back(kLowestOutputLevel);
    const MeasuredLevels full = measure(first);
    if (full.status != ForecastStatus::done) return {full.status, std::nullopt};
    if (!full.levels[0].clips) return {ForecastStatus::done, kHighestOutputLevel};
    if (!lowestIsSilent && full.levels[1].clips) return {ForecastStatus::done, std::nullopt};
    const Boundary found =
        boundaryBetween({kLowestOutputLevel, kHighestOutputLevel, full.levels[0].peak}, measure);
    if (found.status != ForecastStatus::done) return {found.status, std::nullopt};
    return {ForecastStatus::done, found.clean};
}

SafeLevel safeLevel(const ForecastSource &source, const Coefficients &coefficients, std::stop_token stop) {
    return searchSafeLevel(lowestIsSilent(coefficients),
                           measureOf(source, coefficients, stop, Extent::whole));
}

CleanLevel cleanLevelBelow(const ForecastSource &source, const Coefficients &coefficients,
                           std::int16_t clipping, const ClipForecast &atClipping, std::stop_token stop) {
    CleanLevel result;
    if (clipping <= kLowestOutputLevel) return result;
    const bool silent = lowestIsSilent(coefficients);
    std::optional<LevelPass> lowest;
    bool inputShort = atClipping.inputShort;
    if (!silent) {
        const Passes passes = measureLevels(source, coefficients, {kLowestOutputLevel}, stop);
        if (passes.status != ForecastStatus::done) return {passes.status, std::nullopt, std::nullopt};
        if (passes.levels.front().clips()) return result;
        lowest = passes.levels.front();
        inputShort = inputShort || passes.inputShort;
    }
    const Boundary found = boundaryBetween({kLowestOutputLevel, clipping, atClipping.peak},
                                           measureOf(source, coefficients, stop, Extent::untilEachClips));
    if (found.status != ForecastStatus::done) return {found.status, std::nullopt, std::nullopt};
    result.level = found.clean;
    if (found.cleanLevel) {
        result.forecast = found.cleanLevel->forecast;
        result.forecast->inputShort = result.forecast->inputShort || inputShort;
    } else if (lowest) {
        result.forecast = forecastOf(*lowest, inputShort);
    } else {
        result.forecast = silentForecast(inputShort);
    }
    return result;
}

std::optional<std::int16_t> estimatedCleanLevel(const Coefficients &coefficients, std::int16_t clipping,
                                                const ClipForecast &atClipping) {
    if (clipping <= kLowestOutputLevel || !lowestIsSilent(coefficients)) return std::nullopt;
    const std::int16_t estimate = estimatedSafeLevel(atClipping.peak, clipping);
    if (estimate >= clipping) return std::nullopt;
    return estimate;
}

ClipCheck checkClipping(const ForecastSource &source, const Coefficients &coefficients,
                        std::int16_t outputLevel, std::stop_token stop) {
    const Passes passes = measureLevels(source, coefficients, {outputLevel}, stop, Extent::untilEachClips);
    if (passes.status != ForecastStatus::done) return {passes.status, false};
    return {ForecastStatus::done, passes.levels.front().clips()};
}

}  // namespace velmora
