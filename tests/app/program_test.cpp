// SPDX-License-Identifier: GPL-3.0-or-later
// Whole stories of the program through the scripted user interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>

#include "basics/numtext.h"
#include "bindings/graphbinding.h"
#include "files/run.h"
#include "files/wavheader.h"
#include "programtest.h"
#include "recordingdc.h"

namespace velmora {
namespace {

using test::Bytes;
using test::ProgramTest;
using test::readBytes;

// The index of the first call that equals `call`, or -1.
long indexOf(const std::vector<std::string> &calls, const std::string &call) {
    const auto found = std::find(calls.begin(), calls.end(), call);
    // A call made twice is found at its first place, so tests clear the record before they measure
    // an order.
    return found == calls.end() ? -1 : found - calls.begin();
}

// Gives these tests a name of their own; the scripted interface, the folders and the helpers come
// from ProgramTest.
class Story : public ProgramTest {};

TEST_F(Story, StartUpDisablesTheDocumentAndWritesTheSettings) {
    start();
    // Compares the whole record, so the section controls are disabled exactly once and not
    // switched on in between.
    EXPECT_EQ(ui.sectionControls, std::vector<bool>{false});
    for (const ToolButton b : {ToolButton::save,
                               ToolButton::saveAs,
                               ToolButton::undo,
                               ToolButton::redo,
                               ToolButton::info,
                               ToolButton::process,
                               ToolButton::monitor})
        EXPECT_FALSE(ui.enabled(b)) << test::name(b);
    EXPECT_FALSE(program->fileOpen());
    // Both version files carry the number that also stands in the name of the lock file, which the
    // long story below expects to be gone at the end.
    EXPECT_EQ(state().tempPath1, (env.cacheDir / "EQ14242.WAV").string());
    EXPECT_EQ(state().tempPath2, (env.cacheDir / "EQ24242.WAV").string());
    EXPECT_EQ(program->savedPosition(WindowId::tool).top, 2025);
    EXPECT_EQ(program->savedPosition(WindowId::equaliser).left, 10022);
    // The 31 characters are the two expected lines, 15 and 16 with their newlines; what follows
    // them is not checked here.
    EXPECT_EQ(test::readText(env.configDir / "TONARIA.INI").substr(0, 31),
              "[Monitor mode]\nLog. mode=False\n");
}

TEST_F(Story, CancellingTheFirstOpenEnablesNothing) {
    start();
    // Drops what starting up recorded, so the empty lists below speak of the open command alone.
    ui.clearRecord();
    // No answer is queued for the dialog, which stands for the user cancelling it.
    program->openFile();
    EXPECT_FALSE(program->fileOpen());
    EXPECT_TRUE(ui.information.empty());
    EXPECT_TRUE(ui.sectionControls.empty());
    ASSERT_EQ(ui.openDialogs.size(), 1u);
    EXPECT_EQ(ui.openDialogs[0].title, "Open File");
    EXPECT_EQ(ui.openDialogs[0].filter, "Wave Files (*.wav)|*.wav");
}

TEST_F(Story, OpeningAFileStartsTheSession) {
    start();
    // The name alone is 34 characters long, so the information window's cut to the last 20
    // characters falls inside it.
    const auto path = tone("a-rather-long-folder-name-tone.wav", 2, 44100, 44100);
    open(path);
    EXPECT_EQ(ui.caption(), "a-rather-long-folder-name-tone.wav");
    EXPECT_EQ(ui.sectionControls.back(), true);
    for (const ToolButton b :
         {ToolButton::saveAs, ToolButton::info, ToolButton::monitor, ToolButton::process})
        EXPECT_TRUE(ui.enabled(b)) << test::name(b);
    for (const ToolButton b : {ToolButton::save, ToolButton::undo, ToolButton::redo})
        EXPECT_FALSE(ui.enabled(b)) << test::name(b);
    EXPECT_EQ(ui.playerCommands, std::vector<std::string>{"Open " + path.string()});
    ASSERT_FALSE(ui.information.empty());
    const InformationValues &v = ui.information.back();
    EXPECT_EQ(v.date, "12-22-2026");
    EXPECT_EQ(v.time, "14:05:09");
    // The tail of the path is kept, not its head: here "folder-name-tone.wav".
    EXPECT_EQ(v.inputSoundfile, path.string().substr(path.string().size() - 20));
    EXPECT_EQ(v.sampleRate, " 44100");
    EXPECT_EQ(v.channel, "stereo");
    EXPECT_EQ(v.bit, " 16");
    // 44100 frames at 44100 Hz last one second.
    EXPECT_EQ(v.length, "1.0");
    // Counts frames and not single values: the stereo file holds twice as many 16-bit samples.
    EXPECT_EQ(v.samples, " 44100");
    EXPECT_EQ(program->frequencyLimit(), 16000);
    EXPECT_EQ(program->frequencyScale().upper, 16000);
    // The start values of the section controls.
    EXPECT_EQ(ui.knobPositions[Knob::frequency], 1);
    EXPECT_EQ(ui.knobPositions[Knob::gain], 0);
    // The parentheses around the braced pair keep the macro from splitting it at its comma.
    EXPECT_EQ((ui.knobRanges[Knob::gain]), (std::pair<int, int>{-12, 12}));
    EXPECT_EQ(ui.displays[Display::frequency], " 60");
    EXPECT_EQ(ui.displays[Display::bandWidth], " 1");
    EXPECT_EQ(ui.displays[Display::gain], " 0");
    EXPECT_EQ(ui.displays[Display::level], " 100");
    EXPECT_EQ(ui.gainLamp, false);
    // The record is a sequence: the knobs are hidden first and shown again afterwards.
    EXPECT_EQ(ui.knobsVisible, (std::vector<bool>{false, true}));
}

TEST_F(Story, APathGivenWithoutTheDialogOpensAsTheChosenOne) {
    const auto path = tone("given.wav");
    start();
    ui.clearRecord();
    open(path);
    std::vector<std::string> chosen = ui.calls;
    // Takes the dialog out of the record and asserts that there was exactly one, so the rest can
    // be compared with an opening that never shows a dialog.
    ASSERT_EQ(std::erase(chosen, "open dialog Open File"), 1u);

    // The first program ends before the second starts, so that both openings begin with no file in
    // the session.
    program.reset();
    ui.playerHolds = false;  // a new program's player holds nothing
    start();
    ui.clearRecord();
    program->openPath(path.string());
    EXPECT_TRUE(ui.openDialogs.empty());
    EXPECT_EQ(ui.calls, chosen) << "the same steps in the same order";

    ui.clearRecord();
    // This file is never created: the refusal rests on the name alone.
    program->openPath((root / "notes.txt").string());
    EXPECT_EQ(
        ui.messages,
        (std::vector<test::ShownMessage>{{"Invalid file format\nnotes.txt: the name does not end in WAV",
                                          "ERROR !",
                                          MessageIcon::critical,
                                          MessageButtons::ok}}));
    EXPECT_EQ(state().sourcePath, path.string()) << "a refused path keeps the file open";
}

TEST_F(Story, ASecondFileKeepsTheSectionButLowersTheCentreToItsLimit) {
    start();
    open(tone("first.wav"));
    // The knob's top end, which means the file's frequency limit.
    program->frequencyKnobScrolled(100);  // 16000 Hz
    program->gainKnobScrolled(5);
    ui.clearRecord();
    open(tone("second.wav", 1, 22050));
    EXPECT_TRUE(ui.sectionControls.empty()) << "the controls are enabled once";
    // At 22050 Hz the limit is 8000, so the old centre of 16000 no longer fits and is lowered to
    // it.
    EXPECT_EQ(state().centreFrequency, 8000);
    EXPECT_EQ(state().gain, 5);
    // The scale shrinks along with the centre, so the knob stays at its top end although the
    // frequency has halved.
    EXPECT_EQ(ui.knobPositions[Knob::frequency], 100);
    EXPECT_EQ(ui.displays[Display::frequency], " 8000");
    // The expected filter is worked out by the engine itself from the new rate and the lowered
    // centre; coefficients kept from the first file would differ.
    const std::optional<Coefficients> designed = engine.calcoloCoef(8000, 22050, 5, state().bandWidth);
    ASSERT_TRUE(designed);
    EXPECT_EQ(state().coefficients.b0, designed->b0) << "designed for the new sample rate";
}

TEST_F(Story, OpenTurnRunThreeTimesUndoRedoSaveAndClose) {
    start();
    const auto source = tone("song.wav", 1, 44100, 5000);
    // Kept to prove after three runs that the source has not been written.
    const Bytes original = readBytes(source);
    open(source);
    setSection(6);
    EXPECT_EQ(state().centreFrequency, 1010);
    EXPECT_NE(state().coefficients.b0, 0.0);

    // First run: source -> T1.
    ui.clearRecord();
    program->processa();
    EXPECT_TRUE(ui.messages.empty());
    // The expected bytes are built from the input file, with its samples starting at byte 44.
    EXPECT_EQ(readBytes(temp1()), expectedRun(source, 44));
    const Bytes first = readBytes(temp1());
    // 5000 mono frames of 16 bits are 10000 bytes, so the samples end at byte 10044. What the run
    // writes behind them is left out, or the files would differ even with equal samples.
    EXPECT_NE(Bytes(first.begin() + 44, first.begin() + 10044), Bytes(original.begin() + 44, original.end()))
        << "the section changed the samples";
    EXPECT_EQ(ui.caption(), "song.wav [modified]");
    EXPECT_TRUE(ui.enabled(ToolButton::undo));
    EXPECT_TRUE(ui.enabled(ToolButton::save));
    EXPECT_FALSE(ui.enabled(ToolButton::redo));
    EXPECT_EQ(ui.playerFile, temp1().string());
    // The player lets go before the processing window opens and gets the new version only after
    // that window has closed.
    const std::vector<std::string> runOrder{"player Close",
                                            "processing shown",
                                            "busyOn",
                                            "busyOff",
                                            "processing closed",
                                            "player Open " + temp1().string()};
    std::vector<long> at;
    for (const std::string &call : runOrder) at.push_back(indexOf(ui.calls, call));
    // A missing step gives -1, and in a sorted list that would stand first; so the order and a
    // first index of at least 0 together prove that all steps were recorded.
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()) && at.front() >= 0) << "the run's steps in order";

