// SPDX-License-Identifier: GPL-3.0-or-later
// robustsupport.h - what the robustness tests share: private temporary
// folders, whole-folder snapshots to prove nothing was written or damaged,
// a child process driven through pipes, and running a step as an ordinary
// user (the tests may run as root, whom no permission stops).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "unprivileged.h"
#include "wavbytes.h"

namespace velmora::robust {

namespace fs = std::filesystem;

// A fresh folder under `base`, removed with everything in it at the end
// (permissions are restored first, so a read-only folder goes too).
class TempFolder {
public:
    explicit TempFolder(const fs::path &base = defaultBase());
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;
    const fs::path &path() const { return path_; }
    fs::path operator/(const std::string &name) const { return path_ / name; }
    static fs::path defaultBase();

private:
    fs::path path_;
};

Bytes readBytes(const fs::path &path);
void writeBytes(const fs::path &path, const Bytes &bytes);

// Every entry below a folder: its kind, mode and content (a link's target).
struct Entry {
    char kind = '?';  // 'f' file, 'd' folder, 'l' link
    unsigned mode = 0;
    Bytes content;
    bool operator==(const Entry &) const = default;
};
using Snapshot = std::map<std::string, Entry>;
Snapshot snapshot(const fs::path &folder);
// The names that differ between two snapshots, for a readable failure.
std::string describeDifference(const Snapshot &before, const Snapshot &after);

// The names in a folder, sorted.
std::vector<std::string> namesIn(const fs::path &folder);

// True when both paths lie on one file system.
bool sameFileSystem(const fs::path &a, const fs::path &b);

// A child process with its standard input and output on pipes.
class Child {
public:
    // With `withErrors`, the child's standard error goes to the same pipe as its output.
    explicit Child(const std::vector<std::string> &argv, bool withErrors = false);
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    pid_t pid() const { return pid_; }
    // The next line the child writes, without its newline; nothing at its
    // end or after `timeout`.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Everything the child writes until it closes its output.
    std::string readAll(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    void send(const std::string &text);
    void closeInput();
    void kill();
    // The exit status as waitpid gives it.
    int wait();

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string buffered_;
    bool reaped_ = false;
    int status_ = 0;
};

// The uid an unprivileged step runs as when the tests run as root.
inline constexpr uid_t kUnprivilegedId = test::kUnprivilegedId;

// Runs `step` in a forked child as an ordinary user (as root: after giving
// `owned` to that user and dropping to it) and returns its exit code, or
// -1 when it did not exit normally. The user must be able to reach `owned`:
// keep it in a test::UnprivilegedFolder, never under TMPDIR, which may be
// root's private folder. test::runUnprivileged is the same with the checks
// of the step reported as the test's own.
int runUnprivileged(const std::vector<fs::path> &owned, const std::function<int()> &step);

}  // namespace velmora::robust
