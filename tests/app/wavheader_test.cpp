// SPDX-License-Identifier: GPL-3.0-or-later
// Reading sound-file headers: accepted layouts and every refusal.
#include <gtest/gtest.h>

#include "files/wavheader.h"
#include "testfiles.h"

namespace velmora {
namespace {

using test::Bytes;
using test::Chunk;
using test::waveFile;
using test::WaveLayout;

// Runs readWaveHeader over small sound files built in memory, then over files on disk. Tables pair
// each layout with the offsets it must give, or each damaged file with its refusal. The damaged
// ones mostly come from one good file by cutting it or overwriting a few bytes, so each row
// differs from an accepted file in one respect.
TEST(WaveHeader, AcceptedLayouts) {
    struct Row {
        const char *name;
        WaveLayout wave;
        // fmtEnd also counts the 8-byte header of the data chunk: 12 + 8 + 16 + 8 = 44.
        // extraChunkSkip adds 8 plus the padded size for each chunk in between, so fact (12) and
        // LIST (38) give 50, and dataOffset is the sum, 94.
        std::int32_t fmtEnd, extraChunkSkip, dataOffset, dataLength;
    };
    const Bytes fourSamples(8, 0x11);
    // The last field of a layout is the stated data size. With 1000 stated over 8 real bytes, the
    // length read back must be 8.
    const Row rows[] = {
        {"canonical", {1, 44100, 16, 16, {}, fourSamples, {}}, 44, 0, 44, 8},
        {"format chunk of 18 bytes", {2, 48000, 16, 18, {}, fourSamples, {}}, 46, 0, 46, 8},
        {"fact chunk before the data",
         {1, 22050, 16, 16, {{"fact", Bytes(4, 1)}}, fourSamples, {}},
         44,
         12,
         56,
         8},
        {"two chunks before the data",
         {1, 44100, 16, 16, {{"fact", Bytes(4, 1)}, {"LIST", Bytes(30, 2)}}, fourSamples, {}},
         44,
         50,
         94,
         8},
        {"odd chunk with its pad byte",
         {1, 44100, 16, 16, {{"JUNK", Bytes(3, 3)}}, fourSamples, {}},
         44,
         12,
         56,
         8},
        {"odd data length", {1, 44100, 16, 16, {}, Bytes(7, 5), {}}, 44, 0, 44, 7},
        {"data size past the end is clamped", {1, 44100, 16, 16, {}, fourSamples, 1000}, 44, 0, 44, 8},
        {"8-bit samples are read as they stand", {1, 8000, 8, 16, {}, fourSamples, {}}, 44, 0, 44, 8},
    };
    for (const Row &row : rows) {
        const WaveHeaderResult r = readWaveHeader(waveFile(row.wave));
        // Stops at a refused row, whose header fields would say nothing.
        ASSERT_TRUE(r.accepted()) << row.name << ": " << describeRefusal(r.refusal);
        EXPECT_EQ(r.header.channels, row.wave.channels) << row.name;
        EXPECT_EQ(r.header.sampleRate, row.wave.sampleRate) << row.name;
        EXPECT_EQ(r.header.bitsPerSample, row.wave.bitsPerSample) << row.name;
        EXPECT_EQ(r.header.fmtEnd, row.fmtEnd) << row.name;
        EXPECT_EQ(r.header.extraChunkSkip, row.extraChunkSkip) << row.name;
        EXPECT_EQ(r.header.dataOffset, row.dataOffset) << row.name;
        EXPECT_EQ(r.header.dataLength, row.dataLength) << row.name;
    }
}

// Works on its own copy, so the good file can serve many rows. It overwrites without growing the
// file, so the replacement must fit behind the given offset.
Bytes withBytes(Bytes file, std::size_t at, std::string_view replacement) {
    std::copy(replacement.begin(), replacement.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
    return file;
}

TEST(WaveHeader, RefusalsSayWhy) {
    const Bytes good = waveFile({1, 44100, 16, 16, {}, Bytes(8, 0), {}});
    // 36 bytes end exactly behind the format chunk, so a chunk is absent rather than cut; the row
    // cut at 40 stops inside the next chunk header instead.
    Bytes noData(good.begin(), good.begin() + 36);
    Bytes shortFormat = waveFile({1, 44100, 16, 16, {}, Bytes(8, 0), {}});
    // The low byte of the little-endian format chunk size, turning 16 into 14.
    shortFormat[16] = 14;
    const Bytes dataFirst = [] {
        Bytes f;
        test::putText(f, "RIFF");
        // Counts what follows this field: WAVE, the data chunk's header and its two bytes, 14 in
        // all.
        test::put32(f, 4 + 8 + 2);
        test::putText(f, "WAVEdata");
        test::put32(f, 2);
        f.insert(f.end(), 2, 0);
        return f;
    }();
    struct Row {
        const char *name;
        Bytes bytes;
        WaveRefusal expected;
    };
    const Row rows[] = {
        {"empty", {}, WaveRefusal::tooShort},
        {"a few header bytes", Bytes(good.begin(), good.begin() + 10), WaveRefusal::tooShort},
        {"cut inside the format chunk", Bytes(good.begin(), good.begin() + 30), WaveRefusal::tooShort},
        {"cut inside a chunk header", Bytes(good.begin(), good.begin() + 40), WaveRefusal::tooShort},
        {"not RIFF", withBytes(good, 0, "RIFX"), WaveRefusal::notRiff},
        {"not WAVE", withBytes(good, 8, "AVI "), WaveRefusal::notWave},
        {"no format chunk", withBytes(good, 12, "fmu "), WaveRefusal::noFormatChunk},
        {"format chunk of 14 bytes", shortFormat, WaveRefusal::formatTooShort},
        {"no data chunk", noData, WaveRefusal::noDataChunk},
        {"data before the format", dataFirst, WaveRefusal::noFormatChunk},
        {"unknown chunk in place of the data", withBytes(good, 36, "datb"), WaveRefusal::noDataChunk},
    };
    for (const Row &row : rows) EXPECT_EQ(readWaveHeader(row.bytes).refusal, row.expected) << row.name;
}

class WaveHeaderFile : public test::TempFolderTest {};

TEST_F(WaveHeaderFile, ReadsAFileAsItsBytes) {
    const auto path = root / "tone.wav";
    test::writeBytes(path, waveFile({2, 44100, 16, 18, {{"fact", Bytes(4, 0)}}, Bytes(400, 9), {}}));
    const WaveHeaderResult r = readWaveHeader(path);
    ASSERT_TRUE(r.accepted());
    // The 18-byte format chunk gives 46 and the fact chunk adds 12.
    EXPECT_EQ(r.header.dataOffset, 58);
    EXPECT_EQ(r.header.dataLength, 400);
}

TEST_F(WaveHeaderFile, MissingFilesAndFoldersAreUnreadable) {
    EXPECT_EQ(readWaveHeader(root / "absent.wav").refusal, WaveRefusal::unreadable);
    // On Linux a folder can be opened for reading and fails only when read, so a successful open
    // is not enough.
    EXPECT_EQ(readWaveHeader(root).refusal, WaveRefusal::unreadable);
}

}  // namespace
}  // namespace velmora
