// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum under the monitor's response, driven through the program on
// real threads: which version is analysed and when, that the worker's result
// reaches the monitor only through a task posted to the user-interface
// thread, that a result of a file changed meanwhile never shows, that no
// analysis still reads when a run or a save changes the files, and that the
// "Show spectrum" switch lives in TONARIA.INI.
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <optional>
#include <stop_token>
#include <thread>

#include <gtest/gtest.h>

#include "analysis/frequencylevels.h"
#include "programtest.h"
#include "rowname.h"
#include "settings/settings.h"

namespace velmora::test {
namespace {

using velmora::test::PrintTo;

using spectrum::Analysis;
using spectrum::SampleData;
using spectrum::Spectrum;

// What the program's analysis runs in these tests: it notes each start and,
// while held, waits before the real analysis until it is let go or stopped;
// a stop notes what the witness says about the files at that moment.
class AnalysisGate {
public:
    spectrum::Analyser::Analyse analysis() {
        return [this](const SampleData &data, std::stop_token stop) { return run(data, std::move(stop)); };
    }
    void hold() { setHeld(true); }
    void letGo() { setHeld(false); }
    std::function<bool()> witness;  // on the worker, when a held analysis is stopped

    std::vector<SampleData> starts() {
        const std::lock_guard lock(mutex_);
        return starts_;
    }
    // The worker notes a start some time after the program has begun it.
    [[nodiscard]] bool waitForStarts(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, FakeUi::kPostWait, [&] { return starts_.size() >= count; });
    }
    std::vector<bool> stops() {  // the witness's answer at each stop
        const std::lock_guard lock(mutex_);
        return stops_;
    }

private:
    Analysis run(const SampleData &data, std::stop_token stop) {
        std::unique_lock lock(mutex_);
        starts_.push_back(data);
        changed_.notify_all();
        changed_.wait(lock, stop, [this] { return !held_; });
        if (stop.stop_requested()) {
            stops_.push_back(witness ? witness() : true);
            return {spectrum::AnalysisStatus::cancelled, {}};
        }
        lock.unlock();
        return spectrum::longTermSpectrum(data, stop);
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
    std::vector<SampleData> starts_;
    std::vector<bool> stops_;
};

std::vector<std::int16_t> sineSamples(std::size_t frames, double frequency, double amplitude) {
    std::vector<std::int16_t> v(frames);
    for (std::size_t n = 0; n < frames; ++n)
        v[n] = static_cast<std::int16_t>(std::lround(
            amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(n) / 44100.0)));
    return v;
}

// The greatest difference between two spectra's levels; infinite when their
// rates or sizes differ.
double difference(const Spectrum &a, const Spectrum &b) {
    if (a.sampleRate != b.sampleRate || a.levels.size() != b.levels.size() || a.empty()) return INFINITY;
    double most = 0.0;
    for (std::size_t k = 0; k < a.levels.size(); ++k)
        most = std::max(most, std::abs(a.levels[k] - b.levels[k]));
    return most;
}

class MonitorSpectrumTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        env.spectrumAnalysis = gate.analysis();
        env.forecastClipping = false;  // its tasks would mix with the spectrum's
        env.spectrumAfterSection = false;
    }
    void TearDown() override {
        gate.letGo();
        ProgramTest::TearDown();
    }

    // The spectrum of the version on show as the session describes it, worked out here.
    Spectrum spectrumOnShow() const {
        const SessionState &s = state();
        return spectrum::longTermSpectrum(
                   {versionOnShow(s), s.dataOffset, s.dataLength, s.channels, s.sampleRate, {}})
            .spectrum;
    }
    std::vector<Spectrum> spectraShown() const {
        std::vector<Spectrum> shown;
        std::copy_if(ui.spectra.begin(), ui.spectra.end(), std::back_inserter(shown), [](const Spectrum &s) {
            return !s.empty();
        });
        return shown;
    }
    // The analysis runs only while the switch is on: these tests start with it on.
    void start() {
        ProgramTest::start();
        program->spectrumSwitched(true);
    }
    void startAsInstalled() { ProgramTest::start(); }
    void openMonitor() { program->monitorOpened(); }
    void runWithCut() {
        setSection(-12);
        program->processa();
    }
    std::filesystem::path settingsFile() const { return env.configDir / kSettingsFileName; }

    AnalysisGate gate;  // outlives the program, whose worker runs it
};

