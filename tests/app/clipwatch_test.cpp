// SPDX-License-Identifier: GPL-3.0-or-later
// The clip forecast of the audition window, driven through the program on
// real threads: a forecast of the run's own input and settings after each
// kind of change, stopped and begun again when the settings move on, shown
// only through a task posted to the user-interface thread and never when it
// is stale; nothing at a gain of 0; and "Safe level", whose level a real run
// writes without a sample out of range while one percent more clips.
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <numbers>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/clipwatch.h"
#include "basics/numtext.h"
#include "programtest.h"
#include "rowname.h"

namespace velmora::test {
namespace {

using velmora::test::PrintTo;

// What a forecast or a search was started with.
struct Start {
    ForecastSource source;
    Coefficients coefficients;
    std::int16_t outputLevel = 0;  // not given to a search
};

// Stands in front of the program's forecast and safe level search: notes
// each start and, while held, waits before the real work until let go or
// stopped. A stopped piece of work says so, as the real one does.
class WorkGate {
public:
    ClipWatch::Forecast forecast() {
        return [this](const ForecastSource &source,
                      const Coefficients &c,
                      std::int16_t level,
                      std::stop_token stop) {
            if (!pass({source, c, level}, stop)) return ClipForecast{ForecastStatus::cancelled};
            return forecastClipping(source, c, level, stop);
        };
    }
    // `answer` null: the real search.
    ClipWatch::Search search(std::function<SafeLevel()> answer = {}) {
        return [this, answer](const ForecastSource &source, const Coefficients &c, std::stop_token stop) {
            if (!pass({source, c, 0}, stop)) return SafeLevel{ForecastStatus::cancelled, {}};
            return answer ? answer() : safeLevel(source, c, stop);
        };
    }
    void hold() { setHeld(true); }
    void letGo() { setHeld(false); }
    // Called on the worker as a held piece of work sees its stop; null: nothing.
    void witnessStops(std::function<void()> witness) {
        const std::lock_guard lock(mutex_);
        onStop_ = std::move(witness);
    }

    std::vector<Start> starts() {
        const std::lock_guard lock(mutex_);
        return starts_;
    }
    int stops() {
        const std::lock_guard lock(mutex_);
        return stops_;
    }
    // The worker notes a start some time after the program has begun it.
    [[nodiscard]] bool waitForStarts(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, FakeUi::kPostWait, [&] { return starts_.size() >= count; });
    }

private:
    bool pass(const Start &start, std::stop_token stop) {
        std::unique_lock lock(mutex_);
        starts_.push_back(start);
        changed_.notify_all();
        changed_.wait(lock, stop, [this] { return !held_; });
        if (!stop.stop_requested()) return true;
        ++stops_;
        if (onStop_) onStop_();
        return false;
    }
    void setHeld(bool held) {
        {
            const std::lock_guard lock(mutex_);
            held_ = held;
        }
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool held_ = false;
    std::vector<Start> starts_;
    int stops_ = 0;
    std::function<void()> onStop_;
};

bool operator==(const Coefficients &a, const Coefficients &b) {
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

class ClipWatchTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        env.clipForecast = forecasts.forecast();
        env.safeLevelSearch = searches.search();
        // The monitor's spectrum posts nothing here: its tasks would mix with the forecast's.
        env.spectrumAnalysis = [](const spectrum::SampleData &, std::stop_token) {
            return spectrum::Analysis{spectrum::AnalysisStatus::cancelled, {}};
        };
    }
    void TearDown() override {
        forecasts.letGo();
        searches.letGo();
        ProgramTest::TearDown();
    }

    // A stereo 1010 Hz sine of `amplitude` at 44100 Hz behind an 18-byte
    // format chunk (samples from byte 46): a boost there clips from about a
    // quarter of full scale.
    std::filesystem::path sine(const std::string &name, double amplitude, std::size_t frames = 6000) const {
        std::vector<std::int16_t> values;
        for (std::size_t i = 0; i < frames; ++i)
            for (int c = 0; c < 2; ++c)
                values.push_back(static_cast<std::int16_t>(std::lround(
                    amplitude * std::sin(2.0 * std::numbers::pi * 1010.0 * double(i) / 44100.0 + c))));
        WaveLayout wave;
        wave.channels = 2;
        wave.formatSize = 18;
        wave.samples = samples16(values);
        return sound(name, wave);
    }
    // The file open with the section set for a boost of `gain`, its first forecast shown.
    void openWithBoost(const std::filesystem::path &file, int gain = 12) {
        start();
        open(file);
        setSection(gain);
        waitForForecast();
    }
    // Runs the posted tasks until the forecast of the present settings shows;
    // tasks of forecasts stopped meanwhile show nothing.
    void waitForForecast() {
        while (shown().text == kForecasting) ASSERT_TRUE(ui.runPosted());
    }

