// SPDX-License-Identifier: GPL-3.0-or-later
// Faults of the machine during a run and a save: a full disk, a kill at any
// moment of Save and Save As, a source on another file system, in a
// read-only folder or behind a symbolic link, and two instances at once.
// Whatever happens, the source is the whole old or the whole new file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "files/versionfiles.h"
#include "rig.h"
#include "robustsupport.h"
#include "unprivileged.h"

namespace velmora::robust {
namespace {

using namespace std::chrono_literals;

Bytes stereoFile(std::size_t frames, std::uint32_t seed = 5) {
    Format f;
    f.channels = 2;
    return canonicalWave(f, testSignal(frames * 2, seed));
}

std::string joined(const std::vector<std::string> &names) {
    std::string out;
    for (const std::string &n : names) out += n + " ";
    return out;
}

class Faults : public ::testing::Test {
protected:
    TempFolder root;
    fs::path config = root / "config";
    fs::path cache = root / "cache";
    fs::path files = root / "files";
    void SetUp() override { fs::create_directories(files); }
};

// --- A full disk --------------------------------------------------------

// Files may grow to `limit` bytes while it lives; a write past it fails with
// EFBIG (SIGXFSZ is ignored), as on a disk that has just filled up.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &savedAction_);
        rlimit tight = saved_;
        tight.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &tight);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::sigaction(SIGXFSZ, &savedAction_, nullptr);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit saved_{};
    struct sigaction savedAction_ {};
};

TEST_F(Faults, FullDiskDuringARunKeepsTheVersionOnShow) {
    const fs::path source = files / "take.wav";
    const Bytes old = stereoFile(40000);
    writeBytes(source, old);
    Rig rig(environmentAt(config, cache));
    ASSERT_TRUE(rig.open(source));
    const std::string caption = rig.ui.caption();
    const std::size_t samplesEnd =
        old.size();  // a version is as long as the source, plus its information chunk
    const struct {
        const char *where;
        rlim_t room;
        const char *why;
    } moments[] = {{"in the header", 20, ": File too large"},
                   {"in the samples", samplesEnd / 2, ": the engine could not read the samples of "},
                   {"in the information chunk", samplesEnd + 40, ": File too large"}};
    for (const auto &moment : moments) {
        SCOPED_TRACE(moment.where);
        {
            FileSizeLimit limit(moment.room);
            EXPECT_FALSE(rig.run());
        }
        EXPECT_EQ(
            test::firstLineOf(rig.ui.messages.back()),
            (test::ShownMessage{"Could not write the new version", "ERROR !", MessageIcon::exclamation}));
        EXPECT_TRUE(
            test::secondLineOf(rig.ui.messages.back()).starts_with(rig.state().tempPath1 + moment.why))
            << rig.ui.messages.back().text;
        EXPECT_EQ(rig.state().currentVersion, 1);
        EXPECT_FALSE(rig.state().modified);
        EXPECT_EQ(rig.ui.caption(), caption);
        EXPECT_EQ(rig.ui.playerFile, source.string());
        EXPECT_EQ(readBytes(source), old);
        EXPECT_EQ(joined(namesIn(files)), "take.wav ");
        EXPECT_EQ(joined(namesIn(cache)), "instance" + std::to_string(::getpid()) + ".lock ")
            << "the failed run left a file";
    }

    // Once there is room again the same run goes through.
    EXPECT_TRUE(rig.run());
    EXPECT_EQ(rig.state().currentVersion, 2);
}

