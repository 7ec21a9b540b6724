// SPDX-License-Identifier: GPL-3.0-or-later
// The private folder, the instance lock and the removal of leftovers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "files/atomicfile.h"
#include "files/privatefolder.h"
#include "files/versionfiles.h"
#include "testfiles.h"

namespace velmora {
namespace {

// Checks the private cache folder, the settings folder, the per-instance locks and the start-up
// clean-up against real files in a temporary folder. The clean-up tests place version files, lock
// files and save notes as an ended or running instance leaves them, call
// removeLeftoverVersionFiles with the caller's instance number, and look at what is left. The
// tests of simultaneous starts use AtLockSteps to run another start's work at a chosen step of
// taking a lock. Its hook serves the whole process, so one such object may live at a time.
class VersionFolder : public test::TempFolderTest {
protected:
    // Only a path: neither this folder nor its parent is made here. Tests that plant a link or a
    // file at this place must create the parent first.
    std::filesystem::path folder() const { return root / "cache" / "velmora12"; }
    // The folder must exist by now, hence the call to prepareCacheFolder at the start of the tests
    // that use this.
    void touch(const std::string &name) const { test::writeBytes(folder() / name, {1, 2, 3}); }
    bool exists(const std::string &name) const { return std::filesystem::exists(folder() / name); }
};

TEST_F(VersionFolder, IsMadeWithModeSevenHundred) {
    ASSERT_EQ(prepareCacheFolder(folder()).check, FolderCheck::ready);
    struct stat st {};
    ASSERT_EQ(::stat(folder().c_str(), &st), 0);
    // The mask keeps the set-user, set-group and sticky bits along with the permissions, so a
    // stray one of those fails the test too.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    std::filesystem::permissions(folder(), std::filesystem::perms::all);
    ASSERT_EQ(prepareCacheFolder(folder()).check, FolderCheck::ready);
    ASSERT_EQ(::stat(folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u) << "a folder open to others is narrowed";
}

TEST_F(VersionFolder, RefusesLinksFilesAndOtherPeoplesFolders) {
    std::filesystem::create_directories(root / "elsewhere");
    std::filesystem::create_directories(folder().parent_path());
    std::filesystem::create_directory_symlink(root / "elsewhere", folder());
    // The link leads to a real folder of the same user, so a check that followed links would
    // answer ready.
    EXPECT_EQ(prepareCacheFolder(folder()).check, FolderCheck::isLink);
    // Removes the link itself; its target stays.
    std::filesystem::remove(folder());
    test::writeBytes(folder(), {0});
    EXPECT_EQ(prepareCacheFolder(folder()).check, FolderCheck::notFolder);
    std::filesystem::remove(folder());
    std::filesystem::create_directory(folder());
    // Giving a folder to another owner takes root's rights, so under an ordinary user the test
    // ends with the link and file cases.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder().c_str(), 12345, 12345), 0);
        EXPECT_EQ(prepareCacheFolder(folder()).check, FolderCheck::notOwnFolder);
    }
}

TEST_F(VersionFolder, NamesCarryTheInstanceNumber) {
    const VersionPaths paths = versionPaths("/c", 4711);
    // The digit after EQ is the slot, 1 or 2, and the instance number follows without a separator:
    // slot 1 of 4711 gives EQ14711.
    EXPECT_EQ(paths.first, "/c/EQ14711.WAV");
    EXPECT_EQ(paths.second, "/c/EQ24711.WAV");
}

TEST_F(VersionFolder, StartUpRemovesOnlyTheFilesOfEndedInstances) {
    ASSERT_EQ(prepareCacheFolder(folder()).check, FolderCheck::ready);
    // Held to the end of the test, which is what marks instance 111 as running.
    std::optional<InstanceLock> running = InstanceLock::acquire(folder(), 111);
    ASSERT_TRUE(running);
    {
        // An instance that ended without removing its lock file.
        std::optional<InstanceLock> ended = InstanceLock::acquire(folder(), 222);
        ASSERT_TRUE(ended);
    }
    // The lock file is back but nobody holds it. A lock file's presence alone must not count as a
    // running instance.
    touch("instance222.lock");
    // By the naming rule EQ1222 and EQ2222 belong to instance 222, while 333 has no lock file at
    // all. EQ1.WAV has a slot but no number, EQX1.WAV has no slot and EQ1333.txt has the wrong
    // ending, so these are not version files.
    for (const char *name : {"EQ1111.WAV",
                             "EQ2111.WAV",
                             "EQ1222.WAV",
                             "EQ2222.WAV",
                             ".EQ1222.WAV.velmora-9-0",
                             "EQ1333.WAV",
                             "EQ2999.WAV",
                             "EQ1.WAV",
                             "EQX1.WAV",
                             "notes.txt",
                             "EQ1333.txt"})
        touch(name);
    std::optional<InstanceLock> own = InstanceLock::acquire(folder(), 999);
    ASSERT_TRUE(own);
    // Five counts the four version files and the one staging file. The lock file of 222 goes as
    // well but is not in the count.
    EXPECT_EQ(removeLeftoverVersionFiles(folder(), 999), 5);
    for (const char *kept : {"EQ1111.WAV",
                             "EQ2111.WAV",
                             "instance111.lock",
                             "instance999.lock",
                             "EQ1.WAV",
                             "EQX1.WAV",
                             "notes.txt",
                             "EQ1333.txt"})
        EXPECT_TRUE(exists(kept)) << kept;
    // EQ2999.WAV carries the caller's own number and goes although that lock is held: an instance
    // that is just starting has written no version yet, so the file is an earlier one's.
    for (const char *gone : {"EQ1222.WAV",
                             "EQ2222.WAV",
                             ".EQ1222.WAV.velmora-9-0",
                             "instance222.lock",
                             "EQ1333.WAV",
                             "EQ2999.WAV"})
        EXPECT_FALSE(exists(gone)) << gone;
}

TEST_F(VersionFolder, StartUpRemovesTheStagingFilesOfEndedSavesBesideTheirTargets) {
    ASSERT_EQ(prepareCacheFolder(folder()).check, FolderCheck::ready);
    const std::filesystem::path files = root / "files";
    std::filesystem::create_directory(files);
    const std::filesystem::path target = files / "take.wav";
    test::writeBytes(target, {1});
    std::string note;
    {
        const SaveNote saving(folder(), 222, target);
        // Read while the note exists, since it goes at the end of this block. Writing the same
        // text back later imitates a killed save without repeating the note's format here.
        note = test::readText(folder() / "instance222.saving");
    }
    EXPECT_FALSE(exists("instance222.saving")) << "a save that ends takes its note away";
    // As a save killed before its rename leaves them: the note, and a staging
    // file whose writer no longer holds it. Instance 111 is still saving.
    test::writeBytes(folder() / "instance222.saving", test::Bytes(note.begin(), note.end()));
    // The name ties the file to take.wav: a dot, the target's name, then .velmora- and two
    // numbers. It lies beside the target, outside the cache folder, so the clean-up needs the note
    // to find it.
    const std::string killed = ".take.wav.velmora-4000001-3";
    test::writeBytes(files / killed, {2});
    std::optional<InstanceLock> running = InstanceLock::acquire(folder(), 111);
    ASSERT_TRUE(running);
    const SaveNote stillSaving(folder(), 111, files / "other.wav");
    // Has to stay alive across the clean-up, because an object that still holds its staging file
    // is what makes this writer a live one.
    std::optional<StagedFile> ofTheRunningSave = StagedFile::create(files / "other.wav");
    ASSERT_TRUE(ofTheRunningSave);

    (void)removeLeftoverVersionFiles(folder(), 999);
    EXPECT_FALSE(std::filesystem::exists(files / killed));
    EXPECT_FALSE(exists("instance222.saving"));
    EXPECT_TRUE(std::filesystem::exists(ofTheRunningSave->name())) << "a live writer's staging file";
    // The finished file named in the note is no leftover, even though the save that was to replace
    // it never ended.
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_TRUE(exists("instance111.saving"));
}

TEST_F(VersionFolder, ALockIsHeldUntilReleased) {
    ASSERT_EQ(prepareCacheFolder(folder()).check, FolderCheck::ready);
    std::optional<InstanceLock> first = InstanceLock::acquire(folder(), 5);
    ASSERT_TRUE(first);
    // Both requests come from one process, so the lock must conflict there too; fcntl's
    // per-process record locks alone would grant the second. The race tests below depend on this
    // as well.
    EXPECT_FALSE(InstanceLock::acquire(folder(), 5)) << "a running instance's number is taken";
    // Gives up the number and removes the file while the object itself lives on.
    first->release();
    EXPECT_FALSE(exists("instance5.lock"));
    EXPECT_TRUE(InstanceLock::acquire(folder(), 5));
}

// --- Starts at the same moment ------------------------------------------------

// Runs `act` at the steps of taking a lock for as long as it lives: there, in
// one process, another start's clean-up or start does its steps, as another
// process could at that moment.
class AtLockSteps {
public:
    explicit AtLockSteps(std::function<void(LockStep, long)> act) {
        // Stored before the hook is set, since a step reported in between would call an empty
        // function and throw.
        current() = std::move(act);
        setLockStepHook([](LockStep step, long instance) { current()(step, instance); });
    }
    ~AtLockSteps() {
        // The reverse order of the constructor: first no more calls, then the action goes. The
        // action refers to the test's local variables, so the object must end before they do.
        setLockStepHook(nullptr);
        current() = nullptr;
    }
    // A copy's destructor would take the hook away while the first object still relied on it.
    AtLockSteps(const AtLockSteps &) = delete;
    AtLockSteps &operator=(const AtLockSteps &) = delete;

private:
    // One action for the process, with no mutex around it. It may be replaced only while no other
    // thread can reach a lock step.
    static std::function<void(LockStep, long)> &current() {
        static std::function<void(LockStep, long)> act;
        return act;
    }
};

TEST_F(VersionFolder, AStartsLockSurvivesACleanUpBetweenItsMakingAndItsPlacing) {
    ASSERT_EQ(prepareCacheFolder(folder()).check, FolderCheck::ready);
    bool cleaned = false;
    // Declared outside the block so that the lock outlives the hook and the checks below run
    // without it.
    std::optional<InstanceLock> starting;
    {
        const AtLockSteps steps([&](LockStep step, long n) {
            if (step != LockStep::privateLockMade || n != 5 || cleaned) return;
            cleaned = true;
            (void)removeLeftoverVersionFiles(folder(), 6);
        });
        starting = InstanceLock::acquire(folder(), 5);
    }
    // Without this the test would pass unnoticed if the step were never reported.
    ASSERT_TRUE(cleaned);
    ASSERT_TRUE(starting) << "the start ran without its lock";
    touch("EQ15.WAV");
    EXPECT_EQ(removeLeftoverVersionFiles(folder(), 6), 0);
    EXPECT_TRUE(exists("EQ15.WAV"));
    EXPECT_TRUE(exists("instance5.lock"));
    // A lock held on a file already unlinked would leave the name free, and this attempt would
    // then succeed.
    EXPECT_FALSE(InstanceLock::tryAcquire(folder(), 5)) << "the lock in place is the start's";
}

TEST_F(VersionFolder, ACleanUpHoldingAReplacedLockFileLeavesItsNewOwnerAlone) {
    ASSERT_EQ(prepareCacheFolder(folder()).check, FolderCheck::ready);
    touch("instance7.lock");  // an ended instance's, as a kill leaves it
    touch("EQ17.WAV");
    bool replaced = false;
    std::optional<InstanceLock> newOwner;
    {
        // Between this clean-up's open and its lock, another start's clean-up
        // removes the ended instance 7 and a new instance 7 starts and runs.
        const AtLockSteps steps([&](LockStep step, long n) {
            if (step != LockStep::existingLockOpened || n != 7 || replaced) return;
            // Set before the nested clean-up, which opens the same lock file and so comes back
            // into this action; otherwise it would recurse without end.
            replaced = true;
            (void)removeLeftoverVersionFiles(folder(), 8);
            newOwner = InstanceLock::acquire(folder(), 7);
            // Differs from the three bytes touch wrote, so the last check can tell the new owner's
            // version from the old one.
            test::writeBytes(folder() / "EQ17.WAV", {'l', 'i', 'v', 'e'});
        });
        (void)removeLeftoverVersionFiles(folder(), 9);
    }
    ASSERT_TRUE(replaced);
    ASSERT_TRUE(newOwner);
    // The outer clean-up had opened the old, now unlinked file, which nobody locks. Getting that
    // lock says nothing about the new file under the same name.
    EXPECT_TRUE(exists("instance7.lock")) << "the live instance's lock was removed";
    EXPECT_EQ(test::readText(folder() / "EQ17.WAV"), "live") << "the live instance's version was removed";
}

TEST_F(VersionFolder, AStartWaitsWhileAnotherStartsCleanUpHoldsItsNumber) {
    ASSERT_EQ(prepareCacheFolder(folder()).check, FolderCheck::ready);
    touch("instance9.lock");  // an ended instance 9's, whose number is taken again
    // The hook runs on both threads, and this id tells the clean-up's steps from the start's.
    const std::thread::id cleaner = std::this_thread::get_id();
    // The two flags fix the order: the clean-up takes the old lock, the start finds it held, the
    // clean-up ends, and then the start tries again.
    std::atomic<bool> starterFoundItHeld{false}, cleanedUp{false};
    std::optional<InstanceLock> started;
    std::thread starter;
    {
        const AtLockSteps steps([&](LockStep step, long n) {
            if (n != 9) return;
            // The thread test stands first so that the starter never reads its own thread object
            // while the cleaner assigns it. Not yet joinable means not yet started, which keeps it
            // to one starter.
            if (std::this_thread::get_id() == cleaner && step == LockStep::existingLockTaken &&
                !starter.joinable()) {
                starter = std::thread([&] { started = InstanceLock::acquire(folder(), 9); });
                while (!starterFoundItHeld) std::this_thread::yield();
            } else if (std::this_thread::get_id() != cleaner && step == LockStep::lockHeldElsewhere) {
                starterFoundItHeld = true;
                while (!cleanedUp) std::this_thread::yield();
            }
        });
        (void)removeLeftoverVersionFiles(folder(), 10);
        // Must precede the join, as the starter may be spinning on this flag and would never
        // finish.
        cleanedUp = true;
        ASSERT_TRUE(starter.joinable());
        // Joined inside the block, while the hook and its action still exist for the starter. The
        // join also makes reading its result afterwards free of a race.
        starter.join();
    }
    ASSERT_TRUE(started) << "a lock held for a moment made the start give up";
    EXPECT_TRUE(exists("instance9.lock"));
}

// --- Reasons for a refused folder -------------------------------------------------

TEST_F(VersionFolder, ARefusalTellsItsReason) {
    std::filesystem::create_directories(root / "elsewhere");
    std::filesystem::create_directories(folder().parent_path());
    std::filesystem::create_directory_symlink(root / "elsewhere", folder());
    EXPECT_EQ(folderRefusal(prepareCacheFolder(folder())), "is a symbolic link");
    std::filesystem::remove(folder());
    test::writeBytes(folder(), {0});
    EXPECT_EQ(folderRefusal(prepareCacheFolder(folder())), "is not a folder");
    // The place is a plain file at this point, so making a folder below it fails with ENOTDIR, and
    // the system's text for that error becomes part of the reason.
    EXPECT_EQ(folderRefusal(prepareCacheFolder(folder() / "below")), "cannot be made: Not a directory");
    std::filesystem::remove(folder());
    std::filesystem::create_directory(folder());
    // A folder that is ready has no reason to give, hence the empty text.
    EXPECT_EQ(folderRefusal(prepareCacheFolder(folder())), "");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder().c_str(), 12345, 12345), 0);
        EXPECT_EQ(folderRefusal(prepareCacheFolder(folder())), "belongs to another user");
    }
}