    // What a run at the session's present settings would clip, worked out here.
    ClipForecast forecastOnShow() const {
        const SessionState &s = state();
        return forecastClipping(
            {versionOnShow(s), s.dataOffset, s.dataLength, s.channels}, s.coefficients, s.outputLevel);
    }
    const FakeUi::ClipForecastShown &shown() const { return ui.clipForecasts.back(); }
    // The engine's own flags for a run of the version on show at `level`.
    std::uint16_t engineFlagsAt(std::int16_t level) {
        const SessionState &s = state();
        const std::optional<std::uint16_t> flags = engine.filtrastereo(nullptr,
                                                                       versionOnShow(s),
                                                                       (root / "check.raw").string(),
                                                                       s.dataLength,
                                                                       s.dataOffset,
                                                                       s.coefficients,
                                                                       level);
        EXPECT_TRUE(flags.has_value());
        return flags.value_or(0xFFFF);
    }
    // The fader positions the program has set.
    std::vector<std::string> faderSettings() const {
        std::vector<std::string> set;
        for (const std::string &call : ui.calls)
            if (call.starts_with("setFaderPosition")) set.push_back(call);
        return set;
    }
    int outOfRangeMessages() const {
        int count = 0;
        for (const ShownMessage &m : firstLinesOf(ui.messages)) count += m.text == "Samples out of range";
        return count;
    }