TEST_F(MonitorSpectrumTest, EachVersionOnShowIsAnalysedWhereItsSamplesLie) {
    start();
    openMonitor();
    // A format chunk of 18 bytes puts the source's samples at 46; the
    // program's own versions have theirs at 44.
    const auto source = tone("SOURCE.WAV", 2, 44100, 30000, 18);
    open(source);
    ASSERT_TRUE(ui.runPosted());
    const Spectrum ofSource = spectraShown().back();
    EXPECT_LT(difference(ofSource, spectrumOnShow()), 1e-9);

    struct Step {
        const char *name;
        std::function<void()> act;
        std::filesystem::path analysed;
        std::int64_t offset;
    };
    const Step steps[] = {
        {"run", [&] { runWithCut(); }, temp1(), 44},
        {"undo", [&] { program->undo(); }, source, 46},
        {"redo", [&] { program->redo(); }, temp1(), 44},
        {"second run", [&] { program->processa(); }, temp2(), 44},
        {"save", [&] { program->save(); }, source, 44},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        const std::size_t before = gate.starts().size();
        step.act();
        ASSERT_TRUE(gate.waitForStarts(before + 1));
        const std::vector<SampleData> starts = gate.starts();
        ASSERT_EQ(starts.size(), before + 1);
        EXPECT_EQ(starts.back().path, step.analysed);
        EXPECT_EQ(starts.back().dataOffset, step.offset);
        EXPECT_EQ(starts.back().dataLength, 30000 * 4);
        EXPECT_EQ(starts.back().channels, 2);
        ASSERT_TRUE(ui.runPosted());
        EXPECT_LT(difference(spectraShown().back(), spectrumOnShow()), 1e-9);
    }
    EXPECT_GT(difference(spectraShown()[1], ofSource), 1.0) << "the cut shows in the run's spectrum";
    EXPECT_LT(difference(spectraShown()[2], ofSource), 1e-9) << "undo shows the source's again";
}

TEST_F(MonitorSpectrumTest, TheResultReachesTheMonitorOnlyThroughThePostedTask) {
    start();
    openMonitor();
    open(tone("TONE.WAV", 1, 44100, 20000));
    ASSERT_TRUE(ui.waitForPosted()) << "the worker has its result";
    ASSERT_EQ(ui.spectra.size(), 1u);
    EXPECT_TRUE(ui.spectra[0].empty()) << "only the last file's spectrum cleared, at the opening";

    ASSERT_TRUE(ui.runPosted());
    ASSERT_EQ(spectraShown().size(), 1u);
    EXPECT_LT(difference(spectraShown()[0], spectrumOnShow()), 1e-9);
    for (const std::thread::id shownOn : ui.spectrumThreads) EXPECT_EQ(shownOn, std::this_thread::get_id());
    EXPECT_EQ(ui.runPostedNow(), 0u);
}

TEST_F(MonitorSpectrumTest, ATaskPostedBeforeTheProgramWentDoesNothing) {
    start();
    openMonitor();
    open(tone("TONE.WAV"));
    ASSERT_TRUE(ui.waitForPosted());
    program.reset();
    ASSERT_TRUE(ui.runPosted());
    EXPECT_TRUE(spectraShown().empty());
}