    // Second run: T1 -> T2; third: T2 -> T1, from byte 44 each time.
    program->processa();
    // The runs alternate between the two version files, each reading the one that the run before
    // has written.
    EXPECT_EQ(readBytes(temp2()), expectedRun(temp1(), 44));
    program->processa();
    EXPECT_EQ(readBytes(temp1()), expectedRun(temp2(), 44));
    // Version 1 is the source, 2 is T1 and 3 is T2.
    EXPECT_EQ(state().currentVersion, 2);
    // T1 now holds a run made from T2, so a step back from it leads to T2 and no longer to the
    // source.
    EXPECT_FALSE(state().firstFollowsSource);
    EXPECT_EQ(readBytes(source), original) << "runs never touch the source";

    program->undo();
    EXPECT_EQ(state().currentVersion, 3);
    EXPECT_EQ(ui.playerFile, temp2().string());
    EXPECT_EQ(ui.caption(), "song.wav [modified]");
    // One step back is all there is: the third run has overwritten the older content of T1.
    EXPECT_FALSE(ui.enabled(ToolButton::undo));
    EXPECT_TRUE(ui.enabled(ToolButton::redo));

    program->redo();
    EXPECT_EQ(state().currentVersion, 2);
    EXPECT_EQ(ui.playerFile, temp1().string());
    EXPECT_TRUE(ui.enabled(ToolButton::undo));
    EXPECT_FALSE(ui.enabled(ToolButton::redo));

    // T1 is on show. Its bytes are taken now because the save leaves no T1 behind to compare with.
    const Bytes third = readBytes(temp1());
    program->save();
    EXPECT_EQ(readBytes(source), third);
    EXPECT_FALSE(std::filesystem::exists(temp1()));
    EXPECT_EQ(ui.caption(), "song.wav");
    EXPECT_EQ(ui.playerFile, source.string());
    for (const ToolButton b : {ToolButton::save, ToolButton::undo, ToolButton::redo})
        EXPECT_FALSE(ui.enabled(b)) << test::name(b);
    EXPECT_TRUE(ui.enabled(ToolButton::saveAs));
    EXPECT_FALSE(state().modified);
    // After the save the source counts as the version on show, so the next run starts from it and
    // writes T1 again.
    EXPECT_EQ(state().currentVersion, 1);