TEST_F(Faults, FullDiskDuringSaveAndSaveAsDamagesNothing) {
    const fs::path source = files / "take.wav";
    const fs::path other = files / "other.wav";
    const Bytes old = stereoFile(40000);
    const Bytes otherBytes = stereoFile(30000, 8);
    writeBytes(source, old);
    writeBytes(other, otherBytes);
    Rig rig(environmentAt(config, cache));
    ASSERT_TRUE(rig.open(source));
    ASSERT_TRUE(rig.run());
    const Bytes version = readBytes(rig.state().tempPath1);
    {
        FileSizeLimit limit(old.size() / 2);
        EXPECT_FALSE(rig.save());
        EXPECT_EQ(rig.ui.messages.back(),
                  (test::ShownMessage{"Could not save " + source.string() + "\ntake.wav: File too large",
                                      "ERROR !",
                                      MessageIcon::critical}));
        EXPECT_FALSE(rig.saveAs(other));
        EXPECT_EQ(rig.ui.messages.back(),
                  (test::ShownMessage{"Could not save " + other.string() + "\nother.wav: File too large",
                                      "ERROR !",
                                      MessageIcon::critical}));
    }
    EXPECT_EQ(readBytes(source), old);
    EXPECT_EQ(readBytes(other), otherBytes);
    EXPECT_EQ(joined(namesIn(files)), "other.wav take.wav ") << "no staging file is left";
    EXPECT_TRUE(rig.state().modified);
    EXPECT_EQ(rig.state().currentVersion, 2);
    EXPECT_EQ(readBytes(rig.state().tempPath1), version);

    EXPECT_TRUE(rig.save());
    EXPECT_EQ(readBytes(source), version);
}

TEST_F(Faults, FullDiskWhenSavingAtTheEndKeepsTheProgramAndItsRuns) {
    const fs::path source = files / "take.wav";
    const Bytes old = stereoFile(40000);
    writeBytes(source, old);
    Rig rig(environmentAt(config, cache));
    ASSERT_TRUE(rig.open(source));
    ASSERT_TRUE(rig.run());
    const Bytes version = readBytes(rig.state().tempPath1);
    rig.ui.messageAnswers = {MessageAnswer::yes, MessageAnswer::ok};
    {
        FileSizeLimit limit(old.size() / 2);
        EXPECT_FALSE(rig.program.closeRequested()) << "the end went on without the runs";
    }
    EXPECT_EQ(rig.ui.messages.back().text,
              "Could not save " + source.string() + "\ntake.wav: File too large");
    EXPECT_EQ(readBytes(source), old);
    EXPECT_EQ(readBytes(rig.state().tempPath1), version);

    rig.ui.messageAnswers = {MessageAnswer::yes};
    EXPECT_TRUE(rig.program.closeRequested());
    EXPECT_EQ(readBytes(source), version);
}

// --- Killed during Save and Save As ---------------------------------------

struct KillTally {
    int old = 0, whole = 0, rounds = 0;
};

class KillDuringSave : public Faults {
protected:
    fs::path source = files / "take.wav";
    Bytes old = stereoFile(250000);  // about 1 MB: a save takes a few milliseconds
    std::mt19937 random{20261222};

    int rounds() const {
        const char *text = std::getenv("VELMORA_KILL_ROUNDS");
        return text != nullptr ? std::max(1, std::atoi(text)) : 150;
    }

    // Starts an instance that has run once and waits for the word to save.
    std::unique_ptr<Child> readyInstance(const std::string &mode, const fs::path &target) {
        std::vector<std::string> argv{VELMORA_HELPER, mode, config.string(), cache.string(), source.string()};
        if (mode == "saveas") argv.push_back(target.string());
        auto child = std::make_unique<Child>(argv);
        const std::optional<std::string> line = child->readLine();
        EXPECT_EQ(line.value_or("(nothing)"), "ready");
        return child;
    }

