// SPDX-License-Identifier: GPL-3.0-or-later
// TONARIA.INI: first start, defaults, reading back, saving at exit.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <optional>

#include "settings/settings.h"
#include "testfiles.h"
#include "unprivileged.h"

namespace velmora {
namespace {

// 1920 x 1080 pixels; the tool window's outer width makes a half twip.
constexpr SettingsMetrics kMetrics{28800, 16200, 7455, 900, 2760};

// A positive coordinate has a space after the equals sign, where a negative one has its minus.
// Blank lines stand between sections but not after the last, and the tests compare this text byte
// for byte.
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
    // 28800 / 2 is 14400 and 7455 / 2 is 3727.5, so the exact result is 10672.5. A tie goes to the
    // even neighbour; rounding half up would give 10673.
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

// Zero counts as not set, and a window's two coordinates are judged together: Left= 0 makes the
// load drop Top= 500 as well and take the pair 2025, 10672. The other windows keep their own
// values.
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
    // The replaced pair goes back into the file during the load, not at exit. This input has no
    // blank lines between its sections and none are added: values change in place and the layout
    // stays.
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
    // 99999999999 does not fit 32 bits either, so the limit has to take hold while the number is
    // parsed; a plain conversion to int could go wrong before any clamping.
    const Settings s = loadSettings(file(), kMetrics);
    EXPECT_EQ(s.positions.toolTop, 32767);
    EXPECT_EQ(s.positions.toolLeft, -32768);
    // Even from the held -32768, taking 650 gives -33418, which has to be held again.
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
    // The members run top before left, for the tool window, the equaliser and the monitor in turn.
    // Swapping two would still compile, so the text expected below is what pins their order.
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
    // The explicit length of 12 keeps the first row whole: built from the pointer alone, the
    // string would end at its leading zero byte. In the last row Top=5 belongs to no section and
    // must not be taken for a window's coordinate.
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
    // With the file gone, the load writes a new one with the defaults. The engineer's section is
    // not among them, so an empty text comes back and nothing about it appears in the file.
    std::filesystem::remove(file());
    EXPECT_EQ(loadSettings(file(), kMetrics).engineerText, "");
    EXPECT_EQ(test::readText(file()).find("Engineer"), std::string::npos);
}

TEST_F(SettingsFile, PositionsAreHeldToSixteenBitsWhenWrittenAsWhenRead) {
    (void)loadSettings(file(), kMetrics);
    Settings s;
    s.savePositions = true;
    // 37500 is 2500 px at 15 twips each and is held at 32767; -40000 is held at -32768; the last
    // value sits on the limit itself.
    s.positions = {2025, 37500, 3125, -40000, 3125, 32767};  // a window right of 2184 px at 15 twips each
    saveSettings(file(), s);
    const std::string text = test::readText(file());
    EXPECT_NE(text.find("[Tool window position]\nTop= 2025\nLeft= 32767\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Equalizer window position]\nTop= 3125\nLeft=-32768\n"), std::string::npos) << text;
    const Settings back = loadSettings(file(), kMetrics);
    EXPECT_EQ(back.positions.toolLeft, 32767);
    EXPECT_EQ(back.positions.eqLeft, -32768);
    EXPECT_EQ(test::readText(file()), text) << "what was written reads back the same";
}

// --- One read and one write at each point ---------------------------------------

// Counts the files renamed into place under `name` in `folder` while it lives.
// The renames out of the staging names are watched too: each has its own
// name, so the kernel cannot fold successive renames into one event.
class RenamesInto {
public:
    // The watch is on the folder, because a rename puts a new file under the name and a watch on
    // the old file would stay with that one. Earlier renames are not seen, so create the object
    // just before the calls to be counted. IN_NONBLOCK makes the read in count() fail, not wait,
    // once the queue is empty.
    RenamesInto(const std::filesystem::path &folder, std::string name)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(std::move(name)) {
        EXPECT_GE(::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_MOVED_FROM), 0);
    }
    ~RenamesInto() { ::close(fd_); }
    RenamesInto(const RenamesInto &) = delete;
    RenamesInto &operator=(const RenamesInto &) = delete;
    // Drains the waiting events into a running total: the result covers the object's whole life,
    // not the time since the last call. The kernel queues the event during the rename, so a count
    // taken after the write has returned needs no waiting.
    int count() {
        // Events are read in place, hence the alignment. One event with the longest name takes 16
        // + 256 bytes, and a read hands over whole events only.
        alignas(inotify_event) char buffer[8192];
        for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;)
            for (char *at = buffer; at < buffer + got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                // len is 0 for an event without a name, so it is tested first. The IN_MOVED_FROM
                // events pass through here uncounted.
                if ((event->mask & IN_MOVED_TO) != 0 && event->len > 0 && name_ == event->name) ++seen_;
                at += sizeof(inotify_event) + event->len;
            }
        return seen_;
    }

