// SPDX-License-Identifier: GPL-3.0-or-later
// unprivileged.cpp - a forked child as an ordinary user, whose check results
// come back to the test through a pipe.
#include "unprivileged.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

// Runs part of a test as an ordinary user when the test process is root. runUnprivileged forks a
// child that gives up its rights, runs the body with its check results intercepted, and sends the
// failures through a pipe as text; the parent reads them to the end, collects the child and
// reports each failure as its own. Without root the body simply runs in place. UnprivilegedFolder
// supplies a folder which that user can reach and write to, picking its base with a probing child
// that drops its rights the same way.
bool dropPrivileges() {
    // The user id goes last: once it is given up, the process may no longer change its groups. The
    // chain stops at the first failure, leaving errno for the caller's message.
    return ::setgroups(0, nullptr) == 0 && ::setgid(kUnprivilegedId) == 0 && ::setuid(kUnprivilegedId) == 0;
}

// The exit status of a forked child, -1 when it did not exit normally.
int waitForChild(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether the ordinary user can pass through `folder` and all above it:
// asked of a child that has become that user, so that modes, ACLs and
// mount options all have their say.
bool reachableByUnprivileged(const fs::path &folder) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    // access() judges by the real ids, which setuid called by root changes along with the
    // effective ones. The answer travels back as the exit status, 0 for reachable.
    if (pid == 0) ::_exit(dropPrivileges() && ::access(folder.c_str(), X_OK) == 0 ? 0 : 1);
    return waitForChild(pid) == 0;
}

fs::path baseFolder() {
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    // Without root the body runs as the present user, so there is nothing to probe.
    if (!runningAsRoot()) return error ? fs::path("/tmp") : temporary;
    std::vector<fs::path> candidates;
    if (!error) candidates.push_back(temporary);
    for (const char *folder : {"/tmp", "/var/tmp", "/dev/shm"}) candidates.emplace_back(folder);
    // The system's own temporary folder is tried first and the first folder that passes wins. An
    // empty path means that none did.
    for (const fs::path &candidate : candidates)
        if (fs::is_directory(candidate, error) && reachableByUnprivileged(candidate)) return candidate;
    return {};
}

// --- Check results across the pipe: kind, line, file, message --------------

void putNumber(std::string &out, std::size_t value) {
    out += std::to_string(value);
    out += ' ';
}

void putText(std::string &out, const std::string &text) {
    // The length in front lets a text hold blanks and line breaks without escaping: "ab c" becomes
    // "4 ab c".
    putNumber(out, text.size());
    out += text;
}

std::string encode(const ::testing::TestPartResultArray &results) {
    std::string out;
    for (int i = 0; i < results.size(); ++i) {
        const ::testing::TestPartResult &r = results.GetTestPartResult(i);
        if (!r.failed()) continue;
        putNumber(out, r.fatally_failed() ? 1 : 0);
        // gtest gives a negative line when it knows none; cast unclamped, it would turn into a
        // huge number.
        putNumber(out, static_cast<std::size_t>(std::max(r.line_number(), 0)));
        putText(out, r.file_name() != nullptr ? r.file_name() : "");
        putText(out, r.message());
    }
    return out;
}

struct Failure {
    bool fatal = false;
    int line = 0;
    std::string file, message;
};

bool takeNumber(const std::string &in, std::size_t &at, std::size_t &value) {
    const std::size_t blank = in.find(' ', at);
    if (blank == std::string::npos) return false;
    value = std::stoul(in.substr(at, blank - at));
    at = blank + 1;
    return true;
}

bool takeText(const std::string &in, std::size_t &at, std::string &text) {
    std::size_t size = 0;
    if (!takeNumber(in, at, size) || at + size > in.size()) return false;
    text = in.substr(at, size);
    at += size;
    return true;
}

std::vector<Failure> decode(const std::string &in) {
    std::vector<Failure> failures;
    std::size_t at = 0;
    while (at < in.size()) {
        Failure f;
        std::size_t fatal = 0, line = 0;
        // The fields are taken in the order encode() wrote them. A report that ends inside a
        // record adds a fatal failure of its own, and the records read before it are kept.
        if (!takeNumber(in, at, fatal) || !takeNumber(in, at, line) || !takeText(in, at, f.file) ||
            !takeText(in, at, f.message)) {
            failures.push_back({true, 0, "", "the unprivileged child's report is cut short"});
            break;
        }
        f.fatal = fatal != 0;
        f.line = static_cast<int>(line);
        failures.push_back(std::move(f));
    }
    return failures;
}