    // The longest of three times from the word to "saved", without a kill.
    std::chrono::microseconds saveTime(const std::string &mode, const fs::path &target) {
        std::chrono::microseconds longest(200);
        for (int i = 0; i < 3; ++i) {
            writeBytes(source, old);
            auto child = readyInstance(mode, target);
            const auto start = std::chrono::steady_clock::now();
            child->send("s");
            EXPECT_EQ(child->readLine().value_or("(nothing)"), "saved");
            longest = std::max(longest,
                               std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now() - start));
            child->kill();
            child->wait();
        }
        return longest;
    }

    // One round: kill the instance somewhere between the word and a little
    // after the save's usual end; the new content is its first version file.
    void killRound(const std::string &mode, const fs::path &target, std::chrono::microseconds span,
                   Bytes &fresh) {
        auto child = readyInstance(mode, target);
        fresh = readBytes(versionPaths(cache, child->pid()).first);
        std::uniform_int_distribution<long> delay(0, span.count() * 13 / 10);
        const auto wait = std::chrono::microseconds(delay(random));
        child->send("s");
        std::this_thread::sleep_for(wait);
        child->kill();
        child->wait();
    }

    // Whatever killed instances left, a new start removes: from the cache,
    // and the staging files they had begun beside the files they saved.
    void expectLaterStartCleansUp(const std::string &keptFiles) {
        Rig later(environmentAt(config, cache));
        const std::string own = "instance" + std::to_string(::getpid()) + ".lock";
        EXPECT_EQ(joined(namesIn(cache)), own + " ") << "leftovers of killed instances in the cache";
        const std::vector<std::string> left = namesIn(files);
        EXPECT_EQ(joined(left), keptFiles)
            << left.size() << " files beside the saved ones, the first " << left.front();
        EXPECT_TRUE(later.program.closeRequested());
    }
};

// Hidden staging files named for `file` (".<name>.velmora-<pid>-<n>").
bool isStagingOf(const std::string &name, const std::string &file) {
    return name.rfind("." + file + ".", 0) == 0;
}

TEST_F(KillDuringSave, SourceIsAlwaysTheWholeOldOrTheWholeNewFile) {
    writeBytes(source, old);
    const auto span = saveTime("save", {});
    writeBytes(source, old);
    KillTally tally;
    Bytes fresh;
    for (int i = 0; i < rounds(); ++i) {
        killRound("save", {}, span, fresh);
        const Bytes now = readBytes(source);
        ASSERT_TRUE(now == old || now == fresh)
            << "round " << i << ": the source holds " << now.size() << " bytes";
        ++tally.rounds;
        if (now == old)
            ++tally.old;
        else
            ++tally.whole;
        for (const std::string &name : namesIn(files))
            ASSERT_TRUE(name == "take.wav" || isStagingOf(name, "take.wav")) << "round " << i << ": " << name;
        writeBytes(source, old);
    }
    EXPECT_GT(tally.old, 0) << "no kill came before the rename";
    EXPECT_GT(tally.whole, 0) << "no kill came after the rename";
    RecordProperty("kills", tally.rounds);
    RecordProperty("source_old", tally.old);
    RecordProperty("source_new", tally.whole);
    RecordProperty("staging_files_left", static_cast<int>(namesIn(files).size()) - 1);
    expectLaterStartCleansUp("take.wav ");
}

TEST_F(KillDuringSave, SaveAsTargetIsAlwaysItsOldSelfOrTheWholeCopy) {
    writeBytes(source, old);
    const fs::path target = files / "copy.wav";
    const Bytes before = stereoFile(1000, 4);
    writeBytes(target, before);
    const auto span = saveTime("saveas", target);
    writeBytes(target, before);
    KillTally tally;
    Bytes fresh;
    for (int i = 0; i < rounds(); ++i) {
        killRound("saveas", target, span, fresh);
        ASSERT_EQ(readBytes(source), old) << "Save As touched the source";
        const Bytes now = readBytes(target);
        ASSERT_TRUE(now == before || now == fresh)
            << "round " << i << ": the target holds " << now.size() << " bytes";
        ++tally.rounds;
        if (now == before)
            ++tally.old;
        else
            ++tally.whole;
        for (const std::string &name : namesIn(files))
            ASSERT_TRUE(name == "take.wav" || name == "copy.wav" || isStagingOf(name, "copy.wav")) << name;
        writeBytes(target, before);
    }
    EXPECT_GT(tally.old, 0);
    EXPECT_GT(tally.whole, 0);
    expectLaterStartCleansUp("copy.wav take.wav ");
}

