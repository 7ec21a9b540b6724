// SPDX-License-Identifier: GPL-3.0-or-later
// velmora12-batch run on files, end to end.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "analysis/clipforecast.h"
#include "bindings/enginebinding.h"
#include "clipmeasure.h"
#include "expectedrun.h"
#include "files/run.h"
#include "files/wavheader.h"
#include "files/wavwriter.h"
#include "filterkernel.h"
#include "fpenv.h"
#include "testfiles.h"

// Starts the velmora12-batch program as a child process on sound files built in a temporary
// folder, then compares exit status, both output streams and written bytes with results worked out
// in this process. A test makes its inputs with sound() or fixture(), starts the batch through
// run(), or through shell() where a pipe or redirection is needed, and reads the results back.
// expected() builds the reference bytes from the input's own header and the engine, and
// clippedByTheRun() counts clipped samples one at a time. The captured streams land in the test's
// `root` folder too, so each run replaces the text of the one before.
extern char **environ;

namespace velmora {
namespace {

using test::Bytes;
using test::Chunk;
using test::WaveLayout;

// The result of one child process. The status stays -1 when the process could not be started or
// was ended by a signal; the tests expect 0, 1 or 2, so such a run cannot pass for an expected
// result.
struct Ran {
    int status = -1;
    std::string out, err;
};

// The fixture shared by the plain tests and, through BatchClipping, by the clipping tests.
// Everything a test writes goes below `root`, including stdout.txt, stderr.txt and
// shell-stderr.txt, so a test that lists `root` has to count these names as well.
class Batch : public test::TempFolderTest {
protected:
    // Not constant, because one test points it at a copy of the batch lying beside another engine
    // library. shell() does not look at it; commands given there name the program themselves.
    std::string program = VELMORA_BATCH;  // the batch that run() starts

    // With the default /dev/null a batch that reads standard input meets the end at once instead
    // of waiting for a terminal. A test that gives `input` feeds that file to the batch as its
    // standard input.
    Ran run(const std::vector<std::string> &args, const std::filesystem::path &input = "/dev/null") const {
        // Close-on-exec keeps this descriptor itself out of the child. The copy that the spawn
        // action makes as descriptor 0 does not carry the flag, so the child still has its
        // standard input.
        const int in = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
        const Ran ran = runWithInput(args, in);
        ::close(in);
        return ran;
    }

