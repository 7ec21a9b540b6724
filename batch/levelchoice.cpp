// SPDX-License-Identifier: GPL-3.0-or-later
// levelchoice.cpp - the highest output level that does not clip.
#include "levelchoice.h"

namespace velmora::batch {

namespace {

// Chooses an output level from clip forecasts. A forecast at the requested level decides first: if
// nothing is out of range, that level stands. Otherwise levelWithoutClipping searches below it at
// once, while levelToTryBelow prefers a quick estimate and searches only when there is none. An
// estimate is provisional until a run at it stays in range and LevelTrial finds that the level
// just above clips; failing that, levelSearchedBelow can start from the forecast already made.
constexpr const char *kUnreadable = "the samples could not be read to find a level that does not clip";

LevelChoice chosen(std::int16_t level, std::optional<ClipForecast> forecast = std::nullopt) {
    return {LevelChoice::Status::chosen, level, std::move(forecast), {}};
}

LevelChoice clipsAtEveryLevel() {
    return {LevelChoice::Status::clipsAtEveryLevel, std::nullopt, std::nullopt, "clips even at level 0"};
}

}  // namespace

LevelChoice unreadableLevel() {
    return {LevelChoice::Status::unreadable, std::nullopt, std::nullopt, kUnreadable};
}

LevelChoice levelSearchedBelow(const ForecastSource &source, const Coefficients &c, std::int16_t requested,
                               const ClipForecast &atRequested) {
    const CleanLevel below = cleanLevelBelow(source, c, requested, atRequested);
    // The status comes first: an absent level means that every level clips only if the search was
    // completed.
    if (below.status != ForecastStatus::done) return unreadableLevel();
    if (!below.level) return clipsAtEveryLevel();
    return chosen(*below.level, below.forecast);
}

LevelToTry levelToTryBelow(const ForecastSource &source, const Coefficients &c, std::int16_t requested,
                           const ClipForecast &atRequested) {
    LevelToTry below;
    below.atRequested = atRequested;
    if (atRequested.status != ForecastStatus::done) {
        // `known` stays true here even though no level was found, so a caller must look at the
        // choice's status before using its level.
        below.choice = unreadableLevel();
    } else if (atRequested.outOfRange == 0) {
        below.choice = chosen(requested, atRequested);
    } else if (const std::optional<std::int16_t> estimate = estimatedCleanLevel(c, requested, atRequested)) {
        // No forecast goes with the level, since no pass has been made at it.
        below.choice = chosen(*estimate);
        below.known = false;
    } else {
        below.choice = levelSearchedBelow(source, c, requested, atRequested);
    }
    return below;
}

LevelToTry levelToTry(const ForecastSource &source, const Coefficients &c, std::int16_t requested) {
    return levelToTryBelow(source, c, requested, forecastClipping(source, c, requested));
}

LevelChoice levelWithoutClipping(const ForecastSource &source, const Coefficients &c,
                                 std::int16_t requested) {
    const ClipForecast atRequested = forecastClipping(source, c, requested);
    if (atRequested.status != ForecastStatus::done) return unreadableLevel();
    if (atRequested.outOfRange == 0) return chosen(requested, atRequested);
    return levelSearchedBelow(source, c, requested, atRequested);
}

LevelTrial::LevelTrial(const ForecastSource &source, const Coefficients &coefficients, std::int16_t above,
                       std::int16_t requested, bool apart) {
    // With 100 requested, an estimate of 99 has 100 above it, which needs no measuring; an
    // estimate of 87 has 88 measured. Leaving above_ empty makes borneOut answer true.
    if (above >= requested) return;
    // The source and coefficients are captured by copy, because the measure may run on another
    // thread after this constructor has returned.
    above_.emplace([source, coefficients, above](
                       std::stop_token stop) { return checkClipping(source, coefficients, above, stop); },
                   apart);
}

LevelTrial::~LevelTrial() = default;

bool LevelTrial::borneOut() {
    if (!above_) return true;
    // Taking the result empties the future, which is why a second call is not allowed.
    const ClipCheck check = above_->take();
    // A check that could not be completed counts as not borne out, so a failed read never confirms
    // an estimate.
    return check.status == ForecastStatus::done && check.clips;
}

std::string levelMessage(std::int16_t used, std::int16_t requested) {
    const std::string level = "level " + std::to_string(used);
    if (used == requested) return level + " (nothing clips)";
    return level + " (lowered from " + std::to_string(requested) + " so that nothing clips)";
}

}  // namespace velmora::batch
