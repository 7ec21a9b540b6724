// SPDX-License-Identifier: GPL-3.0-or-later
// Save's replacement and Save As's copy, and the same-file check.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files/atomicfile.h"
#include "files/stagedcopy.h"
#include "testfiles.h"

namespace velmora {
namespace {

class StagedCopy : public test::TempFolderTest {
protected:
    std::filesystem::path put(const std::string &name, std::string_view content) const {
        const auto path = root / name;
        test::writeBytes(path, test::Bytes(content.begin(), content.end()));
        return path;
    }
    // Counts direct entries of whatever kind, hidden ones, links and folders included, so a
    // forgotten staging file with its leading dot raises the number.
    int entries() const {
        int n = 0;
        for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator(root)) ++n;
        return n;
    }
};

TEST_F(StagedCopy, SameFileComparesTheFilesThemselves) {
    const auto a = put("a.wav", "A");
    const auto b = put("b.wav", "A");
    std::filesystem::create_directory(root / "sub");
    std::filesystem::create_symlink(a, root / "link.wav");
    std::filesystem::create_hard_link(a, root / "hard.wav");
    struct Row {
        const char *name;
        std::filesystem::path left, right;
        bool same;
    };
    // Equal content alone must not make two files the same, and a missing file gives false, not an
    // error.
    const Row rows[] = {
        {"the same text", a, a, true},
        {"another spelling", a, root / "sub" / ".." / "a.wav", true},
        {"through a symbolic link", a, root / "link.wav", true},
        {"a hard link", a, root / "hard.wav", true},
        {"equal content is not the same file", a, b, false},
        {"a file that does not exist", a, root / "none.wav", false},
    };
    for (const Row &row : rows) EXPECT_EQ(sameFile(row.left, row.right), row.same) << row.name;
}

TEST_F(StagedCopy, SaveReplacesTheSourceAndRemovesTheVersion) {
    const auto source = put("song.wav", "old");
    const auto version = put("EQ1.WAV", "new content");
    // 0600 for the owner plus 0040 for the group gives the 0640 checked below. The replacement is
    // a new file under the old name, so the mode has to be carried over to it.
    std::filesystem::permissions(source,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_read);
    ASSERT_TRUE(replaceWithVersion(source, version));
    EXPECT_EQ(test::readText(source), "new content");
    EXPECT_FALSE(std::filesystem::exists(version));
    struct stat st {};
    ASSERT_EQ(::stat(source.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the source keeps its permissions";
    EXPECT_EQ(entries(), 1) << "no staging file is left";
}

TEST_F(StagedCopy, SaveThroughALinkReplacesTheFileItPointsTo) {
    std::filesystem::create_directory(root / "music");
    const auto real = put("music/song.wav", "old");
    std::filesystem::create_symlink(real, root / "song.wav");
    const auto version = put("EQ1.WAV", "new");
    // Renaming onto the link itself would replace the link and leave the old content in the music
    // folder, so the link has to be resolved first.
    ASSERT_TRUE(replaceWithVersion(root / "song.wav", version));
    EXPECT_TRUE(std::filesystem::is_symlink(root / "song.wav"));
    EXPECT_EQ(test::readText(real), "new");
}

TEST_F(StagedCopy, AReplacementThatCannotBeMadeLeavesBothFiles) {
    const auto source = put("song.wav", "old");
    EXPECT_FALSE(replaceWithVersion(source, root / "missing.wav"));
    EXPECT_EQ(test::readText(source), "old");
    EXPECT_EQ(entries(), 1);
    std::filesystem::create_directory(root / "folder.wav");
    const auto version = put("EQ1.WAV", "new");
    // A folder cannot be replaced by a file, so the save fails although the version is good. The
    // version may be removed only after a success.
    EXPECT_FALSE(replaceWithVersion(root / "folder.wav", version));
    EXPECT_TRUE(std::filesystem::exists(version)) << "the runs are not lost";
}

TEST_F(StagedCopy, SaveAsCopiesExactlyAndReplacesAnExistingFile) {
    // The length 7 is given because a zero byte follows RIFF; without it the string would end
    // after 4 bytes and binary content would go untested.
    const auto from = put("EQ2.WAV", std::string("RIFF\0\x01\x02", 7));
    const auto existing = put("copy.snd", "previous");
    ASSERT_TRUE(copyVersion(from, existing));
    EXPECT_EQ(test::readBytes(existing), test::readBytes(from));
    ASSERT_TRUE(copyVersion(from, root / "fresh.wav"));
    EXPECT_EQ(test::readBytes(root / "fresh.wav"), test::readBytes(from));
    EXPECT_TRUE(std::filesystem::exists(from));
}

TEST_F(StagedCopy, AFailedCopyNeverDamagesTheFileAtTheOutput) {
    const auto existing = put("copy.wav", "precious");
    EXPECT_FALSE(copyVersion(root / "missing.wav", existing));
    EXPECT_EQ(test::readText(existing), "precious");
    EXPECT_FALSE(copyVersion(existing, root / "no-such-folder" / "x.wav"));
    EXPECT_EQ(entries(), 1);
}

// The rename that puts the whole copy in place can still fail (here a
// folder has taken the target's name meanwhile): the save says so, keeps the
// version, and leaves no staging file behind.
TEST_F(StagedCopy, ACopyWhoseRenameFailsIsReportedAndKeepsTheVersion) {
    // The two functions take their paths in opposite order, version first in copyVersion and
    // target first in replaceWithVersion; the lambdas bring both to one signature.
    struct Row {
        const char *name;
        std::function<CopyOutcome(const std::filesystem::path &version, const std::filesystem::path &target,
                                  const BeforePlacing &)>
            save;
    };
    const Row rows[] = {
        {"save as",
         [](const auto &version, const auto &target, const BeforePlacing &before) {
             return copyVersion(version, target, before);
         }},
        {"save",
         [](const auto &version, const auto &target, const BeforePlacing &before) {
             return replaceWithVersion(target, version, before);
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(root / "target.wav");
        const auto version = put("EQ1.WAV", "the runs");
        const auto target = put("target.wav", "old");
        // Runs as the BeforePlacing hook, after the copy is staged and before the rename. A check
        // of the target made earlier still sees a plain file, so it is the rename that meets the
        // folder.
        const auto folderInTheWay = [&] {
            std::filesystem::remove(target);
            std::filesystem::create_directories(target / "inside");
        };
        const CopyOutcome outcome = row.save(version, target, folderInTheWay);
        EXPECT_FALSE(outcome);
        EXPECT_EQ(outcome.failure, "target.wav: Is a directory");
        EXPECT_EQ(test::readText(version), "the runs");
        EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
        EXPECT_EQ(entries(), 2) << "the version and the folder, no staging file";
    }
}

TEST_F(StagedCopy, AStagedFileThatIsNotCommittedRemovesItself) {
    const auto target = put("t.wav", "keep");
    {
        // The optional ends with this block; with no commit before it, its destructor has to
        // delete the staging file.
        std::optional<StagedFile> staged = StagedFile::create(target);
        ASSERT_TRUE(staged);
        // A rename works only within one file system, so the staging file is made in the target's
        // own folder.
        EXPECT_TRUE(std::filesystem::equivalent(staged->name().parent_path(), root));
        EXPECT_TRUE(std::filesystem::exists(staged->name()));
    }
    EXPECT_EQ(entries(), 1);
    EXPECT_EQ(test::readText(target), "keep");
}

// --- Links planted in shared folders --------------------------------------------

constexpr uid_t kOtherUser = 12345;

// A sticky folder that everyone may write (as /tmp), owned by `owner`, with
// take.wav a link to the victim's file, owned by `linkOwner`.
struct PlantedLinkRow {
    const char *name;
    mode_t folderMode;
    uid_t folderOwner, linkOwner;
    // Expected for a caller running as root, uid 0, who is the one following the link.
    bool followed;
};

// A link is refused only when three things hold together: the folder is sticky, others may write
// to it, and the link's owner is neither the caller nor the folder's owner. The first row meets
// all three; each later row breaks one. 01755 is sticky, but others have no write permission.
const PlantedLinkRow kPlantedLinkRows[] = {
    {"another user's link in a shared folder", 01777, 0, kOtherUser, false},
    {"the user's own link in a shared folder", 01777, 0, 0, true},
    {"the shared folder's owner's link", 01777, kOtherUser, kOtherUser, true},
    {"another user's link in a folder without the sticky bit", 0777, 0, kOtherUser, true},
    {"another user's link in a sticky folder only its owner writes", 01755, 0, kOtherUser, true},
};

TEST_F(StagedCopy, ALinkIsFollowedOnlyWhereTheKernelWouldFollowIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user takes root";
    const auto &rows = kPlantedLinkRows;
    const auto version = put("EQ1.WAV", "new");
    for (const PlantedLinkRow &row : rows) {
        const std::filesystem::path shared = root / "shared";
        std::filesystem::remove_all(shared);
        std::filesystem::create_directory(shared);
        ASSERT_EQ(::chown(shared.c_str(), row.folderOwner, row.folderOwner), 0);
        // chmod sets the mode exactly, while the mode of a newly made folder is cut by the umask.
        ASSERT_EQ(::chmod(shared.c_str(), row.folderMode), 0);
        const auto victim = put("victim.wav", "precious");
        std::filesystem::create_symlink(victim, shared / "take.wav");
        // lchown changes the owner of the link itself; chown would follow it and give away
        // victim.wav.
        ASSERT_EQ(::lchown((shared / "take.wav").c_str(), row.linkOwner, row.linkOwner), 0);
        EXPECT_EQ(static_cast<bool>(copyVersion(version, shared / "take.wav")), row.followed) << row.name;
        EXPECT_EQ(test::readText(victim), row.followed ? "new" : "precious") << row.name;
        // A copy that put a plain file in the link's place would leave the victim's text alone and
        // so pass the check above in the refused row; this line catches it.
        EXPECT_TRUE(std::filesystem::is_symlink(shared / "take.wav")) << row.name;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shared), {}), 1) << row.name;
    }
}

// The same rule for a link that stands for a folder on the way to the
// target, however deep: shared/out -> the victim's folder, written as
// shared/out/take.wav or shared/out/sub/../take.wav.
TEST_F(StagedCopy, ALinkToAFolderOnTheWayIsFollowedOnlyWhereTheKernelWouldFollowIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user takes root";
    const auto version = put("EQ1.WAV", "new");
    const std::filesystem::path music = root / "music";
    std::filesystem::create_directories(music / "sub");
    for (const PlantedLinkRow &row : kPlantedLinkRows) {
        for (const std::filesystem::path tail : {"take.wav", "sub/../take.wav"}) {
            SCOPED_TRACE(std::string(row.name) + ", out/" + tail.string());
            const std::filesystem::path shared = root / "shared";
            // remove_all deletes the link named out and does not enter the music folder behind it.
            std::filesystem::remove_all(shared);
            std::filesystem::create_directory(shared);
            ASSERT_EQ(::chown(shared.c_str(), row.folderOwner, row.folderOwner), 0);
            ASSERT_EQ(::chmod(shared.c_str(), row.folderMode), 0);
            const auto victim = put("music/take.wav", "precious");
            std::filesystem::create_symlink(music, shared / "out");
            ASSERT_EQ(::lchown((shared / "out").c_str(), row.linkOwner, row.linkOwner), 0);
            const CopyOutcome copied = copyVersion(version, shared / "out" / tail);
            EXPECT_EQ(static_cast<bool>(copied), row.followed);
            if (!row.followed) {
                EXPECT_EQ(copied.failure, "take.wav: Permission denied");
            }
            EXPECT_EQ(test::readText(victim), row.followed ? "new" : "precious");
            // resolveLinks gives the real path when the link may be followed, and hands back the
            // path as it was given when it may not.
            EXPECT_EQ(
                resolveLinks(shared / "out" / "take.wav"),
                row.followed ? std::filesystem::canonical(music) / "take.wav" : shared / "out" / "take.wav");
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(music), {}), 2)
                << "a staged file left";
        }
    }
}

