// SPDX-License-Identifier: GPL-3.0-or-later
// Malformed sound files, one row each: the file the row writes, and what
// opening and then running it must give. A refusal shows the program's text
// and leaves the session (a file already open, with a run on show), the
// folders and the bad file exactly as they were; an accepted file states
// where its samples are, and a run over it filters exactly those bytes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "files/wavheader.h"
#include "rig.h"
#include "robustsupport.h"
#include "tessaro12.h"
#include "widerun.h"

namespace velmora::robust {
namespace {

// The verdict chooses the branch each test takes. In the program's test, refusedOnOpen ends after
// the opening, runRefused ends after the attempted run, and runs goes on to compare bytes. The
// batch opens and runs in one command, so there the two refusals differ only in the text expected.
enum class Verdict {
    refusedOnOpen,  // "Invalid file format" / "ERROR !"; nothing changes
    runs,           // opens; a run writes a version from the stated range
    runRefused,     // opens; the run refuses with `runText`; nothing changes
};

// Rows are filled by position, so the order of the fields matters. The offset and length stay
// empty only where opening is refused: both tests dereference them without a check for a file that
// runs, and the program's test compares them with the session for runRefused as well.
struct BadInputRow {
    std::string name;
    Bytes file;
    Verdict verdict;
    std::optional<std::int32_t> dataOffset = std::nullopt;  // where the samples start
    std::optional<std::int32_t> dataLength = std::nullopt;  // how many bytes they are
    std::string runText = {};
    std::string runTitle = "NOTICE !";
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
// instead of a dump of the object's bytes.
void PrintTo(const BadInputRow &row, std::ostream *out) {
    *out << row.name;
}

// These must match the program's messages to the letter: one test compares the whole message, the
// other looks for the same text after the file's path in what the batch prints.
constexpr const char *kSixteenBitsOnly = "Equalize only professional 16-bit soundfiles";
constexpr const char *kRateTooLow = "Sample rate must be greater (or equal) than 16000 Hz";
constexpr const char *kMonoOrStereo = "Equalize only mono or stereo soundfiles";

Format monoFormat() {
    return Format{};
}

Format stereoFormat() {
    Format f;
    f.channels = 2;
    return f;
}

// Each sample is two bytes, so the usual count of 600 gives 1200 bytes of data.
Bytes samples(std::size_t count) {
    return samplesBytes(testSignal(count, 3));
}

// A file whose chunk list the row gives; format and data as usual.
Bytes withChunks(std::vector<Chunk> chunks) {
    return RiffFile{"RIFF", "WAVE", std::nullopt, std::move(chunks)}.bytes();
}

// With the 16-byte format body the samples start at 44: 12 bytes of RIFF header, 8 + 16 for the
// format chunk and 8 for the data chunk's own header. The offsets in the rows are counted from
// this.
Bytes withFormat(const Format &f, std::size_t sampleCount = 600) {
    return withChunks({formatChunk(f), dataChunk(samples(sampleCount))});
}

// Takes the format body as raw bytes, so a row can give one too short to be a format. The pad flag
// stays on: a 15-byte body is then tested for its length, not for a data chunk at an odd place.
Bytes withFormatBody(Bytes body, std::size_t sampleCount = 600) {
    return withChunks({{"fmt ", std::move(body), std::nullopt, true}, dataChunk(samples(sampleCount))});
}

// The body runs through the alphabet again and again, so it never spells an id such as "data". A
// data chunk can only be found here by walking the chunk sizes, not by coming upon the id inside a
// body.
Chunk chunk(const std::string &id, std::size_t size) {
    Bytes body(size);
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<std::uint8_t>('a' + i % 26);
    return {id, body, std::nullopt, true};
}

std::vector<BadInputRow> shortFiles() {
    // Every prefix of a canonical file up to its 43rd byte: each ends inside the header.
    const Bytes whole = canonicalWave(monoFormat(), testSignal(64));
    std::vector<BadInputRow> rows;
    // Starts at 0, the empty file, and stops at 43 because the canonical header is 44 bytes long:
    // one byte more and the header would be whole. The names become test names, so they must be
    // unique and hold only letters, digits and underscores.
    for (std::size_t n = 0; n <= 43; ++n)
        rows.push_back({"first_" + std::to_string(n) + "_bytes",
                        Bytes(whole.begin(), whole.begin() + static_cast<long>(n)),
                        Verdict::refusedOnOpen});
    return rows;
}

// Most rows take a good file and spoil one thing, so that a failure points at one rule of the
// reader. The broken formats and chunks are built first, then the table lists the refused files,
// those that run, and those that open but cannot be run.
std::vector<BadInputRow> headerRows() {
    Format threeChannels = monoFormat();
    threeChannels.channels = 3;
    Format zeroChannels = monoFormat();
    zeroChannels.channels = 0;
    Format manyChannels = monoFormat();
    // The largest value the 16-bit field holds. Read as a signed number it is -1, which is still
    // neither mono nor stereo.
    manyChannels.channels = 65535;
    Format zeroRate = monoFormat();
    zeroRate.sampleRate = 0;
    Format hugeRate = monoFormat();
    // Read as a signed 32-bit number this is -1, below 16000, so the row expects the text for a
    // rate that is too low, although the unsigned value is huge.
    hugeRate.sampleRate = 0xFFFFFFFFu;
    Format lowRate = monoFormat();
    lowRate.sampleRate = 8000;
    Format noAlign = stereoFormat();
    // Both derived fields are zeroed, and the row still expects the full length and a normal run.
    // A reader that divided by the block size would fail here.
    noAlign.blockAlign = 0;
    noAlign.bytesPerSecond = 0;
    Format eightBit = monoFormat();
    eightBit.bitsPerSample = 8;
    Format twentyFour = stereoFormat();
    twentyFour.bitsPerSample = 24;
    Format floats = monoFormat();
    // Tag 3 is the WAVE code for floating-point samples. The extensible rows carry the same code
    // inside the longer format body: 1 for whole-number PCM, 3 for float.
    floats.tag = 3;
    floats.bitsPerSample = 32;
    Format extensibleFloat = stereoFormat();
    extensibleFloat.bitsPerSample = 32;

    const Bytes data = samples(600);
    const Bytes pcmBody = formatBody(monoFormat());
    Bytes notRiff = withFormat(monoFormat());
    // Turns "RIFF" into "RIFX", so a comparison that stopped after three letters would let the
    // file through.
    notRiff[3] = 'X';
    Bytes notWave = withFormat(monoFormat());
    notWave[8] = 'A', notWave[9] = 'V', notWave[10] = 'I', notWave[11] = ' ';

    Chunk dataPastEnd = dataChunk(data);
    // States far more than the 1200 bytes present. The program opens the file with the length cut
    // to what is there, while the batch refuses it; see endsEarly.
    dataPastEnd.size = 1000000;
    Chunk dataMax = dataChunk(data);
    // The largest size stands for an unknown length, so unlike the 1000000 above the batch runs
    // this file too, over the bytes that are present.
    dataMax.size = 0xFFFFFFFFu;
    Chunk junkPastEnd = chunk("JUNK", 20);
    // Close to the signed 32-bit limit without passing it: the chunk starts at 36, so its end
    // would be 36 + 8 + 0x7FFFFF00 = 0x7FFFFF2C. That position still fits the type but lies far
    // beyond the end of the file.
    junkPastEnd.size = 0x7FFFFF00u;
    Chunk oddPadded = chunk("JUNK", 7);
    Chunk oddUnpadded = chunk("JUNK", 7);
    // The chunk ends at 36 + 8 + 7 = 51, where the data chunk now begins. A walk that allows for
    // the pad byte goes on at 52 and reads "ata" and a size byte as the id.
    oddUnpadded.pad = false;
    Bytes endsInData = withFormat(monoFormat(), 600);
    // Cutting an odd number of bytes also splits a sample: 899 bytes are 449 whole samples and one
    // byte over.
    endsInData.resize(endsInData.size() - 301);  // the stated 1200 bytes, of which 899 are there
    Chunk fmt18 = formatChunk(monoFormat());
    // The two zero bytes are the extension length that an 18-byte format chunk ends with. They
    // move the samples from 44 to 46.
    fmt18.body.insert(fmt18.body.end(), {0, 0});

    const std::int32_t L = static_cast<std::int32_t>(data.size());
    // Offsets are written as 44 plus what each extra chunk takes up: 8 bytes of header, the body,
    // and a pad byte if the body is odd. The 7-byte JUNK adds 8 + 7 + 1 = 16, and the five chunks
    // before the data add 34 + 12 + 36 + 610 + 36 = 728, so the samples start at 772. The
    // extensible body has 40 bytes instead of 16, hence 68.
    return {
        {"not_riff", notRiff, Verdict::refusedOnOpen},
        {"riff_but_not_wave", notWave, Verdict::refusedOnOpen},
        {"no_format_chunk", withChunks({dataChunk(data)}), Verdict::refusedOnOpen},
        {"data_before_format",
         withChunks({dataChunk(data), formatChunk(monoFormat())}),
         Verdict::refusedOnOpen},
        {"format_chunk_of_0", withFormatBody({}), Verdict::refusedOnOpen},
        {"format_chunk_of_2", withFormatBody({1, 0}), Verdict::refusedOnOpen},
        {"format_chunk_of_15",
         withFormatBody(Bytes(pcmBody.begin(), pcmBody.end() - 1)),
         Verdict::refusedOnOpen},
        {"no_data_chunk", withChunks({formatChunk(monoFormat()), chunk("LIST", 40)}), Verdict::refusedOnOpen},
        {"chunk_size_past_the_end",
         withChunks({formatChunk(monoFormat()), junkPastEnd, dataChunk(data)}),
         Verdict::refusedOnOpen},
        // Chunks are padded to an even length; without the pad byte the walk
        // cannot find the data chunk, and the file is refused, not misread.
        {"odd_chunk_without_pad_byte",
         withChunks({formatChunk(monoFormat()), oddUnpadded, dataChunk(data)}),
         Verdict::refusedOnOpen},

        {"format_chunk_of_18", withChunks({fmt18, dataChunk(data)}), Verdict::runs, 46, L},
        {"odd_chunk_with_pad_byte",
         withChunks({formatChunk(monoFormat()), oddPadded, dataChunk(data)}),
         Verdict::runs,
         44 + 16,
         L},
        {"list_fact_junk_bext_cue_before_data",
         withChunks({formatChunk(stereoFormat()),
                     chunk("LIST", 26),
                     chunk("fact", 4),
                     chunk("JUNK", 28),
                     chunk("bext", 602),
                     chunk("cue ", 28),
                     dataChunk(data)}),
         Verdict::runs,
         44 + 34 + 12 + 36 + 610 + 36,
         L},
        {"data_size_0", withChunks({formatChunk(monoFormat()), dataChunk({})}), Verdict::runs, 44, 0},
        {"data_size_max", withChunks({formatChunk(monoFormat()), dataMax}), Verdict::runs, 44, L},
        {"data_size_past_the_end",
         withChunks({formatChunk(monoFormat()), dataPastEnd}),
         Verdict::runs,
         44,
         L},
        {"ends_inside_the_data", endsInData, Verdict::runs, 44, L - 301},
        {"odd_data_length",
         withChunks({formatChunk(monoFormat()), dataChunk(Bytes(data.begin(), data.end() - 1))}),
         Verdict::runs,
         44,
         L - 1},
        {"block_align_0", withFormat(noAlign), Verdict::runs, 44, L},
        {"extensible_16_bit_pcm",
         withFormatBody(extensibleFormatBody(stereoFormat(), 1)),
         Verdict::runs,
         68,
         L},

        {"sample_rate_0", withFormat(zeroRate), Verdict::runRefused, 44, L, kRateTooLow},
        {"sample_rate_ffffffff", withFormat(hugeRate), Verdict::runRefused, 44, L, kRateTooLow},
        {"sample_rate_8000", withFormat(lowRate), Verdict::runRefused, 44, L, kRateTooLow},
        {"channels_0", withFormat(zeroChannels), Verdict::runRefused, 44, L, kMonoOrStereo},
        {"channels_3", withFormat(threeChannels), Verdict::runRefused, 44, L, kMonoOrStereo},
        {"channels_65535", withFormat(manyChannels), Verdict::runRefused, 44, L, kMonoOrStereo},
        {"eight_bit", withFormat(eightBit), Verdict::runRefused, 44, L, kSixteenBitsOnly},
        {"twenty_four_bit", withFormat(twentyFour), Verdict::runRefused, 44, L, kSixteenBitsOnly},
        {"float", withFormat(floats), Verdict::runRefused, 44, L, kSixteenBitsOnly},
        {"extensible_float",
         withFormatBody(extensibleFormatBody(extensibleFloat, 3)),
         Verdict::runRefused,
         68,
         L,
         kSixteenBitsOnly},
    };
}

std::string hexDouble(double v) {
    char text[64];
    // The %a form is exact, so two coefficients that differ only in their last bit give different
    // text. The stream's usual six digits would hide that.
    std::snprintf(text, sizeof text, "%a", v);
    return text;
}

// Every field of the session, as text, so that a difference shows by name.
std::string describe(const SessionState &s) {
    std::ostringstream o;
    // A field left out of this list can change without any test noticing, so one added to
    // SessionState belongs here too. Doubles go through hexDouble, and the scale mode is cast
    // because a scoped enum does not print.
    o << "sourcePath=" << s.sourcePath << " sourceTitle=" << s.sourceTitle << " dataLength=" << s.dataLength
      << " dataOffset=" << s.dataOffset << " bits=" << s.bitsPerSample << " rate=" << s.sampleRate
      << " channels=" << s.channels << " sampleCount=" << s.sampleCount
      << " duration=" << hexDouble(s.durationSeconds) << " limit=" << s.frequencyLimit
      << " temp1=" << s.tempPath1 << " temp2=" << s.tempPath2 << " version=" << s.currentVersion
      << " firstFollowsSource=" << s.firstFollowsSource << " modified=" << s.modified
      << " filterInput=" << s.filterInput << " filterOutput=" << s.filterOutput
      << " centre=" << s.centreFrequency << " widthSetting=" << s.bandWidthSetting << " width=" << s.bandWidth
      << " gain=" << s.gain << " lastGain=" << s.lastGain << " b=" << hexDouble(s.coefficients.b0) << ","
      << hexDouble(s.coefficients.b1) << "," << hexDouble(s.coefficients.b2)
      << " a=" << hexDouble(s.coefficients.a1) << "," << hexDouble(s.coefficients.a2)
      << " level=" << s.outputLevel << " lower=" << s.lowerFrequency << " upper=" << s.upperFrequency
      << " scale=" << static_cast<int>(s.scaleMode) << " typed=" << s.typedFrequency
      << " firstFile=" << s.firstFile << " monitor=" << s.monitorShown
      << " controls=" << s.sectionControlsEnabled << " save=" << s.saveEnabled << " undo=" << s.undoEnabled
      << " redo=" << s.redoEnabled;
    return o.str();
}

// The samples a run over `input`'s range must give, made by the engine itself.
Bytes expectedSamples(const fs::path &scratch, const fs::path &input, std::int16_t channels,
                      const Coefficients &c, std::int16_t level, std::int32_t offset, std::int32_t length) {
    // Clears the scratch path first, so that the bytes read back cannot be left over from an
    // earlier run. If no file is there the call fails, and that is harmless.
    std::remove(scratch.c_str());
    // The engine takes the length before the offset, the reverse of this function's own
    // parameters; both are 32-bit numbers, so the compiler would not notice a swap. Anything but
    // one channel goes to the stereo call, which gets the same coefficients for both sides.
    const std::uint16_t flags = channels == 1 ? FILTRAMONO(nullptr,
                                                           input.c_str(),
                                                           scratch.c_str(),
                                                           length,
                                                           offset,
                                                           c.b0,
                                                           c.b1,
                                                           c.b2,
                                                           c.a1,
                                                           c.a2,
                                                           level)
                                              : FILTRASTEREO(nullptr,
                                                             input.c_str(),
                                                             scratch.c_str(),
                                                             length,
                                                             offset,
                                                             c.b0,
                                                             c.b1,
                                                             c.b2,
                                                             c.a1,
                                                             c.a2,
                                                             level,
                                                             c.b0,
                                                             c.b1,
                                                             c.b2,
                                                             c.a1,
                                                             c.a2,
                                                             level);
    // Tests only the file-work bit; other flags do not fail the reference. It has to be EXPECT,
    // because the ASSERT macros return without a value and this function returns one.
    EXPECT_EQ(flags & TESSARO12_FLAG_FILE_WORK, 0) << "the reference run failed";
    return readBytes(scratch);
}

// Reads a little-endian number, so the bytes B0 04 00 00 give 1200. Each byte is widened before
// the shift, since a byte of 0x80 or more shifted by 24 as an int would not fit. There is no
// bounds check: the caller must know that four bytes follow.
std::uint32_t le32At(const Bytes &b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

class BadSoundFile : public ::testing::TestWithParam<BadInputRow> {
protected:
    // The order of the members matters: both paths are built from root, and destruction runs in
    // reverse, so the rig goes before the folder it works in.
    TempFolder root;
    fs::path files = root / "files";
    fs::path cache = root / "cache";
    // Optional because the rig is made only in SetUp, once the folder for the sound files exists.
    std::optional<Rig> rig;

    void SetUp() override {
        fs::create_directories(files);
        rig.emplace(environmentAt(root / "config", cache));
        // A good file is open with a run on show: a refusal must keep all of it.
        writeBytes(files / "good.wav", canonicalWave(stereoFormat(), testSignal(3000, 9)));
        // These are ASSERTs because GoogleTest skips the test body after a fatal failure in SetUp,
        // and the body means nothing without a run to protect. A file just opened is version 1, so
        // version 2 shows that the run was kept.
        ASSERT_TRUE(rig->open(files / "good.wav"));
        ASSERT_TRUE(rig->run());
        ASSERT_EQ(rig->state().currentVersion, 2);
    }
};

TEST_P(BadSoundFile, GetsItsVerdictAndChangesNothingElse) {
    const BadInputRow &row = GetParam();
    const fs::path bad = files / "bad.wav";
    writeBytes(bad, row.file);
    // The session, the caption and the cache are recorded before the opening, as text and a
    // snapshot to compare with later.
    const std::string sessionBefore = describe(rig->state());
    const std::string captionBefore = rig->ui.caption();
    const Snapshot cacheBefore = snapshot(cache);

    // A file that opens replaces the run on show: the question before it is answered No.
    rig->ui.messageAnswers = {MessageAnswer::no};
    // Marks where this opening's messages begin, since SetUp may already have caused some.
    const std::size_t shownBefore = rig->ui.messages.size();
    const bool opened = rig->open(bad);
    // The prepared answer is for this opening only, and a refused file may leave it unused.
    // Clearing it keeps it from answering a question during the run.
    rig->ui.messageAnswers.clear();
    EXPECT_EQ(readBytes(bad), row.file) << "opening changed the file";

    if (row.verdict == Verdict::refusedOnOpen) {
        ASSERT_FALSE(opened);
        EXPECT_EQ(test::firstLineOf(rig->ui.messages.back()),
                  (test::ShownMessage{"Invalid file format", "ERROR !", MessageIcon::critical}));
        // Only the start of the second line is fixed, the name of the file. The reason after it
        // differs from row to row.
        EXPECT_TRUE(test::secondLineOf(rig->ui.messages.back()).starts_with("bad.wav: "))
            << rig->ui.messages.back().text;
        EXPECT_EQ(describe(rig->state()), sessionBefore);
        EXPECT_EQ(rig->ui.caption(), captionBefore);
        // The cache holds the good file's run, so an equal snapshot shows that the refusal neither
        // removed it nor left files of its own.
        EXPECT_EQ(snapshot(cache), cacheBefore) << describeDifference(cacheBefore, snapshot(cache));
        return;
    }

    // False is expected here even though the file does open, because the question came up on the
    // way. The proof that it opened is the source path on the next line.
    ASSERT_FALSE(opened) << "the question before replacing the run on show";
    ASSERT_EQ(rig->state().sourcePath, bad.string()) << rig->lastMessage();
    const std::vector<test::ShownMessage> shown(rig->ui.messages.begin() + static_cast<long>(shownBefore),
                                                rig->ui.messages.end());
    EXPECT_EQ(shown.front().title, "Current file not saved");
    // Starts at 1 because the first message is the question about the unsaved run.
    for (std::size_t i = 1; i < shown.size(); ++i)
        EXPECT_EQ(test::firstLineOf(shown[i]),
                  (test::ShownMessage{"The sound data ends early", "CAUTION !", MessageIcon::exclamation}))
            << "only the warning of missing data may follow";
    // A reference to the live session, not a copy: the same name shows version 1 here and version
    // 2 after the run.
    const SessionState &s = rig->state();
    EXPECT_EQ(s.currentVersion, 1);
    EXPECT_FALSE(s.modified);
    EXPECT_EQ(s.dataOffset, row.dataOffset);
    EXPECT_EQ(s.dataLength, row.dataLength);
    // Turning the knob changes the session, so the text and the snapshots for the run are taken
    // after it. Taken earlier, they would report the new gain as a change made by the refused run.
    rig->program.gainKnobScrolled(6);
    const std::string sessionSet = describe(s);
    const Snapshot filesBefore = snapshot(files);
    const Snapshot cacheOpened = snapshot(cache);

    const bool ran = rig->run(6);
    // Checked before the branch, so that neither a refused run nor a successful one may touch the
    // source files.
    EXPECT_EQ(snapshot(files), filesBefore) << describeDifference(filesBefore, snapshot(files));
    if (row.verdict == Verdict::runRefused) {
        ASSERT_FALSE(ran);
        EXPECT_EQ(rig->ui.messages.back(),
                  (test::ShownMessage{row.runText, row.runTitle, MessageIcon::exclamation}));
        // Compared with the cache as it was after the opening, not before it, because the opening
        // itself may change the cache.
        EXPECT_EQ(snapshot(cache), cacheOpened) << describeDifference(cacheOpened, snapshot(cache));
        EXPECT_EQ(describe(s), sessionSet);
        return;
    }

    ASSERT_TRUE(ran) << rig->lastMessage();
    ASSERT_EQ(s.currentVersion, 2);
    const Bytes version = readBytes(s.tempPath1);
    const auto L = static_cast<std::size_t>(*row.dataLength);
    // For 1200 bytes of data the version has 44 + 1200 + 82 = 1326 bytes, and the size at byte 4
    // is 1318, as it leaves out the first 8. The row with no data still gives a file, of 126
    // bytes.
    ASSERT_EQ(version.size(), 44 + L + 82) << "canonical header, samples, information chunk";
    EXPECT_EQ(le32At(version, 4), version.size() - 8);
    EXPECT_EQ(le32At(version, 40), L);
    // The range comes from the row and not from the session, so a run that read from the wrong
    // place could not agree with its own mistake. The coefficients and the level are the
    // session's.
    const Bytes want = expectedSamples(root / "expected.raw",
                                       bad,
                                       s.channels,
                                       s.coefficients,
                                       s.outputLevel,
                                       *row.dataOffset,
                                       *row.dataLength);
    // The engine filters whole samples only: of 899 bytes it gives 898. The odd last byte counts
    // in the length of the version, but its value is not compared.
    ASSERT_EQ(want.size(), L / 2 * 2);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), version.begin() + 44)) << "the run filtered other bytes";
}

// The same files through velmora12-batch: the same verdicts, on standard
// error, and no output unless the whole of it could be written.
// A file whose data chunk announces more bytes than it holds, by a size that
// does not stand for an unknown length: the batch refuses it, saying so.
bool endsEarly(const Bytes &file) {
    const WaveHeaderResult read = readWaveHeader(file);
    // The result must be accepted before its header is used. Without clamping, the stated length
    // fits the file and nothing is missing.
    if (!read.accepted() || !read.header.dataLengthClamped) return false;
    // The chunk's size field is the four bytes just before the first sample. It is read from the
    // file again because the header's length has already been cut down.
    const std::uint32_t announced = le32At(file, static_cast<std::size_t>(read.header.dataOffset) - 4);
    // These three sizes stand for an unknown length. Among the rows, the size of 1000000 and the
    // file cut short by 301 bytes count as ending early; the largest size does not.
    return announced != 0 && announced != 0xFFFFFFFFu && announced != 0x7FFFF000u;
}

class BadSoundFileInBatch : public ::testing::TestWithParam<BadInputRow> {
protected:
    // A new folder for each row, holding only the bad file, so that a listing afterwards shows
    // anything the batch left behind.
    TempFolder root;
};

TEST_P(BadSoundFileInBatch, GetsTheProgramsVerdict) {
    const BadInputRow &row = GetParam();
    const fs::path bad = root / "bad.wav";
    const fs::path out = root / "out.wav";
    writeBytes(bad, row.file);
    // Home and configuration point into the test's folder, so the settings of whoever runs the
    // tests cannot change the result, and a configuration file written there would show up in the
    // listing.
    Child batch({"/usr/bin/env",
                 "XDG_CONFIG_HOME=" + (root / "config").string(),
                 "HOME=" + root.path().string(),
                 VELMORA_BATCH,
                 "--gain",
                 "6",
                 "-o",
                 out.string(),
                 bad.string()},
                true);
    // The order matters: closing the input lets a child that reads it see the end, and reading
    // everything before waiting keeps it from blocking on a full pipe while this side waits for it
    // to exit.
    batch.closeInput();
    const std::string said = batch.readAll();
    const int status = batch.wait();
    EXPECT_EQ(readBytes(bad), row.file);
    const Verdict verdict = row.verdict;
    // The formats the batch reads through libsndfile are equalised there, or
    // refused for what their samples hold (not numbers), with nothing left.
    if (verdict != Verdict::runs && velmora::batch::takesTheWideRun(bad)) {
        ASSERT_TRUE(WIFEXITED(status)) << status;
        // Both outcomes are allowed, because the row's verdict describes the program and not this
        // path. A failure must still name the file and leave nothing but the input.
        if (WEXITSTATUS(status) == 0) {
            EXPECT_TRUE(fs::exists(out));
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 1);
            EXPECT_NE(said.find(bad.string() + ": "), std::string::npos) << said;
            EXPECT_EQ(namesIn(root.path()), std::vector<std::string>{"bad.wav"});
        }
        return;
    }
    // Must come before the success checks: such rows are marked as running, since the program
    // opens them with a warning, but the batch gives status 1 and writes no output.
    if (verdict == Verdict::runs && endsEarly(row.file)) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
        EXPECT_NE(said.find(bad.string() + ": the data ends early: "), std::string::npos) << said;
        EXPECT_FALSE(fs::exists(out));
        return;
    }
    if (verdict != Verdict::runs) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
        // A file refused on opening has no text in its row, so the common one is used; the other
        // refusals bring their own.
        const std::string text = verdict == Verdict::refusedOnOpen ? "Invalid file format" : row.runText;
        EXPECT_NE(said.find(bad.string() + ": " + text), std::string::npos) << said;
        EXPECT_FALSE(fs::exists(out));
        EXPECT_EQ(namesIn(root.path()), std::vector<std::string>{"bad.wav"});
        return;
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << ": " << said;
    const Bytes written = readBytes(out);
    const auto L = static_cast<std::size_t>(*row.dataLength);
    ASSERT_EQ(written.size(), 44 + L + 82);
    EXPECT_EQ(le32At(written, 40), L);
    // The batch's section: 1000 Hz, 100 Hz wide, the given gain, level 100.
    const std::int16_t channels = static_cast<std::int16_t>(written[22] | written[23] << 8);
    // Channels and rate are taken from the header the batch wrote, at bytes 22 and 24 of the
    // canonical layout, and the expected section is designed for that rate.
    const auto rate = static_cast<std::int32_t>(le32At(written, 24));
    Coefficients c;
    // The gain comes before the width in this call: 6 is the value given to --gain above, 100 the
    // width.
    CALCOLO_COEF(1000, rate, 6, 100, &c.b0, &c.b1, &c.b2, &c.a1, &c.a2);
    const Bytes want =
        expectedSamples(root / "expected.raw", bad, channels, c, 100, *row.dataOffset, *row.dataLength);
    ASSERT_EQ(want.size(), L / 2 * 2);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), written.begin() + 44))
        << "the batch filtered other bytes";
}

// Each table is used for both suites, so a row added to it is tested in the batch and in the
// program. The lambda replaces GoogleTest's running numbers with the row's name, which makes a
// single row easy to select.
INSTANTIATE_TEST_SUITE_P(ShortFiles, BadSoundFileInBatch, ::testing::ValuesIn(shortFiles()),
                         [](const auto &row) { return row.param.name; });
INSTANTIATE_TEST_SUITE_P(Headers, BadSoundFileInBatch, ::testing::ValuesIn(headerRows()),
                         [](const auto &row) { return row.param.name; });

INSTANTIATE_TEST_SUITE_P(ShortFiles, BadSoundFile, ::testing::ValuesIn(shortFiles()),
                         [](const auto &row) { return row.param.name; });
INSTANTIATE_TEST_SUITE_P(Headers, BadSoundFile, ::testing::ValuesIn(headerRows()),
                         [](const auto &row) { return row.param.name; });

}  // namespace
}  // namespace velmora::robust
