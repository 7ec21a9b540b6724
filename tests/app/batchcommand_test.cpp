// SPDX-License-Identifier: GPL-3.0-or-later
// The batch command on the clipboard: its quoting as the shell reads it back,
// and the whole command, run with /bin/sh on the opened file, against what
// Save As writes of the version on show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "programtest.h"
#include "rowname.h"
#include "session/batchcommand.h"

namespace velmora {
namespace {

using test::Bytes;
using test::readBytes;
using velmora::test::PrintTo;

// What /bin/sh makes of `command`'s standard output.
std::string shellOutput(const std::string &command) {
    // Standard error is not captured, so a caller who wants it has to redirect it inside the
    // command. The exit status is not returned either; CopiedCommand has the shell echo it into
    // the output.
    std::string out;
    FILE *pipe = ::popen(command.c_str(), "r");
    // This text matches no expected output, so a pipe that cannot be opened shows up as a readable
    // mismatch.
    if (!pipe) return "popen failed";
    char buffer[256];
    // Appending by count keeps zero bytes and bytes that are not UTF-8 as they came. A short read
    // goes round again; a count of 0 ends the loop.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// The name becomes the test's suffix; the text is a std::string that may hold any bytes, valid
// UTF-8 or not.
struct QuotingCase {
    const char *name;
    std::string text;
};

class ShellQuoting : public ::testing::TestWithParam<QuotingCase> {};

// The text goes in as the argument of %s and not as printf's format, so a backslash or percent
// sign in it is printed and not interpreted. What comes back then depends on the quoting alone.
TEST_P(ShellQuoting, TheShellReadsBackTheSameBytesAndTheTextIsPlainUtf8) {
    const std::string &text = GetParam().text;
    const std::string word = shellQuoted(text);
    EXPECT_EQ(shellOutput("printf %s " + word), text) << word;
    // What the clipboard carries unchanged and a terminal only types.
    for (std::size_t i = 0; i < word.size(); ++i) {
        // Plain char may be signed; without the cast a byte such as 0xc3 would be negative and
        // fail the test against 0x20.
        const auto c = static_cast<unsigned char>(word[i]);
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7f)) << word << " at " << i;
        // In UTF-8, 0xc2 followed by 0x80 to 0x9f is a C1 control, so 0xc2 0x9b has to be escaped
        // while 0xc2 0xa0 may stay. If 0xc2 is the last byte, word[i + 1] is the string's
        // terminating zero and the check fails without reading past the end.
        if (c == 0xc2) {
            EXPECT_GE(static_cast<unsigned char>(word[i + 1]), 0xa0) << word << " has a C1 control";
        }
    }
}

// The c1Control text is split into two literals because a hex escape takes every hex digit after
// it: written as one, \x9b1 would be a single escape too large for a char.
INSTANTIATE_TEST_SUITE_P(
    Names, ShellQuoting,
    ::testing::Values(
        QuotingCase{"empty", ""}, QuotingCase{"plain", "take1.wav"}, QuotingCase{"quotes", "it's 'a' \"b\""},
        QuotingCase{"shellWords", "$(touch x) `id` $HOME; rm -rf / & | > < * ? ~ \\ !"},
        QuotingCase{"lineFeeds", "a\nb\n"}, QuotingCase{"controls", "esc\x1b[31m tab\t cr\r del\x7f"},
        QuotingCase{"notUtf8", "raw\xff\xfe.wav"}, QuotingCase{"truncatedUtf8", "cut\xc3"},
        QuotingCase{"overlongSlash", "x\xc0\xaf"},
        QuotingCase{"c1Control",
                    "c1\xc2\x9b"
                    "1m"},
        QuotingCase{"utf8", "Größe – 東京 🎵.wav"}, QuotingCase{"escapedByteBeforeQuote", "\xff'\xff"}),
    test::RowName{});

// The -eq goes before the extension, and a name without one gets .wav.
TEST(BatchCommand, NamesBesideTheInputAndKeepsPathsFromBeingOptions) {
    EXPECT_EQ(outputBeside("/home/a/take1.wav"), "/home/a/take1-eq.wav");
    EXPECT_EQ(outputBeside("/home/a/take1.snd"), "/home/a/take1-eq.snd");
    EXPECT_EQ(outputBeside("/home/a/take1"), "/home/a/take1-eq.wav");

    // An empty list of runs gives no command at all, so callers have to test the result before
    // using it.
    EXPECT_FALSE(batchCommand({"in.wav", "out.wav", "", {}}));
    // Input and output are both names a program could take for options. Each gets ./ in front, and
    // the input also stands behind --, which ends the options.
    const std::string one = *batchCommand({"-", "-o", "E", {{1010, 200, -6, 87}}});
    EXPECT_EQ(one, "velmora12-batch -f 1010 -w 200 -g -6 -l 87 --engineer 'E' -o './-o' -- './-'");
}

// Stories of runs, undo and redo, after which the command is taken.
struct StoryCase {
    // The story drives the program to some version; runs is how many runs lead from the source to
    // that version, not how many the story made.
    const char *name;
    int channels;
    std::uint32_t formatSize;
    std::function<void(test::ProgramTest &, Program &)> story;
    std::size_t runs;  // up to the version on show
    // If the quoting let this default through, the shell would create a file named owned, which
    // the test looks for. The quotes and the byte 0xff try the other ways a word can break.
    std::string engineer = "Studio 'B' $(touch owned) \xff";
};

// `bytes` with the information chunk's date blanked; empty without one.
Bytes withoutDate(Bytes bytes) {
    // A RIFF chunk is four bytes of id, four of little-endian size, then the body. Zeroing the
    // body in place keeps the length, so everything else in two files still lines up for
    // comparison.
    const std::string id = "ICRD";
    const auto at = std::search(bytes.begin(), bytes.end(), id.begin(), id.end());
    if (at == bytes.end() || bytes.end() - at < 8) return {};
    // The top byte is widened before the shift, since 0x80 or more shifted by 24 does not fit an
    // int.
    const std::size_t size = at[4] | at[5] << 8 | at[6] << 16 | std::size_t(at[7]) << 24;
    const auto body = at + 8;
    // A size that runs past the end gives an empty result, which the caller asserts against;
    // otherwise two empty results would compare as equal.
    if (std::size_t(bytes.end() - body) < size) return {};
    std::fill(body, body + static_cast<long>(size), 0);
    return bytes;
}

class CopiedCommand : public test::ProgramTest, public ::testing::WithParamInterface<StoryCase> {};
class NoCommand : public test::ProgramTest {};

TEST_P(CopiedCommand, WritesWhatSaveAsWritesButTheDate) {
    const StoryCase &c = GetParam();
    env.engineerText = c.engineer;
    start();
    const std::filesystem::path source =
        tone("-take 'one' $(touch owned) \x1b\xff\n.wav", c.channels, 44100, 3000, c.formatSize);
    open(source);
    c.story(*this, *program);
    // Confirms the story ended where its row says before the command is judged.
    ASSERT_EQ(runsOfVersionOnShow(state())->size(), c.runs);

    // The command is copied before Save As runs, so it describes the state the story left.
    ui.clipboard.clear();
    program->copyBatchCommand();
    ASSERT_EQ(ui.clipboard.size(), 1u);
    ui.saveAnswers = {(root / "saved.wav").string()};
    program->saveAs();

    // The folder is both the working directory and TMPDIR, so a leftover intermediate or a file
    // made by a stray command lands here and breaks the emptiness check below.
    const std::filesystem::path tmp = root / "tmp";
    std::filesystem::create_directory(tmp);
    const std::string batchFolder = std::filesystem::path(VELMORA_BATCH).parent_path().string();
    // The copied command is quoted once more to be a single argument of sh -c, as if pasted whole.
    // It calls velmora12-batch by bare name, hence the PATH entry in front. Standard input is
    // empty so nothing can wait for it, and errors join the output so that a failure explains
    // itself.
    const std::string shell = "cd " + shellQuoted(tmp.string()) + " && PATH=" + shellQuoted(batchFolder) +
                              ":\"$PATH\" TMPDIR=" + shellQuoted(tmp.string()) + " /bin/sh -c " +
                              shellQuoted(ui.clipboard[0]) + " </dev/null 2>&1; echo \"status $?\"";
    const std::string said = shellOutput(shell);
    EXPECT_NE(said.find("status 0"), std::string::npos) << said << ui.clipboard[0];

    const Bytes saved = readBytes(root / "saved.wav");
    const Bytes made = readBytes(outputBeside(source.string()));
    ASSERT_FALSE(withoutDate(saved).empty());
    EXPECT_EQ(withoutDate(made), withoutDate(saved)) << ui.clipboard[0];
    // Rules out a command that merely copies its input.
    EXPECT_NE(made, readBytes(source));
    // Nothing but the output came of it: no intermediate left, no name run as a command.
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << said;
    EXPECT_FALSE(std::filesystem::exists(root / "owned"));
    EXPECT_FALSE(std::filesystem::exists(tmp / "owned"));
}

// Sets all four controls before running, so no run in a story inherits a value from the one
// before. The first two are knob positions; the gain reaches the command as given.
void run(Program &p, int frequencyPosition, int bandWidthPosition, int gain, int fader) {
    p.frequencyKnobScrolled(frequencyPosition);
    p.bandWidthKnobScrolled(bandWidthPosition);
    p.gainKnobScrolled(gain);
    p.faderMoved(fader);
    p.processa();
}

INSTANTIATE_TEST_SUITE_P(
    Stories, CopiedCommand,
    ::testing::Values(StoryCase{"oneRun", 1, 16, [](auto &, Program &p) { run(p, 25, 100, 6, 0); }, 1},
                      StoryCase{"twoRunsNoEngineer",
                                1,
                                16,
                                [](auto &, Program &p) {
                                    run(p, 25, 100, 6, 0);
                                    run(p, 99, 100, -24, 100);
                                },
                                2,
                                ""},
                      StoryCase{"twoRunsStereoLongFormat",
                                2,
                                18,
                                [](auto &, Program &p) {
                                    run(p, 25, 100, 6, 0);
                                    run(p, 70, 37, -9, 13);
                                },
                                2},
                      StoryCase{"threeRunsThenUndo",
                                1,
                                16,
                                [](auto &, Program &p) {
                                    run(p, 25, 100, 6, 0);
                                    run(p, 70, 37, -9, 13);
                                    run(p, 90, 1, 4, 40);
                                    // Three runs less the one taken back: the command must hold
                                    // the first two.
                                    p.undo();
                                },
                                2},
                      StoryCase{"fourRunsPastTheSource",
                                2,
                                16,
                                [](auto &, Program &p) {
                                    run(p, 25, 100, 6, 0);
                                    run(p, 70, 37, -9, 13);
                                    run(p, 90, 1, 4, 40);
                                    run(p, 10, 60, 12, 5);
                                },
                                4},
                      StoryCase{"runUndoRunAgain",
                                1,
                                16,
                                [](auto &, Program &p) {
                                    run(p, 25, 100, 6, 0);
                                    run(p, 70, 37, -9, 13);
                                    p.undo();
                                    p.undo();  // the second is refused: one step back after each run
                                    // The one undo that counted is taken back, so two runs are on
                                    // show and the next makes three. Had the second undo been
                                    // accepted as well, the story would end at two.
                                    p.redo();
                                    run(p, 50, 20, 3, 0);
                                },
                                3}),
    test::RowName{});

TEST_F(NoCommand, BeepsWithoutARunUpToTheVersionOnShow) {
    start();
    program->copyBatchCommand();  // no file
    open(tone("take.wav"));
    run(*program, 25, 100, 6, 0);
    program->undo();
    program->copyBatchCommand();  // the source on show
    EXPECT_TRUE(ui.clipboard.empty());
    EXPECT_EQ(ui.beeps, 2);

    program->redo();
    program->copyBatchCommand();
    ASSERT_EQ(ui.clipboard.size(), 1u);
    // The spaces on both sides keep -g -6 or -g 60 from matching.
    EXPECT_NE(ui.clipboard[0].find(" -g 6 "), std::string::npos) << ui.clipboard[0];
    program->save();
    program->copyBatchCommand();  // saved: the source is that version now
    EXPECT_EQ(ui.beeps, 3);
}

// Version 2 is in the first version file and version 3 in the second, so the failing run would
// have gone into the first. Its failure must not put its settings in place of those recorded for
// version 2: after the undo the command has to show gain 6, not 4 or -9.
TEST_F(NoCommand, AFailedRunLeavesTheHistoryOfTheFileItLeftAsItWas) {
    start();
    open(tone("take.wav", 1, 44100, 4000));
    run(*program, 25, 100, 6, 0);
    run(*program, 70, 37, -9, 13);
    std::filesystem::resize_file(temp2(), 100);  // the engine cannot read the version on show
    run(*program, 90, 1, 4, 40);                 // fails; the first version file stays as it was
    ASSERT_EQ(state().currentVersion, 3);
    program->undo();
    ASSERT_EQ(state().currentVersion, 2);
    program->copyBatchCommand();
    ASSERT_EQ(ui.clipboard.size(), 1u);
    EXPECT_EQ(ui.clipboard[0].find("&&"), std::string::npos) << "one run: " << ui.clipboard[0];
    EXPECT_NE(ui.clipboard[0].find(" -g 6 "), std::string::npos) << ui.clipboard[0];
}

}  // namespace
}  // namespace velmora