private:
    int fd_;
    std::string name_;
    int seen_ = 0;
};

// One starting file and what it must hold after a load and then after a save. writesAtStart is 0
// where the load has nothing to add, and 1 however many values it adds.
struct ByteRow {
    const char *name;
    std::optional<std::string> before;  // nothing: no file
    std::string afterStart;
    std::string afterEnd;  // after saving kSaved
    int writesAtStart;
};

constexpr const char *kSavedAfterFirstStart =
    "[Monitor mode]\nLog. mode=True\n\n[Save windows position]\nSave=True\n\n"
    "[Tool window position]\nTop= 1575\nLeft= 2400\n\n"
    "[Equalizer window position]\nTop= 2610\nLeft= 3975\n\n"
    "[Monitor window position]\nTop=-15\nLeft= 7000\n";

// The bytes the program has always written, byte for byte, from a first start,
// a partial file and odd ones (carriage returns, no last newline, letter case,
// blank lines, an empty value, a section twice), to the end.
TEST_F(SettingsFile, EachStartAndEachEndWritesTheFileOnceWithTheSameBytes) {
    // In the odd file, Top = 0 brings in the tool window's default pair: both lines are rewritten
    // in the program's spelling with a plain line end, while the header keeps its case and
    // carriage return. The empty Save becomes False. In the doubled section, Top stands in one
    // half and Left in the other, so the load adds neither; the save puts both into the first half
    // and leaves Left= 1000 in the second.
    const ByteRow rows[] = {
        {"first start", std::nullopt, kFirstStart, kSavedAfterFirstStart, 1},
        {"complete file", std::string(kFirstStart), kFirstStart, kSavedAfterFirstStart, 0},
        {"partial file",
         std::string("[Monitor mode]\nLog. mode=True\n"),
         "[Monitor mode]\nLog. mode=True\n\n[Save windows position]\nSave=False\n\n"
         "[Tool window position]\nTop= 2025\nLeft= 10672\n\n"
         "[Equalizer window position]\nTop= 3125\nLeft= 10022\n\n"
         "[Monitor window position]\nTop= 3125\nLeft= 12982\n",
         kSavedAfterFirstStart,
         1},
        {"odd file",
         std::string(
             "; notes\r\n[tool WINDOW position]\r\nTop = 0\r\nleft=7\r\n[Save windows position]\n\n\nSave=\n"
             "[Monitor mode]\r\nLog. mode=true"),
         "; notes\r\n[tool WINDOW position]\r\nTop= 2025\nLeft= 10672\n[Save windows "
         "position]\n\n\nSave=False\n"
         "[Monitor mode]\r\nLog. mode=true\n\n"
         "[Equalizer window position]\nTop= 3125\nLeft= 10022\n\n"
         "[Monitor window position]\nTop= 3125\nLeft= 12982\n",
         "; notes\r\n[tool WINDOW position]\r\nTop= 1575\nLeft= 2400\n[Save windows "
         "position]\n\n\nSave=True\n"
         "[Monitor mode]\r\nLog. mode=True\n\n"
         "[Equalizer window position]\nTop= 2610\nLeft= 3975\n\n"
         "[Monitor window position]\nTop=-15\nLeft= 7000\n",
         1},
        {"a section twice",
         std::string("[Engineer]\nName=Ada\n\n[Monitor window position]\nTop= 900\n[Other]\nx=1\n"
                     "[Monitor window position]\nLeft= 1000\n"),
         "[Engineer]\nName=Ada\n\n[Monitor window position]\nTop= 900\n[Other]\nx=1\n"
         "[Monitor window position]\nLeft= 1000\n\n"
         "[Monitor mode]\nLog. mode=False\n\n[Save windows position]\nSave=False\n\n"
         "[Tool window position]\nTop= 2025\nLeft= 10672\n\n"
         "[Equalizer window position]\nTop= 3125\nLeft= 10022\n",
         "[Engineer]\nName=Ada\n\n[Monitor window position]\nTop=-15\nLeft= 7000\n[Other]\nx=1\n"
         "[Monitor window position]\nLeft= 1000\n\n"
         "[Monitor mode]\nLog. mode=True\n\n[Save windows position]\nSave=True\n\n"
         "[Tool window position]\nTop= 1575\nLeft= 2400\n\n"
         "[Equalizer window position]\nTop= 2610\nLeft= 3975\n",
         1},
    };
    Settings saved;
    saved.logMode = true;
    saved.savePositions = true;
    saved.positions = {1575, 2400, 2610, 3975, -15, 7000};
    for (const ByteRow &row : rows) {
        std::filesystem::remove(file());
        if (row.before) write(*row.before);
        RenamesInto writes(root, kSettingsFileName);
        (void)loadSettings(file(), kMetrics);
        EXPECT_EQ(test::readText(file()), row.afterStart) << row.name;
        // count() adds up over both steps: a first start gives 1 and then 2, a complete file 0 and
        // then 1.
        EXPECT_EQ(writes.count(), row.writesAtStart) << row.name << ": whole-file writes at the start";
        saveSettings(file(), saved);
        EXPECT_EQ(test::readText(file()), row.afterEnd) << row.name;
        EXPECT_EQ(writes.count(), row.writesAtStart + 1) << row.name << ": whole-file writes at the end";
    }
}

