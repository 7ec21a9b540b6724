// versionfiles.cpp - version file names, the instance lock, leftovers.
#include "versionfiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <fstream>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "atomicfile.h"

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

std::optional<InstanceLock> InstanceLock::acquire(const std::filesystem::path &folder, long instance) {
    const std::filesystem::path path = lockPath(folder, instance);
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return std::nullopt;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return std::nullopt;
        }
        // A cleaner may have removed the file between our open and our lock;
        // a lock on a removed file protects nothing, so take a fresh one.
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            InstanceLock lock;
            lock.fd_ = fd;
            lock.path_ = path;
            return lock;
        }
        ::close(fd);
    }
    return std::nullopt;
}

void InstanceLock::release() {
    if (fd_ < 0) return;
    ::unlink(path_.c_str());  // removed while still held, so no cleaner takes a stale one
    ::close(fd_);
    fd_ = -1;
}

namespace {

// A file of an instance in the cache folder: its number and its kind.
struct InstanceFile {
    enum class Kind { version, lock, saveNote };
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
// staging files ".EQ1<n>.WAV.*"), a lock file ("instance<n>.lock") or a save
// note ("instance<n>.saving"); nothing otherwise.
std::optional<InstanceFile> instanceFileOf(std::string_view name) {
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

// Removes the staging file a killed save left beside its target, as its note
// tells; a note that cannot be read tells nothing.
void removeStagingOfNote(const std::filesystem::path &note) {
    std::ifstream in(note);
    std::string pidLine, target;
    if (!std::getline(in, pidLine) || !std::getline(in, target) || target.empty()) return;
    const std::optional<long> pid = instanceNumber(pidLine);
    if (!pid) return;
    const std::filesystem::path resolved(target);
    const std::string prefix = stagedFilePrefix(resolved, *pid);
    const std::filesystem::path folder = resolved.has_parent_path() ? resolved.parent_path() : ".";
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        struct stat st {};
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && ::lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(entry.path().c_str());
    }
}

// True when the instance's lock is gone or can be taken: it has ended.
// On true, `fd` holds the taken lock (or -1 when there was no lock file).
bool instanceEnded(const std::filesystem::path &folder, long instance, int &fd) {
    fd = ::open(lockPath(folder, instance).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    ::close(fd);
    fd = -1;
    return false;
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
    for (const auto &[n, files] : byInstance) {
        int fd = -1;
        const bool own = n == ownInstance;
        if (!own && !instanceEnded(folder, n, fd)) continue;
        for (const auto &file : files) {
            if (instanceFileOf(file.filename().string())->kind == InstanceFile::Kind::saveNote)
                removeStagingOfNote(file);
            if (::unlink(file.c_str()) == 0) ++removed;
        }
        if (fd >= 0) {
            ::unlink(lockPath(folder, n).c_str());
            ::close(fd);
        }
    }
    return removed;
}

}  // namespace velmora
