// Save's replacement and Save As's copy, and the same-file check.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "atomicfile.h"
#include "stagedcopy.h"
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
    EXPECT_FALSE(replaceWithVersion(root / "folder.wav", version));
    EXPECT_TRUE(std::filesystem::exists(version)) << "the runs are not lost";
}

TEST_F(StagedCopy, SaveAsCopiesExactlyAndReplacesAnExistingFile) {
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

TEST_F(StagedCopy, AStagedFileThatIsNotCommittedRemovesItself) {
    const auto target = put("t.wav", "keep");
    {
        std::optional<StagedFile> staged = StagedFile::create(target);
        ASSERT_TRUE(staged);
        EXPECT_EQ(staged->path().parent_path(), root);
        EXPECT_TRUE(std::filesystem::exists(staged->path()));
    }
    EXPECT_EQ(entries(), 1);
    EXPECT_EQ(test::readText(target), "keep");
}

}  // namespace
}  // namespace velmora