TEST_F(SettingsFile, WhatWasPutIntoTheFileWhileRunningStaysAtTheEnd) {
    (void)loadSettings(file(), kMetrics);
    write(std::string(kFirstStart) + "\n[Engineer]\nName=Ada\n");
    // The save has to work from the file as it is now, not from what the load saw; otherwise the
    // section added in between would be lost.
    saveSettings(file(), Settings{});
    EXPECT_EQ(readEngineerText(file()), "Ada");
}

// The program's own additions: the "Show spectrum" switch and the audition
// window's position, absent until used or found in the file.
TEST_F(SettingsFile, OnlyTheExactTrueShowsTheSpectrum) {
    struct Row {
        const char *name;
        const char *text;
        std::optional<bool> shown;
    };
    // There are three outcomes, not two: no section gives an empty optional, while a section with
    // a text other than True gives false. Show under [Monitor mode] belongs to another section and
    // does not count.
    const Row rows[] = {{"no section", "[Monitor mode]\nShow=True\n", std::nullopt},
                        {"exact True", "[Spectrum]\nShow=True\n", true},
                        {"names in any case", "[spectrum]\nshow = True\n", true},
                        {"other case of the value", "[Spectrum]\nShow=true\n", false},
                        {"empty value", "[Spectrum]\nShow=\n", false}};
    for (const Row &row : rows) {
        write(row.text);
        EXPECT_EQ(loadSettings(file(), kMetrics).showSpectrum, row.shown) << row.name;
    }
}

