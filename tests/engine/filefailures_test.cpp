// SPDX-License-Identifier: GPL-3.0-or-later
// Runs whose file work cannot be done in full report bit 15.
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "enginetest.h"
#include "recordingdc.h"
#include "rowname.h"

namespace {

using namespace enginetest;
using velmora::test::PrintTo;
using velmora::test::RecordingDC;

// The stereo runs here use this one set on both channels, so the two layouts differ only in how
// samples are interleaved.
const Coefficients kCut = design(1000, 44100, -12, 100);
enum class Layout { mono, stereo };
const char *layoutName(Layout layout) {
    return layout == Layout::mono ? "Mono" : "Stereo";
}
// GoogleTest finds this overload by argument-dependent lookup and prints the layout's name in
// failure messages in place of raw bytes.
void PrintTo(Layout layout, std::ostream *out) {
    *out << layoutName(layout);
}

// Takes raw pointers because some rows pass nullptr as a path, which the std::string wrappers in
// enginetest.h cannot carry.
uint16_t run(Layout layout, const char *in, const char *out, int32_t length, int32_t offset, GdiDC *dc) {
    const Coefficients &c = kCut;
    if (layout == Layout::mono)
        return FILTRAMONO(dc, in, out, length, offset, c.b0, c.b1, c.b2, c.a1, c.a2, 100);
    return FILTRASTEREO(
        dc, in, out, length, offset, c.b0, c.b1, c.b2, c.a1, c.a2, 100, c.b0, c.b1, c.b2, c.a1, c.a2, 100);
}

// One request that the engine must turn down before it touches anything. Length and offset are in
// bytes.
struct RefusalRow {
    const char *name;
    const char *input;  // names in the test's folder; nullptr is passed as is
    const char *output;
    int32_t length, offset;
};

class Refusal : public testing::TestWithParam<std::tuple<RefusalRow, Layout>> {};

// Nothing is drawn, created or appended when the run cannot start.
TEST_P(Refusal, ReportsFileWorkAndLeavesTheOutputAsItWas) {
    const auto &[row, layout] = GetParam();
    TempFolder dir;
    const Bytes input = samples16(testSignal(2000));
    // Known earlier content in the output file, so that truncating, overwriting or appending would
    // each show up in the comparison below.
    const Bytes before(44, 'H');
    writeBytes(dir.file("in.raw"), input);
    writeBytes(dir.file("out.raw"), before);
    // Gives the rows that name "folder" a path that exists but is not a regular file.
    std::filesystem::create_directory(dir.file("folder"));
    // Maps a row's name into the test's folder and keeps nullptr as an empty optional. The strings
    // are held in `in` and `out`, so the pointers from c_str() stay valid during the run.
    const auto path = [&](const char *name) { return name ? std::optional(dir.file(name)) : std::nullopt; };
    const auto in = path(row.input), out = path(row.output);

    RecordingDC surface;
    const uint16_t flags = run(layout,
                               in ? in->c_str() : nullptr,
                               out ? out->c_str() : nullptr,
                               row.length,
                               row.offset,
                               surface.dc());
    // Compared as a whole word: a refused run must report the file bit and no floating-point flag
    // beside it.
    EXPECT_EQ(flags, kFileWork);
    EXPECT_TRUE(surface.calls().empty());
    EXPECT_EQ(readBytes(dir.file("out.raw")), before);
    EXPECT_EQ(readBytes(dir.file("in.raw")), input);
    // The rows with a missing or null input name new.raw as output, so this shows that the input
    // is checked before an output file comes into being.
    EXPECT_FALSE(std::filesystem::exists(dir.file("new.raw")));
}

// Nine rows times two layouts give 18 tests, with names such as NegativeLengthMono.
INSTANTIATE_TEST_SUITE_P(
    Table, Refusal,
    testing::Combine(testing::Values(RefusalRow{"NegativeLength", "in.raw", "out.raw", -2, 0},
                                     RefusalRow{"NegativeOffset", "in.raw", "out.raw", 400, -1},
                                     RefusalRow{"MissingInput", "missing.raw", "out.raw", 400, 0},
                                     RefusalRow{
                                         "MissingInputCreatesNoOutput", "missing.raw", "new.raw", 400, 0},
                                     RefusalRow{"InputIsNull", nullptr, "new.raw", 400, 0},
                                     RefusalRow{"OutputIsNull", "in.raw", nullptr, 400, 0},
                                     RefusalRow{"OutputInAMissingFolder", "in.raw", "none/out.raw", 400, 0},
                                     RefusalRow{"OutputIsAFolder", "in.raw", "folder", 400, 0},
                                     RefusalRow{"InputIsAFolder", "folder", "out.raw", 400, 0}),
                     testing::Values(Layout::mono, Layout::stereo)),
    [](const auto &p) { return std::string(std::get<0>(p.param).name) + layoutName(std::get<1>(p.param)); });

// Covers runs that do start but cannot read or write everything they were asked to. The parameter
// is the layout alone, since each test sets its own sizes.
class IncompleteFileWork : public testing::TestWithParam<Layout> {};

// Both sizes count from the offset: presentBytes is what the file really holds there, and length,
// which is larger, is what the run asks for.
struct ShortRow {
    const char *name;
    int32_t presentBytes, length;
};

class ShortInput : public testing::TestWithParam<std::tuple<ShortRow, Layout>> {};

// The missing part is silence, never what the buffer held from earlier blocks.
TEST_P(ShortInput, FiltersTheMissingPartAsSilence) {
    const auto &[row, layout] = GetParam();
    TempFolder dir;
    // An odd count of present bytes ends in half a sample: its low byte alone.
    Bytes present = samples16(testSignal(static_cast<std::size_t>(row.presentBytes + 1) / 2, 15000));
    // Cuts the spare byte that rounding up added: for 655359 present bytes, 327680 samples make
    // 655360 bytes, and the last high byte goes.
    present.resize(static_cast<std::size_t>(row.presentBytes));
    // Ten bytes of lead-in match the offset of 10 passed to the run, so the shortage is measured
    // from the offset and not from the start of the file.
    writeBytes(dir.file("in.raw"), concat(Bytes(10, 0), present));
    RecordingDC surface;
    const uint16_t flags =
        run(layout, dir.file("in.raw").c_str(), dir.file("out.raw").c_str(), row.length, 10, surface.dc());

    Bytes paddedBytes = present;
    // The expected input is the present bytes followed by zeros. A half sample at the end thus
    // becomes its low byte with a zero high byte, a value from 0 to 255.
    paddedBytes.resize(static_cast<std::size_t>(row.length), 0);
    const Samples padded = toSamples(paddedBytes);
    Samples expected;
    if (layout == Layout::mono) {
        expected = referenceFilter(padded, kCut, 100).out;
    } else {
        Samples left, right;
        // Reading padded[i + 1] needs an even number of values. The lengths in the table are
        // multiples of 4, so they hold whole frames.
        for (std::size_t i = 0; i < padded.size(); i += 2) {
            left.push_back(padded[i]);
            right.push_back(padded[i + 1]);
        }
        // Each channel goes through its own recursion from a zero state, and the results are
        // interleaved again below.
        const Samples l = referenceFilter(left, kCut, 100).out, r = referenceFilter(right, kCut, 100).out;
        for (std::size_t i = 0; i < l.size(); ++i) {
            expected.push_back(l[i]);
            expected.push_back(r[i]);
        }
    }
    EXPECT_EQ(toSamples(readBytes(dir.file("out.raw"))), expected);
    // Only the file bit is tested, because ordinary filtering may raise floating-point flags such
    // as inexact as well.
    EXPECT_EQ(flags & kFileWork, kFileWork);
    // One drawing call is due per block started, including blocks with no input left: 60 blocks
    // and 4000 bytes give 61 calls.
    EXPECT_EQ(surface.calls().size(), static_cast<std::size_t>((row.length + kBlock - 1) / kBlock));
}

// The first row has 24576 bytes of 49152, so its input stops halfway through block two and block
// three has no data at all.
INSTANTIATE_TEST_SUITE_P(
    Table, ShortInput,
    testing::Combine(testing::Values(ShortRow{"EndsInsideTheSecondBlock", 3 * kBlock / 2, 3 * kBlock},
                                     ShortRow{"EndsAfterManyBlocks", 37 * kBlock + 1000, 60 * kBlock},
                                     ShortRow{"EndsInsideTheLastBlock", 60 * kBlock + 99, 60 * kBlock + 4000},
                                     // Past the first two batches, so the buffer holds older data.
                                     ShortRow{"LacksOnlyTheLastByte", 40 * kBlock - 1, 40 * kBlock}),
                     testing::Values(Layout::mono, Layout::stereo)),
    [](const auto &p) { return std::string(std::get<0>(p.param).name) + layoutName(std::get<1>(p.param)); });

TEST_P(IncompleteFileWork, OffsetPastTheEndGivesSilenceOfTheFullLength) {
    TempFolder dir;
    // The file ends at byte 100 and the run starts at 200, so nothing can be read. The bytes are
    // nonzero, so reading from a wrong position would be heard in the output.
    writeBytes(dir.file("in.raw"), Bytes(100, 0x41));
    const uint16_t flags =
        run(GetParam(), dir.file("in.raw").c_str(), dir.file("out.raw").c_str(), 1000, 200, nullptr);
    // A filter that starts from a zero state and gets zeros puts out exact zeros, so the output
    // can be compared byte for byte.
    EXPECT_EQ(readBytes(dir.file("out.raw")), Bytes(1000, 0));
    EXPECT_EQ(flags & kFileWork, kFileWork);
}

TEST_P(IncompleteFileWork, FailedWriteIsReported) {
    // /dev/full is a Linux device whose writes fail for lack of space. Systems without it skip the
    // test.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempFolder dir;
    // 20 * kBlock samples are 40 * kBlock bytes, exactly the length requested, so the reads can be
    // complete and the reported bit has to come from the output side.
    writeBytes(dir.file("in.raw"), samples16(testSignal(20 * kBlock)));
    const uint16_t flags = run(GetParam(), dir.file("in.raw").c_str(), "/dev/full", 40 * kBlock, 0, nullptr);
    EXPECT_EQ(flags & kFileWork, kFileWork);
}

INSTANTIATE_TEST_SUITE_P(Layouts, IncompleteFileWork, testing::Values(Layout::mono, Layout::stereo),
                         [](const auto &p) { return layoutName(p.param); });

}  // namespace
