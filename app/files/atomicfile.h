// SPDX-License-Identifier: GPL-3.0-or-later
// atomicfile.h - writing a file so that its path always holds either the
// old or the new content.
//
// A StagedFile is a new file beside the target (same folder, so the same
// file system), held open and locked (flock) by its writer for as long as
// it lives. The caller fills it through descriptor() or path(), which opens
// that same file through its descriptor, never by its name; commit() syncs
// it and renames it over the target. A target that is a symbolic link is
// followed where the kernel would follow it (fs.protected_symlinks: in a
// sticky folder that others may write, only a link of the user's own or of
// the folder's owner); the file it points to is replaced and the link
// stays. Any other link is refused, and so is a path through a folder that
// is such a link (errno EACCES, as from the kernel's own rule): each folder
// on the way is opened in turn and held, and the staging file is made and
// renamed relative to the last, so nothing swapped into the path meanwhile
// redirects the write. The new file takes the mode of the file
// it replaces (a new file gets 0666 less the umask); a file its owner made
// read-only is not replaced. An uncommitted StagedFile removes itself.
// commit(AtTarget::keep) puts the file in place only where nothing is at
// the target yet (errno EEXIST otherwise), and holds the writer's lock up to
// then, so that no cleaner takes a finished file for a dead writer's.
// Without CommitSyncs a commit syncs the file and then its folder before it
// returns; with them, as they say.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

// What commit() does with a file already at the target.
enum class AtTarget { replace, keep };

// The syncs that a group of commits (a batch's outputs) shares. Each staged
// file is still synced before its rename, so that no name ever holds a file
// not wholly on the disk; the folders the renames changed are synced once
// each, by syncFolders(), which the caller makes before it tells anyone the
// files are written. Made with `syncing` false (for files that are removed
// at once, or when the user gives up the guarantee) nothing is synced.
class CommitSyncs {
public:
    explicit CommitSyncs(bool syncing = true) : syncing_(syncing) {}
    ~CommitSyncs();
    CommitSyncs(const CommitSyncs &) = delete;
    CommitSyncs &operator=(const CommitSyncs &) = delete;
    [[nodiscard]] bool syncing() const { return syncing_; }
    // Keeps the folder open at `folder` (spelled `path`) to be synced once.
    void keepFolder(int folder, const std::filesystem::path &path);
    // Syncs every folder kept since the last call; false, with the first
    // that failed in `failed` and errno saying why, when any failed.
    [[nodiscard]] bool syncFolders(std::filesystem::path &failed);

private:
    const bool syncing_;
    std::mutex mutex_;
    struct Kept {
        int fd = -1;
        std::filesystem::path path;
    };
    std::map<std::pair<dev_t, ino_t>, Kept> folders_;
};

class StagedFile {
public:
    [[nodiscard]] static std::optional<StagedFile> create(const std::filesystem::path &target);
    ~StagedFile();
    StagedFile(StagedFile &&other) noexcept;
    StagedFile &operator=(StagedFile &&other) = delete;
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;

    // A path that opens this staged file through its descriptor
    // (/proc/self/fd/N), for writers that take a path; its name where /proc
    // is missing.
    [[nodiscard]] const std::filesystem::path &path() const { return openPath_; }
    // Where the staged file lies, beside its target.
    [[nodiscard]] const std::filesystem::path &name() const { return staged_; }
    // Open for reading and writing until commit() or the end.
    [[nodiscard]] int descriptor() const { return fd_; }
    [[nodiscard]] bool commit(AtTarget atTarget = AtTarget::replace, CommitSyncs *syncs = nullptr);
    // Starts writing what the file holds so far to the disk, without waiting,
    // so that the sync at commit finds little left to write.
    void startWriteback() const;

private:
    StagedFile(int fd, int folder, std::string stagedName, std::string targetName,
               const std::filesystem::path &folderPath, mode_t mode);
    void removeOwnFile();
    int fd_ = -1;
    int folder_ = -1;  // the folder of the target and the staging file, held open
    std::string stagedName_;
    std::string targetName_;
    std::filesystem::path staged_;
    std::filesystem::path openPath_;
    mode_t mode_ = 0;  // given at commit
    bool done_ = false;
};

// How the names of the staging files process `pid` makes for the resolved
// `target` begin: "." + its name + ".velmora-" + pid + "-". Where that
// would make a name longer than a folder holds (NAME_MAX with the counter
// after it), the name is cut and "~" and a hash of the whole name follow it.
[[nodiscard]] std::string stagedFilePrefix(const std::filesystem::path &target, long pid);

// Removes from `folder` the staging files (".<name>.velmora-<pid>-<n>") of
// writers that have ended without committing them: a killed save, run or
// batch leaves them, of full size. A staging file is taken only when it is
// the user's own and its writer's lock can be taken, so a live writer's file
// (of this process or any other) is never touched; call it before writing
// into a folder, as often as wanted. Returns how many files were removed.
int removeStaleStagedFiles(const std::filesystem::path &folder);

// The file a path finally names after following symbolic links, in every
// part of it, where the kernel's rule allows them to be followed (the last
// link reached when the chain stops at one that may not be followed or
// cannot be read; the path as given when a folder on the way is such a
// link or is missing).
[[nodiscard]] std::filesystem::path resolveLinks(const std::filesystem::path &path);

// Writes `bytes` to `path` through a staged file.
[[nodiscard]] bool writeWholeFile(const std::filesystem::path &path, std::string_view bytes);
// Copies `from` byte for byte into the existing file `to`; true when all was written and flushed.
// Anything but a regular file at `from` is refused unread (errno 0 for a FIFO or a device).
[[nodiscard]] bool copyFileContent(const std::filesystem::path &from, const std::filesystem::path &to);
// Copies from the descriptor `from`, at its offset, to its end into `to`.
[[nodiscard]] bool copyToEnd(int from, int to);

}  // namespace velmora