    // One more run, then closing: Cancel keeps everything, Yes saves and ends.
    program->processa();
    const Bytes fourth = readBytes(temp1());
    // Leaves only the closing's own messages and player commands in the record.
    ui.clearRecord();
    ui.messageAnswers = {MessageAnswer::cancel};
    EXPECT_FALSE(program->closeRequested());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0],
              (test::ShownMessage{"Save changes to " + source.string() + " ?",
                                  "Current file not saved",
                                  MessageIcon::information,
                                  MessageButtons::yesNoCancel}));
    // Asking stops the sound but does not close the file, so after Cancel the player still has its
    // version.
    EXPECT_EQ(ui.playerCommands, std::vector<std::string>{"Stop"});
    EXPECT_TRUE(std::filesystem::exists(temp1()));
    EXPECT_TRUE(state().modified);
    // Help is closed only once the end is certain, not when the question is asked.
    EXPECT_EQ(ui.helpClosed, 0);

    ui.messageAnswers = {MessageAnswer::yes};
    EXPECT_TRUE(program->closeRequested());
    // The run after the save is what Yes writes, so the source now holds the fourth result.
    EXPECT_EQ(readBytes(source), fourth);
    EXPECT_FALSE(std::filesystem::exists(temp1()));
    EXPECT_FALSE(std::filesystem::exists(temp2()));
    EXPECT_EQ(ui.helpClosed, 1);
    // The end also clears away this instance's lock file, along with both version files.
    EXPECT_FALSE(std::filesystem::exists(env.cacheDir / "instance4242.lock"));
}

TEST_F(Story, TheRunsRefusalsInTheirOrder) {
    struct Row {
        const char *name;
        std::int16_t bits;
        std::int32_t rate;
        int gain;
        std::optional<test::ShownMessage> expected;  // nothing: the run goes
    };
    // Each refused row but the last also breaks the rules checked after its own: the first has
    // gain 0, 8 bits and 8000 Hz at once. The message therefore shows which check comes first.
    const Row rows[] = {
        {"gain 0 comes first",
         8,
         8000,
         0,
         test::ShownMessage{"GAIN = 0 ", "ERROR !", MessageIcon::exclamation, MessageButtons::ok}},
        {"8-bit before the rate",
         8,
         8000,
         3,
         test::ShownMessage{"Equalize only professional 16-bit soundfiles",
                            "NOTICE !",
                            MessageIcon::exclamation,
                            MessageButtons::ok}},
        {"rate below 16000",
         16,
         15999,
         3,
         test::ShownMessage{"Sample rate must be greater (or equal) than 16000 Hz",
                            "NOTICE !",
                            MessageIcon::exclamation,
                            MessageButtons::ok}},
        {"rate of exactly 16000 runs", 16, 16000, 3, std::nullopt},
    };
    // One program serves all rows. The row that runs stands last because it leaves T1 and unsaved
    // changes, which would upset the rows after it.
    start();
    for (const Row &row : rows) {
        test::WaveLayout wave;
        wave.bitsPerSample = row.bits;
        wave.sampleRate = row.rate;
        // 400 bytes make whole samples in either width: 400 of 8 bits or 200 of 16.
        wave.samples = Bytes(400, 0x10);
        open(sound(std::string(row.name) + ".wav", wave));
        // Set after opening, because the knobs do nothing while no file is open.
        program->gainKnobScrolled(row.gain);
        ui.clearRecord();
        program->processa();
        if (!row.expected) {
            EXPECT_TRUE(ui.messages.empty()) << row.name;
            EXPECT_TRUE(std::filesystem::exists(temp1())) << row.name;
            EXPECT_EQ(state().currentVersion, 2) << row.name;
            EXPECT_TRUE(state().modified) << row.name;
            continue;
        }
        EXPECT_EQ(ui.messages, std::vector<test::ShownMessage>{*row.expected}) << row.name;
        EXPECT_FALSE(std::filesystem::exists(temp1())) << row.name;
        EXPECT_EQ(state().currentVersion, 1) << row.name;
        EXPECT_FALSE(state().modified) << row.name;
        // A refused run does not touch the player, so the checks must come before the player is
        // closed.
        EXPECT_TRUE(ui.playerCommands.empty()) << row.name;
    }
}

TEST_F(Story, TheVersionStateMachine) {
    struct Row {
        const char *actions;  // r run, u undo, d redo
        std::int16_t version;
        bool firstFollowsSource;
        bool undo, redo;
        const char *caption;
    };
    // After "rr", T2 is on show; one undo shows T1 and uses up the step, so "rruu" ends like
    // "rru". A third run overwrites T1 from T2, which clears firstFollowsSource, and undo after
    // "rrr" therefore leads to T2 (version 3) and not to the source.
    const Row rows[] = {
        {"r", 2, true, true, false, "tone.wav [modified]"},
        {"ru", 1, true, false, true, "tone.wav"},
        {"rur", 2, true, true, false, "tone.wav [modified]"},
        {"rud", 2, true, true, false, "tone.wav [modified]"},
        {"rr", 3, true, true, false, "tone.wav [modified]"},
        {"rru", 2, true, false, true, "tone.wav [modified]"},
        {"rruu", 2, true, false, true, "tone.wav [modified]"},
        {"rrud", 3, true, true, false, "tone.wav [modified]"},
        {"rrr", 2, false, true, false, "tone.wav [modified]"},
        {"rrru", 3, false, false, true, "tone.wav [modified]"},
        {"rrrud", 2, false, true, false, "tone.wav [modified]"},
        {"rrrr", 3, false, true, false, "tone.wav [modified]"},
        {"rrrru", 2, false, false, true, "tone.wav [modified]"},
    };
    start();
    const auto source = tone("tone.wav", 1, 44100, 500);
    for (const Row &row : rows) {
        // Each row leaves unsaved runs, so opening the source again asks; No drops them. The first
        // row finds nothing modified and must not queue an answer that would go unused.
        if (state().modified) ui.messageAnswers = {MessageAnswer::no};  // the last row's runs go
        // Opening sets the version, the undo step and the flag back, so each row starts from
        // version 1.
        open(source);
        setSection(4);
        for (const char *a = row.actions; *a; ++a) {
            if (*a == 'r') program->processa();
            if (*a == 'u') program->undo();
            if (*a == 'd') program->redo();
        }
        EXPECT_EQ(state().currentVersion, row.version) << row.actions;
        EXPECT_EQ(state().firstFollowsSource, row.firstFollowsSource) << row.actions;
        EXPECT_EQ(ui.enabled(ToolButton::undo), row.undo) << row.actions;
        EXPECT_EQ(ui.enabled(ToolButton::redo), row.redo) << row.actions;
        EXPECT_EQ(ui.caption(), row.caption) << row.actions;
        EXPECT_TRUE(state().modified) << row.actions << ": undo and redo leave it";
        // The player has to follow undo and redo, or the user would hear another version than the
        // one on show.
        EXPECT_EQ(ui.playerFile, versionOnShow(state())) << row.actions;
    }
}

