// SPDX-License-Identifier: GPL-3.0-or-later
// Links that one user plants in a shared sticky folder (as /tmp) to aim
// another user's writes at that user's own files. Whatever part of the
// output's path the link is, the batch (-o and -d) and Save As follow it
// only as the kernel's rule for such folders would: a link of the writer's
// own, or of the folder's owner. Two ordinary users take part, so the tests
// run as root, which acts as both.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "rig.h"
#include "robustsupport.h"

namespace velmora::robust {
namespace {

// The one who plants the link, and the one whose folder it points to.
constexpr uid_t kPlanter = kUnprivilegedId;
constexpr uid_t kVictim = kUnprivilegedId - 1;

const std::string kPrecious = "the victim's own take, not to be replaced";

// In a child process as `uid` (no other group): the exit code of `step`, or -1.
int runAs(uid_t uid, const std::function<int()> &step) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(125);
        ::_exit(step());
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True when every user may pass through each folder from the root down to `folder`.
bool everyoneMayPass(const fs::path &folder) {
    for (fs::path p = fs::absolute(folder);; p = p.parent_path()) {
        struct stat st {};
        if (::stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
        if (p == p.root_path()) return true;
    }
}

// Where both users can reach: the temporary folder, or the system's shared
// one where the temporary folder is private to root.
fs::path reachableBase() {
    const fs::path base = TempFolder::defaultBase();
    return everyoneMayPass(base) ? base : fs::path("/tmp");
}

Bytes soundFile() {
    return canonicalWave(Format{}, testSignal(4000));
}

void chownAll(const fs::path &folder, uid_t uid) {
    ASSERT_EQ(::lchown(folder.c_str(), uid, uid), 0);
    for (const auto &e : fs::recursive_directory_iterator(folder))
        ASSERT_EQ(::lchown(e.path().c_str(), uid, uid), 0) << e.path();
}

// Who owns the shared folder and who plants the link in it.
struct LinkRow {
    std::string name;
    uid_t folderOwner, linkOwner;
    bool followed;
};

// How the victim writes into the shared folder; `written` names the file the write makes there.
struct Writer {
    std::string name;
    std::string written;
};

struct PlantedLinkCase {
    LinkRow link;
    Writer writer;
};

void PrintTo(const PlantedLinkCase &c, std::ostream *out) {
    *out << c.link.name << " by " << c.writer.name;
}

class PlantedLinks : public ::testing::TestWithParam<PlantedLinkCase> {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP()
                << "two users take part, the planter of the link and its victim; only root can act as both";
        ::chmod(root.path().c_str(), 0755);
        // The batch and the engine where the victim can run them.
        fs::create_directories(bin);
        fs::copy_file(VELMORA_BATCH, bin / "velmora12-batch");
        for (const char *library : {"libtessaro12.so", "libgraph.so"})
            if (fs::exists(fs::path(VELMORA_LIBRARY_DIR) / library))
                fs::copy_file(fs::path(VELMORA_LIBRARY_DIR) / library, bin / library);
        fs::create_directories(music);
        fs::create_directories(home / "config");
        fs::create_directories(home / "cache");
        writeBytes(home / "in.wav", soundFile());
        writeBytes(music / "keep.wav", Bytes(kPrecious.begin(), kPrecious.end()));
        chownAll(home, kVictim);
        ::chmod(home.c_str(), 0755);
        ::chmod(music.c_str(), 0755);
        // A shared folder as /tmp is: anyone writes, only an entry's owner removes it.
        fs::create_directory(shared);
        ASSERT_EQ(::chown(shared.c_str(), GetParam().link.folderOwner, GetParam().link.folderOwner), 0);
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
        const fs::path aimedAt = music, planted = out;
        ASSERT_EQ(
            runAs(GetParam().link.linkOwner, [&] { return ::symlink(aimedAt.c_str(), planted.c_str()); }), 0);
    }

    // The batch run by the victim; its exit code, its standard error in `errors`.
    int batchAsVictim(const std::vector<std::string> &args, std::string &errors) const {
        const fs::path log = root / "batch.log";
        const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (logFd < 0) return -1;
        const std::string batch = (bin / "velmora12-batch").string();
        std::vector<std::string> env{"HOME=" + home.string(),
                                     "XDG_CONFIG_HOME=" + (home / "config").string(),
                                     "XDG_CACHE_HOME=" + (home / "cache").string(),
                                     "PATH=/usr/bin:/bin"};
        const int code = runAs(kVictim, [&] {
            std::vector<char *> argv{const_cast<char *>(batch.c_str())};
            for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            std::vector<char *> envp;
            for (const std::string &e : env) envp.push_back(const_cast<char *>(e.c_str()));
            envp.push_back(nullptr);
            const int none = ::open("/dev/null", O_RDONLY);
            if (none < 0 || ::dup2(none, 0) < 0 || ::dup2(logFd, 1) < 0 || ::dup2(logFd, 2) < 0) return 126;
            ::execve(argv[0], argv.data(), envp.data());
            return 127;
        });
        ::close(logFd);
        const Bytes text = readBytes(log);
        errors.assign(text.begin(), text.end());
        return code;
    }

    // Save As by the victim's program, after a run; the message it showed, or "" for none.
    int saveAsByVictim(const fs::path &target, std::string &message) const {
        const fs::path log = root / "message.txt";
        const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (logFd < 0) return -1;
        ProgramEnvironment environment = environmentAt(home / "config", home / "cache");
        environment.libraryDirs = {bin};
        const int code = runAs(kVictim, [&] {
            Rig rig(environment);
            if (!rig.open(home / "in.wav") || !rig.run()) return 10;
            const bool saved = rig.saveAs(target);
            const std::string shown = saved ? std::string() : rig.lastMessage();
            if (::write(logFd, shown.data(), shown.size()) != static_cast<ssize_t>(shown.size())) return 11;
            return 0;
        });
        ::close(logFd);
        const Bytes text = readBytes(log);
        message.assign(text.begin(), text.end());
        return code;
    }

    TempFolder root{reachableBase()};
    fs::path bin = root / "bin";
    fs::path home = root / "victim";
    fs::path music = home / "music";
    fs::path shared = root / "shared";
    fs::path out = shared / "out";
};

TEST_P(PlantedLinks, AreFollowedOnlyWhereTheKernelsRuleAllows) {
    const PlantedLinkCase &c = GetParam();
    const fs::path target = out / c.writer.written;
    const Snapshot musicBefore = snapshot(music);
    std::string said;
    if (c.writer.name == "save_as") {
        ASSERT_EQ(saveAsByVictim(target, said), 0) << "the victim's program could not open or run";
        const std::string refusal =
            "Could not save " + target.string() + "\n" + c.writer.written + ": Permission denied";
        EXPECT_EQ(said, c.link.followed ? std::string() : refusal);
    } else {
        const std::string input = (home / "in.wav").string();
        const std::vector<std::string> args =
            c.writer.name == "batch_output"
                ? std::vector<std::string>{"-g", "6", "-y", "-o", target.string(), input}
                : std::vector<std::string>{"-g", "6", "-y", "-d", out.string(), input};
        const int code = batchAsVictim(args, said);
        EXPECT_EQ(code, c.link.followed ? 0 : 1) << said;
        if (!c.link.followed) {
            EXPECT_TRUE(
                said.starts_with(input + ": Could not write the new version to " + target.string() + ": "))
                << said;
        }
    }
    EXPECT_TRUE(fs::is_symlink(out)) << "the link itself stays";
    EXPECT_EQ(namesIn(shared), std::vector<std::string>{"out"}) << "nothing was left in the shared folder";
    if (!c.link.followed) {
        EXPECT_EQ(snapshot(music), musicBefore) << describeDifference(musicBefore, snapshot(music));
        return;
    }
    // Where the rule follows the link the write goes through it, as it always did.
    const Bytes written = readBytes(music / c.writer.written);
    ASSERT_GE(written.size(), 4u);
    EXPECT_EQ(std::string(written.begin(), written.begin() + 4), "RIFF");
    std::vector<std::string> expected{"keep.wav", c.writer.written};
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(namesIn(music), expected) << "a staged file was left behind";
}

std::vector<PlantedLinkCase> cases() {
    const LinkRow links[] = {
        {"another_users_link", 0, kPlanter, false},
        {"the_writers_own_link", 0, kVictim, true},
        {"the_shared_folders_owners_link", kPlanter, kPlanter, true},
    };
    const Writer writers[] = {
        {"batch_output", "keep.wav"}, {"batch_output_folder", "in.wav"}, {"save_as", "keep.wav"}};
    std::vector<PlantedLinkCase> all;
    for (const LinkRow &link : links)
        for (const Writer &writer : writers) all.push_back({link, writer});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Rows, PlantedLinks, ::testing::ValuesIn(cases()), [](const auto &row) {
    return row.param.link.name + "_by_" + row.param.writer.name;
});

}  // namespace
}  // namespace velmora::robust
