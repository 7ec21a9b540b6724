// SPDX-License-Identifier: GPL-3.0-or-later
// The initialisation-file layer.
#include <gtest/gtest.h>

#include "profile.h"
#include "testfiles.h"

namespace velmora {
namespace {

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
    std::filesystem::path file() const { return root / "TEST.INI"; }
};

TEST_F(ProfileFile, IntegerReadsSkipBlanksAndStopAtTheDigits) {
    test::writeBytes(file(), test::Bytes(kText, kText + std::string_view(kText).size()));
    struct Row {
        const char *key;
        int fallback, expected;
    };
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
    EXPECT_EQ(readProfileString(file(), "Monitor mode", "Log. mode", "", 3), "Tr");
    EXPECT_EQ(readProfileString(file(), "Monitor mode", "Nothing", "fallback"), "fallback");
    EXPECT_EQ(readProfileString(root / "absent.ini", "Monitor mode", "Log. mode", ""), "");
}

TEST_F(ProfileFile, WritesEditInPlaceAndAppendWhatIsMissing) {
    test::writeBytes(file(), test::Bytes(kText, kText + std::string_view(kText).size()));
    ASSERT_TRUE(writeProfileString(file(), "monitor MODE", "Log. Mode", "False"));
    ASSERT_TRUE(writeProfileString(file(), "Monitor mode", "Extra", "1"));
    ASSERT_TRUE(writeProfileString(file(), "New section", "Key", " 5"));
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
    const std::string text = "[A]\r\nk=1\r\n[B]\r\nj=2";
    test::writeBytes(file(), test::Bytes(text.begin(), text.end()));
    EXPECT_EQ(readProfileInt(file(), "A", "k", 0), 1);
    ASSERT_TRUE(writeProfileString(file(), "B", "m", "3"));
    EXPECT_EQ(test::readText(file()), "[A]\r\nk=1\r\n[B]\r\nj=2\nm=3\n");
}

TEST_F(ProfileFile, WritingReplacesTheWholeFileAndLeavesNoStagingBehind) {
    ASSERT_TRUE(writeProfileString(file(), "A", "k", "v"));
    std::filesystem::create_hard_link(file(), root / "old.ini");
    ASSERT_TRUE(writeProfileString(file(), "A", "k", "w"));
    // The old file was replaced by a new one, not rewritten where it stood.
    EXPECT_EQ(test::readText(root / "old.ini"), "[A]\nk=v\n");
    EXPECT_EQ(test::readText(file()), "[A]\nk=w\n");
    int entries = 0;
    for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator(root)) ++entries;
    EXPECT_EQ(entries, 2);
}

TEST_F(ProfileFile, AFolderInPlaceOfTheFileReadsAsEmptyAndRefusesWrites) {
    std::filesystem::create_directory(file());
    EXPECT_EQ(readProfileInt(file(), "A", "k", 9), 9);
    EXPECT_FALSE(writeProfileString(file(), "A", "k", "v"));
}

}  // namespace
}  // namespace velmora