// The data offset belongs to the version on show, not to the session's source, and this test
// follows it through runs, undo and a second opening.
TEST_F(Story, ALongFormatChunkIsReadFromItsOwnOffsetOnlyByTheFirstRun) {
    start();
    const auto source = tone("long.wav", 2, 48000, 2000, 18);
    open(source);
    // A format chunk of 18 bytes in place of the usual 16 moves the samples from byte 44 to 46.
    EXPECT_EQ(state().dataOffset, 46);
    setSection(-9);
    program->processa();
    EXPECT_EQ(readBytes(temp1()), expectedRun(source, 46));
    // T1 is on show now, and the program writes its own files with the samples at 44. Keeping 46
    // would lose the first two bytes of samples in the next run.
    EXPECT_EQ(state().dataOffset, 44);
    program->processa();
    EXPECT_EQ(readBytes(temp2()), expectedRun(temp1(), 44));
    program->undo();
    program->undo();  // disabled after one step back
    // If the second undo had an effect, the source, version 1, would be on show.
    EXPECT_EQ(state().currentVersion, 2);
    ui.messageAnswers = {MessageAnswer::no};  // the runs go
    open(source);
    // The header is read again on opening; an offset of 44 left from the runs would take two
    // header bytes for a sample.
    EXPECT_EQ(state().dataOffset, 46);
}

TEST_F(Story, RunAndUndoThenRunAgainStartsFromTheSource) {
    start();
    const auto source = tone("tone.wav", 1, 44100, 800);
    open(source);
    setSection(8);
    program->processa();
    program->undo();
    // The source has a plain 44-byte header, so the offset is the same before and after undo.
    EXPECT_EQ(state().dataOffset, 44);
    EXPECT_EQ(ui.playerFile, source.string());
    // Another gain than in the first run, so T1 must have been written anew for the bytes to
    // match.
    program->gainKnobScrolled(-8);
    program->processa();
    // The filter reads the version on show, which after undo is the source again, and not the T1
    // that still lies on disk.
    EXPECT_EQ(state().filterInput, source.string());
    EXPECT_EQ(readBytes(temp1()), expectedRun(source, 44));
}

TEST_F(Story, EngineerTextGoesIntoTheInformationChunk) {
    // Set before the program starts; the next test takes the text from the settings file instead.
    env.engineerText = "Studio B";
    start();
    const auto source = tone("tone.wav");
    open(source);
    setSection(3);
    program->processa();
    const Bytes file = readBytes(temp1());
    // The third argument is the text expected in the chunk behind the samples.
    EXPECT_EQ(file, expectedRun(source, 44, "Studio B"));
    // A RIFF size leaves out the file's first 8 bytes. Besides the samples there remain 36 bytes
    // of header and a chunk of 90, together 126; the 8 added to 118 are the letters of "Studio B".
    EXPECT_EQ(file.size() - 8, static_cast<std::size_t>(state().dataLength) + 118 + 8);
}

TEST_F(Story, EngineerTextFromTheSettingsFile) {
    std::filesystem::create_directories(env.configDir);
    // Spells out a section "Engineer" with the key "Name" set to "Ada"; env.engineerText is not
    // set here.
    test::writeBytes(env.configDir / "TONARIA.INI", {'[',  'E', 'n', 'g', 'i', 'n', 'e', 'e', 'r', ']',
                                                     '\n', 'N', 'a', 'm', 'e', '=', 'A', 'd', 'a', '\n'});
    start();
    const auto source = tone("tone.wav");
    open(source);
    setSection(3);
    program->processa();
    // The name from the file must take the same place in the chunk as the text set directly in the
    // test above.
    EXPECT_EQ(readBytes(temp1()), expectedRun(source, 44, "Ada"));
}

TEST_F(Story, TheInformationChunkIsDatedWhenTheEngineHasReturned) {
    // The clock moves on a day once the engine has returned and another once the
    // processing window has closed: the chunk is written between the two.
    env.clock = [this] {
        // The clock reads the recorded calls. The closed window is looked for first, because by
        // then busyOff is in the record too and would otherwise give one day.
        const int days = indexOf(ui.calls, "processing closed") >= 0 ? 2
                         : indexOf(ui.calls, "busyOff") >= 0         ? 1
                                                                     : 0;
        // The clock counts in seconds, so a day is 24 * 60 * 60 of them.
        return test::fixedMoment() + days * 24 * 60 * 60;
    };
    start();
    open(tone("tone.wav"));
    setSection(5);
    // Needed for the clock as well: a busyOff or a closed window left from earlier would move the
    // date before this run begins.
    ui.clearRecord();
    program->processa();
    const Bytes file = readBytes(temp1());
    // The chunk starts right behind the samples, at 44 plus their length, and its ten-character
    // date stands 60 bytes into it.
    const auto icrd = static_cast<std::ptrdiff_t>(44 + state().dataLength + 60);
    // Stops the test before the iterators below could pass the end of a file that is too short.
    ASSERT_GE(file.size(), static_cast<std::size_t>(icrd + 10));
    // The fixed moment falls on 12-22. That date would mean a chunk written before the engine
    // returned, and 12-24 one written after the window closed.
    EXPECT_EQ(std::string(file.begin() + icrd, file.begin() + icrd + 10), "12-23-2026");
}

TEST_F(Story, SamplesOutOfRangeAreReportedOnceAndTheVersionStays) {
    start();
    std::vector<std::int16_t> loud;
    // A square wave of ten samples up and ten down. At 32000 it is already close to the 16-bit
    // limit of 32767, so a strong boost must overshoot.
    for (int i = 0; i < 4000; ++i) loud.push_back(static_cast<std::int16_t>(i % 20 < 10 ? 32000 : -32000));
    test::WaveLayout wave;
    wave.samples = test::samples16(loud);
    const auto source = sound("loud.wav", wave);
    open(source);
    program->frequencyKnobScrolled(40);
    program->bandWidthKnobScrolled(100);
    // The wide range goes on before the gain is set: pressing it afterwards would double the
    // knob's value.
    program->gainRangeClicked(true);
    program->gainKnobScrolled(24);
    ui.clearRecord();
    program->processa();
    EXPECT_EQ(ui.messages,
              (std::vector<test::ShownMessage>{
                  {"Samples out of range", "CAUTION !", MessageIcon::exclamation, MessageButtons::ok}}));
    // The message must wait until the processing window is gone; both texts are looked up in the
    // same record.
    EXPECT_LT(indexOf(ui.calls, "processing closed"),
              indexOf(ui.calls, "message Samples out of range | CAUTION !"));
    // Samples out of range do not undo the run: T1 stays as the version on show.
    EXPECT_EQ(state().currentVersion, 2);
    EXPECT_EQ(ui.caption(), "loud.wav [modified]");
    EXPECT_EQ(readBytes(temp1()), expectedRun(source, 44));
}

