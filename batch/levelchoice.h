// SPDX-License-Identifier: GPL-3.0-or-later
// levelchoice.h - the output level of a --no-clip run: the level asked for
// when nothing clips at it, else the highest one below it at which nothing
// does, worked out with the clip forecast (the engine's own arithmetic)
// before anything is written.
#pragma once

#include <cstdint>
#include <future>
#include <optional>
#include <stop_token>
#include <string>

#include "analysis/clipforecast.h"
#include "core/session.h"

namespace velmora::batch {

struct LevelChoice {
    enum class Status { chosen, clipsAtEveryLevel, unreadable };
    Status status = Status::chosen;
    std::optional<std::int16_t> level;  // when chosen
    // The forecast at `level`, from the pass that chose it: the report uses it.
    std::optional<ClipForecast> forecast;
    std::string failure;  // when not chosen, for the user
};

[[nodiscard]] LevelChoice levelWithoutClipping(const ForecastSource &source, const Coefficients &coefficients,
                                               std::int16_t requested);

// The forecast --report checks a written file against, measured on a thread
// of its own while the run writes (on the caller's, when no thread can be
// had): the run and the forecast read the same input side by side. Left
// untaken, it is stopped within a block and waited for.
class ForecastBesideTheRun {
public:
    ForecastBesideTheRun(const ForecastSource &source, const Coefficients &coefficients, std::int16_t level);
    ~ForecastBesideTheRun();
    ForecastBesideTheRun(const ForecastBesideTheRun &) = delete;
    ForecastBesideTheRun &operator=(const ForecastBesideTheRun &) = delete;

    // Once only.
    [[nodiscard]] ClipForecast take();

private:
    std::stop_source stop_;
    std::future<ClipForecast> forecast_;
};

// "level 87 (lowered from 100 so that nothing clips)" or "level 100 (nothing clips)".
[[nodiscard]] std::string levelMessage(std::int16_t used, std::int16_t requested);

}  // namespace velmora::batch