TEST_F(StagedCopy, AStagedFileIsWrittenThroughItsDescriptorNeverItsName) {
    const auto victim = put("victim.wav", "precious");
    std::optional<StagedFile> staged = StagedFile::create(root / "take.wav");
    ASSERT_TRUE(staged);
    // Someone swaps the staging file's name for a link to another file.
    std::filesystem::rename(staged->name(), root / "moved");
    std::filesystem::create_symlink(victim, staged->name());
    // name() is the entry in the folder, by now a link to the victim; path() reaches the open file
    // itself, which has moved away. Writing by name would have put the new content into
    // victim.wav.
    EXPECT_TRUE(copyFileContent(put("EQ1.WAV", "new"), staged->path()));
    EXPECT_EQ(test::readText(victim), "precious");
    EXPECT_EQ(test::readText(root / "moved"), "new") << "the content went to the staged file itself";
    // commit() has to notice that the entry under name() is no longer its own file; renaming it
    // would install the link as take.wav.
    EXPECT_FALSE(staged->commit()) << "what took the name is not renamed into place";
    EXPECT_FALSE(std::filesystem::exists(root / "take.wav"));
    EXPECT_TRUE(std::filesystem::is_symlink(staged->name()));
}

TEST_F(StagedCopy, KeepingWhatIsAtTheTargetPlacesOnlyWhereNothingIsThereAndHoldsTheLockUpToThen) {
    for (const bool taken : {false, true}) {
        std::filesystem::remove(root / "take.wav");
        std::optional<StagedFile> staged = StagedFile::create(root / "take.wav");
        ASSERT_TRUE(staged);
        EXPECT_TRUE(copyFileContent(put("EQ1.WAV", "new"), staged->path()));
        // A file that appears meanwhile, and a cleaner of dead writers' files.
        if (taken) put("take.wav", "theirs");
        // The writer holds its lock until the commit, so a clean-up of the same folder has to pass
        // the file over even though its content is complete.
        EXPECT_EQ(removeStaleStagedFiles(root), 0) << "the finished file is still its writer's";
        errno = 0;
        EXPECT_EQ(staged->commit(AtTarget::keep), !taken);
        if (taken) {
            EXPECT_EQ(errno, EEXIST);
        }
        EXPECT_EQ(test::readText(root / "take.wav"), taken ? "theirs" : "new");
        EXPECT_FALSE(std::filesystem::exists(staged->name()));
    }
}