TEST_F(Story, SaveAsCopiesTheVersionOnShowAndRefusesTheVersionFiles) {
    start();
    const auto source = tone("tone.wav");
    open(source);
    setSection(5);
    program->processa();
    // With T2 on show, T1 is the other version file, and both have to be refused as a target.
    program->processa();  // T2 on show
    // The link and the path through the parent folder name a version file in another spelling, so
    // comparing path texts would let them through and a version would be overwritten.
    std::filesystem::create_symlink(temp1(), root / "link-to-first.wav");
    std::filesystem::create_directory(root / "sub");
    const test::ShownMessage same{
        "Input File and Output are the same", "ERROR !", MessageIcon::critical, MessageButtons::ok};
    for (const std::string &refused : {temp2().string(),
                                       temp1().string(),
                                       (root / "link-to-first.wav").string(),
                                       (env.cacheDir / ".." / "velmora12" / "EQ24242.WAV").string()}) {
        ui.clearRecord();
        ui.saveAnswers = {refused};
        program->saveAs();
        EXPECT_EQ(ui.messages, std::vector<test::ShownMessage>{same}) << refused;
        // A refusal comes before the busy pointer is switched on, so no copying has begun.
        EXPECT_TRUE(ui.busy.empty()) << refused;
    }
    // The record is cleared for each refused path, so this is the dialog of the last one.
    ASSERT_EQ(ui.saveDialogs.size(), 1u);
    EXPECT_EQ(ui.saveDialogs[0].title, "Save File As");
    EXPECT_EQ(ui.saveDialogs[0].filter, "Wave Files (*.wav)|*.wav|Raw Files (*.snd)|*.snd");
    EXPECT_TRUE(ui.saveDialogs[0].confirmOverwrite);

    ui.clearRecord();
    // Two answers for two calls; the .snd copy gets the very same bytes as the .wav one, header
    // included.
    ui.saveAnswers = {(root / "copy.snd").string(), (root / "copy.wav").string()};
    program->saveAs();
    program->saveAs();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(readBytes(root / "copy.snd"), readBytes(temp2()));
    EXPECT_EQ(readBytes(root / "copy.wav"), readBytes(temp2()));
    // On and off once for each of the two copies, so the pointer does not stay busy between them.
    EXPECT_EQ(ui.busy, (std::vector<bool>{true, false, true, false}));
    EXPECT_TRUE(ui.captions.empty());
    EXPECT_EQ(state().currentVersion, 3);
    // A copy elsewhere does not count as saving: the source still lacks the runs, and closing has
    // to ask.
    EXPECT_TRUE(state().modified);

    // The source itself is a valid output while another version is on show.
    ui.saveAnswers = {source.string()};
    program->saveAs();
    EXPECT_EQ(readBytes(source), readBytes(temp2()));
    // Even writing over the source this way leaves the session modified; that is for Save to
    // clear.
    EXPECT_TRUE(state().modified);

    ui.clearRecord();
    program->saveAs();  // cancelled
    // With no answer left the dialog is cancelled, and nothing may start.
    EXPECT_TRUE(ui.busy.empty());
}

TEST_F(Story, SaveWithTheSourceOnShowLeavesTheSourceAlone) {
    start();
    const auto source = tone("tone.wav");
    const Bytes original = readBytes(source);
    open(source);
    setSection(5);
    program->processa();
    // Puts the source back on show while T1 stays on disk and the session stays modified.
    program->undo();
    program->save();
    // There is no other version on show to write, so the save must not copy T1 over the source
    // just because a run exists.
    EXPECT_EQ(readBytes(source), original);
    EXPECT_FALSE(state().modified);
    EXPECT_FALSE(ui.enabled(ToolButton::save));
    // Unlike a save with T1 on show, this one leaves the version file where it is.
    EXPECT_TRUE(std::filesystem::exists(temp1()));
}

TEST_F(Story, ClosingWithoutRunsAsksNothing) {
    start();
    open(tone("tone.wav"));
    ui.clearRecord();
    // Opening a file alone does not make the session modified, so the program ends without a
    // question.
    EXPECT_TRUE(program->closeRequested());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(ui.helpClosed, 1);
}

TEST_F(Story, AnsweringNoLosesTheRunsAndKeepsTheSource) {
    start();
    const auto source = tone("tone.wav");
    const Bytes original = readBytes(source);
    open(source);
    setSection(5);
    program->processa();
    ui.clearRecord();
    // No drops the run but still ends the program, so closeRequested returns true just as it does
    // for Yes.
    ui.messageAnswers = {MessageAnswer::no};
    EXPECT_TRUE(program->closeRequested());
    EXPECT_EQ(readBytes(source), original);
    EXPECT_FALSE(std::filesystem::exists(temp1()));
    EXPECT_EQ(ui.playerCommands, (std::vector<std::string>{"Stop", "Close"}))
        << "the player lets go of the version before it is deleted, and holds nothing again";
}

