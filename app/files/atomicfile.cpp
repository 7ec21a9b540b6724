// SPDX-License-Identifier: GPL-3.0-or-later
// atomicfile.cpp - staged files renamed over their targets.
#include "files/atomicfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "files/fileio.h"
#include "files/readablefile.h"

namespace velmora {

namespace {

std::atomic<unsigned> stagedCounter{0};
// The most digits the counter of a staged name takes.
constexpr std::size_t kCounterDigits = 10;

// Owns a descriptor.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(Descriptor &&other) noexcept : fd_(other.release()) {}
    Descriptor &operator=(Descriptor &&other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = other.release();
        }
        return *this;
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    [[nodiscard]] int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// A folder held by descriptor: names in it are opened relative to it, so
// that nothing swapped into the path above it later can redirect them.
Descriptor openAsFolder(int at, const char *name) {
    return Descriptor(::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool syncFolder(int folder) {
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    return (::close(fd) == 0) && synced;
}

// True when `fd` is the file now named `name` in `folder` (a link there is not followed).
bool isFileAt(int fd, int folder, const std::string &name) {
    struct stat held {
    }, named{};
    return ::fstat(fd, &held) == 0 && ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// The kernel's rule for following a link (fs.protected_symlinks): in a
// sticky folder that others may write, only a link owned by the user or by
// the folder's owner is followed, so nobody can aim the user's writes with
// a link planted in a shared folder. Applied here to every part of a path,
// whatever the system's own setting.
bool mayFollow(int folder, const struct stat &linkStat) {
    if (linkStat.st_uid == ::geteuid()) return true;
    struct stat held {};
    if (::fstat(folder, &held) != 0) return false;
    const bool shared = (held.st_mode & S_ISVTX) != 0 && (held.st_mode & S_IWOTH) != 0;
    return !shared || held.st_uid == linkStat.st_uid;
}

// The parts of a path, without empty ones and ".".
std::deque<std::string> partsOf(std::string_view text) {
    std::deque<std::string> parts;
    while (!text.empty()) {
        const std::size_t slash = text.find('/');
        const std::string_view part = text.substr(0, slash);
        if (!part.empty() && part != ".") parts.emplace_back(part);
        if (slash == std::string_view::npos) break;
        text.remove_prefix(slash + 1);
    }
    return parts;
}

std::filesystem::path parentText(const std::filesystem::path &folder) {
    if (folder.empty() || folder.filename() == "..") return folder / "..";
    if (folder == "/") return folder;
    return folder.parent_path();
}

// The last part of a path and the folder it lies in, held open, reached by
// following links only where mayFollow allows. `folderPath` spells that
// folder with the links followed; `name` is empty when the path names that
// folder itself. A last part that is a link which may not be followed is
// returned as it stands, for the caller to refuse; a folder on the way that
// is such a link fails with EACCES, as the kernel's own rule does.
struct PlacedEntry {
    Descriptor folder;
    std::filesystem::path folderPath;
    std::string name;
};

std::optional<PlacedEntry> placeEntry(const std::filesystem::path &path) {
    const std::string &text = path.native();
    if (text.empty()) {
        errno = ENOENT;
        return std::nullopt;
    }
    const bool absolute = text.front() == '/';
    PlacedEntry at{openAsFolder(AT_FDCWD, absolute ? "/" : "."), absolute ? "/" : "", {}};
    std::deque<std::string> left = partsOf(text);
    for (int hops = 0; !left.empty();) {
        if (at.folder.get() < 0) return std::nullopt;
        std::string name = std::move(left.front());
        left.pop_front();
        const bool last = left.empty();
        struct stat st {};
        if (::fstatat(at.folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (!last) return std::nullopt;
            at.name = std::move(name);  // a file yet to be made, or one that cannot be looked at
            return at;
        }
        if (S_ISLNK(st.st_mode)) {
            if (!mayFollow(at.folder.get(), st)) {
                if (!last) {
                    errno = EACCES;
                    return std::nullopt;
                }
                at.name = std::move(name);
                return at;
            }
            std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
            const ssize_t n = ::readlinkat(at.folder.get(), name.c_str(), target.data(), target.size());
            if (++hops > 40 || n <= 0 || static_cast<std::size_t>(n) >= target.size()) {
                if (!last) {
                    errno = hops > 40 ? ELOOP : (n < 0 ? errno : ENOENT);
                    return std::nullopt;
                }
                at.name = std::move(name);  // the last link reached
                return at;
            }
            const std::string_view link(target.data(), static_cast<std::size_t>(n));
            std::deque<std::string> parts = partsOf(link);
            left.insert(left.begin(), parts.begin(), parts.end());
            if (link.front() == '/') {
                at.folder = openAsFolder(AT_FDCWD, "/");
                at.folderPath = "/";
            }
            at.name.clear();
            continue;
        }
        if (last) {
            at.name = std::move(name);
            return at;
        }
        Descriptor next = openAsFolder(at.folder.get(), name.c_str());
        if (next.get() < 0) {
            // Made a link since it was looked at: looked at again.
            if ((errno == ELOOP || errno == ENOTDIR) && S_ISDIR(st.st_mode) && ++hops <= 40) {
                left.push_front(std::move(name));
                continue;
            }
            return std::nullopt;
        }
        at.folder = std::move(next);
        at.folderPath = name == ".." ? parentText(at.folderPath) : at.folderPath / name;
        at.name.clear();
    }
    return at;
}

std::filesystem::path spelled(const PlacedEntry &at) {
    if (at.name.empty()) return at.folderPath.empty() ? std::filesystem::path(".") : at.folderPath;
    return at.folderPath / at.name;
}

// A folder itself, held open for reading its names, reached by the same rule.
Descriptor openFolderForListing(const std::filesystem::path &folder) {
    std::optional<PlacedEntry> at = placeEntry(folder);
    if (!at) return Descriptor();
    const char *name = at->name.empty() ? "." : at->name.c_str();
    return Descriptor(::openat(at->folder.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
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
bool lockAsWriter(int fd, int folder, const std::string &staged) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && isFileAt(fd, folder, staged)) return true;
    if (isFileAt(fd, folder, staged)) ::unlinkat(folder, staged.c_str(), 0);
    return false;
}

// Renames `from` to `to` in `folder` unless something is at `to` (errno EEXIST then).
bool renameWithoutReplacing(int folder, const std::string &from, const std::string &to) {
    if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: a hard link fails on an existing name too.
    if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) return false;
    ::unlinkat(folder, from.c_str(), 0);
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

// 64-bit FNV-1a, as 16 hexadecimal digits: the same in every process.
std::string hashText(std::string_view text) {
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(h));
    return digits;
}

// The first `size` bytes of `name`, not cutting a UTF-8 character in two.
std::string_view headOf(std::string_view name, std::size_t size) {
    if (size >= name.size()) return name;
    while (size > 0 && (static_cast<unsigned char>(name[size]) & 0xC0) == 0x80) --size;
    return name.substr(0, size);
}

}  // namespace

std::filesystem::path resolveLinks(const std::filesystem::path &path) {
    const std::optional<PlacedEntry> at = placeEntry(path);
    return at ? spelled(*at) : path;
}

std::string stagedFilePrefix(const std::filesystem::path &target, long pid) {
    const std::string name = target.filename().string();
    std::string mark(".velmora-");
    mark.append(std::to_string(pid)).push_back('-');
    std::string prefix(1, '.');
    // Beyond the longest name a folder holds the name is cut, and a hash of
    // the whole name tells one long name's staging files from another's.
    if (prefix.size() + name.size() + mark.size() + kCounterDigits <= NAME_MAX)
        return prefix.append(name).append(mark);
    std::string hash(1, '~');
    hash.append(hashText(name));
    const std::size_t room = NAME_MAX - prefix.size() - hash.size() - mark.size() - kCounterDigits;
    return prefix.append(headOf(name, room)).append(hash).append(mark);
}

StagedFile::StagedFile(int fd, int folder, std::string stagedName, std::string targetName,
                       const std::filesystem::path &folderPath, mode_t mode)
    : fd_(fd),
      folder_(folder),
      stagedName_(std::move(stagedName)),
      targetName_(std::move(targetName)),
      staged_(folderPath / stagedName_),
      mode_(mode) {
    openPath_ = descriptorPath(fd_, staged_);
}

StagedFile::StagedFile(StagedFile &&other) noexcept
    : fd_(other.fd_),
      folder_(other.folder_),
      stagedName_(std::move(other.stagedName_)),
      targetName_(std::move(other.targetName_)),
      staged_(std::move(other.staged_)),
      openPath_(std::move(other.openPath_)),
      mode_(other.mode_),
      done_(other.done_) {
    other.fd_ = -1;
    other.folder_ = -1;
    other.done_ = true;
}

StagedFile::~StagedFile() {
    if (!done_) removeOwnFile();
    if (fd_ >= 0) ::close(fd_);
    if (folder_ >= 0) ::close(folder_);
}

// Unlinks the staging file, unless its name no longer holds our file.
void StagedFile::removeOwnFile() {
    if (fd_ >= 0 && isFileAt(fd_, folder_, stagedName_)) ::unlinkat(folder_, stagedName_.c_str(), 0);
}

std::optional<StagedFile> StagedFile::create(const std::filesystem::path &target) {
    std::optional<PlacedEntry> at = placeEntry(target);
    if (!at) return std::nullopt;  // errno says why: EACCES for a link that may not be followed
    const int folder = at->folder.get();
    const std::string &name = at->name;
    if (name.empty() || name == "..") {
        errno = EISDIR;
        return std::nullopt;
    }
    struct stat existing {};
    const bool replacing = ::fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (replacing && S_ISLNK(existing.st_mode)) {
        errno = EACCES;  // a link that may not be followed
        return std::nullopt;
    }
    if (replacing && !S_ISREG(existing.st_mode)) return std::nullopt;  // a folder, a FIFO, a device
    if (replacing && (existing.st_mode & S_IWUSR) == 0 && ::geteuid() != 0) return std::nullopt;
    const std::string prefix = stagedFilePrefix(name, ::getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string staged = prefix + std::to_string(stagedCounter.fetch_add(1));
        // A replacement stays private until it takes the old file's mode at commit.
        const int fd = ::openat(folder,
                                staged.c_str(),
                                O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                                replacing ? 0600 : 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::nullopt;
        }
        if (!lockAsWriter(fd, folder, staged)) {
            ::close(fd);
            continue;
        }
        struct stat made {};
        const mode_t mode = replacing ? existing.st_mode & 07777
                                      : (::fstat(fd, &made) == 0 ? made.st_mode & 07777 : mode_t{0644});
        return StagedFile(fd, at->folder.release(), staged, name, at->folderPath, mode);
    }
    return std::nullopt;
}

void StagedFile::startWriteback() const {
    if (fd_ >= 0) (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool StagedFile::commit(AtTarget atTarget, CommitSyncs *syncs) {
    if (done_ || fd_ < 0) return false;
    done_ = true;
    const bool syncing = syncs == nullptr || syncs->syncing();
    (void)::fchmod(fd_, mode_);
    // The file replaced, held so that its blocks are freed once the rename
    // has let go of the folder, not inside it, where every other rename into
    // the folder would wait for it.
    const Descriptor replaced(atTarget == AtTarget::replace
                                  ? ::openat(folder_, targetName_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)
                                  : -1);
    // The name is renamed only while it still holds our file, never what
    // another put in its place.
    const bool placed = (!syncing || ::fsync(fd_) == 0) && isFileAt(fd_, folder_, stagedName_) &&
                        (atTarget == AtTarget::replace
                             ? ::renameat(folder_, stagedName_.c_str(), folder_, targetName_.c_str()) == 0
                             : renameWithoutReplacing(folder_, stagedName_, targetName_));
    if (!placed) {
        const int error = errno;
        removeOwnFile();
        errno = error;
        return false;
    }
    // The lock goes with the descriptor only now that the name is gone.
    ::close(fd_);
    fd_ = -1;
    if (syncs == nullptr)
        (void)syncFolder(folder_);
    else if (syncing)
        syncs->keepFolder(folder_, staged_.parent_path());
    return true;
}

CommitSyncs::~CommitSyncs() {
    std::lock_guard lock(mutex_);
    for (const auto &[id, kept] : folders_) ::close(kept.fd);
}

void CommitSyncs::keepFolder(int folder, const std::filesystem::path &path) {
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        // Not to be kept: synced now instead.
        if (fd >= 0) ::close(fd);
        (void)syncFolder(folder);
        return;
    }
    std::lock_guard lock(mutex_);
    const auto [at, fresh] = folders_.try_emplace({st.st_dev, st.st_ino}, Kept{fd, path});
    if (!fresh) ::close(fd);
}

bool CommitSyncs::syncFolders(std::filesystem::path &failed) {
    std::lock_guard lock(mutex_);
    int error = 0;
    for (const auto &[id, kept] : folders_) {
        if (::fsync(kept.fd) != 0 && error == 0) {
            error = errno;
            failed = kept.path;
        }
        ::close(kept.fd);
    }
    folders_.clear();
    errno = error;
    return error == 0;
}

int removeStaleStagedFiles(const std::filesystem::path &folder) {
    const Descriptor listed = openFolderForListing(folder);
    if (listed.get() < 0) return 0;
    const int at = listed.get();
    const int listing = ::dup(at);
    DIR *names = listing < 0 ? nullptr : ::fdopendir(listing);
    if (names == nullptr) {
        if (listing >= 0) ::close(listing);
        return 0;
    }
    int removed = 0;
    while (const dirent *entry = ::readdir(names)) {
        const std::string name = entry->d_name;
        if (!isStagedName(name)) continue;
        const int fd = ::openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        // Its writer holds the lock while it lives; a file found locked is
        // not ours to judge, and one replaced since it was opened is not it.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && isFileAt(fd, at, name) &&
            ::unlinkat(at, name.c_str(), 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(names);
    return removed;
}

bool copyToEnd(int from, int to) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got == 0) return true;
        if (got < 0 || !writeAll(to, buffer.data(), static_cast<std::size_t>(got))) return false;
    }
}

bool copyFileContent(const std::filesystem::path &from, const std::filesystem::path &to) {
    const ReadableFile in = openRegularFileForReading(from);
    if (!in) {
        errno = in.error;
        return false;
    }
    const Descriptor reading(in.fd);
    const int out = ::open(to.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (out < 0) return false;
    const bool copied = copyToEnd(in.fd, out);
    return (::close(out) == 0) && copied;
}

bool writeWholeFile(const std::filesystem::path &path, std::string_view bytes) {
    std::optional<StagedFile> staged = StagedFile::create(path);
    return staged && writeAll(staged->descriptor(), bytes.data(), bytes.size()) && staged->commit();
}

}  // namespace velmora
