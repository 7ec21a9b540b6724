// SPDX-License-Identifier: GPL-3.0-or-later
// The program where files, folders or libraries fail it.
#include <gtest/gtest.h>

#include <functional>

#include "basics/numtext.h"
#include "files/versionfiles.h"
#include "programtest.h"
#include "scopedenvironment.h"

namespace velmora {
namespace {

using test::Bytes;
using test::ProgramTest;
using test::readBytes;

// Runs a started program against a scripted user interface and checks what it shows, keeps and
// writes when an input file, the version folder, the engine library or a save target lets it down.
// A typical test prepares the disk, starts the program, opens a file, clears the interface's
// record so that only the next action is judged, and then compares messages, session state and
// file contents. Folders and library paths that start-up depends on have to be arranged before
// start(), because the program is built from the environment there. The later tests check the
// frequency scale across sample rates and the default folders taken from environment variables.
const test::ShownMessage kInvalid{
    "Invalid file format", "ERROR !", MessageIcon::critical, MessageButtons::ok};
// Holds only the first line of the message. The cause stands on a second line, which the tests
// compare separately through secondLineOf.
const test::ShownMessage kNotWritten{
    "Could not write the new version", "ERROR !", MessageIcon::exclamation, MessageButtons::ok};

// Adds nothing to the fixture; the derived name only groups these tests.
class Faults : public ProgramTest {};

// A good file is opened first so that there is a session to lose. Each refusal must then leave the
// path, rate, data length and data offset equal to the snapshot taken before the loop.
TEST_F(Faults, RefusedFilesChangeNothingOfTheSession) {
    start();
    const auto good = tone("good.wav", 2, 48000, 1000);
    open(good);
    const SessionState before = state();
    Bytes notRiff = test::readBytes(good);
    // Only the first byte changes, so the identifier is the single thing wrong with an otherwise
    // whole file.
    notRiff[0] = 'X';
    Bytes hugeData = test::readBytes(good);
    hugeData[4] = 0xFF, hugeData[5] = 0xFF, hugeData[6] = 0xFF, hugeData[7] = 0xFF;
    struct Row {
        const char *name;
        std::string file;
        std::optional<Bytes> content;  // nothing: a folder of that name
        std::string reason;            // the message's second line
    };
    // The 20-byte row is cut from the bytes that begin with X, so the wrong identifier is reported
    // rather than the short length. The empty row has no bytes to compare and is reported as
    // ending inside its header.
    const Row rows[] = {
        {"another ending", "song.txt", test::readBytes(good), "song.txt: the name does not end in WAV"},
        {"not RIFF", "notriff.wav", notRiff, "notriff.wav: no RIFF identifier"},
        {"a few header bytes",
         "short.wav",
         Bytes(notRiff.begin(), notRiff.begin() + 20),
         "short.wav: no RIFF identifier"},
        {"empty", "empty.wav", Bytes{}, "empty.wav: the file ends inside its header"},
        {"a folder", "folder.wav", std::nullopt, "folder.wav: Is a directory"},
    };
    for (const Row &row : rows) {
        // An empty Bytes{} still counts as content and makes a file of no bytes; only nullopt
        // makes a folder.
        if (row.content)
            test::writeBytes(root / row.file, *row.content);
        else
            std::filesystem::create_directory(root / row.file);
        // Drops what the earlier opening recorded, so that the checks below see this refusal
        // alone.
        ui.clearRecord();
        open(root / row.file);
        EXPECT_EQ(test::firstLinesOf(ui.messages), std::vector<test::ShownMessage>{kInvalid}) << row.name;
        // The comparison above does not stop the test when it fails, so this guard keeps an absent
        // message from being indexed.
        if (!ui.messages.empty()) {
            EXPECT_EQ(test::secondLineOf(ui.messages[0]), row.reason) << row.name;
        }
        // No caption and no player command means the refusal comes before the program lets go of
        // the file on show.
        EXPECT_TRUE(ui.captions.empty()) << row.name;
        EXPECT_TRUE(ui.playerCommands.empty()) << row.name;
        EXPECT_EQ(state().sourcePath, before.sourcePath) << row.name;
        EXPECT_EQ(state().sampleRate, before.sampleRate) << row.name;
        EXPECT_EQ(state().dataLength, before.dataLength) << row.name;
        EXPECT_EQ(state().dataOffset, before.dataOffset) << row.name;
    }
    ui.clearRecord();
    // Stands outside the table because the loop creates something on disk for each of its rows.
    open(root / "missing.wav");
    EXPECT_EQ(test::firstLinesOf(ui.messages), std::vector<test::ShownMessage>{kInvalid});
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(test::secondLineOf(ui.messages[0]), "missing.wav: No such file or directory");
}

// A version file opened as the source would be overwritten by the next run
// and removed by Save: every file of the version folder is refused, under
// any name, and the session stays as it was.
TEST_F(Faults, WorkingFilesOfARunningInstanceAreNeverOpened) {
    test::FakeUi otherUi;
    // The copy keeps the same version folder and changes only the instance number, so the versions
    // of both programs lie side by side.
    ProgramEnvironment otherEnv = env;
    otherEnv.instance = 77;
    start();
    Program other(otherUi, otherEnv);
    other.startUp({28800, 16200, 7455, 900, 2760});
    otherUi.openAnswers.push_back(tone("theirs.wav").string());
    other.openFile();
    other.gainKnobScrolled(6);
    other.processa();
    // The run has to happen first: this file exists only once the other program has written a
    // version.
    const std::filesystem::path theirs = other.state().tempPath1;
    ASSERT_TRUE(std::filesystem::exists(theirs));

    const auto source = tone("tone.wav");
    open(source);
    setSection(6);
    program->processa();
    const Bytes ours = readBytes(temp1());
    // The two links need different detection. A symbolic link can be followed back into the
    // version folder, whereas a hard link is a second name for the same file and its path shows no
    // trace of that folder.
    std::filesystem::create_symlink(temp1(), root / "linked.wav");
    std::filesystem::create_hard_link(theirs, root / "hard.WAV");
    const test::ShownMessage refused{
        "Input File is a working version", "ERROR !", MessageIcon::critical, MessageButtons::ok};
    struct Row {
        const char *name;
        std::filesystem::path path;
    };
    // The last row puts a "." into the path, so its text differs from the session's own path
    // although it names the same file. A plain comparison of strings would let it through.
    const Row rows[] = {
        {"this instance's version", temp1()},
        {"another instance's version", theirs},
        {"a link to a version", root / "linked.wav"},
        {"a second name of a version", root / "hard.WAV"},
        {"another spelling of the folder", env.cacheDir / "." / temp1().filename()},
    };
    const SessionState before = state();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ui.clearRecord();
        open(row.path);
        EXPECT_EQ(test::firstLinesOf(ui.messages), std::vector<test::ShownMessage>{refused});
        ASSERT_EQ(ui.messages.size(), 1u);
        // The reason uses the name the user picked, not the file behind it: the link row reads
        // "linked.wav: in use by Velmora...".
        EXPECT_EQ(test::secondLineOf(ui.messages[0]),
                  row.path.filename().string() + ": in use by Velmora; open a copy made with Save As");
        EXPECT_TRUE(ui.captions.empty());
        EXPECT_TRUE(ui.playerCommands.empty());
        EXPECT_EQ(state().sourcePath, before.sourcePath);
        // The source is version 1 and the one run made version 2, so the refused openings must
        // leave the unsaved run in place.
        EXPECT_EQ(state().currentVersion, 2);
        EXPECT_TRUE(state().modified);
    }
    // Saving after all the refusals shows that the session still works: the source receives the
    // bytes read from our version earlier, and the other instance's file stays.
    program->save();
    EXPECT_EQ(readBytes(source), ours);
    EXPECT_TRUE(std::filesystem::exists(theirs)) << "the other instance keeps its version";