TEST_F(MonitorSpectrumTest, AnEightBitFileIsNotAnalysedAndShowsNone) {
    start();
    openMonitor();
    open(tone("TONE.WAV"));
    ASSERT_TRUE(ui.runPosted());
    WaveLayout eightBit;
    eightBit.bitsPerSample = 8;
    eightBit.samples = Bytes(4000, 0x80);
    open(sound("EIGHT.WAV", eightBit));
    ASSERT_EQ(state().bitsPerSample, 8);
    program.reset();  // a start begun would have been noted by now
    EXPECT_EQ(gate.starts().size(), 1u);
    EXPECT_TRUE(ui.spectra.back().empty());
    EXPECT_FALSE(ui.waitForPosted(std::chrono::milliseconds(0)));
}

// A result of the version that was on show arrives (its task is queued, not
// yet run) when another version goes on show: only the new one's shows.
class StaleSpectrum;
struct StaleCase {
    const char *name;
    std::function<void(StaleSpectrum &)> prepare;  // ends with the session as the change finds it
    std::function<void(StaleSpectrum &)> change;
};

class StaleSpectrum : public MonitorSpectrumTest, public ::testing::WithParamInterface<StaleCase> {
public:
    void openTone() { open(tone("TONE.WAV", 1, 44100, 20000)); }
    void openAnother() { open(tone("OTHER.WAV", 2, 22050, 20000)); }
    void runWithCut() { MonitorSpectrumTest::runWithCut(); }
    void drainOne() { ASSERT_TRUE(ui.runPosted()); }
    Program &p() { return *program; }
    void saveAsCopy() {
        ui.saveAnswers.push_back((root / "COPY.WAV").string());
        program->saveAs();
    }
};

TEST_P(StaleSpectrum, OnlyTheNewVersionsSpectrumShows) {
    start();
    openMonitor();
    GetParam().prepare(*this);
    ASSERT_TRUE(ui.waitForPosted()) << "the result of the version on show is ready";
    const std::size_t shownBefore = spectraShown().size();
    GetParam().change(*this);
    // The queued task and the one of the new analysis: whichever comes first
    // may find the new result, neither the old one.
    ASSERT_TRUE(ui.runPosted());
    ASSERT_TRUE(ui.runPosted());
    EXPECT_EQ(ui.runPostedNow(), 0u);
    const std::vector<Spectrum> shown = spectraShown();
    ASSERT_EQ(shown.size(), shownBefore + 1);
    EXPECT_LT(difference(shown.back(), spectrumOnShow()), 1e-9);
}

const StaleCase kStaleCases[] = {
    {"another_file_opened", [](auto &t) { t.openTone(); }, [](auto &t) { t.openAnother(); }},
    {"run", [](auto &t) { t.openTone(); }, [](auto &t) { t.runWithCut(); }},
    {"undo",
     [](auto &t) {
         t.openTone();
         t.drainOne();
         t.runWithCut();
     },
     [](auto &t) { t.p().undo(); }},
    {"save",
     [](auto &t) {
         t.openTone();
         t.drainOne();
         t.runWithCut();
     },
     [](auto &t) { t.p().save(); }},
};
INSTANTIATE_TEST_SUITE_P(Changes, StaleSpectrum, ::testing::ValuesIn(kStaleCases), RowName());

// An analysis held under way when a run or a save begins: it is stopped while
// the file the command changes is still as it was, and the version on show
// afterwards is analysed again (except at the end).
class CancelBeforeReplace;
struct ReplaceCase {
    const char *name;
    bool afterRun;  // a run first, so that a version file is on show
    std::function<std::filesystem::path(CancelBeforeReplace &)> changed;  // the file the command changes
    std::function<void(CancelBeforeReplace &)> command;
    bool analysedAgain;
};

class CancelBeforeReplace : public MonitorSpectrumTest, public ::testing::WithParamInterface<ReplaceCase> {
public:
    std::filesystem::path t1() const { return temp1(); }
    std::filesystem::path t2() const { return temp2(); }
    std::filesystem::path source() const { return state().sourcePath; }
    std::filesystem::path copy() const { return root / "COPY.WAV"; }
    Program &p() { return *program; }
    FakeUi &fake() { return ui; }
    void run() { runWithCut(); }
};

