// TONARIA.INI: first start, defaults, reading back, saving at exit.
#include <gtest/gtest.h>

#include "settings.h"
#include "testfiles.h"

namespace velmora {
namespace {

// 1920 x 1080 pixels; the tool window's outer width makes a half twip.
constexpr SettingsMetrics kMetrics{28800, 16200, 7455, 900, 2760};

constexpr const char *kFirstStart =
    "[Monitor mode]\n"
    "Log. mode=False\n"
    "\n"
    "[Save windows position]\n"
    "Save=False\n"
    "\n"
    "[Tool window position]\n"
    "Top= 2025\n"
    "Left= 10672\n"
    "\n"
    "[Equalizer window position]\n"
    "Top= 3125\n"
    "Left= 10022\n"
    "\n"
    "[Monitor window position]\n"
    "Top= 3125\n"
    "Left= 12982\n";

class SettingsFile : public test::TempFolderTest {
protected:
    std::filesystem::path file() const { return root / kSettingsFileName; }
    void write(std::string_view text) const {
        test::writeBytes(file(), test::Bytes(text.begin(), text.end()));
    }
};

TEST_F(SettingsFile, FirstStartWritesEveryDefaultInOrder) {
    const Settings s = loadSettings(file(), kMetrics);
    EXPECT_EQ(test::readText(file()), kFirstStart);
    EXPECT_FALSE(s.logMode);
    EXPECT_FALSE(s.savePositions);
    EXPECT_EQ(s.positions.toolLeft, 10672) << "14400 - 3727.5 rounds to the even 10672";
    EXPECT_EQ(s.positions.toolTop, 2025);
    EXPECT_EQ(s.positions.eqLeft, 10022);
    EXPECT_EQ(s.positions.eqTop, 3125);
    EXPECT_EQ(s.positions.monLeft, 12982);
    EXPECT_EQ(s.positions.monTop, 3125);
}

TEST_F(SettingsFile, WhatTheProgramWroteReadsBackUnchanged) {
    (void)loadSettings(file(), kMetrics);
    const Settings again = loadSettings(file(), kMetrics);
    EXPECT_EQ(test::readText(file()), kFirstStart);
    EXPECT_EQ(again.positions.monLeft, 12982);
}

TEST_F(SettingsFile, AZeroCoordinateMovesThatWindowToItsDefault) {
    write(
        "[Monitor mode]\nLog. mode=True\n[Save windows position]\nSave=True\n"
        "[Tool window position]\nTop= 500\nLeft= 0\n"
        "[Equalizer window position]\nTop= 700\nLeft= 800\n"
        "[Monitor window position]\nTop= 900\nLeft= 1000\n");
    const Settings s = loadSettings(file(), kMetrics);
    EXPECT_TRUE(s.logMode);
    EXPECT_TRUE(s.savePositions);
    EXPECT_EQ(s.positions.toolTop, 2025);
    EXPECT_EQ(s.positions.toolLeft, 10672);
    EXPECT_EQ(s.positions.eqTop, 700);
    EXPECT_EQ(s.positions.monLeft, 1000);
    EXPECT_EQ(test::readText(file()),
              "[Monitor mode]\nLog. mode=True\n[Save windows position]\nSave=True\n"
              "[Tool window position]\nTop= 2025\nLeft= 10672\n"
              "[Equalizer window position]\nTop= 700\nLeft= 800\n"
              "[Monitor window position]\nTop= 900\nLeft= 1000\n");
}

TEST_F(SettingsFile, PositionsBeyondSixteenBitsAreHeldAtTheirEnds) {
    // The equaliser's default left is the tool window's left less 650: from a
    // huge negative value that must neither overflow nor leave the 16-bit range.
    write("[Tool window position]\nTop= 99999999999\nLeft= -2147483648\n");
    const Settings s = loadSettings(file(), kMetrics);
    EXPECT_EQ(s.positions.toolTop, 32767);
    EXPECT_EQ(s.positions.toolLeft, -32768);
    EXPECT_EQ(s.positions.eqLeft, -32768);
}

TEST_F(SettingsFile, OnlyTheExactTextTrueIsTrueAndOtherTextsStay) {
    write("[Monitor mode]\nLog. mode=true\n[Save windows position]\nSave=TRUE\n");
    const Settings s = loadSettings(file(), kMetrics);
    EXPECT_FALSE(s.logMode);
    EXPECT_FALSE(s.savePositions);
    const std::string text = test::readText(file());
    EXPECT_NE(text.find("Log. mode=true\n"), std::string::npos);
    EXPECT_NE(text.find("Save=TRUE\n"), std::string::npos);
}

TEST_F(SettingsFile, AMissingSaveKeyIsWrittenBeforeAnyPosition) {
    write("[Monitor mode]\nLog. mode=False\n");
    (void)loadSettings(file(), kMetrics);
    const std::string text = test::readText(file());
    EXPECT_EQ(text.find("[Save windows position]\nSave=False\n"), 32u);
    EXPECT_LT(text.find("Save=False"), text.find("[Tool window position]"));
}

TEST_F(SettingsFile, SavingWithPositionsWritesTheirOrderAndTheMode) {
    (void)loadSettings(file(), kMetrics);
    Settings s;
    s.logMode = true;
    s.savePositions = true;
    s.positions = {1575, 2400, 2610, 3975, -15, 7000};
    saveSettings(file(), s);
    EXPECT_EQ(test::readText(file()),
              "[Monitor mode]\nLog. mode=True\n\n[Save windows position]\nSave=True\n\n"
              "[Tool window position]\nTop= 1575\nLeft= 2400\n\n"
              "[Equalizer window position]\nTop= 2610\nLeft= 3975\n\n"
              "[Monitor window position]\nTop=-15\nLeft= 7000\n");
}

TEST_F(SettingsFile, SavingWithoutPositionsLeavesThemAsTheyWere) {
    (void)loadSettings(file(), kMetrics);
    Settings s;
    s.logMode = true;
    s.savePositions = false;
    s.positions = {1, 2, 3, 4, 5, 6};
    saveSettings(file(), s);
    std::string expected = kFirstStart;
    expected.replace(expected.find("Log. mode=False"), 15, "Log. mode=True");
    EXPECT_EQ(test::readText(file()), expected);
}

TEST_F(SettingsFile, UnusableFilesGiveTheDefaults) {
    struct Row {
        const char *name;
        std::string content;
    };
    const Row rows[] = {
        {"binary garbage", std::string("\0\xff[\n=\x01]]==\n[", 12)},
        {"only brackets", "[[[[\n]]]]\n[=]\n"},
        {"keys without sections", "Top=5\nLeft=6\n"},
    };
    for (const Row &row : rows) {
        write(row.content);
        const Settings s = loadSettings(file(), kMetrics);
        EXPECT_FALSE(s.logMode) << row.name;
        EXPECT_EQ(s.positions.toolTop, 2025) << row.name;
        EXPECT_EQ(s.positions.monLeft, 12982) << row.name;
    }
    std::filesystem::remove(file());
    std::filesystem::create_directory(file());
    const Settings s = loadSettings(file(), kMetrics);
    EXPECT_EQ(s.positions.eqLeft, 10022) << "a folder in the file's place";
}

TEST_F(SettingsFile, TheEngineerTextIsReadButNeverWritten) {
    write("[Engineer]\nName= Ada Lovelace \n");
    EXPECT_EQ(loadSettings(file(), kMetrics).engineerText, "Ada Lovelace");
    std::filesystem::remove(file());
    EXPECT_EQ(loadSettings(file(), kMetrics).engineerText, "");
    EXPECT_EQ(test::readText(file()).find("Engineer"), std::string::npos);
}

}  // namespace
}  // namespace velmora
