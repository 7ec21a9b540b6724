// SPDX-License-Identifier: GPL-3.0-or-later
// clipwatch.cpp - the clip forecast of the present settings and the safe
// level search, on worker threads, shown on the user-interface thread.
#include "analysis/clipwatch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "files/run.h"

namespace velmora {

namespace {

constexpr std::string_view kMinus = "\u2212";
constexpr std::string_view kMiddleDot = " \u00B7 ";

// One decimal, with a real minus sign; minus infinity for a silent output.
std::string dbfsText(double dbfs) {
    if (std::isinf(dbfs) && dbfs < 0) return std::string(kMinus) + "\u221E";
    const long tenths = std::lround(dbfs * 10.0);
    char digits[32];
    std::snprintf(digits, sizeof digits, "%ld.%ld", std::labs(tenths) / 10, std::labs(tenths) % 10);
    // A level above full scale carries its sign, as one below does: "+4.8".
    return (tenths < 0 ? std::string(kMinus) : tenths > 0 ? std::string("+") : std::string()) + digits;
}

std::string samplesText(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " sample" : " samples");
}

// The posted task of a worker's result: runs `take` unless the watch has gone.
template <class Take>
std::function<void()> postTo(UserInterface &ui, const std::shared_ptr<ClipWatch *> &self, Take take) {
    return [&ui, self = std::weak_ptr<ClipWatch *>(self), take] {
        ui.post([self, take] {
            if (const auto alive = self.lock()) take(**alive);
        });
    };
}

// What the file at `source` lacks of the range a run reads; nothing when its size cannot be had.
std::optional<std::uint64_t> missingBytesOf(const ForecastSource &source) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(source.path, error);
    if (error) return std::nullopt;
    const auto end =
        static_cast<std::uintmax_t>(std::max<std::int64_t>(source.dataOffset + source.dataLength, 0));
    if (size >= end) return std::nullopt;
    return end - size;
}

}  // namespace

std::string inputShortText(std::optional<std::uint64_t> missingBytes) {
    return "A run would fail: the sound data ends " +
           (missingBytes ? std::to_string(*missingBytes) + (*missingBytes == 1 ? " byte " : " bytes ")
                         : std::string()) +
           "early";
}

std::string clipForecastText(const ClipForecast &forecast) {
    return "Peak after EQ " + dbfsText(forecast.peakDbfs) + " dBFS" + std::string(kMiddleDot) +
           samplesText(forecast.outOfRange) + " out of range";
}

ClipWatch::ClipWatch(const SessionState &s, UserInterface &ui, MoveFader moveFader, Forecast forecast,
                     Search search, bool watching)
    : s_(s),
      ui_(ui),
      moveFader_(std::move(moveFader)),
      forecast_(forecast ? std::move(forecast) : Forecast(forecastClipping)),
      search_(search ? std::move(search) : Search(safeLevel)),
      watching_(watching),
      self_(std::make_shared<ClipWatch *>(this)),
      forecastJob_(postTo(ui, self_, [](ClipWatch &w) { w.takeForecast(); })),
      searchJob_(postTo(ui, self_, [](ClipWatch &w) { w.takeSafeLevel(); })) {}

ClipWatch::~ClipWatch() = default;

std::optional<std::string_view> ClipWatch::noRun() const {
    if (!watching_) return std::string_view();
    if (s_.sourcePath.empty()) return std::string_view();
    if (s_.gain == 0) return kNoRunAtGainZero;
    if (runRefusal(s_.gain, s_.bitsPerSample, s_.sampleRate, s_.channels)) return kNoRunForFile;
    return std::nullopt;
}

ClipWatch::Settings ClipWatch::settingsOfRun() const {
    return {{versionOnShow(s_), s_.dataOffset, s_.dataLength, s_.channels}, s_.coefficients, s_.outputLevel};
}