TEST_F(SettingsFile, AdditionsNeverUsedLeaveTheFileByteForByte) {
    (void)loadSettings(file(), kMetrics);
    Settings saved;
    saved.logMode = true;
    saved.savePositions = true;
    saved.positions = {1575, 2400, 2610, 3975, -15, 7000};
    // An empty optional must cause no write: storing false for it would add a [Spectrum] section
    // to a file that never had one.
    saveSettings(file(), saved);
    EXPECT_EQ(test::readText(file()), kSavedAfterFirstStart);
    const Settings again = loadSettings(file(), kMetrics);
    EXPECT_FALSE(again.showSpectrum.has_value());
    EXPECT_FALSE(again.auditionPosition.has_value());
    EXPECT_EQ(test::readText(file()), kSavedAfterFirstStart) << "the load writes none of them";
}

TEST_F(SettingsFile, AdditionsOnceUsedRoundTripInTheEndsOneWrite) {
    Settings saved = loadSettings(file(), kMetrics);
    // The audition place is stored only along with the other positions, so this switch has to be
    // on.
    saved.savePositions = true;
    saved.showSpectrum = true;
    saved.auditionPosition = WindowPlace{1200, -30};
    // Watching starts after the first load, whose own write would otherwise make the count 2.
    RenamesInto writes(root, kSettingsFileName);
    saveSettings(file(), saved);
    EXPECT_EQ(writes.count(), 1) << "positions, mode and switch in one whole-file write";
    const std::string text = test::readText(file());
    EXPECT_NE(text.find("[Monitor window position]\nTop= 3125\nLeft= 12982\n\n"
                        "[Audition window position]\nTop= 1200\nLeft=-30\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n\n[Spectrum]\nShow=True\n"), std::string::npos) << text;

    Settings loaded = loadSettings(file(), kMetrics);
    EXPECT_EQ(loaded.showSpectrum, true);
    ASSERT_TRUE(loaded.auditionPosition.has_value());
    EXPECT_EQ(loaded.auditionPosition->top, 1200);
    EXPECT_EQ(loaded.auditionPosition->left, -30);

    // The two switches go off together but act differently: false is written over the stored True,
    // while savePositions being off leaves the audition place untouched.
    loaded.showSpectrum = false;
    loaded.savePositions = false;
    saveSettings(file(), loaded);
    const Settings off = loadSettings(file(), kMetrics);
    EXPECT_EQ(off.showSpectrum, false) << "once stored, switching off is kept too";
    ASSERT_TRUE(off.auditionPosition.has_value())
        << "without Save windows position the place stays as it was";
    EXPECT_EQ(off.auditionPosition->top, 1200);
}

TEST_F(SettingsFile, AnAuditionPositionWithAZeroCoordinateIsNone) {
    write("[Audition window position]\nTop= 0\nLeft= 900\n");
    // Zero means not set here as well, but this window has no default to fall back on, so the
    // whole pair is dropped, Left= 900 included.
    EXPECT_FALSE(loadSettings(file(), kMetrics).auditionPosition.has_value());
}

TEST_F(SettingsFile, AFileThatCannotBeReadIsNotWrittenOver) {
    // No permission stops root from reading: this part runs as an ordinary user.
    const test::UnprivilegedFolder place;
    const std::filesystem::path unreadable = place / kSettingsFileName;
    const std::string text = "[Engineer]\nName=Ada\n";
    test::runUnprivileged([&] {
        test::writeBytes(unreadable, test::Bytes(text.begin(), text.end()));
        // Write permission stays while read permission goes, so the file's mode would not stop a
        // load that tried to write its defaults over the content.
        std::filesystem::permissions(unreadable, std::filesystem::perms::owner_write);
        const Settings s = loadSettings(unreadable, kMetrics);
        EXPECT_EQ(s.positions.toolTop, 2025);
        std::filesystem::permissions(
            unreadable, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        EXPECT_EQ(test::readText(unreadable), text);
    });
}

}  // namespace
}  // namespace velmora
