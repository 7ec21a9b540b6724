// atomicfile.cpp - staged files renamed over their targets.
#include "atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

namespace velmora {

namespace {

std::atomic<unsigned> stagedCounter{0};

bool syncPath(const std::filesystem::path &path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    return (::close(fd) == 0) && synced;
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

}  // namespace

std::filesystem::path resolveLinks(const std::filesystem::path &path) {
    std::filesystem::path current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(current.c_str(), buffer.data(), buffer.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return current;
        const std::filesystem::path link(std::string(buffer.data(), static_cast<std::size_t>(n)));
        current = link.is_absolute() ? link : current.parent_path() / link;
    }
    return current;
}

std::string stagedFilePrefix(const std::filesystem::path &target, long pid) {
    std::string prefix(1, '.');
    prefix.append(target.filename().string()).append(".velmora-").append(std::to_string(pid)).append(1, '-');
    return prefix;
}

StagedFile::StagedFile(std::filesystem::path staged, std::filesystem::path target)
    : staged_(std::move(staged)), target_(std::move(target)) {}

StagedFile::StagedFile(StagedFile &&other) noexcept
    : staged_(std::move(other.staged_)), target_(std::move(other.target_)), done_(other.done_) {
    other.done_ = true;
}

StagedFile::~StagedFile() {
    if (!done_) ::unlink(staged_.c_str());
}

std::optional<StagedFile> StagedFile::create(const std::filesystem::path &target) {
    const std::filesystem::path resolved = resolveLinks(target);
    const std::filesystem::path folder = resolved.has_parent_path() ? resolved.parent_path() : ".";
    const std::string name = resolved.filename().string();
    if (name.empty()) return std::nullopt;
    struct stat existing {};
    const bool replacing = ::stat(resolved.c_str(), &existing) == 0;
    if (replacing && !S_ISREG(existing.st_mode)) return std::nullopt;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path staged =
            folder / (stagedFilePrefix(resolved, ::getpid()) + std::to_string(stagedCounter.fetch_add(1)));
        const int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::nullopt;
        }
        // The new file keeps the permissions of the one it replaces.
        if (replacing) (void)::fchmod(fd, existing.st_mode & 07777);
        ::close(fd);
        return StagedFile(staged, resolved);
    }
    return std::nullopt;
}

bool StagedFile::commit() {
    if (done_) return false;
    done_ = true;
    if (!syncPath(staged_, O_WRONLY) || ::rename(staged_.c_str(), target_.c_str()) != 0) {
        ::unlink(staged_.c_str());
        return false;
    }
    const std::filesystem::path folder = target_.has_parent_path() ? target_.parent_path() : ".";
    (void)syncPath(folder, O_RDONLY | O_DIRECTORY);
    return true;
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
    if (!staged) return false;
    const int fd = ::open(staged->path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = writeAll(fd, bytes.data(), bytes.size());
    return (::close(fd) == 0) && written && staged->commit();
}

}  // namespace velmora
