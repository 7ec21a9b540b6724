// SPDX-License-Identifier: GPL-3.0-or-later
// unprivileged.h - a part of a test run as an ordinary user. No permission
// stops root, so a case about a refused read or write runs, when the tests
// run as root, in a forked child that has dropped to an ordinary user; as any
// other user it runs in place. The child needs nothing but the memory it was
// forked with and the folders it is given, so it works wherever TMPDIR, the
// checkout and the build tree lie.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>

namespace velmora::test {

// The user (and group) an unprivileged part runs as when the tests run as root.
inline constexpr uid_t kUnprivilegedId = 65534;

[[nodiscard]] bool runningAsRoot();

// A fresh folder that the unprivileged part owns and can reach, removed with
// all it holds when it goes. As root: a folder only root may list (mode 0711)
// under the first of TMPDIR, /tmp, /var/tmp and /dev/shm that the ordinary
// user can pass through (a private TMPDIR of root's is not one), and in it a
// 0700 folder given to that user. Otherwise a plain temporary folder.
class UnprivilegedFolder {
public:
    UnprivilegedFolder();
    ~UnprivilegedFolder();
    UnprivilegedFolder(const UnprivilegedFolder &) = delete;
    UnprivilegedFolder &operator=(const UnprivilegedFolder &) = delete;
    [[nodiscard]] const std::filesystem::path &path() const { return path_; }
    [[nodiscard]] std::filesystem::path operator/(const std::string &name) const { return path_ / name; }

private:
    std::filesystem::path outer_, path_;
};

// Gives `path` to the unprivileged user when running as root (the parent
// prepares a file, the child must own it); nothing otherwise. True on success.
[[nodiscard]] bool giveToUnprivileged(const std::filesystem::path &path);

// Runs `body` as the ordinary user and reports the failures of the checks in
// it (EXPECT_..., ASSERT_..., ADD_FAILURE) as the test's own, at their file
// and line. A child that dies or throws is a failure too. As root the body
// runs in a forked child, so what it changes in memory stays there: it tells
// the test what it found through its checks and the files it leaves.
void runUnprivileged(const std::function<void()> &body);

}  // namespace velmora::test
