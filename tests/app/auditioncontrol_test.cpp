// SPDX-License-Identifier: GPL-3.0-or-later
// The program's audition: bound to the version on show through open, run,
// undo and redo at the same time, let go of before a file is replaced, and
// fed the section as the knobs set it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "programtest.h"
#include "rowname.h"
#include "session/auditioncontrol.h"

namespace velmora::test {
namespace {

using velmora::test::PrintTo;

// The windows side as the audition sees it: no device; the test renders
// the stream itself, as an output thread would, between the program's calls.
class FakeAuditionView : public AuditionView {
public:
    bool outputAvailable = true;
    std::function<void()> onStopOutput;  // a witness at the moment the output stops
    bool running = false;
    std::int64_t length = -1, position = -1;
    bool playing = false;
    std::optional<bool> soundOutput;
    std::optional<bool> spectrumSwitch;
    std::vector<bool> heard;  // true: a heard spectrum, false: taken away
    std::optional<TwipsPoint> place;

    bool startOutput(audition::AuditionStream &) override { return running = outputAvailable; }
    void stopOutput() override {
        if (onStopOutput) onStopOutput();
        running = false;
    }
    void showLength(std::int64_t frames, std::int32_t, int) override { length = frames; }
    void showPosition(std::int64_t frame) override { position = frame; }
    void showPlaying(bool on) override { playing = on; }
    void showMeters(const audition::Meters &) override {}
    void showSoundOutput(bool available) override { soundOutput = available; }
    void showBypass(bool) override {}
    void showSpectrumSwitch(bool shown) override { spectrumSwitch = shown; }
    void showHeardSpectrum(const spectrum::Spectrum &s) override { heard.push_back(!s.empty()); }
    std::optional<TwipsPoint> auditionWindowPosition() override { return place; }
};

class AuditionControlTest : public ProgramTest {
protected:
    void startWithWindow() {
        start();
        program->attachAudition(view);
    }
    AuditionControl &audition() { return program->audition(); }
    const audition::AuditionStream &stream() { return audition().stream(); }
    // The stream as it is now, rendered from where it stands: what is heard.
    std::vector<std::int16_t> heard(std::size_t frames) {
        auto &s = const_cast<audition::AuditionStream &>(stream());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((!s.ready() || !s.settled()) && std::chrono::steady_clock::now() < deadline) {
            s.render(nullptr, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::vector<std::int16_t> out(frames * static_cast<std::size_t>(s.channels()));
        std::size_t done = 0;
        while (done < frames && std::chrono::steady_clock::now() < deadline) {
            const std::size_t n = std::min<std::size_t>(256, frames - done);
            const std::int64_t before = s.position();
            s.render(out.data() + done * static_cast<std::size_t>(s.channels()), n);
            done += static_cast<std::size_t>(s.position() - before);
            if (s.position() == before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return out;
    }
    // The samples of a file's data from `frame` on.
    static std::vector<std::int16_t> samplesOf(const std::string &path, std::int64_t offset, int channels,
                                               std::int64_t frame, std::size_t frames) {
        const Bytes bytes = readBytes(path);
        std::vector<std::int16_t> values(frames * static_cast<std::size_t>(channels));
        const std::size_t first = static_cast<std::size_t>(offset + frame * channels * 2);
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<std::int16_t>(bytes[first + 2 * i] | (bytes[first + 2 * i + 1] << 8));
        return values;
    }

    FakeAuditionView view;
};

TEST_F(AuditionControlTest, NothingIsBoundWhileTheWindowIsClosed) {
    startWithWindow();
    open(tone("TONE.WAV", 1, 44100, 44100));
    EXPECT_FALSE(stream().isOpen());
    audition().windowOpened();
    EXPECT_TRUE(stream().isOpen());
    EXPECT_EQ(view.length, 44100);
    EXPECT_TRUE(view.running);
    audition().windowClosed();
    EXPECT_FALSE(stream().isOpen());
    EXPECT_FALSE(view.running) << "the output stops with the window";
}

// An output that went away while playing: the stream pauses where it was,
// the window says there is no output, and play opens one again, or says
// again there is none.
TEST_F(AuditionControlTest, AnOutputLostPausesAndPlayOpensOneAgain) {
    startWithWindow();
    open(tone("TONE.WAV", 1, 44100, 4 * 44100));
    audition().windowOpened();
    audition().seek(44100);
    audition().play();
    ASSERT_TRUE(stream().playing());

    audition().outputLost();
    EXPECT_FALSE(stream().playing());
    EXPECT_FALSE(view.playing);
    EXPECT_FALSE(view.running) << "the lost output is released";
    EXPECT_EQ(view.soundOutput, false);
    EXPECT_EQ(stream().position(), 44100) << "paused where it was";

    view.outputAvailable = false;
    audition().play();
    EXPECT_FALSE(stream().playing()) << "still no output";
    EXPECT_EQ(view.soundOutput, false);

    view.outputAvailable = true;
    audition().play();
    EXPECT_TRUE(view.running);
    EXPECT_EQ(view.soundOutput, true);
    EXPECT_TRUE(stream().playing());
    EXPECT_TRUE(view.playing);
}

// Each change of the version on show binds the stream to the new one at the
// same time: the frame for frame in the same rate, the same time in another.
TEST_F(AuditionControlTest, BindingToTheVersionOnShowKeepsTheTime) {
    startWithWindow();
    open(tone("TONE.WAV", 1, 44100, 4 * 44100));
    audition().windowOpened();
    audition().seek(2 * 44100);
    audition().play();
    struct Step {
        const char *name;
        std::function<void()> act;
        std::int64_t frame;
    };
    const Step steps[] = {
        {"run", [&] { setSection(-12), program->processa(); }, 2 * 44100},
        {"undo", [&] { program->undo(); }, 2 * 44100},
        {"redo", [&] { program->redo(); }, 2 * 44100},
        {"another file at another rate: the same two seconds",
         [&] {
             ui.messageAnswers = {MessageAnswer::no};  // the run goes
             open(tone("HALF.WAV", 2, 22050, 4 * 22050));
         },
         2 * 22050},
    };
    for (const Step &step : steps) {
        step.act();
        ASSERT_TRUE(stream().isOpen()) << step.name;
        EXPECT_EQ(stream().position(), step.frame) << step.name;
        EXPECT_EQ(view.position, step.frame) << step.name;
        EXPECT_EQ(view.length, stream().frames()) << step.name;
        EXPECT_TRUE(stream().playing()) << step.name << ": plays on";
    }
    open(tone("SHORT.WAV", 2, 22050, 1000));
    EXPECT_EQ(stream().position(), 1000) << "a shorter file: held to its end";
    EXPECT_FALSE(stream().playing()) << "and over there: play starts it from the start";
    EXPECT_FALSE(view.playing);
}

// The stream hears the version on show after each change: the run's own
// samples from where it stands, the source's after undo.
TEST_F(AuditionControlTest, TheNewVersionIsWhatPlaysOn) {
    startWithWindow();
    open(tone("TONE.WAV", 1, 44100, 44100));
    audition().windowOpened();
    audition().seek(10000);
    setSection(-12);
    program->processa();
    program->gainKnobScrolled(0);  // the version as written, without the section on top
    audition().play();
    // The change may still be fading in (10 ms) when play starts: what follows is exact.
    (void)heard(1000);
    EXPECT_EQ(heard(1000), samplesOf(state().tempPath1, 44, 1, 11000, 1000));
    audition().pause();
    program->undo();
    EXPECT_EQ(stream().position(), 12000);
    audition().play();
    EXPECT_EQ(heard(500), samplesOf(state().sourcePath, 44, 1, 12000, 500));
}

// Before a command writes over, deletes or replaces a file, the stream has
// let go of it; afterwards it holds the version on show again.
class AuditionLetsGo;
struct ReplaceRow {
    const char *name;
    std::function<std::string(AuditionLetsGo &)> changed;  // the file the command changes
    std::function<void(AuditionLetsGo &)> command;
    bool boundAfter;
};

class AuditionLetsGo : public AuditionControlTest, public ::testing::WithParamInterface<ReplaceRow> {
public:
    Program &p() { return *program; }
    FakeUi &fake() { return ui; }
    std::string t1() const { return temp1().string(); }
    std::string t2() const { return temp2().string(); }
    std::string source() const { return state().sourcePath; }
    std::string copy() const { return (root / "COPY.WAV").string(); }
};

TEST_P(AuditionLetsGo, BeforeTheFileChanges) {
    const ReplaceRow &row = GetParam();
    startWithWindow();
    open(tone("TONE.WAV", 1, 44100, 20000));
    setSection(-12);
    program->processa();  // version 2 on show
    audition().windowOpened();
    ASSERT_TRUE(stream().isOpen());
    const std::string changed = row.changed(*this);
    const auto contentOf = [](const std::string &path) {
        return std::filesystem::exists(path) ? std::optional<Bytes>(readBytes(path)) : std::nullopt;
    };
    const std::optional<Bytes> before = contentOf(changed);
    std::vector<bool> unchangedAtStop;
    view.onStopOutput = [&] { unchangedAtStop.push_back(contentOf(changed) == before); };

    row.command(*this);
    view.onStopOutput = nullptr;  // its witnesses go with this test's body

    ASSERT_FALSE(unchangedAtStop.empty()) << "the output was stopped and the file closed";
    EXPECT_TRUE(unchangedAtStop.front()) << changed << " had changed before the audition let go";
    EXPECT_NE(contentOf(changed), before) << "the command did change it";
    EXPECT_EQ(stream().isOpen(), row.boundAfter);
}

const ReplaceRow kReplaceRows[] = {
    {"run", [](auto &t) { return t.t2(); }, [](auto &t) { t.p().processa(); }, true},
    {"save", [](auto &t) { return t.source(); }, [](auto &t) { t.p().save(); }, true},
    {"save_as",
     [](auto &t) { return t.copy(); },
     [](auto &t) {
         t.fake().saveAnswers.push_back(t.copy());
         t.p().saveAs();
     },
     true},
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
INSTANTIATE_TEST_SUITE_P(Commands, AuditionLetsGo, ::testing::ValuesIn(kReplaceRows), RowName());

TEST_F(AuditionControlTest, ACancelledEndTakesTheVersionUpAgain) {
    startWithWindow();
    open(tone("TONE.WAV", 1, 44100, 20000));
    setSection(-12);
    program->processa();
    audition().windowOpened();
    audition().seek(5000);
    ui.messageAnswers.push_back(MessageAnswer::cancel);
    ASSERT_FALSE(program->closeRequested());
    ASSERT_TRUE(stream().isOpen());
    EXPECT_EQ(stream().position(), 5000);
}

// The section as the knobs, the range toggle, the fader and the frequency
// parameters set it is what is heard: a run's samples for a set gain, the
// file's own at gain 0.
TEST_F(AuditionControlTest, TheSectionFollowsTheKnobsAndGainZeroPlaysTheFileUnchanged) {
    startWithWindow();
    const auto source = tone("TONE.WAV", 1, 44100, 20000);
    open(source);
    audition().windowOpened();
    audition().play();
    EXPECT_EQ(heard(3000), samplesOf(source.string(), 44, 1, 0, 3000)) << "gain 0 at the start";

    setSection(-12);
    program->faderMoved(30);  // output level below 100
    // Paused, so that the start is heard as it is, without the fade a seek while playing makes.
    audition().pause();
    audition().seek(0);
    audition().play();
    const std::vector<std::int16_t> equalised = heard(3000);
    ASSERT_NE(state().outputLevel, 100);
    program->processa();
    EXPECT_EQ(equalised, samplesOf(state().tempPath1, 44, 1, 0, 3000)) << "as the run writes it";

    program->undo();
    program->gainKnobScrolled(0);
    audition().pause();
    audition().seek(0);
    audition().play();
    EXPECT_EQ(heard(3000), samplesOf(source.string(), 44, 1, 0, 3000))
        << "gain 0 plays the file unchanged, whatever the output level";
}

// "Safe level" sets the fader as a movement of it would: the level it found
// is what is heard, as a run at that level writes it.
TEST_F(AuditionControlTest, TheLevelSafeLevelSetsIsWhatIsHeard) {
    env.safeLevelSearch = [](const ForecastSource &, const Coefficients &, std::stop_token) {
        return SafeLevel{ForecastStatus::done, std::int16_t{37}};
    };
    startWithWindow();
    open(tone("TONE.WAV", 1, 44100, 20000));
    audition().windowOpened();
    setSection(-12);
    program->safeLevelRequested();
    while (state().outputLevel != 37) ASSERT_TRUE(ui.runPosted()) << "the search's level reaches the fader";
    audition().seek(0);
    audition().play();
    const std::vector<std::int16_t> equalised = heard(3000);
    program->processa();
    EXPECT_EQ(equalised, samplesOf(state().tempPath1, 44, 1, 0, 3000)) << "as the run at 37 % writes it";
}

TEST_F(AuditionControlTest, TheSpectrumSwitchReachesTheWindowAndTheHeardLineFollowsIt) {
    startWithWindow();
    open(tone("TONE.WAV", 1, 44100, 44100));
    audition().windowOpened();
    EXPECT_EQ(view.spectrumSwitch, false);
    program->spectrumSwitched(true);
    EXPECT_EQ(view.spectrumSwitch, true);
    EXPECT_EQ(ui.spectrumShown, std::nullopt) << "a closed monitor hears nothing";
    program->monitorOpened();
    audition().play();
    (void)heard(8192);
    audition().refreshHeardSpectrum();
    ASSERT_EQ(view.heard, std::vector<bool>{true});
    program->spectrumSwitched(false);
    EXPECT_EQ(ui.spectrumShown, false) << "the monitor's switch follows";
    EXPECT_EQ(view.heard, (std::vector<bool>{true, false})) << "switched off: the long-term spectrum returns";
    program->spectrumSwitched(true);
    audition().refreshHeardSpectrum();
    audition().pause();
    audition().refreshHeardSpectrum();
    EXPECT_EQ(view.heard, (std::vector<bool>{true, false, true, false})) << "stopped: it returns too";
}

// The line of what is heard is asked for at the screen's rate; it is made
// again only once the output has rendered more.
TEST_F(AuditionControlTest, TheHeardLineIsMadeAgainOnlyForNewSound) {
    startWithWindow();
    open(tone("TONE.WAV", 1, 44100, 44100));
    audition().windowOpened();
    program->spectrumSwitched(true);
    program->monitorOpened();
    audition().play();
    (void)heard(8192);
    audition().refreshHeardSpectrum();
    audition().refreshHeardSpectrum();
    EXPECT_EQ(view.heard, std::vector<bool>{true}) << "nothing rendered between the two";
    (void)heard(512);
    audition().refreshHeardSpectrum();
    EXPECT_EQ(view.heard, (std::vector<bool>{true, true}));
    program->spectrumSwitched(false);
    program->spectrumSwitched(true);
    audition().refreshHeardSpectrum();
    EXPECT_EQ(view.heard, (std::vector<bool>{true, true, false, true}))
        << "taken away, it returns unrendered";
}

TEST_F(AuditionControlTest, TheWindowsPlaceIsKeptOnceShown) {
    startWithWindow();
    program->setSavePositions(true);
    ASSERT_TRUE(program->closeRequested());
    EXPECT_EQ(readText(env.configDir / kSettingsFileName).find("Audition"), std::string::npos);

    startWithWindow();
    program->setSavePositions(true);
    view.place = TwipsPoint{1500, 900};
    ASSERT_TRUE(program->closeRequested());
    startWithWindow();
    ASSERT_TRUE(program->auditionPosition().has_value());
    EXPECT_EQ(program->auditionPosition()->left, 1500);
    EXPECT_EQ(program->auditionPosition()->top, 900);
}

}  // namespace
}  // namespace velmora::test