// --- The settings folder -------------------------------------------------------------

TEST_F(VersionFolder, TheSettingsFolderMayBeALinkToTheUsersOwnFolderAndKeepsItsMode) {
    const std::filesystem::path settings = root / "config" / "velmora12";
    const std::filesystem::path kept = root / "dotfiles" / "velmora12";
    std::filesystem::create_directories(kept);
    std::filesystem::create_directories(settings.parent_path());
    ::chmod(kept.c_str(), 0755);
    std::filesystem::create_directory_symlink(kept, settings);
    EXPECT_EQ(prepareSettingsFolder(settings).check, FolderCheck::ready);
    struct stat st {};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    // Here 0755 stays as chmod set it, where prepareCacheFolder would narrow a folder to 0700.
    EXPECT_EQ(st.st_mode & 07777, 0755u) << "the settings folder's mode is the user's";
    EXPECT_EQ(prepareCacheFolder(settings).check, FolderCheck::isLink) << "the cache folder is never a link";
    if (::geteuid() == 0) {
        // Changes the folder behind the link and not the link, so the refusal below rests on the
        // owner of the target.
        ASSERT_EQ(::chown(kept.c_str(), 12345, 12345), 0);
        EXPECT_EQ(prepareSettingsFolder(settings).check, FolderCheck::notOwnFolder);
    }
    std::filesystem::remove(settings);
    EXPECT_EQ(prepareSettingsFolder(settings).check, FolderCheck::ready);
    // lstat does not follow links, so this proves a real folder now stands where the link was.
    ASSERT_EQ(::lstat(settings.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << "a missing settings folder is made";
}

}  // namespace
}  // namespace velmora
