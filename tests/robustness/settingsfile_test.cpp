// SPDX-License-Identifier: GPL-3.0-or-later
// Settings files that are missing, empty, garbage, huge, out of range, a
// folder or read-only: the program starts with the defaults or with what it
// could read, ends without a crash, and leaves a file it can read again.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "rig.h"
#include "robustsupport.h"

namespace velmora::robust {
namespace {

struct Positions {
    TwipsPoint tool, equaliser, monitor;
};

// The defaults on kScreen: the tool window centred at an eighth of the
// height, the equaliser below it 650 further left, the monitor to its right.
const Positions kDefaults{TwipsPoint{4800, 1800}, TwipsPoint{4150, 3200}, TwipsPoint{14550, 3200}};
const Positions kWritten{TwipsPoint{3000, 1575}, TwipsPoint{2350, 4200}, TwipsPoint{-9000, 4200}};

constexpr const char *kWrittenFile =
    "[Monitor mode]\nLog. mode=True\n[Save windows position]\nSave=True\n"
    "[Tool window position]\nTop= 1575\nLeft= 3000\n"
    "[Equalizer window position]\nTop= 4200\nLeft= 2350\n"
    "[Monitor window position]\nTop= 4200\nLeft=-9000\n";

struct SettingsRow {
    std::string name;
    std::function<void(const fs::path &file)> prepare;
    bool logMode = false;
    bool savePositions = false;
    Positions positions = kDefaults;
    bool staysFolder = false;  // the settings path is a folder and must stay one
};

void PrintTo(const SettingsRow &row, std::ostream *out) {
    *out << row.name;
}

void writeText(const fs::path &file, const std::string &text) {
    writeBytes(file, Bytes(text.begin(), text.end()));
}

Bytes garbage(std::size_t size) {
    Bytes b(size);
    std::uint32_t x = 7;
    for (auto &c : b) {
        x = x * 1103515245u + 12345u;
        c = static_cast<std::uint8_t>(x >> 23);
    }
    return b;
}

std::vector<SettingsRow> rows() {
    return {
        {"missing", [](const fs::path &) {}},
        {"empty", [](const fs::path &f) { writeText(f, ""); }},
        {"binary_garbage", [](const fs::path &f) { writeBytes(f, garbage(4096)); }},
        {"garbage_then_values",
         [](const fs::path &f) {
             Bytes b = garbage(2000);
             b.push_back('\n');
             const std::string text = kWrittenFile;
             b.insert(b.end(), text.begin(), text.end());
             writeBytes(f, b);
         },
         true,
         true,
         kWritten},
        {"huge_file_of_comments_then_values",
         [](const fs::path &f) {
             std::string text;
             text.reserve(9u << 20);
             while (text.size() < (8u << 20))
                 text += "; a comment line that goes on and on to make the file large\n";
             writeText(f, text + kWrittenFile);
         },
         true,
         true,
         kWritten},
        {"huge_single_line", [](const fs::path &f) { writeText(f, std::string(4u << 20, 'x')); }},
        // Only the exact texts count as true; a number reads up to its first
        // non-digit and is held to the 16-bit range of a position.
        {"values_out_of_range",
         [](const fs::path &f) {
             writeText(f,
                       "[Monitor mode]\nLog. mode=TRUE\n[Save windows position]\nSave=1\n"
                       "[Tool window position]\nTop=99999999999999999999\nLeft=-99999999999999999999\n"
                       "[Equalizer window position]\nTop= 12x\nLeft=+4150\n"
                       "[Monitor window position]\nTop=0x7FFF\nLeft=77\n");
         },
         false,
         false,
         {TwipsPoint{INT16_MIN, INT16_MAX}, TwipsPoint{4150, 12}, TwipsPoint{14550, INT16_MAX}}},
        // The equaliser's and the monitor's defaults reckoned from a tool
        // position at the ends of the range: held to 16 bits as well, with no
        // arithmetic overflow (the sanitizer build tells) and read back the same.
        {"defaults_reckoned_from_extreme_positions",
         [](const fs::path &f) {
             writeText(f, "[Tool window position]\nTop=99999999999999999999\nLeft=-99999999999999999999\n");
         },
         false,
         false,
         {TwipsPoint{INT16_MIN, INT16_MAX},
          TwipsPoint{INT16_MIN, INT16_MAX},
          TwipsPoint{INT16_MIN + 10400, INT16_MAX}}},
        {"a_folder_in_its_place",
         [](const fs::path &f) { fs::create_directory(f); },
         false,
         false,
         kDefaults,
         true},
        {"read_only_file",
         [](const fs::path &f) {
             writeText(f, kWrittenFile);
             ::chmod(f.c_str(), 0444);
         },
         true,
         true,
         kWritten},
    };
}

class SettingsFile : public ::testing::TestWithParam<SettingsRow> {
protected:
    TempFolder root;
    fs::path config = root / "config";
    fs::path file = config / "TONARIA.INI";
};

void expectPosition(const Program &p, WindowId window, TwipsPoint want, const char *name) {
    const TwipsPoint got = p.savedPosition(window);
    EXPECT_EQ(got.left, want.left) << name << " left";
    EXPECT_EQ(got.top, want.top) << name << " top";
}

TEST_P(SettingsFile, StartsWithWhatItCanReadAndEndsCleanly) {
    const SettingsRow &row = GetParam();
    fs::create_directories(config);
    ::chmod(config.c_str(), 0700);
    row.prepare(file);

    std::optional<Rig> rig;
    rig.emplace(environmentAt(config, root / "cache"));
    EXPECT_EQ(rig->program.logMode(), row.logMode);
    EXPECT_EQ(rig->program.savePositions(), row.savePositions);
    expectPosition(rig->program, WindowId::tool, row.positions.tool, "tool");
    expectPosition(rig->program, WindowId::equaliser, row.positions.equaliser, "equaliser");
    expectPosition(rig->program, WindowId::monitor, row.positions.monitor, "monitor");
    // The windows stand where they were placed when the program ends.
    const WindowId windows[] = {WindowId::tool, WindowId::equaliser, WindowId::monitor};
    for (const WindowId w : windows) rig->ui.positions[w] = rig->program.savedPosition(w);
    EXPECT_TRUE(rig->program.closeRequested());

    if (row.staysFolder) {
        EXPECT_TRUE(fs::is_directory(file));
        return;
    }
    // What the start and the end wrote reads back: a second start sees the same.
    Rig again(environmentAt(config, root / "cache"));
    EXPECT_EQ(again.program.logMode(), row.logMode);
    EXPECT_EQ(again.program.savePositions(), row.savePositions);
    const char *names[] = {"tool", "equaliser", "monitor"};
    for (int i = 0; i < 3; ++i)
        expectPosition(again.program, windows[i], rig->program.savedPosition(windows[i]), names[i]);
}

INSTANTIATE_TEST_SUITE_P(Rows, SettingsFile, ::testing::ValuesIn(rows()),
                         [](const auto &row) { return row.param.name; });

}  // namespace
}  // namespace velmora::robust
