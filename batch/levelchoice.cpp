// SPDX-License-Identifier: GPL-3.0-or-later
// levelchoice.cpp - the highest output level that does not clip.
#include "levelchoice.h"

#include <system_error>

namespace velmora::batch {

namespace {

constexpr const char *kUnreadable = "the samples could not be read to find a level that does not clip";

LevelChoice chosen(std::int16_t level, std::optional<ClipForecast> forecast = std::nullopt) {
    return {LevelChoice::Status::chosen, level, std::move(forecast), {}};
}

LevelChoice unreadable() {
    return {LevelChoice::Status::unreadable, std::nullopt, std::nullopt, kUnreadable};
}

LevelChoice clipsAtEveryLevel() {
    return {LevelChoice::Status::clipsAtEveryLevel, std::nullopt, std::nullopt, "clips even at level 0"};
}

}  // namespace

LevelChoice levelWithoutClipping(const ForecastSource &source, const Coefficients &c,
                                 std::int16_t requested) {
    const ClipForecast atRequested = forecastClipping(source, c, requested);
    if (atRequested.status != ForecastStatus::done) return unreadable();
    if (atRequested.outOfRange == 0) return chosen(requested, atRequested);
    const CleanLevel below = cleanLevelBelow(source, c, requested, atRequested);
    if (below.status != ForecastStatus::done) return unreadable();
    if (!below.level) return clipsAtEveryLevel();
    return chosen(*below.level, below.forecast);
}

ForecastBesideTheRun::ForecastBesideTheRun(const ForecastSource &source, const Coefficients &coefficients,
                                           std::int16_t level) {
    auto measure = [source, coefficients, level, stop = stop_.get_token()] {
        return forecastClipping(source, coefficients, level, stop);
    };
    try {
        forecast_ = std::async(std::launch::async, measure);
    } catch (const std::system_error &) {
        forecast_ = std::async(std::launch::deferred, measure);
    }
}

ForecastBesideTheRun::~ForecastBesideTheRun() {
    stop_.request_stop();
}

ClipForecast ForecastBesideTheRun::take() {
    return forecast_.get();
}

std::string levelMessage(std::int16_t used, std::int16_t requested) {
    const std::string level = "level " + std::to_string(used);
    if (used == requested) return level + " (nothing clips)";
    return level + " (lowered from " + std::to_string(requested) + " so that nothing clips)";
}

}  // namespace velmora::batch
