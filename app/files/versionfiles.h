// SPDX-License-Identifier: GPL-3.0-or-later
// versionfiles.h - the two temporary version files of a running instance
// and the lock that tells the instance is alive.
//
// Files in the private cache folder: EQ1<n>.WAV and EQ2<n>.WAV, n being the
// instance number (the process id), the lock file instance<n>.lock, held
// with flock while the instance runs, and instance<n>.saving while a Save or
// Save As runs, naming the file it replaces. Start-up removes the version
// files (and their staging files) of instances whose lock it can take,
// and the staging files of ended writers beside the files they saved;
// never those of a running instance: a process id alone can be reused.
//
// A lock file is never to be seen unlocked: it is made and locked under a
// private name (".instance<n>.lock.<pid>-<k>") and then linked into place.
// Whoever removes a lock file holds its lock and has checked that the file
// it holds is the one at the path, so the clean-up of one start can neither
// take a starting instance's lock nor remove a live one's files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velmora {

struct VersionPaths {
    std::filesystem::path first;   // EQ1<n>.WAV
    std::filesystem::path second;  // EQ2<n>.WAV
};

[[nodiscard]] VersionPaths versionPaths(const std::filesystem::path &folder, long instance);
[[nodiscard]] std::filesystem::path lockPath(const std::filesystem::path &folder, long instance);

// Held from start-up to the end of the instance; released (and the lock
// file removed) by release() or the destructor.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(InstanceLock &&other) noexcept;
    InstanceLock &operator=(InstanceLock &&other) noexcept;
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // Nothing when the lock is held by another instance or cannot be made.
    // A lock held for a moment (by a start's clean-up) is waited for.
    [[nodiscard]] static std::optional<InstanceLock> acquire(const std::filesystem::path &folder,
                                                             long instance);
    // The same without waiting: nothing at once when the lock is held.
    [[nodiscard]] static std::optional<InstanceLock> tryAcquire(const std::filesystem::path &folder,
                                                                long instance);
    [[nodiscard]] bool held() const { return fd_ >= 0; }
    void release();

private:
    [[nodiscard]] static std::optional<InstanceLock> take(const std::filesystem::path &folder, long instance,
                                                          bool waitWhileHeld);
    int fd_ = -1;
    std::filesystem::path path_;
};

// Test seam: the moments between the steps of taking a lock, where another
// process may act. The hook runs at each (in the thread taking the lock);
// none by default.
enum class LockStep {
    existingLockOpened,  // a lock file at the path is open, not yet locked
    existingLockTaken,   // it is locked, not yet checked to be the file at the path
    lockHeldElsewhere,   // it was locked by someone else (a wait follows when waiting)
    privateLockMade,     // a new lock file is made and locked, not yet in place
};
using LockStepHook = void (*)(LockStep step, long instance);
void setLockStepHook(LockStepHook hook);

// Notes a save's target in the cache folder for as long as it lives, so
// that a start after a kill can remove the staging file left beside the
// target. Notes nothing with an empty folder.
class SaveNote {
public:
    SaveNote(const std::filesystem::path &folder, long instance, const std::filesystem::path &target);
    ~SaveNote();
    SaveNote(const SaveNote &) = delete;
    SaveNote &operator=(const SaveNote &) = delete;

private:
    std::filesystem::path path_;
};

// Removes the leftovers of ended instances (and any of `ownInstance`, which
// has just started); returns how many files were removed.
int removeLeftoverVersionFiles(const std::filesystem::path &folder, long ownInstance);

}  // namespace velmora
