// SPDX-License-Identifier: GPL-3.0-or-later
// atomicfile.cpp - staged files renamed over their targets.
#include "atomicfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace velmora {

namespace {

std::atomic<unsigned> stagedCounter{0};

std::filesystem::path folderOf(const std::filesystem::path &path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

bool syncFolder(const std::filesystem::path &folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    return (::close(fd) == 0) && synced;
}

// True when `fd` is the file now named `path` (a link there is not followed).
bool isFileAt(int fd, const std::filesystem::path &path) {
    struct stat held {
    }, named{};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// Writes all `size` bytes, going on after an interrupted call; false on any
// other failure.
bool writeAll(int fd, const char *bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, bytes, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// Copies from `in` to `out` up to the end of `in`; false on a failed read or write.
bool copyAll(int in, int out) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got == 0) return true;
        if (got < 0 || !writeAll(out, buffer.data(), static_cast<std::size_t>(got))) return false;
    }
}

// The kernel's rule for following `link` (fs.protected_symlinks): in a
// sticky folder that others may write, only a link owned by the user or by
// the folder's owner is followed, so nobody can aim the user's writes with
// a link planted in a shared folder.
bool mayFollow(const std::filesystem::path &link, const struct stat &linkStat) {
    if (linkStat.st_uid == ::geteuid()) return true;
    struct stat folder {};
    if (::stat(folderOf(link).c_str(), &folder) != 0) return false;
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || folder.st_uid == linkStat.st_uid;
}

// "/proc/self/fd/N" when it opens `fd`, else `fallback`.
std::filesystem::path descriptorPath(int fd, const std::filesystem::path &fallback) {
    const std::filesystem::path path = "/proc/self/fd/" + std::to_string(fd);
    struct stat held {
    }, opened{};
    const bool works = ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &opened) == 0 &&
                       held.st_dev == opened.st_dev && held.st_ino == opened.st_ino;
    return works ? path : fallback;
}

// Takes the writer's lock on a staging file just made. A cleaner may have
// found it unlocked and removed it meanwhile; then it is given up.
bool lockAsWriter(int fd, const std::filesystem::path &staged) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && isFileAt(fd, staged)) return true;
    if (isFileAt(fd, staged)) ::unlink(staged.c_str());
    return false;
}

// Renames `from` to `to` unless something is at `to` (errno EEXIST then).
bool renameWithoutReplacing(const std::filesystem::path &from, const std::filesystem::path &to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: a hard link fails on an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

// ".<name>.velmora-<digits>-<digits>"
bool isStagedName(std::string_view name) {
    const std::size_t mark = name.rfind(".velmora-");
    if (!name.starts_with('.') || mark == std::string_view::npos || mark < 2) return false;
    std::string_view rest = name.substr(mark + 9);
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == rest.size()) return false;
    for (std::size_t i = 0; i < rest.size(); ++i)
        if (i != dash && !std::isdigit(static_cast<unsigned char>(rest[i]))) return false;
    return true;
}

}  // namespace

std::filesystem::path resolveLinks(const std::filesystem::path &path) {
    std::filesystem::path current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || !mayFollow(current, st))
            return current;
        std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(current.c_str(), buffer.data(), buffer.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return current;
        const std::filesystem::path link(std::string(buffer.data(), static_cast<std::size_t>(n)));
        current = link.is_absolute() ? link : folderOf(current) / link;
    }
    return current;
}

std::string stagedFilePrefix(const std::filesystem::path &target, long pid) {
    std::string prefix(1, '.');
    prefix.append(target.filename().string()).append(".velmora-").append(std::to_string(pid)).append(1, '-');
    return prefix;
}

StagedFile::StagedFile(int fd, std::filesystem::path staged, std::filesystem::path target, mode_t mode)
    : fd_(fd), staged_(std::move(staged)), target_(std::move(target)), mode_(mode) {
    openPath_ = descriptorPath(fd_, staged_);
}

StagedFile::StagedFile(StagedFile &&other) noexcept
    : fd_(other.fd_),
      staged_(std::move(other.staged_)),
      target_(std::move(other.target_)),
      openPath_(std::move(other.openPath_)),
      mode_(other.mode_),
      done_(other.done_) {
    other.fd_ = -1;
    other.done_ = true;
}

StagedFile::~StagedFile() {
    if (!done_) removeOwnFile();
    if (fd_ >= 0) ::close(fd_);
}

// Unlinks the staging file, unless its name no longer holds our file.
void StagedFile::removeOwnFile() {
    if (fd_ >= 0 && isFileAt(fd_, staged_)) ::unlink(staged_.c_str());
}

std::optional<StagedFile> StagedFile::create(const std::filesystem::path &target) {
    const std::filesystem::path resolved = resolveLinks(target);
    const std::filesystem::path folder = folderOf(resolved);
    if (resolved.filename().empty()) return std::nullopt;
    struct stat existing {};
    const bool replacing = ::lstat(resolved.c_str(), &existing) == 0;
    if (replacing && !S_ISREG(existing.st_mode)) return std::nullopt;  // a folder, or a link not followed
    if (replacing && (existing.st_mode & S_IWUSR) == 0 && ::geteuid() != 0) return std::nullopt;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path staged =
            folder / (stagedFilePrefix(resolved, ::getpid()) + std::to_string(stagedCounter.fetch_add(1)));
        // A replacement stays private until it takes the old file's mode at commit.
        const int fd = ::open(
            staged.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, replacing ? 0600 : 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::nullopt;
        }
        if (!lockAsWriter(fd, staged)) {
            ::close(fd);
            continue;
        }
        struct stat made {};
        const mode_t mode = replacing ? existing.st_mode & 07777
                                      : (::fstat(fd, &made) == 0 ? made.st_mode & 07777 : mode_t{0644});
        return StagedFile(fd, staged, resolved, mode);
    }
    return std::nullopt;
}

bool StagedFile::commit(AtTarget atTarget) {
    if (done_ || fd_ < 0) return false;
    done_ = true;
    (void)::fchmod(fd_, mode_);
    // The name is renamed only while it still holds our file, never what
    // another put in its place.
    const bool placed = ::fsync(fd_) == 0 && isFileAt(fd_, staged_) &&
                        (atTarget == AtTarget::replace ? ::rename(staged_.c_str(), target_.c_str()) == 0
                                                       : renameWithoutReplacing(staged_, target_));
    if (!placed) {
        const int error = errno;
        removeOwnFile();
        errno = error;
        return false;
    }
    // The lock goes with the descriptor only now that the name is gone.
    ::close(fd_);
    fd_ = -1;
    (void)syncFolder(folderOf(target_));
    return true;
}

int removeStaleStagedFiles(const std::filesystem::path &folder) {
    int removed = 0;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        const std::filesystem::path path = entry.path();
        if (!isStagedName(path.filename().string())) continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        // Its writer holds the lock while it lives; a file found locked is
        // not ours to judge, and one replaced since it was opened is not it.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && isFileAt(fd, path) && ::unlink(path.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

bool copyFileContent(const std::filesystem::path &from, const std::filesystem::path &to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (out < 0) {
        ::close(in);
        return false;
    }
    const bool copied = copyAll(in, out);
    ::close(in);
    return (::close(out) == 0) && copied;
}

bool writeWholeFile(const std::filesystem::path &path, std::string_view bytes) {
    std::optional<StagedFile> staged = StagedFile::create(path);
    return staged && writeAll(staged->descriptor(), bytes.data(), bytes.size()) && staged->commit();
}

}  // namespace velmora