// Opening another file over unsaved runs asks what closing asks, for the
// open dialog and a dropped file alike: Yes saves them first, No lets them
// go, Cancel keeps them on show and opens nothing, as does a save that fails.
TEST_F(Story, OpeningOverUnsavedRunsAsksFirst) {
    struct Row {
        const char *name;
        MessageAnswer answer;
        bool dropped;         // openPath; else the open dialog
        bool sourceIsFolder;  // the save cannot replace the source
        bool opens;           // the other file becomes the session's
        bool sourceSaved;     // the source then holds the run
    };
    // Both ways of opening appear with Yes and with Cancel, as they must ask alike. In the last
    // row the answer is Yes but the save fails, and the outcome has to equal Cancel.
    const Row rows[] = {
        {"Yes saves, then opens", MessageAnswer::yes, false, false, true, true},
        {"Yes for a dropped file", MessageAnswer::yes, true, false, true, true},
        {"No lets the runs go and opens", MessageAnswer::no, true, false, true, false},
        {"Cancel keeps the runs", MessageAnswer::cancel, false, false, false, false},
        {"Cancel for a dropped file", MessageAnswer::cancel, true, false, false, false},
        {"a failed save opens nothing", MessageAnswer::yes, false, true, false, false},
    };
    int number = 0;
    for (const Row &row : rows) {
        // Each row has a folder of its own, because one of them turns its source into a folder and
        // others save over it.
        const std::string rowFolder = "row" + std::to_string(++number);
        std::filesystem::create_directory(root / rowFolder);
        const auto source = tone(rowFolder + "/song.wav", 1, 44100, 3000);
        const auto other = tone(rowFolder + "/other.wav", 2, 22050, 2000);
        const Bytes original = readBytes(source);
        // Drops the last row's program together with any runs still unsaved, without passing
        // through the closing question.
        program.reset();
        ui.playerHolds = false;
        start();
        open(source);
        setSection(6);
        program->processa();
        // Taken before the question, as a save leaves no T1 to compare with.
        const Bytes run = readBytes(temp1());
        if (row.sourceIsFolder) {
            std::filesystem::remove(source);
            std::filesystem::create_directory(source);  // nothing can be renamed over a folder
        }
        ui.clearRecord();
        ui.messageAnswers = {row.answer};
        if (row.dropped)
            program->openPath(other.string());
        else
            open(other);

        // The next check reads the first message, so an empty list has to end the test here.
        ASSERT_FALSE(ui.messages.empty()) << row.name;
        EXPECT_EQ(ui.messages[0],
                  (test::ShownMessage{"Save changes to " + source.string() + " ?",
                                      "Current file not saved",
                                      MessageIcon::information,
                                      MessageButtons::yesNoCancel}))
            << row.name;
        EXPECT_EQ(ui.messages.size(), row.sourceIsFolder ? 2u : 1u)
            << row.name << ": the save's failure only";
        if (row.opens) {
            EXPECT_EQ(state().sourcePath, other.string()) << row.name;
            EXPECT_EQ(ui.caption(), "other.wav") << row.name;
            EXPECT_EQ(ui.playerFile, other.string()) << row.name;
            EXPECT_FALSE(state().modified) << row.name;
            // The other file was made at 22050 Hz, so this shows that its header was really taken
            // over and not just its name.
            EXPECT_EQ(state().sampleRate, 22050) << row.name;
        } else {
            EXPECT_EQ(state().sourcePath, source.string()) << row.name;
            // The caption must not even be set again, so the record since clearRecord is empty.
            EXPECT_TRUE(ui.captions.empty()) << row.name << ": the caption stays";
            EXPECT_EQ(ui.playerFile, temp1().string()) << row.name;
            EXPECT_TRUE(state().modified) << row.name;
            // T1 is still on show: refusing to open must not step back to the source.
            EXPECT_EQ(state().currentVersion, 2) << row.name;
            EXPECT_TRUE(ui.enabled(ToolButton::save)) << row.name;
            EXPECT_EQ(readBytes(temp1()), run) << row.name << ": the run is still there to save";
        }
        if (row.sourceSaved) {
            EXPECT_EQ(readBytes(source), run) << row.name;
        } else if (!row.sourceIsFolder) {
            // Left out when the source has been made a folder, since there are no file bytes to
            // read.
            EXPECT_EQ(readBytes(source), original) << row.name;
        }
    }
}

TEST_F(Story, OpeningAsksOnlyWhenRunsWouldBeLost) {
    start();
    const auto source = tone("song.wav", 1, 44100, 3000, 18);  // samples from byte 46
    open(source);
    ui.clearRecord();
    open(tone("other.wav"));
    EXPECT_TRUE(ui.messages.empty()) << "no runs: nothing to ask";

    open(source);
    setSection(6);
    program->processa();
    const Bytes run = readBytes(temp1());
    ui.clearRecord();
    // Queued although no question is expected; if one came, its message would show up in the list
    // compared below.
    ui.messageAnswers = {MessageAnswer::cancel};
    open(root / "notes.txt");
    // Only the first line of each message is compared, so the reason given after it may change
    // freely.
    EXPECT_EQ(test::firstLinesOf(ui.messages),
              (std::vector<test::ShownMessage>{
                  {"Invalid file format", "ERROR !", MessageIcon::critical, MessageButtons::ok}}))
        << "a refused file replaces nothing: no question";
    EXPECT_TRUE(state().modified);

    // Yes over the source itself: the file opens as saved, from its canonical header.
    ui.clearRecord();
    ui.messageAnswers = {MessageAnswer::yes};
    open(source);
    EXPECT_EQ(ui.messages.size(), 1u);
    // The save goes first and the opening second, so the session now shows the saved run and not
    // the old samples.
    EXPECT_EQ(readBytes(source), run);
    // The source began with its samples at 46. Saving put the run in its place, with samples at
    // 44, so the header must be read after the save; an offset read earlier would be two bytes
    // off.
    EXPECT_EQ(state().dataOffset, 44);
    EXPECT_EQ(state().currentVersion, 1);
    EXPECT_FALSE(state().modified);
    EXPECT_EQ(ui.caption(), "song.wav");
    EXPECT_FALSE(ui.enabled(ToolButton::save));
}

TEST_F(Story, TheSettingsAtTheEnd) {
    start();
    // With saving of positions on, the file gets a section for each of the three windows.
    program->setSavePositions(true);
    program->setLogMode(true);
    // The pair is left, then top: {7100, 2700} ends up as Left= 7100 and Top= 2700.
    program->monitorClosed({7100, 2700});
    ui.positions[WindowId::monitor] = {7100, 2700};
    EXPECT_TRUE(program->closeRequested());
    // The whole file is compared, so the order of the sections, the blank lines between them and
    // the blank in front of each number are all fixed here.
    EXPECT_EQ(test::readText(env.configDir / "TONARIA.INI"),
              "[Monitor mode]\nLog. mode=True\n\n[Save windows position]\nSave=True\n\n"
              "[Tool window position]\nTop= 1575\nLeft= 2400\n\n"
              "[Equalizer window position]\nTop= 2610\nLeft= 3975\n\n"
              "[Monitor window position]\nTop= 2700\nLeft= 7100\n");
}

