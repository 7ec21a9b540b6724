// SPDX-License-Identifier: GPL-3.0-or-later
// The initialisation-file layer.
#include <gtest/gtest.h>

#include <functional>

#include "settings/profile.h"
#include "testfiles.h"

namespace velmora {
namespace {

// Exercises lookup and editing of settings text made of sections and keys, first on a string and
// then on files in a temporary folder. This sample feeds the lookup, integer, text and in-place
// edit tests, so changing it shifts several expectations at once. The file tests write their
// input, call a reader or writer, and compare the value or the whole file. The last ones replace
// the file by a folder, an oversized file or a link to a device.
constexpr const char *kText =
    "; written by hand\n"
    "[Monitor mode]\n"
    "Log. mode = True \n"
    "\n"
    "[Tool window position]\n"
    "Top= 1575\n"
    "Left=-30\n"
    "Odd=12abc\n"
    "Word=abc\n"
    "Big=99999999999\n";

TEST(ProfileRead, TextValues) {
    struct Row {
        const char *name;
        const char *section, *key;
        std::optional<std::string> expected;
    };
    // An absent key is nullopt, not an empty string. "Left" does exist, but in a later section, so
    // the search has to stop at the next section's header.
    const Row rows[] = {
        {"blanks around the value go", "Monitor mode", "Log. mode", "True"},
        {"names ignore letter case", "MONITOR MODE", "log. MODE", "True"},
        {"the blank after = goes", "Tool window position", "Top", "1575"},
        {"missing key", "Monitor mode", "Top", std::nullopt},
        {"missing section", "Other", "Top", std::nullopt},
        {"a key of another section is not found", "Monitor mode", "Left", std::nullopt},
    };
    for (const Row &row : rows)
        EXPECT_EQ(findProfileValue(kText, row.section, row.key), row.expected) << row.name;
}

class ProfileFile : public test::TempFolderTest {
protected:
    // Only a path: the file does not exist until a test or a write creates it.
    std::filesystem::path file() const { return root / "TEST.INI"; }
};

TEST_F(ProfileFile, IntegerReadsSkipBlanksAndStopAtTheDigits) {
    // The length comes from string_view, so the literal's closing zero stays out of the file.
    test::writeBytes(file(), test::Bytes(kText, kText + std::string_view(kText).size()));
    struct Row {
        const char *key;
        int fallback, expected;
    };
    // The fallback is for absent keys only: "Word" is present without digits and reads 0, not 7.
    // "Odd" stops after 12, and "Big" is held at the largest 32-bit integer.
    const Row rows[] = {{"Top", 0, 1575},
                        {"Left", 0, -30},
                        {"Odd", 0, 12},
                        {"Word", 7, 0},
                        {"Big", 0, 2147483647},
                        {"Missing", 0, 0},
                        {"Missing", 42, 42}};
    for (const Row &row : rows)
        EXPECT_EQ(readProfileInt(file(), "Tool window position", row.key, row.fallback), row.expected)
            << row.key;
}

TEST_F(ProfileFile, TextReadsHaveADefaultAndABufferSize) {
    test::writeBytes(file(), test::Bytes(kText, kText + std::string_view(kText).size()));
    EXPECT_EQ(readProfileString(file(), "Monitor mode", "Log. mode", "", 255), "True");
    // The size counts a closing zero, so 3 leaves room for two characters of "True".
    EXPECT_EQ(readProfileString(file(), "Monitor mode", "Log. mode", "", 3), "Tr");
    EXPECT_EQ(readProfileString(file(), "Monitor mode", "Nothing", "fallback"), "fallback");
    EXPECT_EQ(readProfileString(root / "absent.ini", "Monitor mode", "Log. mode", ""), "");
}

TEST_F(ProfileFile, WritesEditInPlaceAndAppendWhatIsMissing) {
    test::writeBytes(file(), test::Bytes(kText, kText + std::string_view(kText).size()));
    // The section and key are matched without regard to case, but the line is written anew in the
    // caller's spelling and without blanks around the equals sign.
    ASSERT_TRUE(writeProfileString(file(), "monitor MODE", "Log. Mode", "False"));
    ASSERT_TRUE(writeProfileString(file(), "Monitor mode", "Extra", "1"));
    ASSERT_TRUE(writeProfileString(file(), "New section", "Key", " 5"));
    // "Extra" lands before the blank line that ends its section, and the new section gets a blank
    // line in front. The comment line and untouched values keep their exact text.
    EXPECT_EQ(test::readText(file()),
              "; written by hand\n"
              "[Monitor mode]\n"
              "Log. Mode=False\n"
              "Extra=1\n"
              "\n"
              "[Tool window position]\n"
              "Top= 1575\n"
              "Left=-30\n"
              "Odd=12abc\n"
              "Word=abc\n"
              "Big=99999999999\n"
              "\n"
              "[New section]\n"
              "Key= 5\n");
}

TEST_F(ProfileFile, AFirstWriteMakesTheFile) {
    ASSERT_TRUE(writeProfileString(file(), "A", "k", "v"));
    EXPECT_EQ(test::readText(file()), "[A]\nk=v\n");
}

TEST_F(ProfileFile, CarriageReturnsAndAMissingLastNewlineAreKept) {
    // "j=2" has no line end, so the writer must add one before "m=3" or the two would run
    // together. Old line ends stay as they were; new ones are a plain newline.
    const std::string text = "[A]\r\nk=1\r\n[B]\r\nj=2";
    test::writeBytes(file(), test::Bytes(text.begin(), text.end()));
    EXPECT_EQ(readProfileInt(file(), "A", "k", 0), 1);
    ASSERT_TRUE(writeProfileString(file(), "B", "m", "3"));
    EXPECT_EQ(test::readText(file()), "[A]\r\nk=1\r\n[B]\r\nj=2\nm=3\n");
}

TEST_F(ProfileFile, WritingReplacesTheWholeFileAndLeavesNoStagingBehind) {
    ASSERT_TRUE(writeProfileString(file(), "A", "k", "v"));
    // A hard link shares the old file's data, so a rewrite in place would show through old.ini as
    // well.
    std::filesystem::create_hard_link(file(), root / "old.ini");
    ASSERT_TRUE(writeProfileString(file(), "A", "k", "w"));
    // The old file was replaced by a new one, not rewritten where it stood.
    EXPECT_EQ(test::readText(root / "old.ini"), "[A]\nk=v\n");
    EXPECT_EQ(test::readText(file()), "[A]\nk=w\n");
    int entries = 0;
    for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator(root)) ++entries;
    // TEST.INI and old.ini; a staging file left over would make three.
    EXPECT_EQ(entries, 2);
}

TEST_F(ProfileFile, AFolderInPlaceOfTheFileReadsAsEmptyAndRefusesWrites) {
    std::filesystem::create_directory(file());
    // Getting the fallback 9 back shows that the read found nothing and did not fail otherwise.
    EXPECT_EQ(readProfileInt(file(), "A", "k", 9), 9);
    EXPECT_FALSE(writeProfileString(file(), "A", "k", "v"));
}

// Only a regular file of at most kLargestProfileFile bytes is a settings
// file; anything else reads as empty and is never written over.
TEST_F(ProfileFile, WhatIsNoSettingsFileReadsAsEmptyAndIsNeverWrittenOver) {
    // The closing semicolon opens a comment line that takes up the padding, so the size grows
    // while k stays 5.
    const std::string values = "[A]\nk=5\n;";
    const auto padded = [&](std::size_t size) {
        std::string text = values;
        // One byte is kept back for the newline, so the result has exactly the asked size: the 9
        // bytes of values padded to 100 take 90 fillers and the newline.
        text.append(size - text.size() - 1, 'x').push_back('\n');
        return test::Bytes(text.begin(), text.end());
    };
    struct Row {
        const char *name;
        std::function<void(const std::filesystem::path &)> prepare;
        bool isSettingsFile;
    };
    const Row rows[] = {
        {"the largest settings file",
         [&](const auto &f) { test::writeBytes(f, padded(kLargestProfileFile)); },
         true},
        {"one byte more",
         [&](const auto &f) { test::writeBytes(f, padded(kLargestProfileFile + 1)); },
         false},
        {"a link to an endless device",
         [](const auto &f) { std::filesystem::create_symlink("/dev/zero", f); },
         false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Removes a link itself, not the device it leads to, and is no error on the first row,
        // where nothing exists yet.
        std::filesystem::remove(file());
        row.prepare(file());
        const bool link = std::filesystem::is_symlink(file());
        // The device never ends, so reading through the link would not return.
        const test::Bytes before = link ? test::Bytes() : test::readBytes(file());
        // 5 can only come from the file and 9 only from the fallback.
        EXPECT_EQ(readProfileInt(file(), "A", "k", 9), row.isSettingsFile ? 5 : 9);
        EXPECT_EQ(writeProfileString(file(), "A", "k", "6"), row.isSettingsFile);
        if (!row.isSettingsFile) {
            // A refused write must also leave the link a link, not put a regular file in its
            // place.
            EXPECT_EQ(std::filesystem::is_symlink(file()), link);
            if (!link) {
                EXPECT_EQ(test::readBytes(file()), before);
            }
        }
    }
}

}  // namespace
}  // namespace velmora
