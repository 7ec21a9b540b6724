// SPDX-License-Identifier: GPL-3.0-or-later
// robustsupport.cpp - temporary folders, snapshots, child processes.
#include "robustsupport.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

// POSIX leaves this for the program to declare. Passing it to posix_spawn gives children this
// process's environment.
extern char **environ;

namespace velmora::robust {

fs::path TempFolder::defaultBase() {
    const char *tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return tmp != nullptr && *tmp != '\0' ? fs::path(tmp) : fs::path("/tmp");
}

TempFolder::TempFolder(const fs::path &base) {
    // mkdtemp replaces the X's in place, so it needs a writable string, which afterwards holds the
    // real name.
    std::string pattern = (base / "velmora-robust-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed under " + base.string());
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // A test may leave folders without permissions, which would stop the removal. Each folder is
    // opened up when visited, before the increment descends into it. Links are passed over because
    // chmod would change their target. The error codes keep the destructor from throwing.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
    }
    ::chmod(path_.c_str(), 0700);
    fs::remove_all(path_, ec);
}

Bytes readBytes(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty, so callers cannot tell the two apart here.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this check covers it too.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

Snapshot snapshot(const fs::path &folder) {
    Snapshot shot;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        struct stat st {};
        // lstat describes a link itself, not its target. An entry that vanished since it was
        // listed is left out.
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        Entry e;
        e.mode = st.st_mode & 07777;
        if (S_ISLNK(st.st_mode)) {
            e.kind = 'l';
            const std::string target = fs::read_symlink(it->path(), ec).string();
            e.content.assign(target.begin(), target.end());
        } else if (S_ISDIR(st.st_mode)) {
            e.kind = 'd';
        } else if (S_ISREG(st.st_mode)) {
            e.kind = 'f';
            // Only regular files are read: opening a FIFO here would wait for a writer. Other
            // kinds keep the default `kind`.
            e.content = readBytes(it->path());
        }
        shot[fs::relative(it->path(), folder).string()] = std::move(e);
    }
    return shot;
}

// A renamed file shows as one "removed" and one "added"; equal snapshots give an empty string.
std::string describeDifference(const Snapshot &before, const Snapshot &after) {
    std::ostringstream out;
    for (const auto &[name, entry] : before) {
        const auto found = after.find(name);
        if (found == after.end())
            out << " removed " << name << ";";
        else if (!(found->second == entry))
            out << " changed " << name << ";";
    }
    for (const auto &[name, entry] : after)
        if (before.find(name) == before.end())
            out << " added " << name << " (" << entry.content.size() << " bytes);";
    return out.str();
}

std::vector<std::string> namesIn(const fs::path &folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    // Directory order is unspecified, and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

bool sameFileSystem(const fs::path &a, const fs::path &b) {
    struct stat sa {
    }, sb{};
    // stat follows links, so a link counts by where its target lies; a missing path gives false.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

Child::Child(const std::vector<std::string> &argv, bool withErrors) {
    int toChild[2], fromChild[2];
    // Close-on-exec keeps the original pipe ends out of the child, while the dup2 copies survive.
    // Otherwise the child would hold a write end of its own input and never see it end.
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    if (withErrors) posix_spawn_file_actions_adddup2(&actions, fromChild[1], 2);
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    // args[0] is used as a path, with no PATH search. Failure comes back as the return value, not
    // through errno.
    const int rc = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
    // The destructor does not run when a constructor throws, so the remaining ends are closed
    // here.
    if (rc != 0) {
        ::close(in_);
        ::close(out_);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    }
}

Child::~Child() {
    // Killing first keeps the wait from hanging on a child that still waits for input.
    if (!reaped_) {
        kill();
        wait();
    }
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
}

std::optional<std::string> Child::readLine(std::chrono::milliseconds timeout) {
    // A fixed deadline, so that output trickling in without a newline cannot extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Lines already buffered are returned first, even with a timeout of zero.
        if (const auto nl = buffered_.find('\n'); nl != std::string::npos) {
            std::string line = buffered_.substr(0, nl);
            buffered_.erase(0, nl + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{out_, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char buffer[512];
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // At end of output an unfinished line stays in `buffered_`, where readAll picks it up.
        if (n <= 0) return std::nullopt;
        buffered_.append(buffer, static_cast<std::size_t>(n));
    }
}

// The timeout applies to each line, not to the whole. Output "a\nb" comes back unchanged: "a" as a
// line, "b" from the buffer.
std::string Child::readAll(std::chrono::milliseconds timeout) {
    std::string all;
    while (const std::optional<std::string> line = readLine(timeout)) all += *line + "\n";
    all += buffered_;
    buffered_.clear();
    return all;
}

void Child::send(const std::string &text) {
    // A child that is already gone must not end the test with SIGPIPE.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    (void)!::write(in_, text.data(), text.size());
    ::sigaction(SIGPIPE, &previous, nullptr);
}

void Child::closeInput() {
    if (in_ >= 0) ::close(in_);
    // Marks it closed, so the destructor does not close a descriptor number that may since have
    // been reused.
    in_ = -1;
}

void Child::kill() {
    // Once reaped, the pid may belong to another process.
    if (!reaped_) ::kill(pid_, SIGKILL);
}

// Reaps once and keeps the raw status, so later calls return it again; decode it with WIFEXITED
// and its kin.
int Child::wait() {
    if (!reaped_) {
        while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {}
        reaped_ = true;
    }
    return status_;
}

int runUnprivileged(const std::vector<fs::path> &owned, const std::function<int()> &step) {
    // Without root no identity changes: `owned` is ignored and the step runs as the current user.
    const bool root = ::geteuid() == 0;
    if (root) {
        for (const fs::path &p : owned)
            if (::chown(p.c_str(), kUnprivilegedId, kUnprivilegedId) != 0) return -1;
    }
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // setuid comes last, because giving up root also gives up the right to change groups.
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 ||
                     ::setuid(kUnprivilegedId) != 0))
            ::_exit(125);
        ::_exit(step());
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // A step ended by a signal gives -1, as a failed chown or fork does.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace velmora::robust
