// SPDX-License-Identifier: GPL-3.0-or-later
// Settings files that are missing, empty, garbage, huge, out of range, a
// folder, read-only, a FIFO or a device: the program starts with the
// defaults or with what it could read, ends without a crash, and leaves a
// file it can read again; what is no settings file it leaves as it is, and
// the batch reads the file only when a run needs it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "fifowatch.h"
#include "rig.h"
#include "robustsupport.h"
#include "settings/profile.h"

extern char **environ;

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
    bool untouched = false;    // no settings file: it stays as it is, of whatever kind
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

// Comment lines of at least `size` bytes in all.
std::string comments(std::size_t size) {
    std::string text;
    text.reserve(size + 100);
    while (text.size() < size) text += "; a comment line that goes on and on to make the file large\n";
    return text;
}

// `text` followed by a comment that makes it `size` bytes long.
std::string paddedTo(const std::string &text, std::size_t size) {
    std::string padded = text + ";";
    padded.append(size - padded.size() - 1, 'x').push_back('\n');
    return padded;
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
        // Larger than any settings file: neither read nor written.
        {"huge_file_of_comments_then_values",
         [](const fs::path &f) { writeText(f, comments(8u << 20) + kWrittenFile); },
         false,
         false,
         kDefaults,
         false,
         true},
        {"huge_single_line",
         [](const fs::path &f) { writeText(f, std::string(4u << 20, 'x')); },
         false,
         false,
         kDefaults,
         false,
         true},
        {"values_then_one_byte_more_than_the_largest_settings_file",
         [](const fs::path &f) { writeText(f, paddedTo(kWrittenFile, kLargestProfileFile + 1)); },
         false,
         false,
         kDefaults,
         false,
         true},
        {"values_in_the_largest_settings_file",
         [](const fs::path &f) { writeText(f, paddedTo(kWrittenFile, kLargestProfileFile)); },
         true,
         true,
         kWritten},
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
        {"a_fifo_in_its_place",
         [](const fs::path &f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
         false,
         false,
         kDefaults,
         false,
         true},
        {"a_link_to_dev_zero",
         [](const fs::path &f) { fs::create_symlink("/dev/zero", f); },
         false,
         false,
         kDefaults,
         false,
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
    const Entry before = snapshot(config)["TONARIA.INI"];

    std::optional<Rig> rig;
    EXPECT_FALSE(stepWaitedOnFifo(file, [&] { rig.emplace(environmentAt(config, root / "cache")); }))
        << "the start waited for a writer to come";
    EXPECT_EQ(rig->program.logMode(), row.logMode);
    EXPECT_EQ(rig->program.savePositions(), row.savePositions);
    expectPosition(rig->program, WindowId::tool, row.positions.tool, "tool");
    expectPosition(rig->program, WindowId::equaliser, row.positions.equaliser, "equaliser");
    expectPosition(rig->program, WindowId::monitor, row.positions.monitor, "monitor");
    // The windows stand where they were placed when the program ends.
    const WindowId windows[] = {WindowId::tool, WindowId::equaliser, WindowId::monitor};
    for (const WindowId w : windows) rig->ui.positions[w] = rig->program.savedPosition(w);
    bool closed = false;
    EXPECT_FALSE(stepWaitedOnFifo(file, [&] { closed = rig->program.closeRequested(); }))
        << "the end waited for a writer to come";
    EXPECT_TRUE(closed);

    if (row.untouched) {
        EXPECT_EQ(snapshot(config)["TONARIA.INI"], before) << "what is no settings file was written over";
    }
    if (row.staysFolder) {
        EXPECT_TRUE(fs::is_directory(file));
        return;
    }
    // What the start and the end wrote reads back: a second start sees the same.
    std::optional<Rig> again;
    EXPECT_FALSE(stepWaitedOnFifo(file, [&] { again.emplace(environmentAt(config, root / "cache")); }));
    EXPECT_EQ(again->program.logMode(), row.logMode);
    EXPECT_EQ(again->program.savePositions(), row.savePositions);
    const char *names[] = {"tool", "equaliser", "monitor"};
    for (int i = 0; i < 3; ++i)
        expectPosition(again->program, windows[i], rig->program.savedPosition(windows[i]), names[i]);
}

INSTANTIATE_TEST_SUITE_P(Rows, SettingsFile, ::testing::ValuesIn(rows()),
                         [](const auto &row) { return row.param.name; });

// --- What a whole run says of a file that is no settings file ----------------------

// What stands at TONARIA.INI, and why it is not read.
struct RefusedFileRow {
    std::string name;
    std::function<void(const fs::path &file)> prepare;
    std::string why;
};

// Who starts: the program (start and end), or the batch with `args` (INPUT and OUTPUT filled in).
struct StarterRow {
    std::string name;
    std::vector<std::string> args;  // empty: the program
    bool readsSettings;
};

struct RefusedFileCase {
    RefusedFileRow file;
    StarterRow starter;
};

void PrintTo(const RefusedFileCase &c, std::ostream *out) {
    *out << c.file.name << " for " << c.starter.name;
}

class NoSettingsFile : public ::testing::TestWithParam<RefusedFileCase> {
protected:
    // Runs `argv` with HOME and the XDG folders in `root`; its exit status
    // in `status`, its standard error in `errors`. True when it waited in
    // the open of the settings file.
    bool run(const std::vector<std::string> &argv, int &status, std::string &errors) const {
        std::vector<std::string> env{"HOME=" + root.path().string(),
                                     "XDG_CONFIG_HOME=" + (root / "xdg").string(),
                                     "XDG_CACHE_HOME=" + (root / "cache").string()};
        for (char **e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (!entry.starts_with("HOME=") && !entry.starts_with("XDG_")) env.push_back(entry);
        }
        std::vector<char *> args, envp;
        for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string &e : env) envp.push_back(const_cast<char *>(e.c_str()));
        envp.push_back(nullptr);
        const fs::path log = root / "errors.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0) << argv[0];
        if (spawned != 0) return false;
        const bool waited = childWaitedOnFifo(pid, file, status);
        const Bytes text = readBytes(log);
        errors.assign(text.begin(), text.end());
        return waited;
    }

    TempFolder root;
    fs::path config = root / "xdg" / "velmora12";
    fs::path file = config / "TONARIA.INI";
};

TEST_P(NoSettingsFile, IsSaidOnceWhenReadAndLeftAsItIs) {
    const RefusedFileCase &c = GetParam();
    fs::create_directories(config);
    ::chmod(config.c_str(), 0700);
    c.file.prepare(file);
    const Entry before = snapshot(config)["TONARIA.INI"];
    const fs::path input = root / "in.wav", output = root / "out.wav";
    writeBytes(input, canonicalWave(Format{}, testSignal(2000)));
    std::vector<std::string> argv;
    if (c.starter.args.empty()) {
        argv = {VELMORA_SETTINGS_HELPER, config.string(), (root / "cache").string()};
    } else {
        argv = {VELMORA_BATCH};
        for (const std::string &a : c.starter.args)
            argv.push_back(a == "INPUT" ? input.string() : a == "OUTPUT" ? output.string() : a);
    }
    int status = -1;
    std::string errors;
    EXPECT_FALSE(run(argv, status, errors)) << "waited for a writer to come";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << errors;
    const std::string said = fs::path(argv[0]).filename().string() + ": " + file.string() + ": " +
                             c.file.why + "; it is neither read nor written\n";
    EXPECT_EQ(errors, c.starter.readsSettings ? said : std::string());
    EXPECT_EQ(snapshot(config)["TONARIA.INI"], before);
}

std::vector<RefusedFileCase> refusedFileCases() {
    const RefusedFileRow files[] = {
        {"a_fifo", [](const fs::path &f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "not a regular file"},
        {"a_link_to_dev_zero",
         [](const fs::path &f) { fs::create_symlink("/dev/zero", f); },
         "not a regular file"},
        {"two_megabytes",
         [](const fs::path &f) { writeText(f, std::string("[Engineer]\nName=Ada\n") + comments(2u << 20)); },
         "larger than 1 MB"},
    };
    const StarterRow starters[] = {
        {"the_program", {}, true},
        {"the_batch", {"-g", "6", "-o", "OUTPUT", "INPUT"}, true},
        {"the_batch_with_an_engineer", {"-g", "6", "--engineer", "Ada", "-o", "OUTPUT", "INPUT"}, false},
        {"the_batchs_information", {"--info", "INPUT"}, false},
    };
    std::vector<RefusedFileCase> all;
    for (const RefusedFileRow &f : files)
        for (const StarterRow &starter : starters) all.push_back({f, starter});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Rows, NoSettingsFile, ::testing::ValuesIn(refusedFileCases()), [](const auto &row) {
    return row.param.file.name + "_for_" + row.param.starter.name;
});

}  // namespace
}  // namespace velmora::robust
