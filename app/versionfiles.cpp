// versionfiles.cpp - version file names, the instance lock, leftovers.
#include "versionfiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <map>
#include <string_view>
#include <vector>

namespace velmora {

VersionPaths versionPaths(const std::filesystem::path &folder, long instance)
{
    const std::string n = std::to_string(instance);
    return {folder / ("EQ1" + n + ".WAV"), folder / ("EQ2" + n + ".WAV")};
}

std::filesystem::path lockPath(const std::filesystem::path &folder, long instance)
{
    return folder / ("instance" + std::to_string(instance) + ".lock");
}

InstanceLock::~InstanceLock() { release(); }

InstanceLock::InstanceLock(InstanceLock &&other) noexcept : fd_(other.fd_), path_(std::move(other.path_))
{
    other.fd_ = -1;
}

InstanceLock &InstanceLock::operator=(InstanceLock &&other) noexcept
{
    if (this != &other) {
        release();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

std::optional<InstanceLock> InstanceLock::acquire(const std::filesystem::path &folder, long instance)
{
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
        struct stat held {}, named {};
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

void InstanceLock::release()
{
    if (fd_ < 0) return;
    ::unlink(path_.c_str());   // removed while still held, so no cleaner takes a stale one
    ::close(fd_);
    fd_ = -1;
}

namespace {

// The instance number of a version file ("EQ1<n>.WAV", its staging files
// ".EQ1<n>.WAV.*") or a lock file ("instance<n>.lock"); nothing otherwise.
std::optional<long> instanceOf(std::string_view name, bool &isLock)
{
    isLock = false;
    std::string_view rest;
    if (name.starts_with("instance") && name.ends_with(".lock")) {
        isLock = true;
        rest = name.substr(8, name.size() - 8 - 5);
    } else {
        if (name.starts_with(".")) name.remove_prefix(1);
        if (!name.starts_with("EQ1") && !name.starts_with("EQ2")) return std::nullopt;
        rest = name.substr(3);
        const std::size_t dot = rest.find('.');
        if (dot == std::string_view::npos || !rest.substr(dot).starts_with(".WAV")) return std::nullopt;
        rest = rest.substr(0, dot);
    }
    if (rest.empty() || rest.size() > 18) return std::nullopt;
    long n = 0;
    for (const char c : rest) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// True when the instance's lock is gone or can be taken: it has ended.
// On true, `fd` holds the taken lock (or -1 when there was no lock file).
bool instanceEnded(const std::filesystem::path &folder, long instance, int &fd)
{
    fd = ::open(lockPath(folder, instance).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    ::close(fd);
    fd = -1;
    return false;
}

}  // namespace

int removeLeftoverVersionFiles(const std::filesystem::path &folder, long ownInstance)
{
    std::map<long, std::vector<std::filesystem::path>> byInstance;
    std::map<long, bool> hasLock;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        bool isLock = false;
        const std::optional<long> n = instanceOf(entry.path().filename().string(), isLock);
        if (!n) continue;
        if (isLock)
            hasLock[*n] = true;
        else
            byInstance[*n].push_back(entry.path());
    }
    for (const auto &[n, present] : hasLock) byInstance[n];   // locks alone are leftovers too
    int removed = 0;
    for (const auto &[n, files] : byInstance) {
        int fd = -1;
        const bool own = n == ownInstance;
        if (!own && !instanceEnded(folder, n, fd)) continue;
        for (const auto &file : files)
            if (::unlink(file.c_str()) == 0) ++removed;
        if (fd >= 0) {
            ::unlink(lockPath(folder, n).c_str());
            ::close(fd);
        }
    }
    return removed;
}

}  // namespace velmora