// --- Odd places for the source ----------------------------------------------

TEST_F(Faults, SourceOnAnotherFileSystemIsSavedWhole) {
    if (!fs::is_directory("/dev/shm") || sameFileSystem("/dev/shm", root.path()))
        GTEST_SKIP() << "no second file system at /dev/shm";
    TempFolder elsewhere("/dev/shm");
    const fs::path source = elsewhere / "take.wav";
    writeBytes(source, stereoFile(20000));
    Rig rig(environmentAt(config, cache));
    ASSERT_TRUE(rig.open(source));
    ASSERT_TRUE(rig.run());
    ASSERT_TRUE(rig.run());
    const Bytes second = readBytes(rig.state().tempPath2);
    const fs::path copy = root / "copy.wav";
    EXPECT_TRUE(rig.saveAs(copy));
    EXPECT_EQ(readBytes(copy), second);
    EXPECT_TRUE(rig.save());
    EXPECT_EQ(readBytes(source), second);
    EXPECT_FALSE(fs::exists(rig.state().tempPath2)) << "the saved version leaves the cache";
    EXPECT_EQ(joined(namesIn(elsewhere.path())), "take.wav ");
}

TEST_F(Faults, SourceBehindASymbolicLinkIsReplacedWhereItLies) {
    const fs::path real = files / "real.wav";
    const fs::path link = files / "link.wav";
    const Bytes old = stereoFile(20000);
    writeBytes(real, old);
    fs::create_symlink("real.wav", link);
    Rig rig(environmentAt(config, cache));
    ASSERT_TRUE(rig.open(link));
    ASSERT_TRUE(rig.run());
    const Bytes version = readBytes(rig.state().tempPath1);

    // With the source on show, Save As onto the file the link points to is
    // Save As onto the source itself: refused, nothing written.
    rig.program.undo();
    ASSERT_EQ(rig.state().currentVersion, 1);
    EXPECT_FALSE(rig.saveAs(real));
    EXPECT_EQ(rig.ui.messages.back(),
              (test::ShownMessage{"Input File and Output are the same", "ERROR !", MessageIcon::critical}));
    EXPECT_EQ(readBytes(real), old);
    rig.program.redo();
    ASSERT_EQ(rig.state().currentVersion, 2);

    // Save follows the link: the file it points to gets the new content, the link stays.
    EXPECT_TRUE(rig.save());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "real.wav");
    EXPECT_EQ(readBytes(real), version);
    EXPECT_EQ(joined(namesIn(files)), "link.wav real.wav ");
}

TEST_F(Faults, ReadOnlySourceFolderRefusesSaveAndKeepsTheRuns) {
    // As root no permission would stop the save: the program runs as an
    // ordinary user, in a folder of its own that it can reach wherever
    // TMPDIR and the build tree lie.
    const test::UnprivilegedFolder place;
    const fs::path folder = place / "readonly";
    const fs::path source = folder / "take.wav";
    const fs::path writable = place / "writable";
    const Bytes old = stereoFile(20000);
    // The child binds its own copy of the libraries.
    const fs::path libraries = place / "libraries";
    fs::create_directories(libraries);
    for (const char *name : {"libtessaro12.so", "libgraph.so"})
        if (fs::exists(fs::path(VELMORA_LIBRARY_DIR) / name))
            fs::copy_file(fs::path(VELMORA_LIBRARY_DIR) / name, libraries / name);
    ProgramEnvironment environment = environmentAt(place / "config", place / "cache");
    environment.libraryDirs = {libraries};

    test::runUnprivileged([&] {
        fs::create_directories(folder);
        fs::create_directories(writable);
        writeBytes(source, old);
        ::chmod(source.c_str(), 0644);
        ::chmod(folder.c_str(), 0555);
        Rig rig(environment);
        ASSERT_TRUE(rig.open(source)) << rig.lastMessage();
        ASSERT_TRUE(rig.run()) << rig.lastMessage();
        const Bytes version = readBytes(rig.state().tempPath1);
        EXPECT_FALSE(rig.save());
        EXPECT_EQ(rig.lastMessage(), "Could not save " + source.string() + "\ntake.wav: Permission denied");
        EXPECT_EQ(readBytes(source), old);
        EXPECT_TRUE(rig.state().modified);
        EXPECT_EQ(rig.state().currentVersion, 2);
        EXPECT_EQ(readBytes(rig.state().tempPath1), version);
        EXPECT_TRUE(rig.saveAs(writable / "copy.wav")) << rig.lastMessage();
        EXPECT_EQ(readBytes(writable / "copy.wav"), version);
        EXPECT_EQ(joined(namesIn(folder)), "take.wav ") << "nothing is left in the folder";
    });
    EXPECT_EQ(readBytes(source), old);
}

