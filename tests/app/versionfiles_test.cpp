// The private folder, the instance lock and the removal of leftovers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "privatefolder.h"
#include "testfiles.h"
#include "versionfiles.h"

namespace velmora {
namespace {

class VersionFolder : public test::TempFolderTest {
protected:
    std::filesystem::path folder() const { return root / "cache" / "velmora12"; }
    void touch(const std::string &name) const { test::writeBytes(folder() / name, {1, 2, 3}); }
    bool exists(const std::string &name) const { return std::filesystem::exists(folder() / name); }
};

TEST_F(VersionFolder, IsMadeWithModeSevenHundred) {
    ASSERT_EQ(preparePrivateFolder(folder()), FolderCheck::ready);
    struct stat st {};
    ASSERT_EQ(::stat(folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    std::filesystem::permissions(folder(), std::filesystem::perms::all);
    ASSERT_EQ(preparePrivateFolder(folder()), FolderCheck::ready);
    ASSERT_EQ(::stat(folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u) << "a folder open to others is narrowed";
}

TEST_F(VersionFolder, RefusesLinksFilesAndOtherPeoplesFolders) {
    std::filesystem::create_directories(root / "elsewhere");
    std::filesystem::create_directories(folder().parent_path());
    std::filesystem::create_directory_symlink(root / "elsewhere", folder());
    EXPECT_EQ(preparePrivateFolder(folder()), FolderCheck::isLink);
    std::filesystem::remove(folder());
    test::writeBytes(folder(), {0});
    EXPECT_EQ(preparePrivateFolder(folder()), FolderCheck::notFolder);
    std::filesystem::remove(folder());
    std::filesystem::create_directory(folder());
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder().c_str(), 12345, 12345), 0);
        EXPECT_EQ(preparePrivateFolder(folder()), FolderCheck::notOwnFolder);
    }
}

TEST_F(VersionFolder, NamesCarryTheInstanceNumber) {
    const VersionPaths paths = versionPaths("/c", 4711);
    EXPECT_EQ(paths.first, "/c/EQ14711.WAV");
    EXPECT_EQ(paths.second, "/c/EQ24711.WAV");
}

TEST_F(VersionFolder, StartUpRemovesOnlyTheFilesOfEndedInstances) {
    ASSERT_EQ(preparePrivateFolder(folder()), FolderCheck::ready);
    std::optional<InstanceLock> running = InstanceLock::acquire(folder(), 111);
    ASSERT_TRUE(running);
    {
        // An instance that ended without removing its lock file.
        std::optional<InstanceLock> ended = InstanceLock::acquire(folder(), 222);
        ASSERT_TRUE(ended);
    }
    touch("instance222.lock");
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
    for (const char *gone : {"EQ1222.WAV",
                             "EQ2222.WAV",
                             ".EQ1222.WAV.velmora-9-0",
                             "instance222.lock",
                             "EQ1333.WAV",
                             "EQ2999.WAV"})
        EXPECT_FALSE(exists(gone)) << gone;
}

TEST_F(VersionFolder, StartUpRemovesTheStagingFileAKilledSaveLeftBesideItsTarget) {
    ASSERT_EQ(preparePrivateFolder(folder()), FolderCheck::ready);
    const std::filesystem::path files = root / "files";
    std::filesystem::create_directory(files);
    const std::filesystem::path target = files / "take.wav";
    test::writeBytes(target, {1});
    std::string note;
    {
        const SaveNote saving(folder(), 222, target);
        note = test::readText(folder() / "instance222.saving");
    }
    EXPECT_FALSE(exists("instance222.saving")) << "a save that ends takes its note away";
    // As a save killed before its rename leaves them; instance 111 is still saving.
    test::writeBytes(folder() / "instance222.saving", test::Bytes(note.begin(), note.end()));
    std::optional<InstanceLock> running = InstanceLock::acquire(folder(), 111);
    ASSERT_TRUE(running);
    const SaveNote stillSaving(folder(), 111, files / "other.wav");
    const std::string pid = std::to_string(::getpid());
    const std::string killed = ".take.wav.velmora-" + pid + "-3";
    const std::string ofAnotherProcess = ".take.wav.velmora-1" + pid + "-3";
    const std::string ofTheRunningSave = ".other.wav.velmora-" + pid + "-4";
    for (const std::string &name : {killed, ofAnotherProcess, ofTheRunningSave})
        test::writeBytes(files / name, {2});

    (void)removeLeftoverVersionFiles(folder(), 999);
    EXPECT_FALSE(std::filesystem::exists(files / killed));
    EXPECT_FALSE(exists("instance222.saving"));
    for (const std::string &kept : {ofAnotherProcess, ofTheRunningSave, std::string("take.wav")})
        EXPECT_TRUE(std::filesystem::exists(files / kept)) << kept;
    EXPECT_TRUE(exists("instance111.saving"));
}

TEST_F(VersionFolder, ALockIsHeldUntilReleased) {
    ASSERT_EQ(preparePrivateFolder(folder()), FolderCheck::ready);
    std::optional<InstanceLock> first = InstanceLock::acquire(folder(), 5);
    ASSERT_TRUE(first);
    EXPECT_FALSE(InstanceLock::acquire(folder(), 5)) << "a running instance's number is taken";
    first->release();
    EXPECT_FALSE(exists("instance5.lock"));
    EXPECT_TRUE(InstanceLock::acquire(folder(), 5));
}

}  // namespace
}  // namespace velmora