TEST_F(Story, TheEqualiserWindowsHandlers) {
    start();
    // The same handlers as used below, called while no file is open, must leave gain and level at
    // their start values.
    program->gainKnobScrolled(5);
    program->faderMoved(30);
    EXPECT_EQ(state().gain, 0) << "no reaction before a file is open";
    EXPECT_EQ(state().outputLevel, 100);
    open(tone("tone.wav"));

    struct Toggle {
        const char *name;
        bool startDown;
        int gain;
        bool press;
        int expected;
    };
    // Releasing halves the gain and rounds a half to the even neighbour: 7 gives 3.5 and then 4,
    // while 5 gives 2.5 and then 2.
    const Toggle toggles[] = {
        {"press doubles", false, 7, true, 14},
        {"release halves", true, 14, false, 7},
        {"a half rounds to even", true, 7, false, 4},
        {"a half rounds to even, not away from zero", true, 5, false, 2},
        {"negative", false, -5, true, -10},
    };
    for (const Toggle &t : toggles) {
        // The starting range is set first and the gain after it, so whatever this click does to
        // the last row's gain is overwritten.
        program->gainRangeClicked(t.startDown);
        program->gainKnobScrolled(t.gain);
        program->gainRangeClicked(t.press);
        EXPECT_EQ(state().gain, t.expected) << t.name;
        EXPECT_EQ(ui.knobPositions[Knob::gain], t.expected) << t.name;
        EXPECT_EQ(ui.displays[Display::gain], blankNumber(t.expected)) << t.name;
        EXPECT_EQ(ui.gainLamp, t.press) << t.name;
        // The knob's range changes with the button; otherwise a doubled gain such as 14 would lie
        // beyond the end at 12.
        EXPECT_EQ(ui.knobRanges[Knob::gain], (std::pair<int, int>{t.press ? -24 : -12, t.press ? 24 : 12}))
            << t.name;
    }

    // The fader counts from the top, so the level is 100 less its position: 37 shows 63.
    const std::pair<int, const char *> faders[] = {{0, " 100"}, {100, " 0"}, {37, " 63"}};
    for (const auto &[position, shown] : faders) {
        program->faderMoved(position);
        EXPECT_EQ(ui.displays[Display::level], shown) << position;
    }

    program->bandWidthKnobScrolled(51);
    // The setting is one less than the knob's position: 51 gives 50.
    EXPECT_EQ(state().bandWidthSetting, 50);
}

TEST_F(Story, EachOccasionRedrawsAndRelabelsAnOpenMonitorInItsOrder) {
    const std::string redraw = "redraw monitor", relabel = "relabel monitor";
    struct Row {
        const char *name;
        int gain;
        std::function<void(Program &)> occasion;
        std::vector<std::string> expected;
    };
    // The first row's action refers to this path, so it has to live as long as the table.
    const auto source = tone("tone.wav");
    // The gain and range handlers redraw at gain 0 too, while the frequency and band width knobs
    // do so only at another gain. Where a plot and labels are both due, their order depends on the
    // occasion.
    const Row rows[] = {
        {"opening a file: plot, then labels", 0, [&](Program &) { open(source); }, {redraw, relabel}},
        {"preferences OK: labels, then plot",
         0,
         [](Program &p) { p.preferencesConfirmed(); },
         {relabel, redraw}},
        {"frequency parameters OK, also at gain 0",
         0,
         [](Program &p) { (void)p.confirmFrequencyParameters(60, 16000, 1000, 1); },
         {redraw}},
        {"gain knob, also to 0", 0, [](Program &p) { p.gainKnobScrolled(0); }, {redraw}},
        {"range toggle, also at gain 0", 0, [](Program &p) { p.gainRangeClicked(true); }, {redraw}},
        {"frequency knob at gain 0", 0, [](Program &p) { p.frequencyKnobScrolled(40); }, {}},
        {"frequency knob", 3, [](Program &p) { p.frequencyKnobScrolled(41); }, {redraw}},
        {"band width knob at gain 0", 0, [](Program &p) { p.bandWidthKnobScrolled(40); }, {}},
        {"band width knob", -3, [](Program &p) { p.bandWidthKnobScrolled(41); }, {redraw}},
    };
    start();
    open(source);
    program->monitorOpened();
    for (const Row &row : rows) {
        // Undoes the range toggle of an earlier row, then sets this row's gain; both come before
        // the record is cleared, so their own redraws do not count.
        program->gainRangeClicked(false);
        program->gainKnobScrolled(row.gain);
        ui.clearRecord();
        row.occasion(*program);
        std::vector<std::string> monitorCalls;
        // Opening a file and turning knobs record other calls as well; only the two for the
        // monitor's plot and labels matter here.
        std::copy_if(
            ui.calls.begin(), ui.calls.end(), std::back_inserter(monitorCalls), [&](const std::string &call) {
                return call == redraw || call == relabel;
            });
        EXPECT_EQ(monitorCalls, row.expected) << row.name;
    }
    program->monitorClosed({1, 2});
    ui.clearRecord();
    // Runs the same actions again with the monitor closed. The file has no runs, so opening it
    // again asks nothing.
    for (const Row &row : rows) row.occasion(*program);
    EXPECT_EQ(ui.redraws + ui.relabels, 0) << "a closed monitor is left alone";
}

TEST_F(Story, AtGainZeroTheKnobsOnlyUpdateTheDisplays) {
    start();
    open(tone("tone.wav"));
    program->monitorOpened();
    setSection(6);
    // A copy, so that later designs in the session do not change the value compared against.
    const Coefficients designed = state().coefficients;
    program->gainKnobScrolled(0);
    ui.clearRecord();
    program->frequencyKnobScrolled(50);
    program->bandWidthKnobScrolled(30);
    EXPECT_EQ(ui.displays[Display::frequency], " 2391");
    EXPECT_EQ(ui.redraws, 0);
    // The old coefficients stay although frequency and band width have moved; at gain 0 the knobs
    // do not design the filter again.
    EXPECT_EQ(state().coefficients.b0, designed.b0);
    program->gainKnobScrolled(0);
    EXPECT_EQ(ui.redraws, 1) << "the gain knob redraws even at 0";
    program->gainKnobScrolled(2);
    // The first gain other than 0 brings the filter up to date with the parameters set in the
    // meantime.
    EXPECT_NE(state().coefficients.b0, designed.b0) << "designed again for the current parameters";
}

TEST_F(Story, ATypedCentreFrequencyShowsUntilTheKnobTurns) {
    start();
    open(tone("tone.wav"));
    program->setTypedFrequency();
    // Asserted, because a refused centre would leave the knob and the display checks below without
    // meaning.
    ASSERT_EQ(program->confirmFrequencyParameters(60, 16000, 1000, 1), FrequencyParametersCheck::accepted);
    // The knob moves in steps, and 1000 Hz falls on position 25, whose own frequency is 1010.
    EXPECT_EQ(ui.knobPositions[Knob::frequency], 25);
    EXPECT_EQ(ui.displays[Display::frequency], " 1000");
    program->setTypedFrequency();
    // The first turn after setTypedFrequency uses up the mark and keeps the typed value on the
    // display; the second, at the same position, shows the knob's own frequency.
    program->frequencyKnobScrolled(25);
    EXPECT_EQ(ui.displays[Display::frequency], " 1000") << "the typed value, not the knob's 1010";
    program->frequencyKnobScrolled(25);
    EXPECT_EQ(ui.displays[Display::frequency], " 1010");
}