    // The batch with standard input the open `in`, whose offset then tells how much it read.
    Ran runWithInput(const std::vector<std::string> &args, int in) const {
        // The argument vector holds bare pointers into these strings, so all strings are in place
        // before the first pointer is taken. Adding one to `all` afterwards could move them and
        // leave argv pointing at freed memory. The same order is kept for `env` and `envp` below.
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The extra variables go in ahead of the inherited ones because the usual getenv returns
        // the first match. With TMPDIR set in both places the child therefore sees the test's
        // value, without the inherited entry having to be removed.
        std::vector<std::string> env(extraEnv);
        for (char **e = environ; *e; ++e) env.emplace_back(*e);
        std::vector<char *> envp;
        for (std::string &e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const auto outPath = root / "stdout.txt", errPath = root / "stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The actions run in the child, in the order they are added: descriptor 0 becomes a copy
        // of `in`, and descriptors 1 and 2 are opened on files. The copy shares its file offset
        // with `in`, which lets a caller ask with lseek afterwards how far the child has read.
        posix_spawn_file_actions_adddup2(&actions, in, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        Ran ran;
        // posix_spawn takes a path and does not search PATH, so `program` has to be a usable path.
        // On failure the block is skipped and the status stays -1.
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            // WEXITSTATUS only means something for a process that exited by itself, so a crash is
            // mapped to -1 rather than to a number that might look like an exit status.
            ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // Read only after waitpid has returned, when the child has written all it is going to
        // write. Files instead of pipes also mean that a child with much output cannot block on a
        // reader that is itself waiting for the child to end.
        ran.out = test::readText(outPath);
        ran.err = test::readText(errPath);
        return ran;
    }

    // `command` through /bin/sh; its exit status, its standard error in `err`.
    int shell(const std::string &command, std::string *err = nullptr) const {
        const auto errPath = root / "shell-stderr.txt";
        const std::string all = "( " + command + " ) 2>" + quoted(errPath.string());
        const int status = std::system(all.c_str());
        if (err) *err = test::readText(errPath);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Makes one shell word of any text. Inside single quotes a shell takes each character
    // literally, except the quote that ends them, so a quote in the text closes the string, adds
    // an escaped quote and opens it again: it's becomes 'it'\''s'.
    static std::string quoted(const std::string &text) {
        std::string q = "'";
        for (const char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    }

    // The files of a folder, hidden ones included.
    static std::vector<std::string> namesIn(const std::filesystem::path &folder) {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // The order in which a directory is listed is unspecified; sorted names can be compared
        // with a list written out in a test.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Builds the file from its layout and returns the path to hand to the batch. A second call
    // with the same name replaces the first file. `name` may contain a folder, as in sub/a.wav,
    // but that folder has to exist already.
    std::filesystem::path sound(const std::string &name, const WaveLayout &wave) const {
        const auto path = root / name;
        test::writeBytes(path, test::waveFile(wave));
        return path;
    }

    // `frames` counts sample times and not single values: 2000 frames make 4000 bytes of samples
    // in mono. The fields not set here keep the defaults of WaveLayout, so a caller changes just
    // what its case is about, such as the rate or the number of bits.
    static WaveLayout toneWave(int channels, std::size_t frames) {
        WaveLayout wave;
        wave.channels = static_cast<std::int16_t>(channels);
        wave.samples = test::samples16(test::testTone(frames, channels));
        return wave;
    }

    // What a run and Save As write for `input`: header, the engine's samples, the chunk.
    Bytes expected(const std::filesystem::path &input, std::int32_t freq, std::int16_t gain,
                   std::int16_t width, std::int16_t level, const std::string &engineer,
                   const std::string &date) {
        const WaveHeaderResult r = readWaveHeader(input);
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be
        // used in a function that returns one. The value_or further down keeps an empty result
        // from being dereferenced, so a refused section ends in a failed comparison and not in a
        // crash.
        EXPECT_TRUE(r.accepted());
        const WaveHeader &h = r.header;
        // The section is designed at the rate found in the input's header. A test at 48000 Hz
        // needs no rate argument here, and the reference cannot be worked out for another rate
        // than the file has.
        const std::optional<Coefficients> c = engine.calcoloCoef(freq, h.sampleRate, gain, width);
        EXPECT_TRUE(c);
        return test::expectedRunBytes(engine,
                                      {.input = input,
                                       .output = root / "reference.raw",
                                       .format = {h.channels, h.sampleRate, h.bitsPerSample},
                                       .dataLength = h.dataLength,
                                       .dataOffset = h.dataOffset,
                                       .coefficients = c.value_or(Coefficients{}),
                                       .outputLevel = level,
                                       .date = date,
                                       .engineerText = engineer,
                                       .progress = nullptr});
    }

    // The date is part of the written bytes. Tests therefore take it before the run and, if the
    // bytes differ, compare once more with the date taken afterwards, so a run across midnight
    // does not fail.
    static std::string today() { return dateText(std::time(nullptr)); }

    // Whether `written` is what a run and Save As write for `input` at these settings today.
    void expectRunOf(const Bytes &written, const std::filesystem::path &input, std::int32_t freq,
                     std::int16_t gain, const std::string &before, const std::string &what) {
        // The first comparison is silent and only the second reports a failure, since a mismatch
        // with the earlier date may just mean that the day has turned. Width 100, level 100 and an
        // empty engineer text are what the batch uses when the options are left out, so this
        // helper fits only runs that leave them out.
        if (written != expected(input, freq, gain, 100, 100, "", before)) {
            EXPECT_EQ(written, expected(input, freq, gain, 100, 100, "", today())) << what;
        }
    }

    // A private TMPDIR for the batches this test runs.
    std::filesystem::path privateTemporaryFolder() {
        const auto temporary = root / "tmp";
        std::filesystem::create_directories(temporary);
        // Replaces the whole list, so other extra variables a test wants must be added after this
        // call. It reaches only children started by run() and runWithInput(); a command given to
        // shell() has to set TMPDIR itself. Tests use the folder to check that nothing temporary
        // stays behind.
        extraEnv = {"TMPDIR=" + temporary.string()};
        return temporary;
    }

    // Loaded anew for each test, since gtest builds a fresh fixture object every time. It supplies
    // the coefficients and samples for the references, so a comparison covers what the batch does
    // around the engine: reading headers, choosing data, scaling by level and writing.
    EngineBinding engine{{test::libraryFolder()}};
    std::vector<std::string> extraEnv;  // before the test's own environment
};

// Runs each layout with settings that all differ from the defaults, so an option that was dropped
// on its way to the engine would change the bytes. The settings given to expected() must be the
// same as those on the command line.
TEST_F(Batch, WritesTheBytesOfARunForEachLayout) {
    struct Row {
        const char *name;
        WaveLayout wave;
    };
    WaveLayout twoChunks = toneWave(1, 3000);
    // Puts two chunks before the samples, so the data does not start at byte 44. The LIST body has
    // 27 bytes, an odd length, after which RIFF calls for a pad byte.
    twoChunks.extra = {{"fact", Bytes(4, 0)}, {"LIST", Bytes(27, 'x')}};
    WaveLayout longFormat = toneWave(2, 2000);
    longFormat.formatSize = 18;
    WaveLayout oddLength = toneWave(1, 1500);
    // 1500 mono frames are 3000 bytes; this makes it 3001, so the data ends in the middle of a
    // sample.
    oddLength.samples.push_back(0x7f);
    const Row rows[] = {{"two-chunks", twoChunks},
                        {"format-18", longFormat},
                        {"odd-length", oddLength},
                        {"plain", toneWave(2, 5000)}};
    // One folder serves all rows. The rows have different names, so none of them meets an output
    // that exists already, which the batch would refuse without --force.
    std::filesystem::create_directory(root / "out");
    for (const Row &row : rows) {
        const auto input = sound(std::string(row.name) + ".wav", row.wave);
        const std::string before = today();
        const Ran ran = run({"--gain",
                             "-7",
                             "--freq",
                             "2500",
                             "--width",
                             "600",
                             "--level",
                             "90",
                             "--output-dir",
                             (root / "out").string(),
                             input.string()});
        ASSERT_EQ(ran.status, 0) << row.name << ": " << ran.err;
        EXPECT_EQ(ran.err, "") << row.name;
        const Bytes written = test::readBytes(root / "out" / input.filename());
        const Bytes want = expected(input, 2500, -7, 600, 90, "", before);
        if (written != want) {  // the date may have turned meanwhile
            EXPECT_EQ(written, expected(input, 2500, -7, 600, 90, "", today())) << row.name;
        }
    }
}

TEST_F(Batch, DefaultsAndAnEngineerText) {
    const auto input = sound("tone.wav", toneWave(1, 2000));
    const std::string before = today();
    const Ran ran =
        run({"--gain", "4", "--engineer", "Studio 4", "-o", (root / "result.snd").string(), input.string()});
    ASSERT_EQ(ran.status, 0) << ran.err;
    const Bytes written = test::readBytes(root / "result.snd");
    const Bytes want = expected(input, 1000, 4, 100, 100, "Studio 4", before);
    if (written != want) {
        EXPECT_EQ(written, expected(input, 1000, 4, 100, 100, "Studio 4", today()));
    }
}

// Mixes six good inputs with four that are refused for different reasons. One refusal makes the
// exit status 1, yet each good file must still be written, whichever worker gets it.
TEST_F(Batch, SeveralInputsInParallelAndTheRefusedOnesNamed) {
    std::vector<std::string> args{"--gain", "9", "--jobs", "3", "--output-dir", (root / "out").string()};
    std::filesystem::create_directory(root / "out");
    for (int i = 0; i < 6; ++i)
        args.push_back(sound("tone" + std::to_string(i) + ".wav", toneWave(1 + i % 2, 4000)).string());
    // Only the header field changes; the 200 bytes of samples stay. The refusal thus comes from
    // what the header says about the bits and not from the data.
    WaveLayout eightBit = toneWave(1, 100);
    eightBit.bitsPerSample = 8;
    args.push_back(sound("eight.wav", eightBit).string());
    WaveLayout slow = toneWave(1, 100);
    slow.sampleRate = 11025;
    args.push_back(sound("slow.wav", slow).string());
    // Five bytes are too few for even the first 12 bytes of a WAVE file, which is why the message
    // speaks of a file that ends inside its header. The input named.txt is the opposite case: its
    // content is a proper sound file and only the name is refused.
    test::writeBytes(root / "text.wav", {'h', 'e', 'l', 'l', 'o'});
    args.push_back((root / "text.wav").string());
    args.push_back(sound("named.txt", toneWave(1, 100)).string());

    const Ran ran = run(args);
    EXPECT_EQ(ran.status, 1);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(std::filesystem::exists(root / "out" / ("tone" + std::to_string(i) + ".wav")));
    const std::string messages[] = {
        (root / "eight.wav").string() + ": Equalize only professional 16-bit soundfiles\n",
        (root / "slow.wav").string() + ": Sample rate must be greater (or equal) than 16000 Hz\n",
        (root / "text.wav").string() + ": Invalid file format (the file ends inside its header)\n",
        (root / "named.txt").string() + ": Invalid file format (the name does not end in .wav)\n",
    };
    // Each message is searched for on its own, because with three workers the order of the lines
    // on standard error is not fixed.
    for (const std::string &m : messages)
        EXPECT_NE(ran.err.find(m), std::string::npos) << m << " in\n" << ran.err;
    EXPECT_FALSE(std::filesystem::exists(root / "out" / "eight.wav"));
    // A default-made directory_iterator is the end, so the distance counts the entries. Exactly
    // the six results may be there: no result of a refused input and no half-written file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root / "out"), {}), 6)
        << "no staging files left";
}

// Gives the input itself as output in three spellings: the same path, a symbolic link to it, and a
// path with a dot folder in it. Comparing the texts of the paths would miss the last two. No
// --force is given, so the expected message also shows that sameness is reported ahead of the
// complaint that the output exists.
TEST_F(Batch, TheOutputIsNeverAnInputAndAnOldOutputIsReplacedWhole) {
    const auto a = sound("a.wav", toneWave(1, 500));
    const Bytes original = test::readBytes(a);
    std::filesystem::create_symlink(a, root / "link.wav");
    for (const std::string &out :
         {a.string(), (root / "link.wav").string(), (root / "." / "a.wav").string()}) {
        const Ran ran = run({"--gain", "3", "-o", out, a.string()});
        EXPECT_EQ(ran.status, 1) << out;
        EXPECT_EQ(ran.err, a.string() + ": Input File and Output are the same\n") << out;
        EXPECT_EQ(test::readBytes(a), original) << out;
    }
    // The old file is far longer than the new one. Written over in place and not cut, it would
    // keep its 100000 bytes; a proper replacement has 44 bytes of header, 1000 of samples from 500
    // mono frames, and 82 behind them, 1126 in all.
    test::writeBytes(root / "old.wav", Bytes(100000, 1));
    EXPECT_EQ(run({"--gain", "3", "--force", "-o", (root / "old.wav").string(), a.string()}).status, 0);
    EXPECT_EQ(test::readBytes(root / "old.wav").size(), 44u + 1000u + 82u);
}

// The square wave repeats every 20 samples, which at 44100 Hz is 2205 Hz, just the centre
// frequency given. A gain of 24 dB is a factor of about 15.8, so values of 32000 go far beyond 16
// bits. Clipping is only a warning: the status stays 0 and the file is written.
TEST_F(Batch, SamplesOutOfRangeIsAWarning) {
    WaveLayout loud;
    std::vector<std::int16_t> v;
    for (int i = 0; i < 4000; ++i) v.push_back(static_cast<std::int16_t>(i % 20 < 10 ? 32000 : -32000));
    loud.samples = test::samples16(v);
    const auto input = sound("loud.wav", loud);
    const Ran ran = run({"--gain",
                         "24",
                         "--freq",
                         "2205",
                         "--width",
                         "2000",
                         "-o",
                         (root / "o.wav").string(),
                         input.string()});
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.err, input.string() + ": Samples out of range\n");
    EXPECT_TRUE(std::filesystem::exists(root / "o.wav"));
}

TEST_F(Batch, InformationOfEachInput) {
    WaveLayout stereo = toneWave(2, 44100);
    const auto a = sound("a-file-with-a-long-name.wav", stereo);
    WaveLayout mono8 = toneWave(1, 100);
    // Keeps the 200 bytes that 100 samples of 16 bits take and calls them 8-bit, so the
    // information has to show 200 samples. At 22050 Hz these last about 0.009 s, printed as 0.01.
    // Formats that a run refuses can still be described by --info.
    mono8.bitsPerSample = 8;
    mono8.sampleRate = 22050;
    const auto b = sound("b.wav", mono8);
    const Ran ran = run({"--info", a.string(), b.string()});
    EXPECT_EQ(ran.status, 0) << ran.err;
    // Drops the lines that depend on the clock and keeps the others with their line breaks, so the
    // remaining text can be compared whole, blank line between the two files included.
    auto withoutClock = [](const std::string &text) {
        std::string kept;
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end - at + 1);
            if (!line.starts_with("Date: ") && !line.starts_with("Time: ")) kept += line;
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return kept;
    };
    EXPECT_EQ(withoutClock(ran.out),
              "Input Soundfile: " + a.string() +
                  "\nSample Rate: 44100 Hz\nChannel: stereo\nBit: 16\nLength: 1.0 s\n"
                  "Samples: 44100\nFrequency limit: 16000 Hz\n\n"
                  "Input Soundfile: " +
                  b.string() +
                  "\nSample Rate: 22050 Hz\nChannel: mono\nBit: 8\nLength: 0.01 s\n"
                  "Samples: 200\nFrequency limit: 8000 Hz\n");
    EXPECT_NE(ran.out.find("Date: " + today()), std::string::npos);
    // Limits above 32767 Hz, as the program's frequency parameters take them.
    WaveLayout at96k = toneWave(1, 100), at192k = toneWave(1, 100);
    at96k.sampleRate = 96000;
    at192k.sampleRate = 192000;
    const Ran high = run({"--info", sound("r96.wav", at96k).string(), sound("r192.wav", at192k).string()});
    EXPECT_NE(high.out.find("Frequency limit: 34500 Hz"), std::string::npos) << high.out;
    EXPECT_NE(high.out.find("Frequency limit: 69500 Hz"), std::string::npos) << high.out;
    const Ran missing = run({"--info", (root / "missing.wav").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, (root / "missing.wav").string() + ": No such file or directory\n");
    // What could not be printed is no success, as with --report.
    for (const std::string options : {"--info", "--info --json"}) {
        std::string err;
        const int status =
            shell(quoted(VELMORA_BATCH) + " " + options + " " + quoted(a.string()) + " >/dev/full", &err);
        EXPECT_EQ(status, 1) << options;
        EXPECT_EQ(err, "velmora12-batch: standard output: No space left on device\n") << options;
    }
}

// Goes through spellings of the options and through command lines that must be refused. Status 2
// marks a command line that is wrong as a whole, before any file is processed; status 1 marks an
// input that failed on its own, as in the row where -- turns -g into a file name.
TEST_F(Batch, TheCommandLine) {
    const auto a = sound("a.wav", toneWave(1, 2000));
    const auto b = sound("b.wav", toneWave(1, 100));
    std::filesystem::create_directory(root / "sub");
    const auto sameName = sound("sub/a.wav", toneWave(1, 100));
    const std::string out = (root / "out.wav").string();
    const std::string rootText = root.string();
    struct Row {
        const char *name;
        std::vector<std::string> args;
        int status;
        std::string err;  // what stderr holds, whole
    };
    // Wrong usage is answered by the reason and a pointer to the help. The row with two inputs of
    // one name does not use this helper, since its message comes without the second line.
    auto usage = [](const std::string &why) {
        return "velmora12-batch: " + why + "\nTry 'velmora12-batch --help'.\n";
    };
    // Rows that should succeed carry -y because they write the same out.wav again and again. The
    // row with the short forms writes over sub/a.wav, which is also the second input of the later
    // row about equal names; that row is refused for its names alone, so the changed content does
    // not matter.
    const Row rows[] = {
        {"long option, value after =", {"--gain=-6", "--freq=2500", "-y", "-o", out, a.string()}, 0, ""},
        {"long option, value apart", {"--gain", "-6", "--freq", "2500", "-y", "-o", out, a.string()}, 0, ""},
        {"short options with a negative value",
         {"-g", "-6", "-f", "2500", "-y", "-o", out, a.string()},
         0,
         ""},
        {"short option, value joined", {"-g-6", "-f2500", "-y", "-o", out, a.string()}, 0, ""},
        {"every short form",
         {"-g",
          "3",
          "-f",
          "900",
          "-w",
          "400",
          "-l",
          "90",
          "-j",
          "4",
          "-y",
          "-d",
          (root / "sub").string(),
          a.string()},
         0,
         ""},
        {"input before the options", {a.string(), "-y", "-g", "3", "--output", out}, 0, ""},
        {"-- ends the options",
         {"-g", "3", "-y", "-o", out, "--", "-g"},
         1,
         "-g: No such file or directory\n"},
        {"nothing", {}, 2, usage("no input files")},
        {"no gain", {"-o", out, a.string()}, 2, usage("--gain is required")},
        {"gain beyond 24",
         {"--gain", "25", "-o", out, a.string()},
         2,
         usage("--gain takes a whole number from -24 to 24, not '25'")},
        {"gain not a number",
         {"-g", "6dB", "-o", out, a.string()},
         2,
         usage("--gain takes a whole number from -24 to 24, not '6dB'")},
        {"level beyond 100",
         {"--gain", "3", "--level", "101", "-o", out, a.string()},
         2,
         usage("--level takes a whole number from 0 to 100, not '101'")},
        {"no output", {"--gain", "3", a.string()}, 2, usage("give either -o OUT or -d DIR")},
        {"both outputs",
         {"--gain", "3", "-o", out, "--output-dir", rootText, a.string()},
         2,
         usage("give either -o OUT or -d DIR")},
        {"one output for two inputs",
         {"--gain", "3", "-o", out, a.string(), b.string()},
         2,
         usage("-o takes a single input; use -d DIR")},
        {"output folder in a folder that is missing",
         {"--gain", "3", "-d", (root / "none" / "deeper").string(), a.string()},
         2,
         usage("cannot make the folder " + (root / "none" / "deeper").string() + ": " +
               (root / "none").string() + " is not a folder")},
        {"output folder that is a file",
         {"--gain", "3", "-d", a.string(), b.string()},
         2,
         usage(a.string() + " is not a folder")},
        {"two inputs of one name",
         {"--gain", "3", "-d", (root / "sub").string(), a.string(), sameName.string()},
         2,
         "velmora12-batch: " + a.string() + " and " + sameName.string() + " would both be written to " +
             (root / "sub" / "a.wav").string() + "\n"},
        {"unknown long option",
         {"--gain", "3", "--fast", "-o", out, a.string()},
         2,
         usage("unrecognized option '--fast'")},
        {"unknown short option", {"-g", "3", "-x", "-o", out, a.string()}, 2, usage("invalid option -- 'x'")},
        {"long value missing", {"--gain"}, 2, usage("option '--gain' requires an argument")},
        {"short value missing", {a.string(), "-g"}, 2, usage("option '-g' requires an argument")},
        {"value for a switch",
         {"-g", "3", "--force=yes", "-o", out, a.string()},
         2,
         usage("option '--force' doesn't allow an argument")},
        {"no inputs", {"--gain", "3", "-o", out}, 2, usage("no input files")},
        {"force and no-clobber",
         {"-g", "3", "-y", "-n", "-o", out, a.string()},
         2,
         usage("--force and --no-clobber exclude each other")},
        {"json without info or report",
         {"-g", "3", "--json", "-o", out, a.string()},
         2,
         usage("--json goes with --info or --report")},
        {"no-clip with info",
         {"--info", "--no-clip", a.string()},
         2,
         usage("--no-clip and --report go with a run, not with --info")},
        {"report with info",
         {"--info", "--report", a.string()},
         2,
         usage("--no-clip and --report go with a run, not with --info")},
        {"a prefix of two options",
         {"-g", "3", "--no-cl", "-o", out, a.string()},
         2,
         usage("option '--no-cl' is ambiguous; possibilities: '--no-clobber' '--no-clip'")},
        {"standard input twice",
         {"--info", "-", "-"},
         2,
         usage("standard input ('-') can be read only once")},
        {"standard input into a rootText",
         {"-g", "3", "-d", rootText, "-"},
         2,
         usage("standard input has no file name for -d; use -o OUT")},
    };
    for (const Row &row : rows) {
        const Ran ran = run(row.args);
        EXPECT_EQ(ran.status, row.status) << row.name;
        EXPECT_EQ(ran.err, row.err) << row.name;
    }
    // The output has to be gone before each of the two runs, because neither gives -y. Comparing
    // the bytes shows that -6 after a short option is taken as its value and not as another
    // option.
    std::filesystem::remove(out);
    EXPECT_EQ(run({"--gain=-6", "-o", out, a.string()}).status, 0);
    const Bytes longForm = test::readBytes(out);
    std::filesystem::remove(out);
    EXPECT_EQ(run({"-g", "-6", "-o", out, a.string()}).status, 0);
    EXPECT_EQ(test::readBytes(out), longForm) << "-g -6 is --gain=-6";
}

// The option list is written out by hand, so an option added to the program is covered only once
// its line is added here. Each entry must appear in the help with exactly this spacing and
// placeholder.
TEST_F(Batch, HelpListsEveryOptionAndVersionNamesTheProject) {
    const Ran help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(help.out.starts_with("Usage: velmora12-batch -g DB")) << help.out;
    for (const char *option : {"-g, --gain=DB",
                               "-f, --freq=HZ",
                               "-w, --width=HZ",
                               "-l, --level=PERCENT",
                               "--engineer=TEXT",
                               "-j, --jobs=N",
                               "-o, --output=OUT",
                               "-d, --output-dir=DIR",
                               "-y, --force",
                               "-n, --no-clobber",
                               "--no-clip",
                               "--report",
                               "--info",
                               "--json",
                               "-h, --help",
                               "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(run({"-h"}).out, help.out);
    const Ran version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("velmora12-batch ") + VELMORA_VERSION + "\n");
}

TEST_F(Batch, AnExistingOutputIsRefusedReplacedOrSkipped) {
    const auto a = sound("a.wav", toneWave(1, 2000));
    std::filesystem::create_directory(root / "out");
    const auto out = root / "out" / "a.wav";
    // 5000 bytes cannot be mistaken for a new result, which is 44 + 4000 + 82 = 4126 bytes for
    // 2000 mono frames. The size alone tells replaced from kept, without working out the
    // reference.
    const Bytes old(5000, 7);
    // `outputThere` says whether an old file lies at the output when the row starts, and
    // `replaced` whether a new result must lie there afterwards. Skipping differs from refusing in
    // the status, 0 instead of 1, and in the empty standard error; in both cases the old bytes
    // stay.
    struct Row {
        const char *name;
        std::vector<std::string> options;
        bool outputThere;
        int status;
        std::string err;
        bool replaced;
    };
    const std::string exists =
        a.string() + ": " + out.string() + " exists already; use --force to replace it\n";
    const Row rows[] = {
        {"refused by default", {}, true, 1, exists, false},
        {"replaced with --force", {"--force"}, true, 0, "", true},
        {"replaced with -y", {"-y"}, true, 0, "", true},
        {"skipped with --no-clobber", {"--no-clobber"}, true, 0, "", false},
        {"skipped with -n", {"-n"}, true, 0, "", false},
        {"written when absent", {}, false, 0, "", true},
        {"written when absent, -n", {"-n"}, false, 0, "", true},
    };
    for (const Row &row : rows) {
        std::filesystem::remove(out);
        if (row.outputThere) test::writeBytes(out, old);
        // The same output is named once as a file and once through its folder. Both lead to one
        // path, so status, message and effect must agree.
        for (const std::vector<std::string> &target :
             {std::vector<std::string>{"-o", out.string()},
              std::vector<std::string>{"-d", (root / "out").string()}}) {
            std::vector<std::string> args{"-g", "5"};
            args.insert(args.end(), row.options.begin(), row.options.end());
            args.insert(args.end(), target.begin(), target.end());
            args.push_back(a.string());
            const Ran ran = run(args);
            EXPECT_EQ(ran.status, row.status) << row.name << " " << target[0];
            EXPECT_EQ(ran.err, row.err) << row.name << " " << target[0];
            const Bytes now = test::readBytes(out);
            if (row.replaced) {
                EXPECT_EQ(now.size(), 44u + 4000u + 82u) << row.name;
            } else {
                EXPECT_EQ(now, old) << row.name << ": the file is unchanged";
            }
            // Looks for leftovers next to the output after each run, refused and skipped ones
            // included.
            EXPECT_EQ(namesIn(root / "out"), std::vector<std::string>{"a.wav"})
                << row.name << ": nothing left beside it";
            // For rows that start without an output, the file written for -o has to go before -d
            // is tried; otherwise the second run would meet an existing file and be refused or
            // skipped.
            if (row.replaced && !row.outputThere) test::writeBytes(out, old), std::filesystem::remove(out);
        }
    }
    // A link whose file is missing is still something at that name.
    std::filesystem::remove(out);
    // A check that follows links would find no file here and go on to write. The link must be
    // refused like a file and still be there afterwards; is_symlink looks at the link itself and
    // not at its target.
    std::filesystem::create_symlink(root / "nowhere.wav", out);
    EXPECT_EQ(run({"-g", "5", "-o", out.string(), a.string()}).status, 1);
    EXPECT_TRUE(std::filesystem::is_symlink(out));
}

// Pairs each refusal with the nearest case that works where there is one: 16000 Hz passes at a
// rate of 44100 Hz and 16001 Hz does not. The limits depend on the file's rate, so the same option
// can be right for one input and wrong for another.
TEST_F(Batch, RefusalsAndFailuresSayWhy) {
    // All these files hold the same 2400 bytes of samples; only the channel count in the header
    // differs. The cast turns 65535 into -1, whose two bytes are FF FF, and the message must show
    // it as 65535 again and not as a negative number.
    auto withChannels = [this](int channels) {
        WaveLayout wave = toneWave(2, 600);
        wave.channels = static_cast<std::int16_t>(channels);
        return sound(std::to_string(channels) + "channels.wav", wave);
    };
    WaveLayout at48k = toneWave(1, 2000);
    at48k.sampleRate = 48000;
    const auto high = sound("high.wav", at48k);
    const auto tone = sound("tone.wav", toneWave(1, 2000));
    // Rates whose limit needs more than 16 bits.
    WaveLayout at96k = toneWave(1, 2000), at192k = toneWave(2, 2000);
    at96k.sampleRate = 96000;
    at192k.sampleRate = 192000;
    const auto r96 = sound("r96.wav", at96k), r192 = sound("r192.wav", at192k);
    std::filesystem::create_directory(root / "folder.wav");
    // A data chunk that runs beyond what a 32-bit length describes, in a sparse file.
    WaveLayout huge = toneWave(1, 10);
    // The header claims nearly 4 GiB and the file is really extended to 0x90000000 bytes, more
    // than 2 GiB, so the claim cannot be put down to a file cut short. The extension is a hole
    // that takes up no disk space on file systems with sparse files.
    huge.claimedDataSize = 0xFFFFFFF0u;
    const auto hugePath = sound("huge.wav", huge);
    std::filesystem::resize_file(hugePath, 0x90000000ull);
    const std::string out = (root / "out.wav").string();
    struct Row {
        const char *name;
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string said;  // after "INPUT: "
    };
    const std::string c0 = withChannels(0).string(), c3 = withChannels(3).string(),
                      c6 = withChannels(6).string(), c65535 = withChannels(65535).string();
    const Row rows[] = {
        {"no channels",
         {"-g", "6"},
         c0,
         1,
         "Equalize only mono or stereo soundfiles (this one has 0 channels)"},
        // More than two channels go through libsndfile, each channel on its own.
        {"three channels", {"-g", "6"}, c3, 0, ""},
        {"six channels", {"-g", "6"}, c6, 0, ""},
        {"65535 channels",
         {"-g", "6"},
         c65535,
         1,
         "Equalize only mono or stereo soundfiles (this one has 65535 channels)"},
        {"above the limit at 44100 Hz",
         {"-g", "6", "--freq", "23000"},
         tone.string(),
         1,
         "centre frequency 23000 Hz is above this file's limit of 16000 Hz at 44100 Hz"},
        {"just above the limit at 44100 Hz",
         {"-g", "6", "--freq", "16001"},
         tone.string(),
         1,
         "centre frequency 16001 Hz is above this file's limit of 16000 Hz at 44100 Hz"},
        {"at the limit at 44100 Hz", {"-g", "6", "--freq", "16000"}, tone.string(), 0, ""},
        {"above the limit at 48000 Hz",
         {"-g", "6", "--freq", "18001"},
         high.string(),
         1,
         "centre frequency 18001 Hz is above this file's limit of 18000 Hz at 48000 Hz"},
        {"at the limit at 48000 Hz", {"-g", "6", "--freq", "18000"}, high.string(), 0, ""},
        {"the default centre at 96000 Hz", {"-g", "6"}, r96.string(), 0, ""},
        {"at the limit at 96000 Hz", {"-g", "6", "--freq", "34500"}, r96.string(), 0, ""},
        {"above the limit at 96000 Hz",
         {"-g", "6", "--freq", "34501"},
         r96.string(),
         1,
         "centre frequency 34501 Hz is above this file's limit of 34500 Hz at 96000 Hz"},
        {"at the limit at 192000 Hz", {"-g", "6", "--freq", "69500"}, r192.string(), 0, ""},
        {"a band too wide for a small gain",
         {"-g", "1", "--width", "3000"},
         tone.string(),
         1,
         "a band 3000 Hz wide at 1000 Hz and 1 dB cannot be designed at 44100 Hz; try a narrower band or a "
         "larger "
         "gain"},
        {"a band too wide to settle",
         {"-g", "12", "--width", "20000"},
         tone.string(),
         1,
         "a band 20000 Hz wide at 1000 Hz and 12 dB cannot be designed at 44100 Hz; try a narrower band or a "
         "larger "
         "gain"},
        {"gain 0", {"-g", "0"}, tone.string(), 1, "GAIN = 0 "},
        {"missing input", {"-g", "6"}, (root / "take.wav").string(), 1, "No such file or directory"},
        {"a folder", {"-g", "6"}, (root / "folder.wav").string(), 1, "Is a directory"},
        {"data past 2 GiB",
         {"-g", "6"},
         hugePath.string(),
         1,
         "Invalid file format (the data lies beyond 2 GiB)"},
    };
    // Adds the shared options, then checks that the output exists exactly when the status is 0. It
    // is removed after each row, so a file left by an earlier success cannot hide a later failure.
    // The messages are compared byte for byte, down to the blank at the end of "GAIN = 0 ".
    for (const Row &row : rows) {
        std::vector<std::string> args = row.args;
        args.insert(args.end(), {"-y", "-o", out, row.input});
        const Ran ran = run(args);
        EXPECT_EQ(ran.status, row.status) << row.name;
        EXPECT_EQ(ran.err, row.said.empty() ? "" : row.input + ": " + row.said + "\n") << row.name;
        EXPECT_EQ(std::filesystem::exists(out), row.status == 0) << row.name;
        std::filesystem::remove(out);
    }
    // A missing folder in front of an -o name is an error and is not created, unlike the last
    // folder of a -d path, which the batch makes.
    const std::string nowhere = (root / "none" / "out.wav").string();
    EXPECT_EQ(
        run({"-g", "6", "-o", nowhere, tone.string()}).err,
        tone.string() + ": Could not write the new version to " + nowhere + ": No such file or directory\n");
    EXPECT_EQ(run({"-g", "6", "-y", "-o", (root / "folder.wav").string(), tone.string()}).err,
              tone.string() + ": Could not write the new version to " + (root / "folder.wav").string() +
                  ": Is a directory\n");
}

TEST_F(Batch, ThroughAPipeFromAndToStandardStreams) {
    // sox writes 0x7FFFF000 as the data size to a pipe; 0 and 0xFFFFFFFF are the other usual guesses.
    auto synthTo = [](const std::string &target) {
        // -D: no dither, so that every call writes the same samples.
        return "sox -D -q -n -r 44100 -c 2 -b 16 " + target + " synth 0.3 sine 440 sine 3000 2>/dev/null";
    };
    // The same sound is produced twice. Into a pipe sox cannot go back to fill in the length and
    // leaves a placeholder; into a file it writes the true one. So ref.wav serves as the reference
    // for what the batch makes of the streamed versions.
    const std::string synth = synthTo("-t wav -");
    ASSERT_EQ(shell(synth + " | cat >" + quoted((root / "file.wav").string())), 0);
    ASSERT_EQ(shell(synthTo(quoted((root / "ref.wav").string()))), 0);
    const Bytes streamed = test::readBytes(root / "file.wav");
    ASSERT_GE(streamed.size(), 44u);
    EXPECT_EQ(streamed[40] | streamed[41] << 8 | streamed[42] << 16 | streamed[43] << 24, 0x7FFFF000)
        << "what sox writes as the data size into a pipe";
    // Equal sizes show that the streamed file and the reference hold the same amount of sound, so
    // a difference found later comes from how the announced length was treated.
    ASSERT_EQ(test::readBytes(root / "file.wav").size(), test::readBytes(root / "ref.wav").size());
    // Returns a command that streams the same sound with another data size. Bytes 40 to 43 hold
    // the size, lowest byte first, after 12 bytes of RIFF header, 24 of format chunk and the four
    // letters "data"; 0x7FFFF000 would be stored as 00 F0 FF 7F.
    auto withDataSize = [&](const std::string &name, std::uint32_t size) {
        Bytes b = streamed;
        for (int i = 0; i < 4; ++i)
            b[40 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
        test::writeBytes(root / name, b);
        return "cat " + quoted((root / name).string());
    };
    struct Row {
        const char *name;
        std::string producer;
    };
    const Row rows[] = {
        {"sox into a pipe", synth},
        {"data size 0", withDataSize("zero.wav", 0)},
        {"data size 0xFFFFFFFF", withDataSize("max.wav", 0xFFFFFFFFu)},
    };
    const std::string batch = quoted(VELMORA_BATCH);
    const std::string result = quoted((root / "result.wav").string());
    for (const Row &row : rows) {
        const std::string before = today();
        std::string err;
        // The status here is that of the final cat. A batch that fails in the middle is caught by
        // the two checks that follow, on its messages and on the bytes that came through.
        const int status =
            shell(row.producer + " | " + batch + " -g -6 -f 2500 -o - - | cat >" + result, &err);
        EXPECT_EQ(status, 0) << row.name << ": " << err;
        EXPECT_EQ(err, "") << row.name;
        const Bytes got = test::readBytes(root / "result.wav");
        if (got != expected(root / "ref.wav", 2500, -6, 100, 100, "", before)) {
            EXPECT_EQ(got, expected(root / "ref.wav", 2500, -6, 100, 100, "", today())) << row.name;
        }
    }
    // And from a file on standard input into a file; --info reads standard input too.
    const std::string before = today();
    ASSERT_EQ(shell(batch + " -g -6 -f 2500 -o " + result + " -y - <" + quoted((root / "zero.wav").string())),
              0);
    const Bytes got = test::readBytes(root / "result.wav");
    if (got != expected(root / "ref.wav", 2500, -6, 100, 100, "", before)) {
        EXPECT_EQ(got, expected(root / "ref.wav", 2500, -6, 100, 100, "", today()));
    }
    const Ran info = run({"--info", "-"}, root / "zero.wav");
    EXPECT_NE(info.out.find("Input Soundfile: (standard input)\n"), std::string::npos) << info.out;
    // 0.3 s at 44100 Hz are 13230 samples. The header of zero.wav announces 0 bytes, so this
    // number can only come from reading the stream to its end.
    EXPECT_NE(info.out.find("Samples: 13230\n"), std::string::npos) << info.out;
    // A stream that is no sound file is named as standard input.
    test::writeBytes(root / "text.txt", {'h', 'i'});
    EXPECT_EQ(run({"-g", "3", "-o", (root / "x.wav").string(), "-"}, root / "text.txt").err,
              "(standard input): Invalid file format (the file ends inside its header)\n");
}

TEST_F(Batch, InformationAsJsonParsesBackWithItsNames) {
    // Names a script must get back byte for byte: quotes, a backslash, a line break, a control
    // character, a letter beyond ASCII, and a byte that is no UTF-8 at all.
    const std::vector<std::string> names{"plain.wav",
                                         "quo\"te.wav",
                                         "back\\slash.wav",
                                         "line\nbreak.wav",
                                         "bell\x07.wav",
                                         "caf\xc3\xa9.wav",
                                         "raw\xff.wav"};
    std::vector<std::string> args{"--info", "--json"};
    std::string wantHex;
    // Names are compared as hexadecimal text, so bytes that are no valid characters cannot be
    // changed on the way. The unsigned char matters: C3 prints as "c3", while a negative char
    // would be widened to ffffffc3 and cut to "ff" by the three-byte buffer.
    auto hex = [](const std::string &bytes) {
        std::string h;
        char two[3];
        for (const unsigned char c : bytes) std::snprintf(two, sizeof two, "%02x", c), h += two;
        return h;
    };
    for (const std::string &name : names) {
        args.push_back(sound(name, toneWave(2, 44100)).string());
        wantHex += hex(args.back()) + " 44100 2 16 44100 1.0\n";
    }
    args.push_back((root / "missing.wav").string());
    wantHex += "error No such file or directory\n";
    const Ran ran = run(args);
    EXPECT_EQ(ran.status, 1);
    test::writeBytes(root / "lines.json", Bytes(ran.out.begin(), ran.out.end()));
    // Each line must parse as JSON by itself, so a raw line break inside a name would split its
    // record and make the parser fail. os.fsencode turns the decoded path back into the bytes of
    // the file name, including a byte that is no UTF-8.
    const std::string script =
        "import json, os, sys\n"
        "for line in sys.stdin:\n"
        "    o = json.loads(line)\n"
        "    if 'error' in o: print('error', o['error']); continue\n"
        "    print(os.fsencode(o['path']).hex(), o['sampleRate'], o['channels'], o['bitsPerSample'],\n"
        "          o['samples'], float(o['seconds']))\n";
    test::writeBytes(root / "parse.py", Bytes(script.begin(), script.end()));
    std::string err;
    ASSERT_EQ(
        shell("python3 " + quoted((root / "parse.py").string()) + " <" +
                  quoted((root / "lines.json").string()) + " >" + quoted((root / "parsed.txt").string()),
              &err),
        0)
        << err << ran.out;
    EXPECT_EQ(test::readText(root / "parsed.txt"), wantHex) << ran.out;
}

// Sound files that clip, or nearly do, when equalised; the values as written into the file.
struct ClipFixture {
    // Only a pointer: the text must live as long as the fixture is used. Tests that build names at
    // run time keep the string in a local and use the fixture before it goes.
    const char *name;
    int channels;
    std::vector<std::int16_t> values;
};

// Down to -32768 and back: its outputs reach -32768 without clipping under a mild boost.
std::vector<std::int16_t> troughs(std::size_t frames) {
    std::vector<std::int16_t> v;
    for (std::size_t i = 0; i < frames; ++i)
        v.push_back(static_cast<std::int16_t>(
            static_cast<int>(-32768.0 + 16000.0 * (1 - std::cos(2 * M_PI * static_cast<double>(i) / 4000)))));
    return v;
}

// Ten values up and ten down make a period of 20 samples, which is 2205 Hz at 44100 Hz. Tests that
// want strong clipping set the centre frequency to that value.
std::vector<std::int16_t> square(std::size_t frames, std::int16_t height) {
    std::vector<std::int16_t> v;
    for (std::size_t i = 0; i < frames; ++i)
        v.push_back(static_cast<std::int16_t>(i % 20 < 10 ? height : -height));
    return v;
}

// Left the troughs, right a loud tone.
std::vector<std::int16_t> troughsAndTone(std::size_t frames) {
    const std::vector<std::int16_t> left = troughs(frames);
    std::vector<std::int16_t> v;
    for (std::size_t i = 0; i < frames; ++i) {
        v.push_back(left[i]);
        v.push_back(static_cast<std::int16_t>(
            std::lround(30000 * std::sin(2 * M_PI * 1000 * static_cast<double>(i) / 44100))));
    }
    return v;
}

// The values of a written file's samples.
std::vector<std::int16_t> writtenValues(const std::filesystem::path &path) {
    const Bytes b = test::readBytes(path);
    const WaveHeaderResult r = readWaveHeader(path);
    EXPECT_TRUE(r.accepted()) << path;
    std::vector<std::int16_t> v;
    // Takes offset and length from the header and not from the file size, since more bytes follow
    // the samples in a written file. The condition at + 1 leaves out a single odd byte at the end.
    // The low byte comes first: 00 80 gives 0x8000, which as a 16-bit value is -32768.
    for (std::int32_t at = 0; at + 1 < r.header.dataLength; at += 2) {
        const auto i = static_cast<std::size_t>(r.header.dataOffset + at);
        v.push_back(static_cast<std::int16_t>(b[i] | b[i + 1] << 8));
    }
    return v;
}

// The peak of written values as --report shows it, worked out from the file.
std::string peakOf(const std::vector<std::int16_t> &values) {
    int peak = 0;
    for (const std::int16_t v : values) peak = std::max(peak, std::abs(static_cast<int>(v)));
    if (peak == 0) return "-inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", 20 * std::log10(peak / 32768.0));
    return std::string(text) == "-0.0" ? "0.0" : text;
}

std::size_t lowestValuesIn(const std::vector<std::int16_t> &values) {
    return static_cast<std::size_t>(std::count(values.begin(), values.end(), std::int16_t{-32768}));
}

// Adds to Batch an independent count of clipped samples. The written file alone cannot give it,
// because -32768 is both the value a clipped sample gets and a value a sample may properly reach.
class BatchClipping : public Batch {
protected:
    // The samples a run at `level` writes out of range, counted with the run's own loop one value at
    // a time, each value's floating-point flags taken on their own.
    std::uint64_t clippedByTheRun(const ClipFixture &f, std::int32_t freq, std::int16_t gain,
                                  std::int16_t width, std::int16_t level) {
        // The rate is fixed at 44100 Hz, the rate of the files fixture() writes. A fixture at
        // another rate would need its rate passed in here, or the count would belong to another
        // filter.
        const std::optional<Coefficients> c = engine.calcoloCoef(freq, 44100, gain, width);
        EXPECT_TRUE(c);
        const Coefficients k = c.value_or(Coefficients{});
        const tessaro12::Section s = tessaro12::scaledSection(k.b0, k.b1, k.b2, k.a1, k.a2, level);
        // Each channel has its own filter memory, which must live through the whole loop: an
        // output depends on earlier inputs and outputs of the same channel. In stereo the odd
        // positions are the right channel; in mono `left` serves for all values.
        tessaro12::SectionState left, right;
        std::uint64_t clipped = 0;
        for (std::size_t i = 0; i < f.values.size(); ++i) {
            std::int16_t value = f.values[i];
            // The flags are sticky, so without a reset before each value one clipped sample would
            // mark all later ones. Converting a result that does not fit into the integer type
            // raises the invalid flag, which is what the test below looks for. The filter works in
            // place, hence the copy in `value`.
            tessaro12::resetFloatingPoint();
            tessaro12::filterMono(&value, 1, s, f.channels == 2 && i % 2 == 1 ? right : left);
            if ((tessaro12::takeExceptionFlags() & kFlagInvalid) != 0) ++clipped;
        }
        // Leaves no flags behind for the test code or for library calls that run after the count.
        tessaro12::resetFloatingPoint();
        return clipped;
    }

    // Files are named after the fixture, so two fixtures with one name in the same test would
    // write to the same path.
    std::filesystem::path fixture(const ClipFixture &f) const {
        WaveLayout wave;
        wave.channels = static_cast<std::int16_t>(f.channels);
        wave.samples = test::samples16(f.values);
        return sound(std::string(f.name) + ".wav", wave);
    }

    // Spells the four settings as command-line options. Tests pass the same numbers here and to
    // clippedByTheRun(), so both sides speak of the same filter and level.
    static std::vector<std::string> section(std::int32_t freq, std::int16_t gain, std::int16_t width,
                                            std::int16_t level) {
        return {"-g",
                std::to_string(gain),
                "-f",
                std::to_string(freq),
                "-w",
                std::to_string(width),
                "-l",
                std::to_string(level)};
    }
};

struct ClipRow {
    const char *name;
    ClipFixture fixture;
    std::int32_t freq;
    std::int16_t gain, width, level;
};

// Checks the report against two sources: the peak is worked out from the file that was written,
// the number of clipped samples from filtering the fixture again. Each row runs twice, once for
// the text line and once for JSON, with -y so that the second run may replace the first result.
TEST_F(BatchClipping, TheReportGivesThePeakAndTheClippedSamplesOfTheWrittenFile) {
    const ClipRow rows[] = {
        {"clipped troughs among -32768 values that are not",
         {"troughs", 1, troughs(8000)},
         10000,
         -1,
         100,
         100},
        {"-32768 values written, none clipped", {"near", 1, troughs(8000)}, 15000, 1, 50, 100},
        {"stereo, both channels clipped", {"stereo", 2, troughsAndTone(6000)}, 1000, 12, 500, 100},
        {"clipping still at level 60", {"square", 1, square(4000, 32000)}, 2205, 24, 2000, 60},
        {"a quiet tone", {"tone", 2, test::testTone(3000, 2)}, 1000, 6, 100, 100},
        {"silence", {"silence", 1, std::vector<std::int16_t>(1000, 0)}, 1000, 6, 100, 100},
    };
    // Becomes true when a row writes -32768 without clipping. At least one must do so; otherwise
    // the rows could not tell a real count from one that just counts the lowest values in the
    // file.
    bool lowestWithoutClipping = false;
    for (const ClipRow &row : rows) {
        const auto input = fixture(row.fixture);
        const auto out = root / (std::string(row.fixture.name) + "-out.wav");
        std::vector<std::string> args = section(row.freq, row.gain, row.width, row.level);
        args.insert(args.end(), {"--report", "-y", "-o", out.string(), input.string()});
        const Ran ran = run(args);
        ASSERT_EQ(ran.status, 0) << row.name << ": " << ran.err;
        const std::vector<std::int16_t> written = writtenValues(out);
        const std::uint64_t clipped = clippedByTheRun(row.fixture, row.freq, row.gain, row.width, row.level);
        EXPECT_EQ(ran.out,
                  input.string() + ": peak " + peakOf(written) + " dBFS, " + std::to_string(clipped) +
                      " out of range\n")
            << row.name;
        // The warning appears exactly when the count is not 0, and it goes to standard error even
        // when a report is asked for as well.
        EXPECT_EQ(ran.err, clipped ? input.string() + ": Samples out of range\n" : "") << row.name;
        // Every clipped sample is a -32768 of the file, but not every -32768 was clipped.
        EXPECT_LE(clipped, lowestValuesIn(written)) << row.name;
        lowestWithoutClipping = lowestWithoutClipping || (clipped == 0 && lowestValuesIn(written) > 0);

        // The last four arguments are -y, -o, the output and the input, so the option lands before
        // them and right after --report. This holds only as long as the insertion above keeps its
        // order.
        args.insert(args.end() - 4, "--json");
        const Ran json = run(args);
        const std::string peak = peakOf(written);
        // JSON has no number for minus infinity, so silence, which the text shows as -inf, becomes
        // null.
        EXPECT_EQ(json.out,
                  "{\"input\": \"" + input.string() + "\", \"output\": \"" + out.string() +
                      "\", \"level\": " + std::to_string(row.level) +
                      ", \"peakDbfs\": " + (peak == "-inf" ? "null" : peak) +
                      ", \"outOfRange\": " + std::to_string(clipped) + "}\n")
            << row.name;
    }
    EXPECT_TRUE(lowestWithoutClipping) << "a count of the -32768 values would not do";

    // With the sound on standard output the report goes to standard error.
    const ClipFixture loud{"loud", 1, square(2000, 32000)};
    const auto input = fixture(loud);
    std::vector<std::string> args = section(2205, 24, 2000, 100);
    // Here standard output carries the sound file itself, and a report line mixed into it would
    // spoil it. The bytes are saved and their header read back: 2000 mono samples must give a data
    // length of 4000.
    args.insert(args.end(), {"--report", "-o", "-", input.string()});
    const Ran ran = run(args);
    EXPECT_EQ(ran.status, 0) << ran.err;
    test::writeBytes(root / "streamed.wav", Bytes(ran.out.begin(), ran.out.end()));
    EXPECT_EQ(ran.err,
              input.string() + ": Samples out of range\n" + input.string() + ": peak 0.0 dBFS, " +
                  std::to_string(clippedByTheRun(loud, 2205, 24, 2000, 100)) + " out of range\n");
    EXPECT_EQ(readWaveHeader(root / "streamed.wav").header.dataLength, 4000);
}

// An engine of the first three exports alone, which neither counts nor
// measures: every report and every byte the same, the report then taken from
// the file read back and the forecast, standard output staged for it.
TEST_F(BatchClipping, AnEngineOfTheFirstThreeExportsGivesTheSameReportsAndBytes) {
    // A copy of the batch lies in one folder with the smaller library under the usual name
    // libtessaro12.so. The test relies on that copy loading the library beside it and not the full
    // engine.
    const std::filesystem::path plainFolder = root / "three-exports";
    std::filesystem::create_directories(plainFolder);
    std::filesystem::copy_file(VELMORA_BATCH, plainFolder / "velmora12-batch");
    std::filesystem::copy_file(VELMORA_THREE_EXPORTS, plainFolder / "libtessaro12.so");
    // Makes sure that the smaller library really lacks the newer functions. If it had them, both
    // programs would take the same path and the comparison below would prove nothing. RTLD_LOCAL
    // keeps its symbols from being used to resolve those of other libraries in this process.
    void *const threeExports = ::dlopen(VELMORA_THREE_EXPORTS, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(threeExports, nullptr);
    ASSERT_EQ(::dlsym(threeExports, "FILTRAMONO_MEASURED"), nullptr)
        << "the engine must lack the measured runs";
    ASSERT_EQ(::dlsym(threeExports, "FILTRASTEREO_COUNTED"), nullptr) << "and the counted ones";
    ::dlclose(threeExports);

    const ClipFixture fixtures[] = {{"loud", 1, square(2000, 32000)},
                                    {"stereo", 2, troughsAndTone(6000)},
                                    {"quiet", 1, square(2000, 3000)}};
    const std::string out = (root / "out.wav").string();
    for (const ClipFixture &f : fixtures) {
        const auto input = fixture(f);
        // The file goes once to a path and once to standard output, where the report has to move
        // to the other stream. Both cases must agree between the two engines in status, in both
        // streams and in the bytes.
        for (const std::string &to : {out, std::string("-")}) {
            std::vector<std::string> args = section(1000, 12, 500, 100);
            args.insert(args.end(), {"--report", "--json", "-y", "-o", to, input.string()});
            program = VELMORA_BATCH;
            const Ran measured = run(args);
            // Read before the second run, which writes to the same path with -y and would replace
            // it.
            const Bytes measuredFile = to == out ? test::readBytes(out) : Bytes{};
            program = (plainFolder / "velmora12-batch").string();
            const Ran plain = run(args);
            // Set back at once, so that a run added later in this test does not start the copied
            // program by mistake.
            program = VELMORA_BATCH;
            EXPECT_EQ(measured.status, 0) << f.name << " to " << to << ": " << measured.err;
            EXPECT_EQ(plain.status, measured.status) << f.name << " to " << to << ": " << plain.err;
            EXPECT_EQ(plain.err, measured.err) << f.name << " to " << to;
            EXPECT_EQ(plain.out, measured.out) << f.name << " to " << to;
            if (to == out) {
                EXPECT_EQ(test::readBytes(out), measuredFile) << f.name;
            }
        }
    }
}

// Many files at once: with a worker or two the forecast runs beside each
// run, with a worker per core after the runs that clipped. Every line is
// its own file's, count exact either way.
TEST_F(BatchClipping, EveryReportOfABatchIsItsOwnFilesWhereverTheForecastRuns) {
    const ClipFixture fixtures[] = {{"square", 1, square(4000, 32000)},
                                    {"silence", 1, std::vector<std::int16_t>(3000, 0)},
                                    {"stereo", 2, troughsAndTone(6000)}};
    // hardware_concurrency may return 0 when the number is unknown, so 1 is the least. With at
    // least three files each fixture occurs, and the two job counts below are always different,
    // which keeps their output folders apart.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t files = std::max<std::size_t>(3, cores);
    std::vector<std::string> inputs;
    std::vector<const ClipFixture *> of;
    for (std::size_t i = 0; i < files; ++i) {
        // Each input needs a name of its own because all results go into one folder. The changed
        // copy and its name live only for this round, so `of` points to the lasting original in
        // `fixtures`, whose values are the same.
        ClipFixture f = fixtures[i % 3];
        const std::string name = std::string(f.name) + "-" + std::to_string(i);
        f.name = name.c_str();
        inputs.push_back(fixture(f).string());
        of.push_back(&fixtures[i % 3]);
    }
    for (const unsigned jobs : {1u, static_cast<unsigned>(files)}) {
        SCOPED_TRACE("--jobs " + std::to_string(jobs));
        // This folder is not made here; the batch makes it and says so on standard error, which
        // this test does not compare line by line.
        const std::filesystem::path outputFolder = root / ("out-" + std::to_string(jobs));
        std::vector<std::string> args = section(2205, 24, 2000, 100);
        args.insert(args.end(), {"--report", "--jobs", std::to_string(jobs), "-d", outputFolder.string()});
        args.insert(args.end(), inputs.begin(), inputs.end());
        const Ran ran = run(args);
        ASSERT_EQ(ran.status, 0) << ran.err;
        // Each expected line names its input and holds that file's own peak and count, so results
        // swapped between workers would show up as lines that do not match.
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < files; ++i) {
            const auto out = outputFolder / std::filesystem::path(inputs[i]).filename();
            expected.push_back(inputs[i] + ": peak " + peakOf(writtenValues(out)) + " dBFS, " +
                               std::to_string(clippedByTheRun(*of[i], 2205, 24, 2000, 100)) +
                               " out of range");
        }
        std::vector<std::string> lines;
        std::size_t from = 0;
        for (std::size_t end; (end = ran.out.find('\n', from)) != std::string::npos; from = end + 1)
            lines.push_back(ran.out.substr(from, end - from));
        // Files finish in any order when several run at once, so both lists are sorted before they
        // are compared. Equal lists also mean that no line is missing, doubled or broken up by
        // another.
        std::sort(lines.begin(), lines.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(lines, expected);
    }
}

// Three things must hold for the level that is chosen: the bytes are those of a plain run at it,
// nothing clips at it, and something clips one percent higher. Together they show that the level
// was lowered enough and not further than needed.
TEST_F(BatchClipping, NoClipLowersTheLevelToTheHighestThatDoesNotClip) {
    const ClipRow rows[] = {
        {"clipped troughs", {"troughs", 1, troughs(8000)}, 10000, -1, 100, 100},
        {"stereo", {"stereo", 2, troughsAndTone(6000)}, 1000, 12, 500, 100},
        {"a square at level 80", {"square", 1, square(4000, 32000)}, 2205, 24, 2000, 80},
    };
    for (const ClipRow &row : rows) {
        const auto input = fixture(row.fixture);
        const auto out = root / (std::string(row.fixture.name) + "-out.wav");
        std::vector<std::string> args = section(row.freq, row.gain, row.width, row.level);
        args.insert(args.end(), {"--no-clip", "--report", "-y", "-o", out.string(), input.string()});
        const std::string before = today();
        const Ran ran = run(args);
        ASSERT_EQ(ran.status, 0) << row.name << ": " << ran.err;
        const std::string prefix = input.string() + ": level ";
        const std::string suffix =
            " (lowered from " + std::to_string(row.level) + " so that nothing clips)\n";
        // Start and end are checked before the number is cut out between them, and the number is
        // checked to be digits before stoi, which throws on other text. A changed message thus
        // fails with its full text instead of ending in an exception.
        ASSERT_TRUE(ran.err.starts_with(prefix) && ran.err.ends_with(suffix)) << row.name << ": " << ran.err;
        const std::string number =
            ran.err.substr(prefix.size(), ran.err.size() - prefix.size() - suffix.size());
        ASSERT_TRUE(!number.empty() && std::all_of(number.begin(), number.end(), ::isdigit)) << ran.err;
        const auto level = static_cast<std::int16_t>(std::stoi(number));
        ASSERT_LT(level, row.level) << row.name;
        EXPECT_EQ(ran.out,
                  input.string() + ": peak " + peakOf(writtenValues(out)) + " dBFS, 0 out of range\n")
            << row.name;
        // Exactly a run at that level, which clips nowhere, while one percent more does.
        const Bytes written = test::readBytes(out);
        if (written != expected(input, row.freq, row.gain, row.width, level, "", before)) {
            EXPECT_EQ(written, expected(input, row.freq, row.gain, row.width, level, "", today()))
                << row.name;
        }
        EXPECT_EQ(clippedByTheRun(row.fixture, row.freq, row.gain, row.width, level), 0u) << row.name;
        // Counted here first and then asked of the batch itself through a plain run at the same
        // level, so the upper neighbour is confirmed by the program and not only by this file's
        // own count.
        const std::uint64_t above =
            clippedByTheRun(row.fixture, row.freq, row.gain, row.width, static_cast<std::int16_t>(level + 1));
        EXPECT_GT(above, 0u) << row.name;
        std::vector<std::string> more =
            section(row.freq, row.gain, row.width, static_cast<std::int16_t>(level + 1));
        more.insert(more.end(), {"--report", "-y", "-o", out.string(), input.string()});
        const Ran louder = run(more);
        EXPECT_EQ(louder.err, input.string() + ": Samples out of range\n") << row.name;
        EXPECT_NE(louder.out.find(" dBFS, " + std::to_string(above) + " out of range\n"), std::string::npos)
            << row.name << ": " << louder.out;
    }
}

// Troughs alone, boosted: the peak that clips is negative, which may go one
// percent further than the positive limit the level is estimated from. The
// run at the estimate writes nothing out of range, yet is not the highest
// level that does not clip: it is not kept, the level is searched for and
// the file run again at it, with nothing of the first run left behind.
TEST_F(BatchClipping, NoClipFindsTheLevelWhereTheRunAtTheEstimateIsNotTheHighest) {
    // One set of settings serves the search, the run and the reference. The centre of 20 Hz lies
    // near the troughs, which come about 11 times a second at 44100 Hz, so the gain acts on the
    // troughs themselves.
    constexpr std::int32_t kFreq = 20;
    constexpr std::int16_t kGain = 12, kWidth = 40, kRequested = 100;
    const std::optional<Coefficients> c = engine.calcoloCoef(kFreq, 44100, kGain, kWidth);
    ASSERT_TRUE(c);
    // Filters without writing and gives back the peak and the number of values out of range at one
    // level. The filter state is new on each call, since each measurement starts at the beginning
    // of the sound.
    const auto measured = [&](const std::vector<std::int16_t> &v, std::int16_t level) {
        const tessaro12::Section s = tessaro12::scaledSection(c->b0, c->b1, c->b2, c->a1, c->a2, level);
        tessaro12::SectionState state;
        tessaro12::ClipMeasure m;
        tessaro12::measureMono(v.data(), v.size(), s, state, m);
        return m;
    };
    // A single dip: 0 at the first frame, -depth at frame 2000, and nearly 0 again at the last.
    // Unlike troughs() its depth can be chosen, which moves the peak in small steps.
    const auto troughsOf = [](int depth) {
        std::vector<std::int16_t> v;
        for (std::size_t i = 0; i < 4000; ++i)
            v.push_back(static_cast<std::int16_t>(
                std::lround(-depth * (1 - std::cos(2 * M_PI * static_cast<double>(i) / 4000)) / 2)));
        return v;
    };
    // The depth at which the estimate falls one percent short.
    std::optional<ClipFixture> found;
    std::int16_t estimate = 0;
    // Tries depths from the deepest down and stops at the first that fits, so the case is found
    // with the engine at hand and not fixed as a number. A depth that does not clip at the
    // requested level is passed over, because then nothing would be lowered.
    for (int depth = 32767; depth > 1000 && !found; --depth) {
        std::vector<std::int16_t> v = troughsOf(depth);
        const tessaro12::ClipMeasure atRequested = measured(v, kRequested);
        if (atRequested.outOfRange == 0) continue;
        ClipForecast forecast;
        forecast.peak = atRequested.peak;
        forecast.outOfRange = atRequested.outOfRange;
        const std::optional<std::int16_t> e = estimatedCleanLevel(*c, kRequested, forecast);
        // Skips a depth with no estimate, one whose next level is already the requested one, and
        // one where the next level clips, for then the estimate is the highest clean level and the
        // batch could keep its first run. What remains is an estimate that is too low by at least
        // one.
        if (!e || *e + 1 >= kRequested || measured(v, static_cast<std::int16_t>(*e + 1)).outOfRange != 0)
            continue;
        estimate = *e;
        found = ClipFixture{"troughs", 1, std::move(v)};
    }
    ASSERT_TRUE(found) << "no depth shows it";

    const auto input = fixture(*found);
    const auto out = root / "out" / "troughs.wav";
    // The output gets a folder of its own, so that the listing at the end shows at once whether
    // the discarded first run left a file behind.
    std::filesystem::create_directory(root / "out");
    std::vector<std::string> args = section(kFreq, kGain, kWidth, kRequested);
    args.insert(args.end(), {"--no-clip", "--report", "-o", out.string(), input.string()});
    const std::string before = today();
    const Ran ran = run(args);
    ASSERT_EQ(ran.status, 0) << ran.err;
    // The search has shown that estimate + 1 does not clip, so the climb starts there and goes on
    // while the next level is clean. It stops below the requested level, at which this sound is
    // known to clip. The batch must name exactly this level.
    std::int16_t level = estimate + 1;
    while (level + 1 < kRequested && clippedByTheRun(*found, kFreq, kGain, kWidth, level + 1) == 0) ++level;
    EXPECT_EQ(clippedByTheRun(*found, kFreq, kGain, kWidth, level), 0u);
    EXPECT_EQ(ran.err,
              input.string() + ": level " + std::to_string(level) + " (lowered from " +
                  std::to_string(kRequested) + " so that nothing clips)\n");
    EXPECT_EQ(ran.out, input.string() + ": peak " + peakOf(writtenValues(out)) + " dBFS, 0 out of range\n");
    const Bytes written = test::readBytes(out);
    if (written != expected(input, kFreq, kGain, kWidth, level, "", before)) {
        EXPECT_EQ(written, expected(input, kFreq, kGain, kWidth, level, "", today()));
    }
    std::vector<std::filesystem::path> left;
    for (const auto &entry : std::filesystem::directory_iterator(root / "out")) left.push_back(entry.path());
    EXPECT_EQ(left, std::vector<std::filesystem::path>{out});
}

// Many files at once: with a worker or two each level asked for is run at
// once, the forecast beside it; with a worker per core the forecast comes
// first. Either way each file gets the same level and the same bytes.
TEST_F(BatchClipping, NoClipGivesEachFileOfABatchItsLevelWhereverTheForecastRuns) {
    const ClipFixture fixtures[] = {{"square", 1, square(4000, 32000)},
                                    {"tone", 2, test::testTone(3000, 2)},
                                    {"stereo", 2, troughsAndTone(6000)}};
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t files = std::max<std::size_t>(3, cores);
    std::vector<std::string> inputs;
    for (std::size_t i = 0; i < files; ++i) {
        ClipFixture f = fixtures[i % 3];
        const std::string name = std::string(f.name) + "-" + std::to_string(i);
        f.name = name.c_str();
        inputs.push_back(fixture(f).string());
    }
    std::vector<std::vector<std::string>> messages;
    std::vector<std::vector<Bytes>> outputs;
    for (const unsigned jobs : {1u, static_cast<unsigned>(files)}) {
        SCOPED_TRACE("--jobs " + std::to_string(jobs));
        const std::filesystem::path outputFolder = root / ("out-" + std::to_string(jobs));
        // Made beforehand, unlike in the report test above: otherwise the batch would add a line
        // about making the folder, and standard error could not be expected to hold one line per
        // file.
        std::filesystem::create_directory(outputFolder);
        std::vector<std::string> args = section(2205, 24, 2000, 80);
        args.insert(args.end(), {"--no-clip", "--jobs", std::to_string(jobs), "-d", outputFolder.string()});
        args.insert(args.end(), inputs.begin(), inputs.end());
        const Ran ran = run(args);
        ASSERT_EQ(ran.status, 0) << ran.err;
        std::vector<std::string> lines;
        std::size_t from = 0;
        for (std::size_t end; (end = ran.err.find('\n', from)) != std::string::npos; from = end + 1)
            lines.push_back(ran.err.substr(from, end - from));
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines.size(), files) << ran.err;
        messages.push_back(lines);
        std::vector<Bytes> written;
        for (const std::string &input : inputs)
            written.push_back(test::readBytes(outputFolder / std::filesystem::path(input).filename()));
        outputs.push_back(written);
    }
    // The inputs are the same paths in both rounds, so the lines can be compared as they are, once
    // sorted. The order of `outputs` follows `inputs` and needs no sorting.
    EXPECT_EQ(messages[0], messages[1]);
    // Compared inside EXPECT_TRUE so that a failure prints one sentence and not the contents of
    // all the files.
    EXPECT_TRUE(outputs[0] == outputs[1]) << "the written files differ";
    // The square is lowered, the quiet tone keeps its level.
    const auto said = [&](std::size_t i) {
        return std::find_if(messages[0].begin(), messages[0].end(), [&](const std::string &line) {
            return line.starts_with(inputs[i] + ": ");
        });
    };
    ASSERT_NE(said(0), messages[0].end());
    EXPECT_NE(said(0)->find("(lowered from 80 so that nothing clips)"), std::string::npos) << *said(0);
    ASSERT_NE(said(1), messages[0].end());
    EXPECT_EQ(*said(1), inputs[1] + ": level 80 (nothing clips)");
}

// Each row runs once plainly and once with --no-clip, and the files must be equal. The empty
// standard error of the plain run proves that the row really does not clip; with --no-clip the
// level is reported although it did not change.
TEST_F(BatchClipping, NoClipLeavesAFileThatDoesNotClipAsItIs) {
    const ClipRow rows[] = {
        {"a tone at full level", {"tone", 2, test::testTone(3000, 2)}, 1000, 6, 100, 100},
        {"a tone at level 70", {"tone", 2, test::testTone(3000, 2)}, 1000, 6, 100, 70},
        {"troughs that only reach -32768", {"near", 1, troughs(8000)}, 15000, 1, 50, 100},
        {"a square at the highest level that does not clip",
         {"square", 1, square(4000, 32000)},
         2205,
         24,
         2000,
         5},
    };
    for (const ClipRow &row : rows) {
        const auto input = fixture(row.fixture);
        std::vector<std::string> args = section(row.freq, row.gain, row.width, row.level);
        args.insert(args.end(), {"-y", "-o", (root / "plain.wav").string(), input.string()});
        const Ran plain = run(args);
        ASSERT_EQ(plain.status, 0) << row.name << ": " << plain.err;
        EXPECT_EQ(plain.err, "") << row.name;
        // The last two arguments are the output path and the input, so this exchanges the output
        // only. Both results are kept side by side for the comparison.
        args[args.size() - 2] = (root / "noclip.wav").string();
        args.insert(args.begin(), "--no-clip");
        const Ran noClip = run(args);
        ASSERT_EQ(noClip.status, 0) << row.name << ": " << noClip.err;
        EXPECT_EQ(noClip.err, input.string() + ": level " + std::to_string(row.level) + " (nothing clips)\n")
            << row.name;
        EXPECT_EQ(test::readBytes(root / "noclip.wav"), test::readBytes(root / "plain.wav")) << row.name;
    }
}

// The bytes of a RIFF WAVE header, cut or wrong where a row needs it.
Bytes headerBytes(std::string_view riff, std::string_view wave, std::uint32_t formatSize,
                  const std::vector<Chunk> &before, std::uint32_t dataSize) {
    Bytes b;
    test::putText(b, riff);
    test::put32(b, 0);
    test::putText(b, wave);
    test::putText(b, "fmt ");
    test::put32(b, formatSize);
    // The 16 bytes of a mono PCM format, written as eight 16-bit values. Larger fields are split
    // with the low half first: the 88200 bytes per second become 88200 - 65536 = 22664 and 1. A
    // smaller formatSize cuts the block, so 8 keeps it up to the end of the sample rate.
    const Bytes format = test::samples16(
        {1, 1, static_cast<std::int16_t>(44100), 0, static_cast<std::int16_t>(88200 & 0xFFFF), 1, 2, 16});
    b.insert(b.end(), format.begin(), format.begin() + std::min<std::size_t>(format.size(), formatSize));
    for (const Chunk &c : before) {
        test::putText(b, c.id);
        test::put32(b, static_cast<std::uint32_t>(c.body.size()));
        b.insert(b.end(), c.body.begin(), c.body.end());
    }
    test::putText(b, "data");
    test::put32(b, dataSize);
    return b;
}

// Checks not only that a bad stream is refused but how little of it is taken. The other bytes
// belong to whoever reads the stream next, and waiting for an endless one would never finish.
TEST_F(Batch, StandardInputIsReadHeaderFirstAndOnlyAsFarAsItsHeaderAnnounces) {
    const auto temporary = privateTemporaryFolder();
    Bytes random(1 << 20);
    std::uint32_t x = 12345;
    // A fixed starting number makes the bytes the same in each run, so a failure can be repeated.
    // The upper byte of the generator is used because the low bits of such a generator follow
    // short patterns.
    for (std::uint8_t &byte : random) x = x * 1103515245u + 12345u, byte = static_cast<std::uint8_t>(x >> 24);
    Bytes yes;
    for (int i = 0; i < (1 << 19); ++i) yes.push_back('y'), yes.push_back('\n');
    const Bytes more(1 << 20, 0x11);
    auto followedBy = [](Bytes head, const Bytes &rest) {
        head.insert(head.end(), rest.begin(), rest.end());
        return head;
    };
    // Is 20 bytes long: 12 of RIFF header and 8 of the data chunk's head. That is where the reader
    // can tell that no format came first.
    Bytes dataBefore;
    test::putText(dataBefore, "RIFF");
    test::put32(dataBefore, 0);
    test::putText(dataBefore, "WAVEdata");
    test::put32(dataBefore, 8);
    const Bytes tone = test::samples16(test::testTone(2000, 1));
    const Bytes plain = followedBy(headerBytes("RIFF", "WAVE", 16, {}, 4000), tone);
    test::writeBytes(root / "plain.wav", plain);
    // The expected counts follow from the header's parts: 12 bytes show the two identifiers, 8
    // more the head of the first chunk. A complete file ends the reading at its announced end, 44
    // + 4000 = 4044 bytes, however much follows.
    struct Row {
        const char *name;
        Bytes stream;
        std::string said;  // after "(standard input): "; empty: written
        std::size_t read;  // bytes taken from the stream
    };
    const Row rows[] = {
        {"random bytes", random, "Invalid file format (no RIFF identifier)", 12},
        {"what yes prints", yes, "Invalid file format (no RIFF identifier)", 12},
        {"RIFF without WAVE",
         followedBy(headerBytes("RIFF", "AVI ", 16, {}, 8), more),
         "Invalid file format (no WAVE identifier)",
         12},
        {"a format chunk of 8 bytes",
         followedBy(headerBytes("RIFF", "WAVE", 8, {}, 8), more),
         "Invalid file format (a format chunk of fewer than 16 bytes)",
         20},
        {"data before the format",
         followedBy(dataBefore, more),
         "Invalid file format (no format chunk before the data)",
         20},
        {"a chunk before the data that runs past 2 GiB",
         followedBy(headerBytes("RIFF", "WAVE", 16, {{"LIST", {}}}, 0), more),
         "Invalid file format (the data lies beyond 2 GiB)",
         44},
        {"the data announced, and more behind it", followedBy(plain, more), "", plain.size()},
    };
    // Taken by value because one row is changed below. Its LIST chunk begins at byte 36, so bytes
    // 40 to 43 are its size field; the refusal must come after byte 44, without skipping through
    // the claimed length.
    for (Row row : rows) {
        if (std::string_view(row.name).starts_with("a chunk before")) {
            // The chunk's size field claims nearly 4 GiB.
            row.stream[40] = row.stream[41] = row.stream[42] = 0xF0, row.stream[43] = 0xFF;
        }
        test::writeBytes(root / "stream.bin", row.stream);
        const int in = ::open((root / "stream.bin").c_str(), O_RDONLY | O_CLOEXEC);
        const std::string before = today();
        const Ran ran = runWithInput({"-g", "-6", "-y", "-o", (root / "out.wav").string(), "-"}, in);
        // The child's descriptor 0 shares its offset with `in`, so the offset found here is where
        // the child stopped. Bytes fetched ahead into a buffer would count as read and make the
        // comparison fail.
        const off_t read = ::lseek(in, 0, SEEK_CUR);
        ::close(in);
        EXPECT_EQ(ran.status, row.said.empty() ? 0 : 1) << row.name;
        EXPECT_EQ(ran.err, row.said.empty() ? "" : "(standard input): " + row.said + "\n") << row.name;
        EXPECT_EQ(read, static_cast<off_t>(row.read)) << row.name;
        EXPECT_TRUE(std::filesystem::is_empty(temporary)) << row.name;
        if (row.said.empty())
            expectRunOf(test::readBytes(root / "out.wav"), root / "plain.wav", 1000, -6, before, row.name);
        std::filesystem::remove(root / "out.wav");
    }
}

// A stereo file whose data chunk announces `announced` bytes and holds `held`.
Bytes cutShort(std::uint32_t announced, std::size_t held) {
    WaveLayout wave;
    wave.channels = 2;
    // Four bytes make a stereo frame. One frame more than held / 4 is produced, so the cut to
    // `held` never has to lengthen the data: for 956 bytes, 240 frames give 960 and the last 4 go.
    wave.samples = test::samples16(test::testTone(held / 4 + 1, 2));
    wave.samples.resize(held);
    wave.claimedDataSize = announced;
    return test::waveFile(wave);
}

TEST_F(Batch, AnInputWhoseDataEndsEarlyIsRefusedAndTheReportSaysWhatIsMissing) {
    (void)privateTemporaryFolder();
    test::writeBytes(root / "cut.wav", cutShort(882000, 956));
    // What sox and others write into a pipe, saved to a file: a length that stands for "up to the end".
    test::writeBytes(root / "streamed.wav", cutShort(0x7FFFF000u, 4000));
    test::writeBytes(root / "whole.wav", cutShort(4000, 4000));
    std::filesystem::create_directory(root / "out");
    const std::string out = (root / "out").string();
    const std::string cut = (root / "cut.wav").string();
    // 956 of 882000 bytes are there, which leaves 881044 missing. The same numbers come back in
    // the JSON report and in the --info lines below.
    const std::string why = "the data ends early: 881044 of its 882000 bytes of samples are missing";
    struct Row {
        const char *name;
        std::vector<std::string> args;
        std::filesystem::path input;  // standard input
        int status;
        std::string out, err;
    };
    // The reason goes to standard error in each failing row. A report repeats it on standard
    // output, except where the sound itself was to go there; then standard output stays empty, so
    // no part of a sound is sent.
    const Row rows[] = {
        {"into a folder", {"-d", out, cut}, "/dev/null", 1, "", cut + ": " + why + "\n"},
        {"into a file", {"-o", out + "/x.wav", cut}, "/dev/null", 1, "", cut + ": " + why + "\n"},
        {"with a report",
         {"--report", "-d", out, cut},
         "/dev/null",
         1,
         cut + ": " + why + "\n",
         cut + ": " + why + "\n"},
        {"with a JSON report",
         {"--report", "--json", "-d", out, cut},
         "/dev/null",
         1,
         "{\"input\": \"" + cut + "\", \"output\": \"" + out + "/cut.wav\", \"error\": \"" + why +
             "\", \"missingBytes\": 881044}\n",
         cut + ": " + why + "\n"},
        {"with a report beside the sound on standard output",
         {"--report", "-o", "-", cut},
         "/dev/null",
         1,
         "",
         cut + ": " + why + "\n"},
        {"from standard input",
         {"-o", out + "/x.wav", "-"},
         root / "cut.wav",
         1,
         "",
         "(standard input): " + why + "\n"},
        {"a length that stands for up to the end",
         {"-d", out, (root / "streamed.wav").string()},
         "/dev/null",
         0,
         "",
         ""},
        {"whole", {"-d", out, (root / "whole.wav").string()}, "/dev/null", 0, "", ""},
    };
    for (const Row &row : rows) {
        std::vector<std::string> args{"-g", "6"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const Ran ran = run(args, row.input);
        EXPECT_EQ(ran.status, row.status) << row.name;
        EXPECT_EQ(ran.out, row.out) << row.name;
        EXPECT_EQ(ran.err, row.err) << row.name;
        EXPECT_EQ(std::filesystem::is_empty(root / "out"), row.status != 0)
            << row.name << ": nothing left behind";
        // The folder is emptied because the rows run without --force, and a result left by one row
        // would be refused or counted against the next.
        for (const auto &entry : std::filesystem::directory_iterator(root / "out"))
            std::filesystem::remove(entry);
    }
    const Ran info = run({"--info", cut});
    // Describing a file cut short is no failure, though running on it is. The samples are counted
    // from what is really there: 956 bytes at 4 per frame are 239, which at 44100 Hz last
    // 0.00541950113 s.
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("Samples: 239\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Missing: 881044 of its 882000 bytes of samples\n"), std::string::npos)
        << info.out;
    const Ran json = run({"--info", "--json", cut, (root / "whole.wav").string()});
    EXPECT_NE(json.out.find("\"samples\": 239, \"seconds\": 0.00541950113, \"frequencyLimit\": 16000, "
                            "\"missingBytes\": 881044}\n"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"frequencyLimit\": 16000, \"missingBytes\": 0}\n"), std::string::npos)
        << json.out;
}

// Covers formats that a run may refuse but --info has to measure. For 24-bit mono, 661500 bytes at
// 3 per frame are 220500 samples, or 5 s. With 20 bits the sample takes 3 whole bytes, and with a
// block alignment of 0 the frame size has to come from channels and bits.
TEST_F(Batch, InformationGivesTheLengthOfEveryLayout) {
    struct Row {
        const char *name;
        std::uint16_t formatTag, channels, bits, blockAlign;
        std::uint32_t dataBytes;
        std::string length, samples;
    };
    const Row rows[] = {
        {"24-bit mono, 5 s", 1, 1, 24, 3, 661500, "5.0", "220500"},
        {"24-bit stereo, no block alignment given", 1, 2, 24, 0, 1323000, "5.0", "220500"},
        {"32-bit float stereo, 5 s", 3, 2, 32, 8, 1764000, "5.0", "220500"},
        {"6 channels of 16 bits, 5 s", 1, 6, 16, 12, 2646000, "5.0", "220500"},
        {"8-bit stereo, 1 s", 1, 2, 8, 2, 88200, "1.0", "44100"},
        {"20 bits in 3 bytes, 1 s", 1, 1, 20, 3, 132300, "1.0", "44100"},
        {"no channels", 1, 0, 16, 0, 1000, "0.0", "0"},
        // The program's own count, halves rounded to even, whatever the block alignment says.
        {"16-bit mono, odd length", 1, 1, 16, 7, 3, "0.0", "2"},
        {"16-bit stereo, 1 s", 1, 2, 16, 4, 176400, "1.0", "44100"},
        {"16-bit stereo, a frame and a half", 1, 2, 16, 4, 6, "0.0", "2"},
    };
    for (const Row &row : rows) {
        Bytes b;
        test::putText(b, "RIFF");
        test::put32(b, 36 + row.dataBytes);
        test::putText(b, "WAVEfmt ");
        test::put32(b, 16);
        test::put16(b, row.formatTag);
        test::put16(b, row.channels);
        test::put32(b, 44100);
        test::put32(b, 44100u * row.blockAlign);
        test::put16(b, row.blockAlign);
        test::put16(b, row.bits);
        test::putText(b, "data");
        test::put32(b, row.dataBytes);
        const auto path = root / "layout.wav";
        test::writeBytes(path, b);
        // Lengthens the file to the announced data without writing it; the added bytes read as
        // zeros. The content of the samples does not matter for the information.
        std::filesystem::resize_file(path, b.size() + row.dataBytes);
        const Ran ran = run({"--info", path.string()});
        EXPECT_EQ(ran.status, 0) << row.name << ": " << ran.err;
        // The two lines are searched for together with the line breaks around them, so "44100"
        // cannot match inside a longer number or on the line with the rate.
        EXPECT_NE(ran.out.find("\nLength: " + row.length + " s\nSamples: " + row.samples + "\n"),
                  std::string::npos)
            << row.name << "\n"
            << ran.out;
        const Ran json = run({"--info", "--json", path.string()});
        EXPECT_NE(json.out.find("\"samples\": " + row.samples + ","), std::string::npos)
            << row.name << json.out;
    }
}

TEST_F(Batch, AnOutputThatCannotBeWrittenSaysTheRealReason) {
    const auto tone = sound("tone.wav", toneWave(1, 2000));
    struct Row {
        const char *name;
        std::filesystem::path output;
        std::vector<std::string> options;
        std::string why;
    };
    // The long name has 252 + 4 = 256 bytes, one more than the 255 that usual Linux file systems
    // allow for a name. The link and the folder named here are made just after the list; the rows
    // only hold their paths.
    std::vector<Row> rows{
        {"a name too long", root / (std::string(252, 'x') + ".wav"), {}, "File name too long"},
        {"a link into a folder that is missing",
         root / "link.wav",
         {"-y"},
         "the link leads to " + (root / "none" / "x.wav").string() + ": No such file or directory"},
        {"a folder", root / "folder.wav", {"-y"}, "Is a directory"},
    };
    std::filesystem::create_symlink(root / "none" / "x.wav", root / "link.wav");
    std::filesystem::create_directory(root / "folder.wav");
    // Root is not held back by permission bits, so the two rows that depend on them are left out
    // for root. In turn, only root may give a link to another user, so that row runs just there.
    // Which rows are covered depends on who runs the tests.
    if (::geteuid() != 0) {
        std::filesystem::create_directory(root / "locked");
        std::filesystem::permissions(root / "locked", std::filesystem::perms(0555));
        rows.push_back(
            {"a folder that may not be written", root / "locked" / "x.wav", {}, "Permission denied"});
        std::filesystem::create_directory(root / "kept");
        test::writeBytes(root / "kept" / "x.wav", Bytes(10, 1));
        // -y allows replacing a file but not one without write permission. Putting a new file in
        // its place by a rename would need only the right to write in the folder, so a success
        // there would pass over the file's own protection.
        std::filesystem::permissions(root / "kept" / "x.wav", std::filesystem::perms(0444));
        rows.push_back({"a read-only file", root / "kept" / "x.wav", {"-y"}, "the file is read-only"});
    } else {
        // A link another user planted in a folder all may write is not followed.
        std::filesystem::create_directory(root / "shared");
        std::filesystem::permissions(root / "shared", std::filesystem::perms(01777));
        std::filesystem::create_symlink(root / "elsewhere.wav", root / "shared" / "x.wav");
        // lchown changes the owner of the link itself; chown would follow it to elsewhere.wav,
        // which does not exist. The folder is open to all and has the sticky bit, which together
        // with the foreign owner makes up the case the message describes.
        EXPECT_EQ(::lchown((root / "shared" / "x.wav").c_str(), 65534, 65534), 0);
        rows.push_back({"a link planted by another user",
                        root / "shared" / "x.wav",
                        {"-y"},
                        "a symbolic link of another user in a folder that others may write, not followed"});
    }
    for (const Row &row : rows) {
        std::vector<std::string> args{"-g", "6"};
        args.insert(args.end(), row.options.begin(), row.options.end());
        args.insert(args.end(), {"-o", row.output.string(), tone.string()});
        const Ran ran = run(args);
        EXPECT_EQ(ran.status, 1) << row.name;
        EXPECT_EQ(ran.err,
                  tone.string() + ": Could not write the new version to " + row.output.string() + ": " +
                      row.why + "\n")
            << row.name;
    }
}

// A device or a pipe cannot be replaced by a finished file, so the bytes must go into it directly.
// /dev/null exists already, yet is neither refused without --force nor skipped with --no-clobber:
// each row gets a report that names it.
TEST_F(Batch, AnOutputThatIsADeviceOrAPipeIsWrittenStraightThrough) {
    const auto temporary = privateTemporaryFolder();
    const auto tone = sound("tone.wav", toneWave(2, 3000));
    struct Row {
        const char *name;
        std::vector<std::string> options;
    };
    for (const Row &row : {Row{"/dev/null", {}},
                           Row{"/dev/null with --force", {"-y"}},
                           Row{"/dev/null with --no-clobber", {"-n"}}}) {
        std::vector<std::string> args{"-g", "6"};
        args.insert(args.end(), row.options.begin(), row.options.end());
        args.insert(args.end(), {"--report", "--json", "-o", "/dev/null", tone.string()});
        const Ran ran = run(args);
        EXPECT_EQ(ran.status, 0) << row.name;
        EXPECT_EQ(ran.err, "") << row.name;
        EXPECT_NE(ran.out.find("\"output\": \"/dev/null\""), std::string::npos) << row.name << ran.out;
    }
    const Ran full = run({"-g", "6", "-o", "/dev/full", tone.string()});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err,
              tone.string() + ": Could not write the new version to /dev/full: No space left on device\n");

    // A FIFO and /dev/stdout into a pipe get the very bytes of a file output.
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
    Bytes fromFifo;
    // Opening a FIFO for reading waits until somebody opens it for writing, and the other way
    // round. The reader therefore has its own thread, started before the batch, or one side would
    // wait for ever. It reads until the writer closes the FIFO.
    std::thread reader([&] {
        const int fd = ::open((root / "fifo").c_str(), O_RDONLY | O_CLOEXEC);
        std::uint8_t buffer[4096];
        for (ssize_t got; fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0;)
            fromFifo.insert(fromFifo.end(), buffer, buffer + got);
        if (fd >= 0) ::close(fd);
    });
    std::string before = today();
    const Ran intoFifo = run({"-g", "6", "-o", (root / "fifo").string(), tone.string()});
    // A reader still waiting for a writer (the batch never came) is let go.
    if (const int w = ::open((root / "fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); w >= 0) ::close(w);
    // The thread fills `fromFifo`, so the buffer may be looked at only after the join.
    reader.join();
    EXPECT_EQ(intoFifo.status, 0) << intoFifo.err;
    expectRunOf(fromFifo, tone, 1000, 6, before, "a FIFO");
    std::string err;
    const std::string batch = quoted(VELMORA_BATCH);
    before = today();
    // TMPDIR is set in the command because shell() does not pass on extraEnv.
    ASSERT_EQ(shell("TMPDIR=" + quoted(temporary.string()) + " " + batch + " -g 6 -y -o /dev/stdout " +
                        quoted(tone.string()) + " | cat >" + quoted((root / "piped.wav").string()),
                    &err),
              0)
        << err;
    EXPECT_EQ(err, "");
    expectRunOf(test::readBytes(root / "piped.wav"), tone, 1000, 6, before, "/dev/stdout into a pipe");
    // The complete list of `root`: the test's own files and the ones run() and shell() write their
    // streams to. A staged file left beside the FIFO or in the working area would appear as an
    // extra name, and a FIFO that had been taken away would be missing.
    EXPECT_EQ(namesIn(root),
              (std::vector<std::string>{
                  "fifo", "piped.wav", "shell-stderr.txt", "stderr.txt", "stdout.txt", "tmp", "tone.wav"}));
    EXPECT_TRUE(std::filesystem::is_empty(temporary));
}

TEST_F(Batch, AMissingOutputFolderIsMade) {
    const auto tone = sound("tone.wav", toneWave(1, 2000));
    // The process's file mask can only be read by setting it, so it is set to some value and put
    // back at once. The batch inherits it, and a new folder should have all permissions but those
    // masked out: 0755 under a mask of 022.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    // The second path ends in a slash, as a shell's completion leaves it. The message must repeat
    // the path as it was given.
    for (const std::string &given : {(root / "made").string(), (root / "slash").string() + "/"}) {
        const Ran ran = run({"-g", "6", "-d", given, tone.string()});
        EXPECT_EQ(ran.status, 0) << given;
        EXPECT_EQ(ran.err, "velmora12-batch: made the folder " + given + "\n");
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(given) / "tone.wav")) << given;
        struct stat st {};
        ASSERT_EQ(::stat(given.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0777 & ~mask) << given;
    }
    // Once made it is only used.
    EXPECT_EQ(run({"-g", "6", "-y", "-d", (root / "made").string(), tone.string()}).err, "");
}

// The examples of the README's section on the command line, run as written in a fresh folder.
TEST_F(Batch, TheReadmeExamplesRunAsWritten) {
    const std::string readme = test::readText(std::filesystem::path(VELMORA_SOURCE_DIR) / "README.md");
    const std::size_t section = readme.find("\n## From the command line\n");
    ASSERT_NE(section, std::string::npos);
    // Takes the first indented block after the heading: each line with four leading blanks is a
    // command, and the first line without them ends it. The blanks are cut off, so a line of 7
    // characters that starts at 10 and ends at 17 gives 17 - 10 - 4 = 3 characters.
    const std::size_t block = readme.find("\n    ", section);
    std::vector<std::string> commands;
    for (std::size_t at = block + 1; readme.compare(at, 4, "    ") == 0;) {
        const std::size_t end = readme.find('\n', at);
        commands.push_back(readme.substr(at + 4, end - at - 4));
        at = end + 1;
    }
    // Without this, a README whose layout changed could give an empty list, and the loop below
    // would pass without running anything.
    ASSERT_GE(commands.size(), 4u);
    const auto work = root / "work";
    std::filesystem::create_directories(work / "takes");
    // The examples name these files, so an example with another input needs that file made here
    // too.
    for (const char *take : {"takes/take1.wav", "takes/take2.wav", "take1.wav"})
        test::writeBytes(work / take, test::waveFile(toneWave(2, 20000)));
    ASSERT_EQ(shell("sox -q -n -r 44100 -c 2 -b 16 " + quoted((work / "take.flac").string()) +
                    " synth 0.5 sine 440"),
              0);
    // Stand-ins on the path: the batch under its installed name, and a player that takes the sound.
    std::filesystem::create_directory(root / "bin");
    std::filesystem::create_symlink(VELMORA_BATCH, root / "bin" / "velmora12-batch");
    // A shell script that reads its standard input to the end and discards it. It has to take
    // everything: a player that ended at once could break the pipe under the batch and make the
    // example fail.
    test::writeBytes(root / "bin" / "aplay",
                     {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n', 'c', 'a', 't',
                      ' ', '>', '/', 'd', 'e', 'v', '/', 'n', 'u', 'l',  'l', '\n'});
    std::filesystem::permissions(root / "bin" / "aplay", std::filesystem::perms(0755));
    for (const std::string &command : commands) {
        std::string err;
        const int status =
            shell("cd " + quoted(work.string()) + " && PATH=" + quoted((root / "bin").string()) +
                      ":\"$PATH\" bash -o pipefail -c " + quoted(command) + " >/dev/null",
                  &err);
        EXPECT_EQ(status, 0) << command << "\n" << err;
    }
}

TEST_F(Batch, NamesWithControlCharactersAreShownEscaped) {
    // A name with control characters or bytes that are no UTF-8 is shown in bash's $'...' form,
    // while one with only blanks, quotes or accented letters stays as it is. The backslashes in
    // `shown` are doubled for C++, so \\n there is the two characters \n in the message.
    struct Row {
        const char *name;
        std::string file;   // the name's bytes
        std::string shown;  // as messages and report lines show it
    };
    const Row rows[] = {
        {"a line break", "a\nb.wav", "$'a\\nb.wav'"},
        {"a bell and a tab", "bell\a\t.wav", "$'bell\\a\\t.wav'"},
        {"an escape sequence", "red\x1b[31m.wav", "$'red\\e[31m.wav'"},
        {"a delete", "del\x7f.wav", "$'del\\x7F.wav'"},
        {"a C1 control",
         "csi\xc2\x9b"
         "2J.wav",
         "$'csi\\xC2\\x9B2J.wav'"},
        {"a byte that is no UTF-8", "raw\xff.wav", "$'raw\\xFF.wav'"},
        {"a quote and a backslash beside a control", "it's\\\r.wav", "$'it\\'s\\\\\\r.wav'"},
        {"blanks, quotes and letters beyond ASCII", "caf\xc3\xa9 \"it's\".wav", "caf\xc3\xa9 \"it's\".wav"},
    };
    std::filesystem::create_directory(root / "out");
    for (const Row &row : rows) {
        std::filesystem::create_directory(root / "in");
        const auto input = sound("in/" + row.file, toneWave(1, 1000));
        const bool escaped = row.shown.starts_with("$'");
        // The messages quote the whole path and not just the name, so the opening $' has to move
        // in front of the folder. For /t/in and $'a\nb.wav' it gives $'/t/in/a\nb.wav'. The folder
        // is put in as it is, which is right as long as its own path needs no escapes.
        auto shownIn = [&](const std::filesystem::path &where) {
            return escaped ? "$'" + where.string() + "/" + row.shown.substr(2) : (where / row.shown).string();
        };
        const Ran ran = run({"-g", "6", "--report", "-d", (root / "out").string(), input.string()});
        EXPECT_EQ(ran.status, 0) << row.name;
        EXPECT_TRUE(ran.out.starts_with(shownIn(root / "in") + ": peak ")) << row.name << ": " << ran.out;
        // Run again without --force on purpose: the refusal is a message that shows both the input
        // and the output path.
        const Ran refused = run({"-g", "6", "-d", (root / "out").string(), input.string()});
        EXPECT_EQ(refused.err,
                  shownIn(root / "in") + ": " + shownIn(root / "out") +
                      " exists already; use --force to replace it\n")
            << row.name;
        // Pasted into bash, the shown name is the file's name again.
        std::string err;
        if (escaped) {
            // bash is called by name because a plain /bin/sh need not know the $'...' form. The
            // shown name goes into the inner command unquoted, just as a user would paste it, and
            // must find the file in its folder.
            EXPECT_EQ(shell("cd " + quoted((root / "in").string()) + " && bash -c " +
                                quoted("test -f " + row.shown),
                            &err),
                      0)
                << row.name << ": " << err;
        }
        const Ran json =
            run({"-g", "6", "-y", "--report", "--json", "-d", (root / "out").string(), input.string()});
        // The first line break must be the last character, so the control characters of a name
        // appear escaped within the JSON and never raw.
        EXPECT_EQ(json.out.find('\n'), json.out.size() - 1) << row.name << ": one line, no raw line break";
        // Both folders are emptied for the next row: the input folder is made anew at the top of
        // the loop, and a result left in out would stand in the way of a later run without
        // --force.
        std::filesystem::remove_all(root / "in");
        for (const auto &entry : std::filesystem::directory_iterator(root / "out"))
            std::filesystem::remove(entry);
    }
}

}  // namespace
}  // namespace velmora