// --- Staging files of writers that were killed -------------------------------------

// A writer in another process that stages `target`, writes into it and then
// waits to be killed; returns its pid once the staging file is written.
pid_t killableWriter(const std::filesystem::path &target) {
    // The child reports through this pipe, so the caller does not go on before the staging file is
    // written.
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t pid = ::fork();
    // The child stays in this block for good: returning would run the rest of the test in a second
    // process, and leaving the scope would remove the staging file.
    if (pid == 0) {
        std::optional<StagedFile> staged = StagedFile::create(target);
        const bool written = staged && copyFileContent("/proc/self/exe", staged->path());
        (void)!::write(ready[1], written ? "y" : "n", 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char word = 0;
    // The parent has closed its own write end, so a child that dies early makes read() return 0
    // instead of blocking.
    const bool ok = ::read(ready[0], &word, 1) == 1 && word == 'y';
    ::close(ready[0]);
    // A failed fork leaves pid at -1, and kill(-1) would signal every process the user may reach,
    // so that case returns before the kill below.
    if (ok || pid < 0) return ok ? pid : -1;
    // A writer that could not stage waits too; it must not outlive the test.
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

TEST_F(StagedCopy, OnlyTheStagingFilesOfEndedWritersAreRemoved) {
    const pid_t killed = killableWriter(root / "killed.wav");
    const pid_t living = killableWriter(root / "living.wav");
    ASSERT_GT(killed, 0);
    ASSERT_GT(living, 0);
    ::kill(killed, SIGKILL);
    ::waitpid(killed, nullptr, 0);
    std::optional<StagedFile> ours = StagedFile::create(root / "ours.wav");
    ASSERT_TRUE(ours);
    put(".old.wav.velmora-77-0", "left by a writer long gone");
    put(".notes.txt", "not a staging file");
    // The last part is not a number, so the name does not fit the pattern although it begins like
    // one that does.
    put(".x.velmora-1-y", "not a staging file either");
    const auto othersStaging = put(".theirs.wav.velmora-78-0", "another user's");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(othersStaging.c_str(), kOtherUser, kOtherUser), 0);
    }

    // The killed writer's file and the one numbered 77 go, which makes 2. For an ordinary user the
    // chown above is skipped, so the file numbered 78 is the user's own and stale too, which makes
    // 3.
    EXPECT_EQ(removeStaleStagedFiles(root), ::geteuid() == 0 ? 2 : 3);
    std::vector<std::string> left;
    const std::string livingPrefix = stagedFilePrefix(root / "living.wav", living);
    for (const auto &e : std::filesystem::directory_iterator(root)) {
        const std::string name = e.path().filename();
        // The staging name ends in a counter that the child chose and this process does not know,
        // so the name is shortened to its known beginning before comparing.
        left.push_back(name.starts_with(livingPrefix) ? livingPrefix : name);
    }
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected{".notes.txt", ".x.velmora-1-y", ours->name().filename(), livingPrefix};
    if (::geteuid() == 0) expected.push_back(".theirs.wav.velmora-78-0");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    ::kill(living, SIGKILL);
    ::waitpid(living, nullptr, 0);
    EXPECT_EQ(removeStaleStagedFiles(root), 1) << "the writer is gone now";
}

// --- Names up to the longest a folder holds --------------------------------------

std::string nameOfLength(std::size_t bytes, char fill = 'N') {
    // The length counts bytes and includes the 4 of ".wav"; it must be at least 4, as the
    // subtraction is unsigned.
    return std::string(bytes - 4, fill) + ".wav";
}

TEST_F(StagedCopy, NamesUpToTheLongestAFolderHoldsAreSavedAndCopied) {
    // The staged name holds the whole of a shorter name and is cut for a longer one.
    for (const std::size_t length : {std::size_t{200},
                                     std::size_t{226},
                                     std::size_t{240},
                                     std::size_t{241},
                                     std::size_t{254},
                                     std::size_t{255}}) {
        SCOPED_TRACE(length);
        // At 255 bytes the leading dot alone would make 256, one more than a name may have, so the
        // staged name cannot hold the whole of it.
        const auto source = put(nameOfLength(length), "old");
        const auto version = put("EQ1.WAV", "new");
        EXPECT_TRUE(replaceWithVersion(source, version)) << "Save";
        EXPECT_EQ(test::readText(source), "new");
        const std::filesystem::path copy = root / nameOfLength(length, 'C');
        // The save has used up EQ1.WAV, so the saved file serves as the source here; it and the
        // copy are the two entries counted below.
        EXPECT_TRUE(copyVersion(source, copy)) << "Save As";
        EXPECT_EQ(test::readText(copy), "new");
        EXPECT_EQ(entries(), 2) << "a staged file left";
        std::filesystem::remove(source);
        std::filesystem::remove(copy);
    }
}

TEST_F(StagedCopy, ACutStagedNameStaysWithinTheLimitAndTellsLongNamesApart) {
    // Seven digits are the most a process number takes here, which leaves the least room for the
    // name.
    const long longestPid = 4194304;  // the kernel's largest pid_max
    const std::string a = nameOfLength(255);
    std::string b = a;
    // Index 240 is the 241st byte. A cut that merely dropped the tail could give both names the
    // same prefix, so the prefix has to depend on the whole name.
    b[240] = 'M';  // the same first 240 bytes
    const std::string cutA = stagedFilePrefix(root / a, longestPid),
                      cutB = stagedFilePrefix(root / b, longestPid);
    EXPECT_LE(cutA.size() + 10, 255u) << "room for the counter";
    EXPECT_NE(cutA, cutB);
    EXPECT_EQ(stagedFilePrefix(root / a, longestPid), cutA) << "the same for every writer";
    EXPECT_TRUE(cutA.ends_with(".velmora-4194304-")) << cutA;
    // A name of several bytes to the character is not cut inside one.
    std::string accented(1, 'N');
    for (int i = 0; i < 125; ++i) accented.append("\xc3\xa9");
    accented.append(".wav");
    const std::string cut = stagedFilePrefix(root / accented, longestPid);
    const std::size_t head = cut.find('~');
    ASSERT_NE(head, std::string::npos);
    // The ~ ends the part that was kept. Without the dot and the N, what remains before it is
    // two-byte letters, so an odd number would mean half a letter.
    EXPECT_EQ((head - 2) % 2, 0u) << "whole characters after the dot and the N";
    // The whole name stays when it fits.
    EXPECT_EQ(stagedFilePrefix(root / "take.wav", 77), ".take.wav.velmora-77-");
}

TEST_F(StagedCopy, TheCutStagingFilesOfEndedWritersAreRemovedAndLiveOnesKept) {
    const std::string longName = nameOfLength(250);
    const pid_t killed = killableWriter(root / longName);
    const pid_t living = killableWriter(root / nameOfLength(250, 'L'));
    ASSERT_GT(killed, 0);
    ASSERT_GT(living, 0);
    ::kill(killed, SIGKILL);
    ::waitpid(killed, nullptr, 0);
    EXPECT_EQ(entries(), 2);
    EXPECT_EQ(removeStaleStagedFiles(root), 1);
    const std::string livingPrefix = stagedFilePrefix(root / nameOfLength(250, 'L'), living);
    // This has to be an ASSERT, because the next statement reads through an iterator that would be
    // at its end if the folder were empty.
    ASSERT_EQ(entries(), 1);
    EXPECT_TRUE(
        std::filesystem::directory_iterator(root)->path().filename().string().starts_with(livingPrefix));
    ::kill(living, SIGKILL);
    ::waitpid(living, nullptr, 0);
    EXPECT_EQ(removeStaleStagedFiles(root), 1) << "the writer is gone now";
}

}  // namespace
}  // namespace velmora