std::optional<Bytes> contentOf(const std::filesystem::path &path) {
    if (!std::filesystem::exists(path)) return std::nullopt;
    return readBytes(path);
}

TEST_P(CancelBeforeReplace, TheAnalysisIsStoppedBeforeTheFileChanges) {
    const ReplaceCase &row = GetParam();
    start();
    openMonitor();
    gate.hold();
    open(tone("TONE.WAV", 1, 44100, 20000));
    if (row.afterRun) runWithCut();
    ASSERT_TRUE(gate.waitForStarts(row.afterRun ? 2 : 1)) << "an analysis is held under way";
    const std::filesystem::path changed = row.changed(*this);
    const std::optional<Bytes> before = contentOf(changed);
    gate.witness = [&] { return contentOf(changed) == before; };
    const std::size_t stopsBefore = gate.stops().size(), startsBefore = gate.starts().size();

    row.command(*this);

    const std::vector<bool> stops = gate.stops();
    ASSERT_EQ(stops.size(), stopsBefore + 1) << "the analysis under way was stopped";
    EXPECT_TRUE(stops.back()) << changed << " had changed already when the analysis was stopped";
    EXPECT_NE(contentOf(changed), before) << "the command did change it";
    if (row.analysedAgain) {
        ASSERT_TRUE(gate.waitForStarts(startsBefore + 1));
        EXPECT_EQ(gate.starts().back().path, versionOnShow(state()));
    }
    // A start begun would have been noted by now; and the workers end while
    // the witness's locals are still there (a held analysis stopped later calls it).
    program.reset();
    EXPECT_EQ(gate.starts().size(), startsBefore + (row.analysedAgain ? 1 : 0));
}

const ReplaceCase kReplaceCases[] = {
    {"run_from_the_source", false, [](auto &t) { return t.t1(); }, [](auto &t) { t.run(); }, true},
    {"run_from_a_version", true, [](auto &t) { return t.t2(); }, [](auto &t) { t.run(); }, true},
    {"save", true, [](auto &t) { return t.source(); }, [](auto &t) { t.p().save(); }, true},
    {"save_as",
     true,
     [](auto &t) { return t.copy(); },
     [](auto &t) {
         t.fake().saveAnswers.push_back(t.copy().string());
         t.p().saveAs();
     },
     true},
    {"end_without_saving",
     true,
     [](auto &t) { return t.t1(); },
     [](auto &t) {
         t.fake().messageAnswers.push_back(MessageAnswer::no);
         ASSERT_TRUE(t.p().closeRequested());
     },
     false},
    {"end_saving",
     true,
     [](auto &t) { return t.source(); },
     [](auto &t) {
         t.fake().messageAnswers.push_back(MessageAnswer::yes);
         ASSERT_TRUE(t.p().closeRequested());
     },
     false},
};
INSTANTIATE_TEST_SUITE_P(Commands, CancelBeforeReplace, ::testing::ValuesIn(kReplaceCases), RowName());

TEST_F(MonitorSpectrumTest, AMonitorOpenedLaterGetsTheLastSpectrumAndTheAxis) {
    start();
    open(tone("TONE.WAV", 1, 44100, 20000));
    ASSERT_TRUE(ui.runPosted());
    EXPECT_TRUE(ui.spectra.empty()) << "nothing shown while the monitor is closed";

    program->setLogMode(false);
    openMonitor();
    EXPECT_EQ(ui.spectrumAxis, false);
    EXPECT_EQ(ui.spectrumShown, true) << "the monitor opens with the switch as it stands";
    ASSERT_EQ(spectraShown().size(), 1u);
    EXPECT_LT(difference(spectraShown()[0], spectrumOnShow()), 1e-9);

    program->setLogMode(true);
    program->preferencesConfirmed();
    EXPECT_EQ(ui.spectrumAxis, true);

    program->monitorClosed({});
    program->setLogMode(false);
    program->preferencesConfirmed();
    EXPECT_EQ(ui.spectrumAxis, true) << "a closed monitor hears nothing";
}