    WorkGate forecasts, searches;  // outlive the program, whose workers run them
};

TEST(ClipForecastText, OneDecimalARealMinusAndTheSampleCount) {
    struct Row {
        const char *name;
        double dbfs;
        std::uint64_t outOfRange;
        const char *text;
    };
    const Row rows[] = {
        {"below full scale", -0.43, 0, "Peak after EQ \u22120.4 dBFS \u00B7 0 samples out of range"},
        {"one sample", 0.26, 1, "Peak after EQ +0.3 dBFS \u00B7 1 sample out of range"},
        {"many", 9.96, 12345, "Peak after EQ +10.0 dBFS \u00B7 12345 samples out of range"},
        {"a hair below rounds to nought", -0.04, 0, "Peak after EQ 0.0 dBFS \u00B7 0 samples out of range"},
        {"silence", -INFINITY, 0, "Peak after EQ \u2212\u221E dBFS \u00B7 0 samples out of range"},
    };
    for (const Row &row : rows) {
        ClipForecast f;
        f.peakDbfs = row.dbfs;
        f.outOfRange = row.outOfRange;
        EXPECT_EQ(clipForecastText(f), row.text) << row.name;
    }
}

// After each kind of change a forecast begins over the run's input as the
// session knows it, with the coefficients and the level a run would take,
// and its result is what a forecast of those settings says.
TEST_F(ClipWatchTest, EachKindOfChangeForecastsTheRunAtTheNewSettings) {
    const auto source = sine("SINE.WAV", 12000);
    openWithBoost(source, 6);
    struct Step {
        const char *name;
        std::function<void()> act;
        std::filesystem::path input;
        std::int32_t offset;
    };
    const Step steps[] = {
        {"frequency knob", [&] { program->frequencyKnobScrolled(30); }, source, 46},
        {"band width knob", [&] { program->bandWidthKnobScrolled(60); }, source, 46},
        {"gain knob", [&] { program->gainKnobScrolled(9); }, source, 46},
        {"range toggle", [&] { program->gainRangeClicked(true); }, source, 46},
        {"fader", [&] { program->faderMoved(40); }, source, 46},
        {"frequency parameters",
         [&] {
             ASSERT_EQ(program->confirmFrequencyParameters(60, 16000, 1200, 1),
                       FrequencyParametersCheck::accepted);
         },
         source,
         46},
        {"run", [&] { program->processa(); }, temp1(), 44},
        {"undo", [&] { program->undo(); }, source, 46},
        {"redo", [&] { program->redo(); }, temp1(), 44},
        {"another file",
         [&] {
             ui.messageAnswers = {MessageAnswer::no};  // the run goes
             open(sine("OTHER.WAV", 3000));
         },
         root / "OTHER.WAV",
         46},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        const std::size_t before = forecasts.starts().size();
        step.act();
        EXPECT_EQ(shown(), (FakeUi::ClipForecastShown{std::string(kForecasting), false}))
            << "the forecast of the last settings goes at once";
        ASSERT_TRUE(forecasts.waitForStarts(before + 1));
        ASSERT_TRUE(ui.runPosted());
        EXPECT_EQ(ui.runPostedNow(), 0u);
        const std::vector<Start> starts = forecasts.starts();
        ASSERT_EQ(starts.size(), before + 1) << "one forecast a change";
        const Start &begun = starts.back();
        EXPECT_EQ(begun.source.path, step.input.string());
        EXPECT_EQ(begun.source.dataOffset, step.offset);
        EXPECT_EQ(begun.source.dataLength, state().dataLength);
        EXPECT_EQ(begun.source.channels, 2);
        EXPECT_TRUE(begun.coefficients == state().coefficients);
        EXPECT_EQ(begun.outputLevel, state().outputLevel);
        const ClipForecast expected = forecastOnShow();
        EXPECT_EQ(shown(), (FakeUi::ClipForecastShown{clipForecastText(expected), expected.outOfRange > 0}));
        EXPECT_EQ(ui.clipForecastThreads.back(), std::this_thread::get_id());
    }
    EXPECT_EQ(state().outputLevel, 60);
}

TEST_F(ClipWatchTest, ALaterChangeStopsTheForecastUnderWayAndOnlyItsOwnShows) {
    openWithBoost(sine("SINE.WAV", 20000));
    forecasts.hold();
    const std::size_t before = forecasts.starts().size();
    program->faderMoved(50);
    ASSERT_TRUE(forecasts.waitForStarts(before + 1));
    program->faderMoved(80);  // waits until the held forecast has seen its stop
    EXPECT_EQ(forecasts.stops(), 1);
    forecasts.letGo();
    ASSERT_TRUE(ui.runPosted());
    EXPECT_EQ(ui.runPostedNow(), 0u) << "the stopped forecast posts nothing";
    ASSERT_EQ(forecasts.starts().size(), before + 2);
    EXPECT_EQ(forecasts.starts().back().outputLevel, 20);
    const ClipForecast expected = forecastOnShow();
    EXPECT_EQ(expected.outOfRange, 0u) << "20 % of this boost is clean";
    EXPECT_EQ(shown(), (FakeUi::ClipForecastShown{clipForecastText(expected), false}));
}

// A result whose task is already queued when the settings move on never
// shows: the task finds nothing, and the new forecast's result follows.
TEST_F(ClipWatchTest, AResultOfSettingsThatMovedOnNeverShows) {
    openWithBoost(sine("SINE.WAV", 20000));
    program->faderMoved(0);
    ASSERT_TRUE(ui.waitForPosted()) << "the full level's result is queued";
    const std::size_t before = ui.clipForecasts.size();
    forecasts.hold();
    program->faderMoved(90);
    ASSERT_TRUE(ui.runPosted());
    ASSERT_EQ(ui.clipForecasts.size(), before + 1);
    EXPECT_EQ(shown().text, kForecasting) << "the queued task found no result of the present settings";
    forecasts.letGo();
    ASSERT_TRUE(ui.runPosted());
    const ClipForecast expected = forecastOnShow();
    EXPECT_EQ(shown(), (FakeUi::ClipForecastShown{clipForecastText(expected), false}));
    for (std::size_t i = before; i < ui.clipForecasts.size(); ++i) EXPECT_FALSE(ui.clipForecasts[i].clips);
}

TEST_F(ClipWatchTest, ATaskPostedBeforeTheProgramWentDoesNothing) {
    openWithBoost(sine("SINE.WAV", 20000));
    program->faderMoved(10);
    ASSERT_TRUE(ui.waitForPosted());
    const std::size_t before = ui.clipForecasts.size();
    program.reset();
    ASSERT_TRUE(ui.runPosted());
    EXPECT_EQ(ui.clipForecasts.size(), before);
}

// Where no run would happen nothing is forecast: a neutral text, not red,
// "Safe level" disabled, and a forecast under way is dropped.
TEST(ClipForecastText, AShortInputSaysHowMuchIsMissing) {
    EXPECT_EQ(inputShortText(881044), "A run would fail: the sound data ends 881044 bytes early");
    EXPECT_EQ(inputShortText(1), "A run would fail: the sound data ends 1 byte early");
    EXPECT_EQ(inputShortText(std::nullopt), "A run would fail: the sound data ends early");
}

// A file shortened since it was opened fails the run; the forecast says so
// instead of counting the missing part as silence, and "Safe level" waits
// for a file a run can read.
TEST_F(ClipWatchTest, AnInputShortenedSinceItOpenedIsForecastAsTheRunFails) {
    const auto source = sine("SINE.WAV", 20000, 6000);
    const Bytes whole = readBytes(source);
    openWithBoost(source);
    ASSERT_TRUE(shown().clips);
    std::filesystem::resize_file(source, 46 + 1000 * 4);  // 5000 of the 6000 frames gone

    program->gainKnobScrolled(11);
    waitForForecast();
    EXPECT_EQ(shown(),
              (FakeUi::ClipForecastShown{"A run would fail: the sound data ends 20000 bytes early", false}));
    EXPECT_EQ(ui.safeLevelEnabled, false);
    const std::size_t searchesBefore = searches.starts().size();
    program->safeLevelRequested();
    EXPECT_EQ(searches.starts().size(), searchesBefore) << "no level to seek for a run that fails";

    ui.clearRecord();
    program->processa();
    EXPECT_EQ(
        firstLinesOf(ui.messages),
        (std::vector<ShownMessage>{
            {"Could not write the new version", "ERROR !", MessageIcon::exclamation, MessageButtons::ok}}))
        << "the run agrees: it fails";
    EXPECT_EQ(state().currentVersion, 1);
    waitForForecast();
    EXPECT_EQ(shown().text, "A run would fail: the sound data ends 20000 bytes early");

    writeBytes(source, whole);
    program->gainKnobScrolled(12);
    waitForForecast();
    EXPECT_EQ(shown(), (FakeUi::ClipForecastShown{clipForecastText(forecastOnShow()), true}));
    EXPECT_EQ(ui.safeLevelEnabled, true);
}

TEST_F(ClipWatchTest, NoForecastWhereNoRunWouldHappen) {
    start();
    open(sine("SINE.WAV", 20000));
    EXPECT_EQ(shown(), (FakeUi::ClipForecastShown{std::string(kNoRunAtGainZero), false}));
    EXPECT_EQ(ui.safeLevelEnabled, false);
    setSection(12);
    waitForForecast();
    EXPECT_TRUE(shown().clips);
    EXPECT_EQ(ui.safeLevelEnabled, true);

    forecasts.hold();
    const std::size_t before = forecasts.starts().size();
    program->faderMoved(10);
    ASSERT_TRUE(forecasts.waitForStarts(before + 1));
    program->gainKnobScrolled(0);
    EXPECT_EQ(forecasts.stops(), 1) << "the forecast under way is stopped";
    EXPECT_EQ(shown(), (FakeUi::ClipForecastShown{std::string(kNoRunAtGainZero), false}));
    EXPECT_EQ(ui.safeLevelEnabled, false);
    program->faderMoved(20);
    program->safeLevelRequested();
    EXPECT_EQ(forecasts.starts().size(), before + 1) << "nothing begun at a gain of 0";
    EXPECT_TRUE(searches.starts().empty());
    EXPECT_EQ(ui.runPostedNow(), 0u);

    WaveLayout eightBit;
    eightBit.bitsPerSample = 8;
    eightBit.samples = Bytes(4000, 0x80);
    open(sound("EIGHT.WAV", eightBit));
    program->gainKnobScrolled(6);
    EXPECT_EQ(shown(), (FakeUi::ClipForecastShown{std::string(kNoRunForFile), false}));
    EXPECT_EQ(forecasts.starts().size(), before + 1);
}

// The claim that matters: after "Safe level" a real run writes no sample out
// of range, and one at one percent more does.
TEST_F(ClipWatchTest, SafeLevelIsTheLastLevelARealRunWritesClean) {
    openWithBoost(sine("LOUD.WAV", 20000));
    ASSERT_TRUE(shown().clips) << "the boost clips at full level";

    program->safeLevelRequested();
    EXPECT_EQ(ui.safeLevelEnabled, false) << "disabled while the level is searched";
    ASSERT_TRUE(ui.runPosted());
    EXPECT_EQ(ui.safeLevelEnabled, true);
    const std::int16_t level = state().outputLevel;
    ASSERT_LT(level, 100);
    ASSERT_GT(level, 0);
    EXPECT_EQ(faderSettings(), std::vector<std::string>{"setFaderPosition " + std::to_string(100 - level)})
        << "the fader follows";
    EXPECT_EQ(ui.displays[Display::level], blankNumber(level));
    waitForForecast();
    EXPECT_FALSE(shown().clips);
    EXPECT_NE(shown().text.find("\u00B7 0 samples out of range"), std::string::npos) << shown().text;

    program->processa();
    EXPECT_EQ(outOfRangeMessages(), 0);
    program->undo();
    EXPECT_EQ(engineFlagsAt(level) & kFlagInvalid, 0);

    program->faderMoved(100 - (level + 1));
    waitForForecast();
    EXPECT_TRUE(shown().clips) << shown().text;
    program->processa();
    EXPECT_EQ(outOfRangeMessages(), 1) << "one percent more clips";
}

struct SearchOutcome {
    const char *name;
    std::optional<std::int16_t> level;
    std::string_view note;
};

class SafeLevelOutcome : public ClipWatchTest, public ::testing::WithParamInterface<SearchOutcome> {};

// Where even 0 % clips or 100 % does not, the text says so and the fader stays.
TEST_P(SafeLevelOutcome, TheFaderStaysAndTheTextSaysWhy) {
    env.safeLevelSearch = searches.search([level = GetParam().level] {
        return SafeLevel{ForecastStatus::done, level};
    });
    openWithBoost(sine("SINE.WAV", 20000));
    program->faderMoved(30);
    waitForForecast();
    const FakeUi::ClipForecastShown before = shown();
    const std::size_t forecastsBefore = forecasts.starts().size();
    program->safeLevelRequested();
    ASSERT_TRUE(ui.runPosted());
    EXPECT_TRUE(faderSettings().empty());
    EXPECT_EQ(state().outputLevel, 70);
    EXPECT_EQ(shown().text, before.text + "\n" + std::string(GetParam().note));
    EXPECT_EQ(shown().clips, before.clips);
    EXPECT_EQ(ui.safeLevelEnabled, true);
    EXPECT_EQ(forecasts.starts().size(), forecastsBefore);
    program->faderMoved(31);
    EXPECT_EQ(shown().text, kForecasting) << "the note goes with the settings it was for";
    waitForForecast();
}

INSTANTIATE_TEST_SUITE_P(Rows, SafeLevelOutcome,
                         ::testing::Values(SearchOutcome{"nothingNeedsLowering", 100, kNothingToLower},
                                           SearchOutcome{
                                               "evenSilenceClips", std::nullopt, kEvenSilenceClips}),
                         RowName());

TEST_F(ClipWatchTest, AChangeDuringTheSearchDropsIt) {
    openWithBoost(sine("SINE.WAV", 20000));
    searches.hold();
    program->safeLevelRequested();
    ASSERT_TRUE(searches.waitForStarts(1));
    program->safeLevelRequested();
    EXPECT_EQ(ui.safeLevelEnabled, false);
    program->faderMoved(45);
    EXPECT_EQ(searches.stops(), 1);
    EXPECT_EQ(ui.safeLevelEnabled, true);
    searches.letGo();
    ASSERT_TRUE(ui.runPosted());
    EXPECT_EQ(ui.runPostedNow(), 0u);
    EXPECT_EQ(searches.starts().size(), 1u) << "a second click while searching begins nothing";
    EXPECT_TRUE(faderSettings().empty()) << "the dropped search moves nothing";
    EXPECT_EQ(state().outputLevel, 55);
}

// Before a command writes over, deletes or replaces a file, the forecast
// reading the version on show has stopped; where the session goes on, the
// forecast works out the version on show then.
class ForecastLetsGo;
struct FileCommandRow {
    const char *name;
    std::function<std::filesystem::path(ForecastLetsGo &)> changed;  // the file the command changes
    std::function<void(ForecastLetsGo &)> command;
    bool goesOn;  // the session goes on: a forecast of the version on show follows
};

class ForecastLetsGo : public ClipWatchTest, public ::testing::WithParamInterface<FileCommandRow> {
public:
    Program &p() { return *program; }
    FakeUi &fake() { return ui; }
    std::filesystem::path t1() const { return temp1(); }
    std::filesystem::path t2() const { return temp2(); }
    std::filesystem::path source() const { return state().sourcePath; }
};

TEST_P(ForecastLetsGo, BeforeTheFileChanges) {
    const FileCommandRow &row = GetParam();
    openWithBoost(sine("SINE.WAV", 20000));
    program->processa();  // version 2 on show
    waitForForecast();
    const std::filesystem::path changed = row.changed(*this);
    const auto contentOf = [](const std::filesystem::path &path) {
        return std::filesystem::exists(path) ? std::optional<Bytes>(readBytes(path)) : std::nullopt;
    };
    const std::optional<Bytes> before = contentOf(changed);
    forecasts.hold();
    const std::size_t started = forecasts.starts().size();
    program->faderMoved(10);  // a forecast under way, held over the version on show
    ASSERT_TRUE(forecasts.waitForStarts(started + 1));
    std::mutex witnessed;
    std::vector<bool> unchangedAtStop;
    forecasts.witnessStops([&] {
        const std::lock_guard lock(witnessed);
        unchangedAtStop.push_back(contentOf(changed) == before);
    });

    row.command(*this);
    forecasts.witnessStops(nullptr);
    forecasts.letGo();

    const std::lock_guard lock(witnessed);
    ASSERT_FALSE(unchangedAtStop.empty()) << "the forecast was stopped";
    EXPECT_TRUE(unchangedAtStop.front()) << changed << " had changed before the forecast stopped";
    EXPECT_NE(contentOf(changed), before) << "the command did change it";
    if (!row.goesOn) return;
    ASSERT_TRUE(forecasts.waitForStarts(started + 2)) << "the forecast begins again";
    EXPECT_EQ(forecasts.starts().back().source.path, versionOnShow(state()));
    EXPECT_EQ(forecasts.starts().back().source.dataOffset, state().dataOffset);
    waitForForecast();
    const ClipForecast expected = forecastOnShow();
    EXPECT_EQ(shown(), (FakeUi::ClipForecastShown{clipForecastText(expected), expected.outOfRange > 0}));
}

const FileCommandRow kFileCommandRows[] = {
    {"run", [](auto &t) { return t.t2(); }, [](auto &t) { t.p().processa(); }, true},
    {"save", [](auto &t) { return t.source(); }, [](auto &t) { t.p().save(); }, true},
    {"end_saving",
     [](auto &t) { return t.source(); },
     [](auto &t) {
         t.fake().messageAnswers.push_back(MessageAnswer::yes);
         ASSERT_TRUE(t.p().closeRequested());
     },
     false},
    {"end_without_saving",
     [](auto &t) { return t.t1(); },
     [](auto &t) {
         t.fake().messageAnswers.push_back(MessageAnswer::no);
         ASSERT_TRUE(t.p().closeRequested());
     },
     false},
};
INSTANTIATE_TEST_SUITE_P(Commands, ForecastLetsGo, ::testing::ValuesIn(kFileCommandRows), RowName());

// A forecast that has shown its result stands through Save As, which
// writes none of the files it reads, and through a cancelled end; the
// player keeps its file through both (the end's question only stops it).
TEST_F(ClipWatchTest, WhereNoFileItReadsChangesAShownForecastAndThePlayerStand) {
    openWithBoost(sine("SINE.WAV", 20000));
    program->processa();
    waitForForecast();
    const std::size_t started = forecasts.starts().size();
    const std::size_t shownBefore = ui.clipForecasts.size();
    ui.playerCommands.clear();
    ui.saveAnswers.push_back((root / "COPY.WAV").string());
    program->saveAs();
    ASSERT_TRUE(std::filesystem::exists(root / "COPY.WAV"));
    ui.messageAnswers.push_back(MessageAnswer::cancel);
    ASSERT_FALSE(program->closeRequested());
    EXPECT_EQ(forecasts.starts().size(), started);
    EXPECT_EQ(ui.clipForecasts.size(), shownBefore);
    EXPECT_EQ(ui.playerCommands, std::vector<std::string>{"Stop"});
}

}  // namespace
}  // namespace velmora::test