// --- Private folders that cannot be used ------------------------------------------

// The cache (or settings) folder a start finds in place of its own private one.
struct FolderRow {
    std::string name;
    std::function<void(const fs::path &folder, const fs::path &elsewhere)> prepare;
    bool needsRoot = false;   // only root can give a folder to another user
    bool settingsToo = true;  // the settings folder may be a link to the user's own folder
};

void PrintTo(const FolderRow &row, std::ostream *out) {
    *out << row.name;
}

class UnusableFolders : public Faults, public ::testing::WithParamInterface<FolderRow> {};

// Nothing is written through or into such a folder: a run refuses with its
// text, the source stays, the settings are the defaults.
TEST_P(UnusableFolders, RunAndSettingsGoNowhere) {
    if (GetParam().needsRoot && ::geteuid() != 0) GTEST_SKIP() << "cannot give a folder away without root";
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere);
    writeBytes(elsewhere / "TONARIA.INI", Bytes{'x'});
    GetParam().prepare(cache, elsewhere);
    if (GetParam().settingsToo) GetParam().prepare(config, elsewhere);
    const Snapshot before = snapshot(elsewhere);
    const fs::path source = files / "take.wav";
    const Bytes old = stereoFile(3000);
    writeBytes(source, old);
    {
        Rig rig(environmentAt(config, cache));
        EXPECT_FALSE(rig.program.logMode());
        ASSERT_TRUE(rig.open(source));
        EXPECT_FALSE(rig.run());
        EXPECT_EQ(test::firstLineOf(rig.ui.messages.back()).text, "Could not write the new version");
        EXPECT_TRUE(test::secondLineOf(rig.ui.messages.back()).starts_with(cache.string() + ": "))
            << rig.lastMessage();
        EXPECT_EQ(rig.state().currentVersion, 1);
        EXPECT_TRUE(rig.program.closeRequested());
    }
    EXPECT_EQ(readBytes(source), old);
    EXPECT_EQ(snapshot(elsewhere), before) << describeDifference(before, snapshot(elsewhere));
    EXPECT_EQ(joined(namesIn(files)), "take.wav ");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UnusableFolders,
    ::testing::Values(
        FolderRow{"a_link_to_the_users_own_folder",
                  [](const fs::path &f, const fs::path &e) { fs::create_directory_symlink(e, f); },
                  false,
                  false},
        FolderRow{"a_link_to_another_users_folder",
                  [](const fs::path &f, const fs::path &e) {
                      fs::create_directory_symlink(e, f);
                      ASSERT_EQ(::chown(e.c_str(), kUnprivilegedId, kUnprivilegedId), 0);
                  },
                  true},
        FolderRow{"a_file", [](const fs::path &f, const fs::path &) { writeBytes(f, Bytes{'x'}); }},
        FolderRow{"another_users_folder",
                  [](const fs::path &f, const fs::path &) {
                      fs::create_directory(f);
                      ASSERT_EQ(::chown(f.c_str(), kUnprivilegedId, kUnprivilegedId), 0);
                  },
                  true}),
    [](const auto &row) { return row.param.name; });