void writeAll(int fd, const std::string &text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // write() may take only part of the text, so the loop goes on from what was accepted.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

std::string readAll(int fd) {
    std::string all;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // End of file comes only when every copy of the write end is closed, which is why the
        // parent closes its own before reading.
        if (n <= 0) return all;
        all.append(buffer, static_cast<std::size_t>(n));
    }
}

// In the child: the body's check results, written to `fd`.
[[noreturn]] void runAndReport(const std::function<void()> &body, int fd) {
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        // Done while the reporter is in place, so that a failure here reaches the parent like any
        // other. The body is then skipped rather than run as root.
        if (!dropPrivileges()) {
            ADD_FAILURE() << "cannot become user " << kUnprivilegedId << ": " << std::strerror(errno);
        } else {
            try {
                // An exception must not leave this function, or the child would carry on as a
                // second copy of the test program. Only checks made on this thread are
                // intercepted.
                body();
            } catch (const std::exception &e) {
                ADD_FAILURE() << "the unprivileged part threw: " << e.what();
            } catch (...) {
                ADD_FAILURE() << "the unprivileged part threw";
            }
        }
    }
    writeAll(fd, encode(results));
    ::close(fd);
    // No destructors and no exit handlers: they belong to the parent.
    ::_exit(0);
}

}  // namespace

bool runningAsRoot() {
    return ::geteuid() == 0;
}

UnprivilegedFolder::UnprivilegedFolder() {
    const fs::path base = baseFolder();
    if (base.empty()) {
        ADD_FAILURE() << "no folder that user " << kUnprivilegedId
                      << " can reach among TMPDIR, /tmp, /var/tmp, /dev/shm";
        return;
    }
    std::string pattern = (base / "velmora-user-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "no temporary folder under " << base << ": " << std::strerror(errno);
        return;
    }
    outer_ = pattern;
    path_ = outer_ / "user";
    std::error_code error;
    fs::create_directory(path_, error);
    // mkdtemp makes the outer folder with mode 0700, so as root it is opened to 0711: others may
    // pass through but not list it. The inner folder is the one handed over.
    if (error || ::chmod(path_.c_str(), 0700) != 0 ||
        (runningAsRoot() && ::chmod(outer_.c_str(), 0711) != 0) || !giveToUnprivileged(path_))
        ADD_FAILURE() << "cannot prepare " << path_ << " for user " << kUnprivilegedId;
}

UnprivilegedFolder::~UnprivilegedFolder() {
    // outer_ is set only after mkdtemp succeeded, so an empty path means there is nothing to
    // remove.
    if (outer_.empty()) return;
    std::error_code error;
    // Folders the test made read-only must be writable again to be removed.
    for (auto it =
             fs::recursive_directory_iterator(outer_, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator();
         it.increment(error))
        if (it->is_directory(error) && !it->is_symlink(error))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(outer_, error);
}

bool giveToUnprivileged(const fs::path &path) {
    // lchown changes a symbolic link itself, not its target. Without root the ownership is left as
    // it is and the call counts as a success.
    return !runningAsRoot() || ::lchown(path.c_str(), kUnprivilegedId, kUnprivilegedId) == 0;
}

// As root the body runs in a forked child, so what it changes in memory, captured variables
// included, does not reach the caller; only check failures and effects outside the process do.
void runUnprivileged(const std::function<void()> &body) {
    if (!runningAsRoot()) {
        body();
        return;
    }
    int report[2];
    if (::pipe(report) != 0) {
        ADD_FAILURE() << "no pipe for the unprivileged child: " << std::strerror(errno);
        return;
    }
    // What the parent has buffered must not be written twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ADD_FAILURE() << "cannot fork the unprivileged child: " << std::strerror(errno);
        ::close(report[0]);
        ::close(report[1]);
        return;
    }
    if (pid == 0) {
        ::close(report[0]);
        runAndReport(body, report[1]);
    }
    ::close(report[1]);
    // Read before waiting: a pipe holds a limited amount, and a child with a long report would
    // block in write() while the parent waited for its end.
    const std::string text = readAll(report[0]);
    ::close(report[0]);
    const int status = waitForChild(pid);
    // Each failure is repeated under its original file and line. It does not stop the parent's
    // test, so the word "fatal" in the text is what remains of that distinction.
    for (const Failure &f : decode(text))
        ADD_FAILURE_AT(f.file.empty() ? __FILE__ : f.file.c_str(), f.line)
            << (f.fatal ? "(fatal, as user " : "(as user ") << kUnprivilegedId << ")\n"
            << f.message;
    // The child exits with 0 even when checks failed, so another status means it ended before
    // finishing its report, for example by a signal, which gives -1.
    if (status != 0) ADD_FAILURE() << "the unprivileged child did not end normally (status " << status << ")";
}

}  // namespace velmora::test