void ClipWatch::settingsChanged() {
    searchJob_.cancel();  // a level found for the settings that were is no answer now
    searching_ = false;
    inputShort_ = false;
    note_.clear();
    if (!watching_) return;
    const std::optional<std::string_view> refusal = noRun();
    shownInput_ = settingsOfRun().source;
    shownRefusal_ = refusal;
    if (refusal) {
        forecastJob_.cancel();
        forecasting_ = false;
        show(std::string(*refusal), false);
        enableSafeLevel(false);
        return;
    }
    show(std::string(kForecasting), false);
    enableSafeLevel(true);
    forecasting_ = true;
    forecastJob_.start(
        [forecast = forecast_, run = settingsOfRun()](std::stop_token stop) -> std::optional<Outcome> {
            ClipForecast f = forecast(run.source, run.coefficients, run.outputLevel, stop);
            if (f.status == ForecastStatus::cancelled) return std::nullopt;
            const bool shortInput = f.status == ForecastStatus::done && f.inputShort;
            return Outcome{f, shortInput ? missingBytesOf(run.source) : std::nullopt};
        });
}

void ClipWatch::findSafeLevel() {
    if (searching_ || inputShort_ || noRun()) return;
    setSearching(true);
    searchJob_.start([search = search_, run = settingsOfRun()](std::stop_token stop) {
        SafeLevel level = search(run.source, run.coefficients, stop);
        return level.status == ForecastStatus::cancelled ? std::nullopt : std::optional(level);
    });
}

void ClipWatch::cancel() {
    forecastJob_.cancel();
    searchJob_.cancel();
    if (searching_) setSearching(false);
}

void ClipWatch::letGo() {
    interrupted_ = interrupted_ || forecasting_ || searching_;
    forecastJob_.cancel();
    searchJob_.cancel();
    searching_ = false;  // the button shows as it was until takeUp()
}

void ClipWatch::takeUp() {
    const bool again = interrupted_ || !sameInputAsShown();
    interrupted_ = false;
    if (again) settingsChanged();
}

bool ClipWatch::sameInputAsShown() const {
    const ForecastSource now = settingsOfRun().source;
    return now.path == shownInput_.path && now.dataOffset == shownInput_.dataOffset &&
           now.dataLength == shownInput_.dataLength && now.channels == shownInput_.channels &&
           noRun() == shownRefusal_;
}

void ClipWatch::showAgain() {
    ui_.showClipForecast(textOnShow(), clips_);
    ui_.setSafeLevelEnabled(safeLevelEnabled_);
}

void ClipWatch::takeForecast() {
    const std::optional<Outcome> outcome = forecastJob_.take();
    if (!outcome) return;  // taken already, or the settings have moved on since
    forecasting_ = false;
    const ClipForecast &forecast = outcome->forecast;
    if (forecast.status == ForecastStatus::failed) {
        show(std::string(kForecastFailed), false);
    } else if (forecast.inputShort) {
        // The run fails on such an input: no count of what it would clip, no level to seek.
        inputShort_ = true;
        show(inputShortText(outcome->missingBytes), false);
        enableSafeLevel(false);
    } else {
        show(clipForecastText(forecast), forecast.outOfRange > 0);
    }
}

void ClipWatch::takeSafeLevel() {
    const std::optional<SafeLevel> found = searchJob_.take();
    if (!found) return;
    setSearching(false);
    if (found->status == ForecastStatus::failed)
        showNote(kSafeLevelFailed);
    else if (!found->level)
        showNote(kEvenSilenceClips);
    else if (*found->level >= kHighestOutputLevel)
        showNote(kNothingToLower);
    else
        moveFader_(*found->level);  // the fader's handler starts the forecast at the new level
}

void ClipWatch::show(std::string line, bool clips) {
    line_ = std::move(line);
    clips_ = clips;
    ui_.showClipForecast(textOnShow(), clips_);
}

std::string ClipWatch::textOnShow() const {
    return note_.empty() ? line_ : line_ + "\n" + note_;
}

void ClipWatch::showNote(std::string_view note) {
    note_ = note;
    show(line_, clips_);
}

void ClipWatch::setSearching(bool searching) {
    searching_ = searching;
    enableSafeLevel(!searching && !inputShort_);
}

void ClipWatch::enableSafeLevel(bool enabled) {
    safeLevelEnabled_ = enabled;
    ui_.setSafeLevelEnabled(enabled);
}

}  // namespace velmora