TEST_F(Story, TheFrequencyParametersChecks) {
    struct Row {
        const char *name;
        long lower, upper, centre;
        int mode;
        FrequencyParametersCheck expected;
        // A 0 here means that the position is not compared, not that the knob stands at 0.
        int position;  // of the frequency knob when accepted
    };
    // The lower end may be at most the upper less 100: with 160 above, 60 passes and 61 does not.
    // It is checked before the upper end, so an empty upper, read as 0, is reported as a refused
    // lower end.
    const Row rows[] = {
        {"narrowest range", 60, 160, 100, 1, FrequencyParametersCheck::accepted, 0},
        {"lower above upper less 100", 61, 160, 100, 1, FrequencyParametersCheck::lowerRefused, 0},
        {"lower below 60", 59, 16000, 100, 1, FrequencyParametersCheck::lowerRefused, 0},
        {"empty upper reads 0", 60, 0, 100, 1, FrequencyParametersCheck::lowerRefused, 0},
        {"upper at the limit", 60, 16000, 16000, 2, FrequencyParametersCheck::accepted, 100},
        {"upper above the limit", 60, 16001, 100, 1, FrequencyParametersCheck::upperRefused, 0},
        {"centre at the lower end", 100, 5000, 100, 1, FrequencyParametersCheck::accepted, 1},
        {"empty centre reads 0", 60, 16000, 0, 2, FrequencyParametersCheck::centreRefused, 0},
        {"centre above the upper end", 60, 5000, 5001, 1, FrequencyParametersCheck::centreRefused, 0},
    };
    start();
    open(tone("tone.wav"));
    for (const Row &row : rows) {
        // Sets the mode back to 1, so that the refused centre with mode 2 can show that its mode
        // was taken over.
        program->setScaleMode(1);
        // Accepted rows change the scale for good, so a refused row is compared with the scale
        // just before it and not with a fixed one.
        const FrequencyScale before = program->frequencyScale();
        ui.clearRecord();
        EXPECT_EQ(program->confirmFrequencyParameters(row.lower, row.upper, row.centre, row.mode),
                  row.expected)
            << row.name;
        const FrequencyScale after = program->frequencyScale();
        if (row.expected == FrequencyParametersCheck::accepted) {
            EXPECT_EQ(after.lower, row.lower) << row.name;
            EXPECT_EQ(after.upper, row.upper) << row.name;
            EXPECT_EQ(program->centreFrequency(), row.centre) << row.name;
            if (row.position != 0) {
                EXPECT_EQ(ui.knobPositions[Knob::frequency], row.position) << row.name;
            }
        } else {
            // A refusal keeps both ends of the old range, even when the ends themselves had passed
            // and only the centre failed.
            EXPECT_EQ(after.lower, before.lower) << row.name;
            EXPECT_EQ(after.upper, before.upper) << row.name;
        }
        if (row.expected == FrequencyParametersCheck::centreRefused) {
            // The beep has to come before the message box, so it must be the first call in the
            // record.
            EXPECT_EQ(ui.calls.front(), "beep") << row.name;
            EXPECT_EQ(
                ui.messages,
                (std::vector<test::ShownMessage>{
                    {"Incompatible center frequency", "ERROR !", MessageIcon::critical, MessageButtons::ok}}))
                << row.name;
            EXPECT_EQ(after.mode, row.mode)
                << row.name << ": the scale mode is taken before the centre check";
        } else {
            EXPECT_TRUE(ui.messages.empty()) << row.name;
            EXPECT_EQ(ui.beeps, 0) << row.name << ": the dialog beeps for the range checks";
        }
    }
}

TEST_F(Story, TheMonitorDrawsWhatThePlotLibraryDraws) {
    start();
    open(tone("tone.wav", 1, 32000));
    program->monitorOpened();
    // A second binding to the plot library, separate from the program's, which draws the reference
    // picture with arguments chosen by the test.
    GraphBinding graph({test::libraryFolder()});
    // Draws on a recording device and turns each call into one line of its kind, arguments and
    // points, so two drawings compare as lists and a failure names the call that differs.
    auto drawing = [](auto &&draw) {
        test::RecordingDC dc;
        draw(dc.dc());
        std::vector<std::string> out;
        for (const test::DrawCall &c : dc.calls()) {
            std::string line = std::to_string(static_cast<int>(c.kind));
            for (const int a : c.args) line.append(1, ' ').append(std::to_string(a));
            for (const GdiPoint &p : c.points)
                line.append(1, ' ').append(std::to_string(p.x)).append(1, ',').append(std::to_string(p.y));
            out.push_back(line);
        }
        return out;
    };
    const auto flat = drawing([&](GdiDC *dc) { program->updateMonitor(dc, 300, 150); });
    // Two empty drawings would be equal too, so the comparison below needs this check first.
    EXPECT_FALSE(flat.empty());
    // At gain 0 the reference gets empty coefficients, the start frequency of 60 and the linear
    // axis.
    EXPECT_EQ(flat, drawing([&](GdiDC *dc) { (void)graph.graph(dc, 300, 150, 32000, 60, {}, false); }));

    program->setLogMode(true);
    // Designs a filter, so the monitor has a curve to draw; the reference below reads the
    // frequency and coefficients from the state after this.
    setSection(12);
    const auto curve = drawing([&](GdiDC *dc) { program->updateMonitor(dc, 300, 150); });
    EXPECT_EQ(curve, drawing([&](GdiDC *dc) {
                  (void)graph.graph(dc, 300, 150, 32000, state().centreFrequency, state().coefficients, true);
              }));
    // Guards against both drawings leaving out the section and so agreeing by accident.
    EXPECT_NE(curve, flat);
    // Activating the monitor writes its labels anew, which is how the change of the axis reaches
    // them here.
    program->monitorActivated();
    EXPECT_EQ(ui.frequencyLabels[6], "1.0K");
    program->setLogMode(false);
    program->monitorActivated();
    // Back on the linear axis, the labels must be replaced and not left from the logarithmic one.
    EXPECT_EQ(ui.frequencyLabels[1], "1.6");

    // Starts the exact list below with the confirmation itself, without the drawing and activation
    // before it.
    ui.clearRecord();
    program->preferencesConfirmed();
    // The spectrum layer under the plot takes the axis after the plot.
    EXPECT_EQ(ui.calls,
              (std::vector<std::string>{"relabel monitor", "redraw monitor", "setSpectrumAxis linear"}));
    program->monitorClosed({1, 2});
    program->preferencesConfirmed();
    // Still the three calls from before the monitor closed: neither closing nor confirming adds
    // one.
    EXPECT_EQ(ui.calls.size(), 3u) << "a closed monitor is not refreshed";
}

}  // namespace
}  // namespace velmora
