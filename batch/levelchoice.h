// SPDX-License-Identifier: GPL-3.0-or-later
// levelchoice.h - the output level of a --no-clip run: the level asked for
// when nothing clips at it, else the highest one below it at which nothing
// does, worked out with the clip forecast (the engine's own arithmetic).
//
// A run can bear a level out itself: its own flag says that nothing it wrote
// is out of range. So the level asked for may be run at once, with the
// forecast at it beside the run for the level below, should it clip. Below
// a level that clips, the level the forecast's peak points to is usually the
// answer, and a run at it is kept when its flag and a pass beside it, that
// one percent more clips, bear that out. Only when either does not hold is
// the level searched for before another run.
#pragma once

#include <cstdint>
#include <future>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <utility>

#include "analysis/clipforecast.h"
#include "core/session.h"

namespace velmora::batch {

struct LevelChoice {
    enum class Status { chosen, clipsAtEveryLevel, unreadable };
    Status status = Status::chosen;
    std::optional<std::int16_t> level;  // when chosen
    // The forecast at `level`, from the pass that chose it, when one did.
    std::optional<ClipForecast> forecast;
    std::string failure;  // when not chosen, for the user
};

// The level found before anything is written.
[[nodiscard]] LevelChoice levelWithoutClipping(const ForecastSource &source, const Coefficients &coefficients,
                                               std::int16_t requested);

// The level a run tries first: chosen and `known` when the forecast at the
// level asked for finds nothing clips; chosen and not known when it is the
// estimate below, for the run at it to bear out (see LevelTrial).
struct LevelToTry {
    LevelChoice choice;
    bool known = true;
    ClipForecast atRequested;  // when done: the search below starts from it
};
[[nodiscard]] LevelToTry levelToTry(const ForecastSource &source, const Coefficients &coefficients,
                                    std::int16_t requested);
// The samples could not be read (or not as a run read them) to find a level.
[[nodiscard]] LevelChoice unreadableLevel();

// The same from the forecast at the level asked for, once a run at it clipped.
[[nodiscard]] LevelToTry levelToTryBelow(const ForecastSource &source, const Coefficients &coefficients,
                                         std::int16_t requested, const ClipForecast &atRequested);

// A measure of the input beside a run of it: on a thread of its own when
// `apart` and one can be had, else on the caller's when taken. Left
// untaken, it is stopped within a block and waited for.
template <class Result>
class BesideTheRun {
public:
    // `measure(stop)` gives the result.
    template <class Measure>
    BesideTheRun(Measure measure, bool apart) {
        auto bound = [measure = std::move(measure), stop = stop_.get_token()] { return measure(stop); };
        if (apart) {
            try {
                result_ = std::async(std::launch::async, bound);
                return;
            } catch (const std::system_error &) {}
        }
        result_ = std::async(std::launch::deferred, bound);
    }
    ~BesideTheRun() { stop_.request_stop(); }
    BesideTheRun(const BesideTheRun &) = delete;
    BesideTheRun &operator=(const BesideTheRun &) = delete;

    // Once only.
    [[nodiscard]] Result take() { return result_.get(); }

private:
    std::stop_source stop_;
    std::future<Result> result_;
};

// The level searched for below `requested` after a run at the estimate was
// not borne out, from the forecast at `requested`.
[[nodiscard]] LevelChoice levelSearchedBelow(const ForecastSource &source, const Coefficients &coefficients,
                                             std::int16_t requested, const ClipForecast &atRequested);

// Whether one percent above an estimated level clips, measured beside the
// run at the estimate: on a thread of its own when `apart` and one can be
// had, else on the caller's when taken. Left untaken, it is stopped within
// a block and waited for.
class LevelTrial {
public:
    // `above` is the level one percent over the estimate; at `requested`
    // it is known to clip already and is not measured.
    LevelTrial(const ForecastSource &source, const Coefficients &coefficients, std::int16_t above,
               std::int16_t requested, bool apart);
    ~LevelTrial();
    LevelTrial(const LevelTrial &) = delete;
    LevelTrial &operator=(const LevelTrial &) = delete;

    // Whether the estimate is the highest level that does not clip, given
    // the run's own word that nothing it wrote at it was out of range. Once only.
    [[nodiscard]] bool borneOut();

private:
    std::optional<BesideTheRun<ClipCheck>> above_;  // none: known to clip
};

// "level 87 (lowered from 100 so that nothing clips)" or "level 100 (nothing clips)".
[[nodiscard]] std::string levelMessage(std::int16_t used, std::int16_t requested);

}  // namespace velmora::batch
