// SPDX-License-Identifier: GPL-3.0-or-later
// The canonical header and the information chunk, byte for byte.
#include <gtest/gtest.h>

#include "files/wavwriter.h"
#include "testfiles.h"

namespace velmora {
namespace {

using test::Bytes;

// Compares the writer's output with bytes put together here field by field, first in memory and
// then in files. The header and the information chunk depend on each other: the header already
// counts the chunk that is written later, so the RIFF size is right only once
// writeInformationChunk has followed with an engineer of the stated length.
Bytes expectedHeader(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::uint32_t length,
                     std::uint32_t engineerLength) {
    // Bytes per frame: 4 for stereo at 16 bits, 1 for mono at 8.
    const std::uint16_t block = static_cast<std::uint16_t>((bits == 16 ? 2 : 1) * (channels == 2 ? 2 : 1));
    Bytes h;
    test::putText(h, "RIFF");
    // 118 is the 36 header bytes behind this field plus the 82 of a chunk without an engineer. For
    // 192000 bytes of data and 5 letters the field holds 192123.
    test::put32(h, length + 118 + engineerLength);
    test::putText(h, "WAVEfmt ");
    test::put32(h, 16);
    test::put16(h, 1);
    test::put16(h, channels);
    test::put32(h, rate);
    test::put32(h, rate * block);
    test::put16(h, block);
    test::put16(h, bits);
    test::putText(h, "data");
    test::put32(h, length);
    return h;
}

TEST(CanonicalHeader, FieldsForEachLayout) {
    struct Row {
        const char *name;
        WaveFormat format;
        std::int32_t length;
        // The length of the name only, since the header needs its size and not its text.
        std::size_t engineer;
    };
    const Row rows[] = {
        {"mono 16-bit", {1, 44100, 16}, 88200, 0},
        {"stereo 16-bit with engineer", {2, 48000, 16}, 192000, 5},
        {"8-bit mono has a block of 1", {1, 8000, 8}, 100, 0},
        {"odd data length", {2, 22050, 16}, 1001, 3},
    };
    for (const Row &row : rows) {
        const auto header = canonicalHeader(row.format, row.length, row.engineer);
        EXPECT_EQ(Bytes(header.begin(), header.end()),
                  expectedHeader(static_cast<std::uint16_t>(row.format.channels),
                                 static_cast<std::uint32_t>(row.format.sampleRate),
                                 static_cast<std::uint16_t>(row.format.bitsPerSample),
                                 static_cast<std::uint32_t>(row.length),
                                 static_cast<std::uint32_t>(row.engineer)))
            << row.name;
    }
}

Bytes expectedChunk(std::string_view date, std::string_view engineer) {
    Bytes c;
    test::putText(c, "LIST");
    // INFO takes 4, the software entry 40, the date entry 20 and the engineer entry 10 besides the
    // name, which makes 74.
    test::put32(c, static_cast<std::uint32_t>(74 + engineer.size()));
    test::putText(c, "INFOISFT");
    test::put32(c, 32);
    test::putText(c, "VELMORA PRO v.1.2");
    // The text has 17 characters, and zeros fill it up to the stated 32.
    c.insert(c.end(), 32 - 17, 0);
    test::putText(c, "ICRD");
    // Ten characters and two zeros, so the date passed in must be ten characters long.
    test::put32(c, 12);
    test::putText(c, date);
    c.insert(c.end(), 2, 0);
    test::putText(c, "IENG");
    // Counts the two closing zeros. Three letters give an odd 5, and no pad byte follows; without
    // a name the entry remains, with size 2.
    test::put32(c, static_cast<std::uint32_t>(engineer.size() + 2));
    test::putText(c, engineer);
    c.insert(c.end(), 2, 0);
    return c;
}

TEST(InformationChunk, EntriesWithAndWithoutEngineer) {
    for (const std::string_view engineer :
         {std::string_view(), std::string_view("Ada"), std::string_view("Studio 4")}) {
        const Bytes chunk = informationChunk("12-22-2026", engineer);
        EXPECT_EQ(chunk, expectedChunk("12-22-2026", engineer)) << engineer;
        // The 8 bytes of the LIST header come on top of the 74.
        EXPECT_EQ(chunk.size(), 82 + engineer.size());
    }
}

class WaveWriterFile : public test::TempFolderTest {};

TEST_F(WaveWriterFile, TheChunkLandsBehindTheStatedDataEvenWhenTheSamplesAreShort) {
    const auto path = root / "out.wav";
    ASSERT_TRUE(writeCanonicalHeader(path, {1, 44100, 16}, 5, 0));
    {
        Bytes file = test::readBytes(path);
        file.insert(file.end(), {1, 2, 3, 4});  // one byte short of the odd length, as the engine writes
        test::writeBytes(path, file);
    }
    // The file is 48 bytes long now, but the chunk belongs at 44 + 5 = 49, so appending at the end
    // would put it one byte early.
    ASSERT_TRUE(writeInformationChunk(path, 5, "01-02-2027", ""));
    const Bytes file = test::readBytes(path);
    ASSERT_EQ(file.size(), 44u + 5u + 82u);
    EXPECT_EQ(file[48], 0) << "the byte before the chunk stays zero";
    EXPECT_EQ(Bytes(file.begin() + 49, file.end()), expectedChunk("01-02-2027", ""));
    // The RIFF length is the file length less 8.
    EXPECT_EQ(file[4] | file[5] << 8 | file[6] << 16 | file[7] << 24, static_cast<int>(file.size() - 8));
}

TEST_F(WaveWriterFile, WritesThatCannotBeMadeFail) {
    EXPECT_FALSE(writeCanonicalHeader(root / "missing" / "out.wav", {1, 44100, 16}, 0, 0));
    // The chunk goes into an existing file only, so an absent one is a failure.
    EXPECT_FALSE(writeInformationChunk(root / "absent.wav", 0, "01-02-2027", ""));
}

}  // namespace
}  // namespace velmora