// What a run would write, on the same scale as the file: a +12 dB band at a
// sine's frequency stands 12 dB above the file's spectrum there, anew after
// every change of the section, and goes when the gain goes to 0.
TEST_F(MonitorSpectrumTest, TheSpectrumAfterTheSectionStandsByTheBandsGainAboveTheFiles) {
    env.spectrumAfterSection = true;
    env.spectrumAnalysis = {};
    start();
    openMonitor();
    WaveLayout wave;
    wave.samples = samples16(sineSamples(44100, 1010.0, 2000.0));  // far from clipping after +12 dB
    open(sound("SINE.WAV", wave));
    const auto runPostedUntil = [&](const std::function<bool()> &done) {
        while (!done())
            if (!ui.runPosted()) return false;
        return true;
    };
    ASSERT_TRUE(runPostedUntil([&] { return !spectraShown().empty(); }));
    setSection(12);  // a band at 1010 Hz
    ASSERT_TRUE(runPostedUntil([&] { return !ui.afterSpectra.empty() && !ui.afterSpectra.back().empty(); }));
    const Spectrum before = spectraShown().back();
    const Spectrum after = ui.afterSpectra.back();
    EXPECT_NEAR(after.levelAt(1010.0) - before.levelAt(1010.0), 12.0, 0.5);

    const std::size_t shown = ui.afterSpectra.size();
    program->gainKnobScrolled(0);
    ASSERT_TRUE(runPostedUntil([&] { return ui.afterSpectra.size() > shown; }));
    EXPECT_TRUE(ui.afterSpectra.back().empty()) << "gain 0: nothing after the section to show";
}

TEST_F(MonitorSpectrumTest, NothingIsAnalysedWhileTheSwitchIsOff) {
    startAsInstalled();
    openMonitor();
    open(tone("TONE.WAV"));
    runWithCut();
    program->undo();
    EXPECT_FALSE(ui.waitForPosted(std::chrono::milliseconds(50)));
    EXPECT_TRUE(gate.starts().empty()) << "open, run and undo with the switch off";

    program->spectrumSwitched(true);
    ASSERT_TRUE(gate.waitForStarts(1)) << "switched on: the version on show is analysed";
    EXPECT_EQ(gate.starts().back().path, versionOnShow(state()));
    ASSERT_TRUE(ui.runPosted());
    EXPECT_LT(difference(spectraShown().back(), spectrumOnShow()), 1e-9);

    program->spectrumSwitched(false);
    program->spectrumSwitched(true);
    program.reset();  // a start begun would have been noted by now
    EXPECT_EQ(gate.starts().size(), 1u) << "on again for the same version: its spectrum is there already";
}

TEST_F(MonitorSpectrumTest, TheSwitchRoundTripsThroughTheSettingsFile) {
    startAsInstalled();
    ASSERT_TRUE(program->closeRequested());
    EXPECT_EQ(readText(settingsFile()).find("[Spectrum]"), std::string::npos)
        << "never switched on: the settings file as without the spectrum";

    startAsInstalled();
    EXPECT_FALSE(program->spectrumShown());
    program->spectrumSwitched(true);
    ASSERT_TRUE(program->closeRequested());
    EXPECT_NE(readText(settingsFile()).find("[Spectrum]\nShow=True\n"), std::string::npos);

    startAsInstalled();
    EXPECT_TRUE(program->spectrumShown());
    openMonitor();
    EXPECT_EQ(ui.spectrumShown, true) << "the monitor opens with the layer shown";
    program->spectrumSwitched(false);
    ASSERT_TRUE(program->closeRequested());
    EXPECT_NE(readText(settingsFile()).find("Show=False"), std::string::npos);

    startAsInstalled();
    EXPECT_FALSE(program->spectrumShown());
}

}  // namespace
}  // namespace velmora::test
