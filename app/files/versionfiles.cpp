// SPDX-License-Identifier: GPL-3.0-or-later
// versionfiles.cpp - version file names, the instance lock, leftovers.
#include "files/versionfiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "files/atomicfile.h"

namespace velmora {

VersionPaths versionPaths(const std::filesystem::path &folder, long instance) {
    const std::string n = std::to_string(instance);
    return {folder / ("EQ1" + n + ".WAV"), folder / ("EQ2" + n + ".WAV")};
}

std::filesystem::path lockPath(const std::filesystem::path &folder, long instance) {
    return folder / ("instance" + std::to_string(instance) + ".lock");
}

namespace {

std::filesystem::path saveNotePath(const std::filesystem::path &folder, long instance) {
    return folder / ("instance" + std::to_string(instance) + ".saving");
}

}  // namespace

// The note holds the process id the staging file is named after and the
// file the save replaces (the staging file lies beside it).
SaveNote::SaveNote(const std::filesystem::path &folder, long instance, const std::filesystem::path &target) {
    if (folder.empty()) return;
    path_ = saveNotePath(folder, instance);
    const std::string note = std::to_string(::getpid()) + "\n" + resolveLinks(target).string() + "\n";
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    (void)!::write(fd, note.data(), note.size());
    ::close(fd);
}

SaveNote::~SaveNote() {
    if (!path_.empty()) ::unlink(path_.c_str());
}

InstanceLock::~InstanceLock() {
    release();
}

InstanceLock::InstanceLock(InstanceLock &&other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
}

InstanceLock &InstanceLock::operator=(InstanceLock &&other) noexcept {
    if (this != &other) {
        release();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

namespace {

std::atomic<LockStepHook> lockStepHook{nullptr};
std::atomic<unsigned> privateLockCounter{0};

void reached(LockStep step, long instance) {
    if (const LockStepHook hook = lockStepHook.load()) hook(step, instance);
}

// How long a start waits for a lock another start's clean-up holds for a moment.
constexpr int kWaitsForAHeldLock = 250;
constexpr auto kWaitForAHeldLock = std::chrono::milliseconds(2);

bool isFileAt(int fd, const std::filesystem::path &path) {
    struct stat held {
    }, named{};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

std::filesystem::path privateLockPath(const std::filesystem::path &folder, long instance) {
    return folder / (".instance" + std::to_string(instance) + ".lock." + std::to_string(::getpid()) + "-" +
                     std::to_string(privateLockCounter.fetch_add(1)));
}

}  // namespace

void setLockStepHook(LockStepHook hook) {
    lockStepHook.store(hook);
}

std::optional<InstanceLock> InstanceLock::acquire(const std::filesystem::path &folder, long instance) {
    return take(folder, instance, true);
}

std::optional<InstanceLock> InstanceLock::tryAcquire(const std::filesystem::path &folder, long instance) {
    return take(folder, instance, false);
}

std::optional<InstanceLock> InstanceLock::take(const std::filesystem::path &folder, long instance,
                                               bool waitWhileHeld) {
    const std::filesystem::path path = lockPath(folder, instance);
    auto heldLock = [&path](int fd) {
        InstanceLock lock;
        lock.fd_ = fd;
        lock.path_ = path;
        return lock;
    };
    int waits = 0;
    for (int attempt = 0; attempt < kWaitsForAHeldLock + 20; ++attempt) {
        // A lock file in place: an ended instance's once we hold it and it is
        // still the file at the path (a clean-up may have replaced it meanwhile).
        if (const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW); fd >= 0) {
            reached(LockStep::existingLockOpened, instance);
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                reached(LockStep::existingLockTaken, instance);
                if (isFileAt(fd, path)) return heldLock(fd);
                ::close(fd);
                continue;
            }
            const int error = errno;
            ::close(fd);
            if (error != EWOULDBLOCK) return std::nullopt;
            reached(LockStep::lockHeldElsewhere, instance);
            if (!waitWhileHeld || ++waits > kWaitsForAHeldLock) return std::nullopt;
            std::this_thread::sleep_for(kWaitForAHeldLock);
            continue;
        }
        if (errno != ENOENT) return std::nullopt;
        // None: a new one, locked before it appears under its name.
        const std::filesystem::path made = privateLockPath(folder, instance);
        const int fd = ::open(made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return std::nullopt;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::unlink(made.c_str());
            ::close(fd);
            return std::nullopt;
        }
        reached(LockStep::privateLockMade, instance);
        const bool placed = ::link(made.c_str(), path.c_str()) == 0;
        const int error = errno;
        ::unlink(made.c_str());
        if (placed) return heldLock(fd);
        ::close(fd);
        // Another made one first, or a clean-up took our private file: look again.
        if (error != EEXIST && error != ENOENT) return std::nullopt;
    }
    return std::nullopt;
}

void InstanceLock::release() {
    if (fd_ < 0) return;
    // Removed while still held, so no clean-up takes a stale one.
    if (isFileAt(fd_, path_)) ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
}

namespace {

// A file of an instance in the cache folder: its number and its kind.
struct InstanceFile {
    enum class Kind { version, lock, privateLock, saveNote };
    long instance;
    Kind kind;
};

// The digits of an instance number; nothing for anything else.
std::optional<long> instanceNumber(std::string_view digits) {
    if (digits.empty() || digits.size() > 18) return std::nullopt;
    long n = 0;
    for (const char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// The instance file a name denotes: a version file ("EQ1<n>.WAV", its
// staging files ".EQ1<n>.WAV.*"), a lock file ("instance<n>.lock"), a lock
// file not yet in place (".instance<n>.lock.*") or a save note
// ("instance<n>.saving"); nothing otherwise.
std::optional<InstanceFile> instanceFileOf(std::string_view name) {
    if (name.starts_with(".instance")) {
        const std::size_t end = name.find(".lock.");
        if (end == std::string_view::npos) return std::nullopt;
        const std::optional<long> n = instanceNumber(name.substr(9, end - 9));
        if (!n) return std::nullopt;
        return InstanceFile{*n, InstanceFile::Kind::privateLock};
    }
    for (const auto &[ending, kind] :
         {std::pair{std::string_view(".lock"), InstanceFile::Kind::lock},
          std::pair{std::string_view(".saving"), InstanceFile::Kind::saveNote}}) {
        if (!name.starts_with("instance") || !name.ends_with(ending)) continue;
        const std::optional<long> n = instanceNumber(name.substr(8, name.size() - 8 - ending.size()));
        if (!n) return std::nullopt;
        return InstanceFile{*n, kind};
    }
    if (name.starts_with(".")) name.remove_prefix(1);
    if (!name.starts_with("EQ1") && !name.starts_with("EQ2")) return std::nullopt;
    std::string_view rest = name.substr(3);
    const std::size_t dot = rest.find('.');
    if (dot == std::string_view::npos || !rest.substr(dot).starts_with(".WAV")) return std::nullopt;
    const std::optional<long> n = instanceNumber(rest.substr(0, dot));
    if (!n) return std::nullopt;
    return InstanceFile{*n, InstanceFile::Kind::version};
}

// The folder of the file a killed save was replacing, as its note tells;
// nothing from a note that cannot be read.
std::optional<std::filesystem::path> folderOfNote(const std::filesystem::path &note) {
    std::ifstream in(note);
    std::string pidLine, target;
    if (!std::getline(in, pidLine) || !std::getline(in, target) || target.empty()) return std::nullopt;
    const std::filesystem::path resolved(target);
    return resolved.has_parent_path() ? resolved.parent_path() : std::filesystem::path(".");
}

}  // namespace

int removeLeftoverVersionFiles(const std::filesystem::path &folder, long ownInstance) {
    std::map<long, std::vector<std::filesystem::path>> byInstance;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        const std::optional<InstanceFile> file = instanceFileOf(entry.path().filename().string());
        if (!file) continue;
        // A lock alone makes its instance's entry too: it is a leftover as well.
        std::vector<std::filesystem::path> &files = byInstance[file->instance];
        if (file->kind != InstanceFile::Kind::lock) files.push_back(entry.path());
    }
    int removed = 0;
    std::set<std::filesystem::path> savedFolders;
    for (const auto &[n, files] : byInstance) {
        // Holding an instance's lock, at its path, tells it has ended and keeps
        // a new start of that number waiting until its leftovers are gone.
        std::optional<InstanceLock> ended;
        if (n != ownInstance && !(ended = InstanceLock::tryAcquire(folder, n))) continue;
        for (const auto &file : files) {
            if (instanceFileOf(file.filename().string())->kind == InstanceFile::Kind::saveNote)
                if (const auto saved = folderOfNote(file)) savedFolders.insert(*saved);
            if (::unlink(file.c_str()) == 0) ++removed;
        }
    }
    // The staging files of ended saves beside what they saved: their own
    // locks tell which writers have ended, whoever they were.
    for (const auto &saved : savedFolders) removed += removeStaleStagedFiles(saved);
    return removed;
}

}  // namespace velmora
