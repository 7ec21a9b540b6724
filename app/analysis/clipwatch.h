// SPDX-License-Identifier: GPL-3.0-or-later
// clipwatch.h - what a run at the section's present settings would clip,
// kept up to date in the background for the audition window, and the
// "Safe level" search that sets the fader where nothing clips.
//
// Contract:
//   - settingsChanged() after every change of the knobs, the range toggle,
//     the fader or the frequency parameters, and whenever the version on
//     show changes: the forecast under way stops and one for the new
//     settings begins, over the run's input (the version on show, its data
//     offset and length as the session holds them) with the coefficients and
//     the output level a run would take. Meanwhile the text says it is being
//     worked out; a result of settings that have moved on is never shown.
//   - Where no run would happen (no file, a gain of 0, a file a run
//     refuses) nothing is forecast, a neutral text shows and "Safe level" is
//     disabled.
//   - Results reach the user interface only through UserInterface::post, on
//     the user-interface thread; a task still posted when this object has
//     gone does nothing.
//   - findSafeLevel() searches the highest clean level in the background,
//     with the button disabled meanwhile; any change of the settings drops
//     the search. Its level goes to `moveFader`, the path a fader movement
//     takes. Where even 0 % clips, or 100 % does not clip (nothing needs
//     lowering), the text says so and the fader stays.
//   - A run's input that ends before its sound data (a file shortened since
//     it was opened) fails the run; the forecast says so, with how much is
//     missing, instead of a count, and "Safe level" is disabled.
//   - cancel() returns once nothing reads a file any more. letGo() does the
//     same before a file is written, and takeUp() after it forecasts again
//     where letGo() stopped a forecast or a search, or where the run's input
//     has changed meanwhile; else the text on show stands.
//   - The text on show and whether "Safe level" may be used are kept here
//     alone: showAgain() tells them once more, to an audition window made
//     later.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "analysis/clipforecast.h"
#include "basics/latestjob.h"
#include "core/session.h"
#include "core/userinterface.h"

namespace velmora {

// "Peak after EQ −0.4 dBFS · 0 samples out of range"
[[nodiscard]] std::string clipForecastText(const ClipForecast &forecast);

// "A run would fail: the sound data ends 881044 bytes early"; without the
// count when the file's size cannot be had.
[[nodiscard]] std::string inputShortText(std::optional<std::uint64_t> missingBytes);

inline constexpr std::string_view kForecasting = "Peak after EQ: being worked out";
inline constexpr std::string_view kNoRunAtGainZero = "No run at a gain of 0";
inline constexpr std::string_view kNoRunForFile = "No run for this file";
inline constexpr std::string_view kForecastFailed = "Peak after EQ: the file could not be read";
inline constexpr std::string_view kSafeLevelFailed = "Safe level: the file could not be read";
inline constexpr std::string_view kNothingToLower = "Nothing clips at 100 %: the fader stays";
inline constexpr std::string_view kEvenSilenceClips = "Even 0 % clips: the fader stays";

class ClipWatch {
public:
    // Stand-ins for forecastClipping and safeLevel in tests (null: the real ones).
    using Forecast = std::function<ClipForecast(const ForecastSource &, const Coefficients &, std::int16_t,
                                                std::stop_token)>;
    using Search = std::function<SafeLevel(const ForecastSource &, const Coefficients &, std::stop_token)>;
    using MoveFader = std::function<void(std::int16_t outputLevel)>;

    // `watching` false: nothing is ever forecast or shown (tests of other background work).
    ClipWatch(const SessionState &s, UserInterface &ui, MoveFader moveFader, Forecast forecast = {},
              Search search = {}, bool watching = true);
    ~ClipWatch();
    ClipWatch(const ClipWatch &) = delete;
    ClipWatch &operator=(const ClipWatch &) = delete;

    void settingsChanged();
    void findSafeLevel();
    void cancel();
    void letGo();
    void takeUp();
    void showAgain();

private:
    // A forecast and, when its input ends early, the bytes the file lacks.
    struct Outcome {
        ClipForecast forecast;
        std::optional<std::uint64_t> missingBytes;
    };
    struct Settings {
        ForecastSource source;
        Coefficients coefficients;
        std::int16_t outputLevel = 100;
    };
    [[nodiscard]] std::optional<std::string_view> noRun() const;
    [[nodiscard]] Settings settingsOfRun() const;
    void takeForecast();  // on the user-interface thread, from the posted tasks
    void takeSafeLevel();
    [[nodiscard]] bool sameInputAsShown() const;
    [[nodiscard]] std::string textOnShow() const;  // the forecast's line, and the search's note under it
    void show(std::string line, bool clips);
    void showNote(std::string_view note);
    void setSearching(bool searching);
    void enableSafeLevel(bool enabled);

    const SessionState &s_;
    UserInterface &ui_;
    MoveFader moveFader_;
    Forecast forecast_;
    Search search_;
    bool watching_ = true;
    std::string line_;  // the forecast's text on show
    std::string note_;  // what the last search says, under it, until the settings change
    bool clips_ = false;
    bool safeLevelEnabled_ = false;
    bool forecasting_ = false;  // a forecast's result is still to come
    bool searching_ = false;
    bool interrupted_ = false;  // letGo() stopped a forecast or a search
    // What the text on show was worked out for: the run's input and why no run would happen.
    ForecastSource shownInput_;
    std::optional<std::string_view> shownRefusal_;
    bool inputShort_ = false;  // the forecast on show found the run's input short
    // Lets a posted task know whether this object is still there; both live
    // and die on the user-interface thread.
    std::shared_ptr<ClipWatch *> self_;
    // Last: their workers are joined before the rest goes.
    LatestJob<Outcome> forecastJob_;
    LatestJob<SafeLevel> searchJob_;
};

}  // namespace velmora