    // A copy made with Save As opens as any file does.
    ui.saveAnswers = {(root / "copy.wav").string()};
    program->saveAs();
    ui.clearRecord();
    open(root / "copy.wav");
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(state().sourcePath, (root / "copy.wav").string());
}

// The ending is matched without regard to case, while the session keeps the path exactly as it was
// spelled.
TEST_F(Faults, TheNameCheckIgnoresLetterCase) {
    start();
    for (const char *name : {"UPPER.WAV", "Mixed.Wav", "lower.wav"}) {
        const auto path = tone(name);
        ui.clearRecord();
        open(path);
        EXPECT_TRUE(ui.messages.empty()) << name;
        EXPECT_EQ(state().sourcePath, path.string()) << name;
    }
}

// The header claims 1,000,000 bytes but only 600 mono frames of 2 bytes are there. The session
// must hold 1200, and since expectedRun takes its length from the session, the run is compared
// over those 1200 bytes.
TEST_F(Faults, ADataSizePastTheEndIsClampedAndTheRunWorks) {
    start();
    test::WaveLayout wave;
    wave.samples = test::samples16(test::testTone(600, 1));
    wave.claimedDataSize = 1'000'000;
    const auto source = sound("claims.wav", wave);
    open(source);
    EXPECT_EQ(state().dataLength, 1200);
    setSection(6);
    ui.clearRecord();  // the opening's warning of the missing data
    program->processa();
    EXPECT_TRUE(ui.messages.empty());
    // 44 is where the samples begin behind a canonical header: 12 bytes of RIFF header, 24 of
    // format chunk and 8 of data chunk header.
    EXPECT_EQ(readBytes(temp1()), expectedRun(source, 44));
}

// A file whose data chunk announces more than the file holds opens with
// what it holds, as above, and then says how much is missing.
TEST_F(Faults, SoundDataThatEndsEarlyIsWarnedOfOnceTheFileHasOpened) {
    start();
    struct Row {
        const char *name;
        std::int16_t channels;
        std::int32_t rate;
        std::size_t frames;                      // held
        std::optional<std::uint32_t> announced;  // the data chunk's size field; nothing: what is held
        std::string warning;                     // the message's second line; empty: none
        const char *samples;                     // the information window's count
    };
    // The time is the missing bytes divided by the bytes per second. In the first row 882000 - 956
    // = 881044, and 881044 / (44100 * 2) gives 9.99 s; in the stereo row 188000 / (48000 * 4)
    // gives 0.98 s. At a rate of 0 there is nothing to divide by, so the time is left out.
    const Row rows[] = {
        {"ten seconds announced, a thousand bytes held",
         1,
         44100,
         478,
         882000,
         "short.wav: the header announces 882000 bytes of sound data, the file holds 956: 881044 bytes "
         "(9.99 s) are missing",
         " 478"},
        {"stereo",
         2,
         48000,
         1000,
         192000,
         "short.wav: the header announces 192000 bytes of sound data, the file holds 4000: 188000 bytes "
         "(0.98 s) are missing",
         " 1000"},
        {"a rate of 0 gives no time",
         1,
         0,
         10,
         100,
         "short.wav: the header announces 100 bytes of sound data, the file holds 20: 80 bytes are missing",
         " 10"},
        {"a whole file", 1, 44100, 478, std::nullopt, "", " 478"},
    };
    for (const Row &row : rows) {
        test::WaveLayout wave;
        wave.channels = row.channels;
        wave.sampleRate = row.rate;
        wave.samples = test::samples16(test::testTone(row.frames, row.channels));
        wave.claimedDataSize = row.announced;
        // The name is the same for each row, so a later row overwrites the file of the one before
        // and the warnings can all begin with "short.wav".
        const auto path = sound("short.wav", wave);
        ui.clearRecord();
        open(path);
        EXPECT_EQ(state().sourcePath, path.string()) << row.name << ": the file opens";
        // The session takes the bytes really held, whatever the header announces.
        EXPECT_EQ(state().dataLength, static_cast<std::int32_t>(wave.samples.size())) << row.name;
        ASSERT_FALSE(ui.information.empty()) << row.name;
        EXPECT_EQ(ui.information.back().samples, row.samples) << row.name;
        if (row.warning.empty()) {
            EXPECT_TRUE(ui.messages.empty()) << row.name;
            // The whole file has no message, so the checks below, which index the first one, must
            // be skipped.
            continue;
        }
        ASSERT_EQ(ui.messages.size(), 1u) << row.name;
        EXPECT_EQ(ui.messages[0],
                  (test::ShownMessage{"The sound data ends early\n" + row.warning,
                                      "CAUTION !",
                                      MessageIcon::exclamation,
                                      MessageButtons::ok}))
            << row.name;
        // The interface records its calls in order; the warning has to be the last of them, once
        // the information on the new file is already shown.
        EXPECT_EQ(ui.calls.back(), "message " + ui.messages[0].text + " | CAUTION !")
            << row.name << ": after everything the opening shows";
    }
    ui.clearRecord();
    program->undo();
    program->redo();
    program->refreshInformation();
    EXPECT_TRUE(ui.messages.empty()) << "said once, at the opening";
}

// With both header fields at 0 the file still opens: the length reads 0.0, the channel text falls
// to stereo, and the 100 bytes count as 50 samples of 2 bytes.
TEST_F(Faults, RatesAndChannelsOfZeroNeverDivide) {
    start();
    test::WaveLayout wave;
    wave.sampleRate = 0;
    wave.channels = 0;
    wave.samples = Bytes(100, 1);
    open(sound("zero.wav", wave));
    ASSERT_FALSE(ui.information.empty());
    EXPECT_EQ(ui.information.back().length, "0.0");
    EXPECT_EQ(ui.information.back().channel, "stereo");
    EXPECT_EQ(ui.information.back().samples, " 50");
    // The gain must differ from 0, because a run at gain 0 ends with a notice of its own.
    program->gainKnobScrolled(3);
    ui.clearRecord();
    program->processa();
    // The channel count of 0 is refused as well, yet only the rate is reported, since the rate is
    // checked before the channels.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Sample rate must be greater (or equal) than 16000 Hz");
}

TEST_F(Faults, OnlyMonoAndStereoFilesRun) {
    start();
    const test::ShownMessage monoOrStereo{
        "Equalize only mono or stereo soundfiles", "NOTICE !", MessageIcon::exclamation, MessageButtons::ok};
    struct Row {
        const char *name;
        // Unsigned so that the table can state 65535. The cast to the layout's signed field turns
        // it into -1, which has the same 16 bits.
        std::uint16_t channels;
        std::int16_t bits;
        std::int32_t rate;
        int gain;
        std::string text;  // the one message of the run
    };
    // The last three rows break two rules at once, so the message shown tells which check runs
    // first: gain, sample size and rate all come before the channel count.
    const Row rows[] = {
        {"no channel", 0, 16, 44100, 6, monoOrStereo.text},
        {"three channels", 3, 16, 44100, 6, monoOrStereo.text},
        {"six channels", 6, 16, 48000, -6, monoOrStereo.text},
        {"65535 channels", 65535, 16, 44100, 6, monoOrStereo.text},
        {"gain 0 comes first", 3, 16, 44100, 0, "GAIN = 0 "},
        {"the sample size comes first", 3, 8, 44100, 6, "Equalize only professional 16-bit soundfiles"},
        {"the rate comes first", 3, 16, 8000, 6, "Sample rate must be greater (or equal) than 16000 Hz"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        test::WaveLayout wave;
        wave.channels = static_cast<std::int16_t>(row.channels);
        wave.bitsPerSample = row.bits;
        wave.sampleRate = row.rate;
        // The same 1200 bytes serve every row whatever its channel count, because the run must
        // stop before the samples are read.
        wave.samples = test::samples16(test::testTone(600, 1));
        const auto path = sound(std::string(row.name) + ".wav", wave);
        open(path);
        program->gainKnobScrolled(row.gain);
        ui.clearRecord();
        program->processa();
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, row.text);
        EXPECT_EQ(ui.messages[0].icon, MessageIcon::exclamation);
        EXPECT_EQ(ui.messages[0].buttons, MessageButtons::ok);
        if (row.text == monoOrStereo.text) {
            EXPECT_EQ(ui.messages[0], monoOrStereo);
        }
        // A refused run must end before the processing window, the player or the title is touched,
        // and before a version file is made.
        EXPECT_EQ(ui.processingShown, 0);
        EXPECT_TRUE(ui.playerCommands.empty());
        EXPECT_TRUE(ui.captions.empty());
        EXPECT_EQ(state().currentVersion, 1);
        EXPECT_FALSE(state().modified);
        EXPECT_FALSE(std::filesystem::exists(temp1()));
    }
    for (const int channels : {1, 2}) {
        // Only the second pass finds an unsaved run, so only then is an answer queued for the
        // question that opening another file brings up.
        if (state().modified) ui.messageAnswers = {MessageAnswer::no};  // the mono run goes
        open(tone("ok" + std::to_string(channels) + ".wav", channels));
        program->gainKnobScrolled(6);
        ui.clearRecord();
        program->processa();
        EXPECT_TRUE(ui.messages.empty()) << channels;
        EXPECT_EQ(state().currentVersion, 2) << channels;
    }
}

TEST_F(Faults, AMissingEngineFailsOnlyTheRun) {
    // Must come before start(), which hands this environment to the program.
    env.libraryDirs = {root / "no-libraries-here"};
    start();
    const auto source = tone("tone.wav");
    open(source);
    setSection(6);
    EXPECT_EQ(state().coefficients.b0, 0.0) << "the coefficient update is skipped";
    ui.clearRecord();
    program->processa();
    EXPECT_EQ(test::firstLinesOf(ui.messages), std::vector<test::ShownMessage>{kNotWritten});
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(test::secondLineOf(ui.messages[0]),
              std::string(kEngineFileName) + ": the filter engine cannot be loaded");
    // The busy state is taken back after the failure; without the closing false the interface
    // would stay locked in it.
    EXPECT_EQ(ui.busy, (std::vector<bool>{true, false}));
    EXPECT_TRUE(ui.captions.empty());
    EXPECT_FALSE(ui.enabled(ToolButton::undo));
    EXPECT_FALSE(ui.enabled(ToolButton::save));
    EXPECT_EQ(state().currentVersion, 1);
    EXPECT_FALSE(state().modified);
    EXPECT_EQ(ui.playerFile, source.string()) << "the version on show is bound again";
    EXPECT_FALSE(std::filesystem::exists(temp1()));
    // The monitor window must still label its axis when the engine is absent, which shows that the
    // failure stays with the run.
    program->monitorActivated();
    EXPECT_EQ(ui.frequencyLabels[10], "KHz");
}

// The third run reads the second version and would write over the first. The first must therefore
// stay byte for byte as it was until the new output is complete, or undo would lead to a damaged
// file.
TEST_F(Faults, AFailedRunLeavesTheEarlierVersionsIntact) {
    start();
    const auto source = tone("tone.wav", 1, 44100, 4000);
    open(source);
    setSection(6);
    program->processa();
    program->processa();  // T2 on show, T1 one step back
    const Bytes first = readBytes(temp1());
    // The version on show loses its samples: the engine cannot read the stated range.
    std::filesystem::resize_file(temp2(), 100);
    ui.clearRecord();
    program->processa();
    EXPECT_EQ(test::firstLinesOf(ui.messages), std::vector<test::ShownMessage>{kNotWritten});
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(test::secondLineOf(ui.messages[0]),
              temp1().string() + ": the engine could not read the samples of " + temp2().string() +
                  " or write them in full");
    EXPECT_EQ(readBytes(temp1()), first);
    // The source and two good runs make version 3; the failed run must not count.
    EXPECT_EQ(state().currentVersion, 3);
    EXPECT_TRUE(ui.captions.empty());
    EXPECT_TRUE(ui.enabled(ToolButton::undo));
    EXPECT_EQ(ui.playerFile, temp2().string());
    // Counts names beginning with a dot, the mark of output that is staged but not yet in place. A
    // failed run must leave none behind.
    int staged = 0;
    for (const auto &e : std::filesystem::directory_iterator(env.cacheDir))
        if (e.path().filename().string().front() == '.') ++staged;
    EXPECT_EQ(staged, 0);
}

TEST_F(Faults, AVersionFolderThatCannotBeUsedFailsTheRun) {
    // The parent has to exist before the link can be made in it, and the link has to be there
    // before start() looks at the version folder.
    std::filesystem::create_directories(root / "cache");
    std::filesystem::create_directories(root / "elsewhere");
    std::filesystem::create_directory_symlink(root / "elsewhere", env.cacheDir);
    start();
    // An empty path is how the session shows that start-up got no usable folder; the user is told
    // at the run.
    EXPECT_TRUE(state().tempPath1.empty());
    open(tone("tone.wav"));
    setSection(6);
    ui.clearRecord();
    program->processa();
    EXPECT_EQ(test::firstLinesOf(ui.messages), std::vector<test::ShownMessage>{kNotWritten});
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(test::secondLineOf(ui.messages[0]),
              env.cacheDir.string() + ": the folder for the version files is refused: it is a symbolic link");
    // Nothing may be written through the link into the folder it points to.
    EXPECT_TRUE(std::filesystem::is_empty(root / "elsewhere"));
}

TEST_F(Faults, ARefusedVersionFolderIsNamedWithItsReasonAtTheRun) {
    struct Row {
        const char *name;
        // Receives the path of the version folder and puts an obstacle there; its parent already
        // exists at that moment.
        std::function<void(const std::filesystem::path &)> prepare;
        std::string why;
    };
    const Row rows[] = {
        {"a link",
         [&](const std::filesystem::path &cache) {
             std::filesystem::create_directories(root / "elsewhere");
             std::filesystem::create_directory_symlink(root / "elsewhere", cache);
         },
         "the folder for the version files is refused: it is a symbolic link"},
        {"a file",
         [](const std::filesystem::path &cache) { test::writeBytes(cache, {'x'}); },
         "the folder for the version files is refused: it is not a folder"},
        {"below a file",
         [](const std::filesystem::path &cache) {
             // A file takes the place of the parent folder, so creating the version folder below
             // it fails with the system's "Not a directory".
             std::filesystem::remove_all(cache.parent_path());
             test::writeBytes(cache.parent_path(), {'x'});
         },
         "the folder for the version files cannot be made: Not a directory"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Clears the obstacle of the row before. remove_all deletes a link without following it,
        // so the link's target needs a removal of its own.
        std::filesystem::remove_all(root / "cache");
        std::filesystem::remove_all(root / "elsewhere");
        std::filesystem::create_directories(root / "cache");
        row.prepare(env.cacheDir);
        // start() builds the new program before it assigns it, so without this reset the old and
        // the new program, with the same instance number, would exist at the same time.
        program.reset();
        start();
        open(tone("tone.wav"));
        setSection(6);
        ui.clearRecord();
        program->processa();
        EXPECT_EQ(test::firstLinesOf(ui.messages), std::vector<test::ShownMessage>{kNotWritten});
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(test::secondLineOf(ui.messages[0]), env.cacheDir.string() + ": " + row.why);
    }
}

TEST_F(Faults, AVersionFolderRemovedMeanwhileFailsTheRun) {
    start();
    open(tone("tone.wav"));
    setSection(6);
    // Removed only after start-up has accepted the folder, so the run itself is the first to meet
    // the gap and names the version file it cannot create.
    std::filesystem::remove_all(env.cacheDir);
    ui.clearRecord();
    program->processa();
    EXPECT_EQ(test::firstLinesOf(ui.messages), std::vector<test::ShownMessage>{kNotWritten});
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(test::secondLineOf(ui.messages[0]), temp1().string() + ": No such file or directory");
    EXPECT_EQ(state().currentVersion, 1);
    // The header comes before the processing window: a run that cannot write it shows neither.
    EXPECT_EQ(ui.processingShown, 0);
    EXPECT_TRUE(ui.busy.empty());
}

TEST_F(Faults, ASaveThatCannotReplaceTheSourceKeepsTheSessionModified) {
    start();
    const auto source = tone("tone.wav");
    open(source);
    setSection(6);
    program->processa();
    std::filesystem::remove(source);
    std::filesystem::create_directory(source);  // nothing can be renamed over a folder
    ui.clearRecord();
    program->save();
    // The first line gives the full path of the target, the second only its file name with the
    // system's reason.
    EXPECT_EQ(
        ui.messages,
        (std::vector<test::ShownMessage>{{"Could not save " + source.string() + "\ntone.wav: Is a directory",
                                          "ERROR !",
                                          MessageIcon::critical,
                                          MessageButtons::ok}}));
    // The run exists only in the version file now, so the session must stay modified, keep that
    // file and leave the save button enabled for another try.
    EXPECT_TRUE(state().modified);
    EXPECT_EQ(state().currentVersion, 2);
    EXPECT_TRUE(ui.enabled(ToolButton::save));
    EXPECT_TRUE(std::filesystem::exists(temp1()));
    EXPECT_EQ(ui.playerFile, temp1().string());

    // At the end, a save that fails keeps the program open with its runs.
    ui.messageAnswers = {MessageAnswer::yes};
    // Forgets the commands of the failed save above, so that the sequence below belongs to the
    // closing alone.
    ui.playerCommands.clear();
    // The answer yes asks for a save, the save fails again, and closing is called off rather than
    // losing the run.
    EXPECT_FALSE(program->closeRequested());
    EXPECT_TRUE(std::filesystem::exists(temp1()));
    EXPECT_EQ(ui.playerCommands, (std::vector<std::string>{"Stop", "Close", "Open " + temp1().string()}))
        << "the player takes the version on show up again";
}

TEST_F(Faults, ASaveAsCopyThatFailsIsReportedAndDamagesNothing) {
    start();
    const auto source = tone("tone.wav");
    open(source);
    // The target's folder does not exist and is not created for the copy, so the save has to fail.
    ui.saveAnswers = {(root / "no-folder" / "copy.wav").string()};
    program->saveAs();
    EXPECT_EQ(
        ui.messages,
        (std::vector<test::ShownMessage>{{"Could not save " + (root / "no-folder" / "copy.wav").string() +
                                              "\ncopy.wav: No such file or directory",
                                          "ERROR !",
                                          MessageIcon::critical,
                                          MessageButtons::ok}}));
    EXPECT_EQ(ui.busy, (std::vector<bool>{true, false}));
}

TEST_F(Faults, SaveThroughALinkKeepsTheLink) {
    std::filesystem::create_directory(root / "music");
    // The folder was made first because the name leads into it. Opening goes through the link, and
    // the save must reach this file and leave the link itself in place.
    const auto real = tone("music/real.wav");
    std::filesystem::create_symlink(real, root / "linked.wav");
    start();
    open(root / "linked.wav");
    setSection(6);
    program->processa();
    // Read before save(), which removes the version file.
    const Bytes version = readBytes(temp1());
    program->save();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(std::filesystem::is_symlink(root / "linked.wav"));
    EXPECT_EQ(readBytes(real), version);
}

TEST_F(Faults, StartUpRemovesOnlyTheLeftoversOfEndedInstances) {
    std::filesystem::create_directories(env.cacheDir);
    // The lock is held until the end of the test and marks instance 77 as running, so its files
    // must survive. No lock exists for 88, whose files count as leftovers.
    std::optional<InstanceLock> running = InstanceLock::acquire(env.cacheDir, 77);
    ASSERT_TRUE(running);
    // The instance number follows EQ1 or EQ2 in each name. EQ14242 thus carries 4242, the number
    // of the program started here, and a file already there under its own number must go too.
    for (const char *name : {"EQ177.WAV", "EQ277.WAV", "EQ188.WAV", "EQ288.WAV", "EQ14242.WAV"})
        test::writeBytes(env.cacheDir / name, {1});
    start();
    EXPECT_TRUE(std::filesystem::exists(env.cacheDir / "EQ177.WAV"));
    EXPECT_TRUE(std::filesystem::exists(env.cacheDir / "EQ277.WAV"));
    EXPECT_FALSE(std::filesystem::exists(env.cacheDir / "EQ188.WAV"));
    EXPECT_FALSE(std::filesystem::exists(env.cacheDir / "EQ288.WAV"));
    EXPECT_FALSE(std::filesystem::exists(env.cacheDir / "EQ14242.WAV"));
}

TEST_F(Faults, ASettingsFolderThatCannotBeUsedGivesTheDefaults) {
    std::filesystem::create_directories(root / "config");
    test::writeBytes(env.configDir, {'x'});  // a file where the folder belongs
    start();
    EXPECT_EQ(program->savedPosition(WindowId::tool).top, 2025);
    EXPECT_FALSE(program->logMode());
    // Closing must succeed although the settings cannot be stored, and the file that blocks the
    // folder must keep its content.
    EXPECT_TRUE(program->closeRequested());
    EXPECT_EQ(test::readText(env.configDir), "x");
}

// The frequency knob's scale at each sample rate: the limit, the knob's top
// (position 100), the widest band there and the log scale's position 91.
// Up to 90954 Hz these are the values the program has always given.
TEST_F(Faults, EveryRateGivesTheFrequencyScaleOfItsLimit) {
    struct Row {
        std::int32_t rate;
        std::int32_t limit, top, widestBand, at91;
    };
    // Position 91 lies midway between 60 Hz and the limit: at 44100 the limit is 16000 and (60 +
    // 16000) / 2 = 8030. The last row shows the limit stopping at 72000.
    const Row rows[] = {
        {8000, 2500, 2500, 1135, 1280},       {11025, 4000, 4000, 1816, 2030},
        {16000, 5500, 5500, 2497, 2780},      {22050, 8000, 8000, 3632, 4030},
        {24000, 8500, 8500, 3859, 4280},      {32000, 11500, 11500, 5222, 5780},
        {37800, 13500, 13500, 6130, 6780},    {44056, 15500, 15500, 7038, 7780},
        {44100, 16000, 16000, 7265, 8030},    {47250, 17000, 17000, 7719, 8530},
        {48000, 18000, 18000, 8173, 9030},    {50000, 18000, 18000, 8173, 9030},
        {64000, 23000, 23000, 10443, 11530},  {88200, 32000, 32000, 14530, 16030},
        {90954, 32500, 32500, 14757, 16280},  {90955, 33000, 33000, 14984, 16530},
        {96000, 34500, 34500, 15665, 17280},  {176400, 64000, 64000, 29059, 32030},
        {192000, 69500, 69500, 31556, 34780}, {384000, 72000, 72000, 32691, 36030},
    };
    // The first pass gives each rate a fresh program. The second opens all the files in one
    // program, which would reveal a scale left over from the file before.
    for (const bool first : {true, false}) {
        for (const Row &row : rows) {
            SCOPED_TRACE(std::to_string(row.rate) + (first ? " as the first file" : " after others"));
            if (first) {
                program.reset();
                start();
            }
            open(tone(std::to_string(row.rate) + "Hz.wav", 1, row.rate, 200));
            EXPECT_EQ(program->frequencyLimit(), row.limit);
            EXPECT_EQ(program->frequencyScale().upper, row.limit);
            // The centre goes to the top before the band width is set, because the widest band
            // grows with the centre frequency.
            program->frequencyKnobScrolled(100);
            EXPECT_EQ(state().centreFrequency, row.top);
            EXPECT_EQ(ui.displays[Display::frequency], blankNumber(row.top));
            program->bandWidthKnobScrolled(100);
            EXPECT_EQ(state().bandWidth, row.widestBand);
            program->frequencyKnobScrolled(91);
            EXPECT_EQ(state().centreFrequency, row.at91);
        }
    }
}

TEST_F(Faults, HighRatesTakeTheirWholeRangeInTheFrequencyParameters) {
    start();
    const auto source = tone("hi.wav", 2, 192000, 3000);
    open(source);
    using Check = FrequencyParametersCheck;
    // The refusals sit just past their bounds: 69501 is 1 Hz above the limit for this rate, 69401
    // leaves only 99 Hz below the upper frequency, and a centre of 69501 lies above the upper
    // frequency.
    EXPECT_EQ(program->confirmFrequencyParameters(60, 69501, 1000, 1), Check::upperRefused);
    EXPECT_EQ(program->confirmFrequencyParameters(69401, 69500, 69450, 1), Check::lowerRefused);
    EXPECT_EQ(program->confirmFrequencyParameters(100, 69500, 69501, 1), Check::centreRefused);
    ASSERT_EQ(program->confirmFrequencyParameters(30000, 69500, 45000, 2), Check::accepted);
    EXPECT_EQ(program->frequencyScale().lower, 30000);
    EXPECT_EQ(program->frequencyScale().upper, 69500);
    EXPECT_EQ(state().centreFrequency, 45000);
    // Worked through, -24500 * 99 / 39500 is -61.41, which leaves 38.59 and rounds to 39.
    EXPECT_EQ(ui.knobPositions[Knob::frequency], 39);  // 100 + (45000 - 69500) * 99 / 39500, rounded
    program->frequencyKnobScrolled(100);
    EXPECT_EQ(state().centreFrequency, 69500);
    program->bandWidthKnobScrolled(100);
    program->gainKnobScrolled(6);
    ui.clearRecord();
    program->processa();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(readBytes(temp1()), expectedRun(source, 44));
}

TEST(DefaultEnvironment, FollowsTheXdgFoldersAndHome) {
    test::ScopedEnvironment environment;
    environment.set("HOME", "/home/someone");
    environment.set("XDG_CONFIG_HOME", "/tmp/cfg");
    // The XDG rules demand absolute paths, so a relative value counts as unset and the cache falls
    // back to .cache below HOME.
    environment.set("XDG_CACHE_HOME", "relative/ignored");
    const ProgramEnvironment env = defaultEnvironment("/opt/velmora/bin");
    EXPECT_EQ(env.configDir, "/tmp/cfg/velmora12");
    EXPECT_EQ(env.cacheDir, "/home/someone/.cache/velmora12");
    ASSERT_EQ(env.libraryDirs.size(), 3u);
    EXPECT_EQ(env.libraryDirs[0], "/opt/velmora/bin");
    // An installation under another prefix than the configured one finds its libraries too.
    EXPECT_EQ(env.libraryDirs[1], std::filesystem::path("/opt/velmora") / VELMORA_TEST_INSTALL_LIBDIR);
    EXPECT_TRUE(env.engineerText.empty());
    // The configuration folder has the same kind of fallback, to .config below HOME.
    environment.unset("XDG_CONFIG_HOME");
    EXPECT_EQ(defaultEnvironment("/x").configDir, "/home/someone/.config/velmora12");
}

}  // namespace
}  // namespace velmora