// Dotfile managers put the settings folder elsewhere and link to it: it is
// read and written where it lies, and its mode stays the user's.
TEST_F(Faults, SettingsFolderBehindALinkToTheUsersOwnFolderIsUsed) {
    const fs::path kept = root / "dotfiles";
    fs::create_directories(kept);
    ::chmod(kept.c_str(), 0755);
    const std::string start = "[Monitor mode]\nLog. mode=True\n";
    writeBytes(kept / "TONARIA.INI", Bytes(start.begin(), start.end()));
    fs::create_directory_symlink(kept, config);
    {
        Rig rig(environmentAt(config, cache));
        EXPECT_TRUE(rig.program.logMode());
        EXPECT_TRUE(rig.program.closeRequested());
    }
    EXPECT_TRUE(fs::is_symlink(config));
    const Bytes text = readBytes(kept / "TONARIA.INI");
    EXPECT_NE(std::string(text.begin(), text.end()).find("[Tool window position]"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

// --- Two instances ------------------------------------------------------------

TEST_F(Faults, TwoInstancesKeepEachOthersFilesAndAKilledOnesGo) {
    const fs::path source = files / "take.wav";
    writeBytes(source, stereoFile(5000));
    Child other({VELMORA_HELPER, "hold", config.string(), cache.string(), source.string()});
    ASSERT_EQ(other.readLine().value_or("(nothing)"), "ready");
    const VersionPaths theirs = versionPaths(cache, other.pid());
    const Bytes theirVersion = readBytes(theirs.first);
    ASSERT_FALSE(theirVersion.empty());

    Rig mine(environmentAt(config, cache));
    EXPECT_EQ(readBytes(theirs.first), theirVersion) << "a start removed a running instance's version";
    EXPECT_TRUE(fs::exists(lockPath(cache, other.pid())));
    ASSERT_TRUE(mine.open(source));
    ASSERT_TRUE(mine.run());
    EXPECT_NE(mine.state().tempPath1, theirs.first.string());

    other.kill();
    other.wait();
    // The next start (a third instance number) removes the killed one's files, not ours.
    Rig third(environmentAt(config, cache, 1));
    EXPECT_FALSE(fs::exists(theirs.first));
    EXPECT_FALSE(fs::exists(lockPath(cache, other.pid())));
    EXPECT_TRUE(fs::exists(mine.state().tempPath1));

    mine.ui.messageAnswers.push_back(MessageAnswer::no);
    EXPECT_TRUE(mine.program.closeRequested());
    EXPECT_TRUE(third.program.closeRequested());
    EXPECT_TRUE(fs::is_empty(cache)) << joined(namesIn(cache));
}

TEST_F(Faults, InstancesStartingAtOnceRemoveNoneOfEachOthersFiles) {
    const fs::path source = files / "take.wav";
    writeBytes(source, stereoFile(5000));
    // Each start's clean-up runs while the others take their locks and run.
    for (int wave = 0; wave < 3; ++wave) {
        std::vector<std::unique_ptr<Child>> instances;
        for (int i = 0; i < 6; ++i)
            instances.push_back(std::make_unique<Child>(std::vector<std::string>{
                VELMORA_HELPER, "hold", config.string(), cache.string(), source.string()}));
        for (auto &instance : instances)
            ASSERT_EQ(instance->readLine().value_or("(nothing)"), "ready") << "wave " << wave;
        for (auto &instance : instances) {
            EXPECT_TRUE(fs::exists(versionPaths(cache, instance->pid()).first)) << "wave " << wave;
            EXPECT_TRUE(fs::exists(lockPath(cache, instance->pid()))) << "wave " << wave;
        }
        for (auto &instance : instances) instance->kill();
    }
}

}  // namespace
}  // namespace velmora::robust
