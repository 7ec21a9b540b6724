// SPDX-License-Identifier: GPL-3.0-or-later
// privatefolder.cpp - the cache folder with mode 0700, the settings folder.
#include "files/privatefolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora {

namespace {

// Creates a missing folder and its missing parents with mode 0700.
bool makeFolders(const std::filesystem::path &folder) {
    // The folder itself is tried first and its parents only on ENOENT. With just /a present,
    // /a/b/c fails, the inner call makes /a/b, and the last mkdir makes c.
    if (::mkdir(folder.c_str(), 0700) == 0) return true;
    // EEXIST tells only that the name is taken, perhaps by a file or a link; the callers' checks
    // on `st` decide about that.
    if (errno == EEXIST) return true;
    // The climb ends at a path with no parent or one that is its own parent, as the root is.
    if (errno != ENOENT || !folder.has_parent_path() || folder.parent_path() == folder) return false;
    // EEXIST is accepted here too, as another process may have made the folder in the meantime.
    return makeFolders(folder.parent_path()) && (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST);
}

FolderReport refused(FolderCheck check, int error = 0) {
    return FolderReport{check, error};
}

// The folder, made when missing; `st` is what lstat tells of it.
FolderReport examine(const std::filesystem::path &folder, struct stat &st) {
    // No system call has run yet, so the errno is given by hand.
    if (folder.empty()) return refused(FolderCheck::cannotCreate, ENOENT);
    // lstat, not stat, so that a link shows as a link and each caller can choose to refuse or
    // follow it.
    if (::lstat(folder.c_str(), &st) == 0) return {};
    if (!makeFolders(folder) || ::lstat(folder.c_str(), &st) != 0)
        return refused(FolderCheck::cannotCreate, errno);
    return {};
}

FolderReport ownFolder(const struct stat &st) {
    if (!S_ISDIR(st.st_mode)) return refused(FolderCheck::notFolder);
    if (st.st_uid != ::geteuid()) return refused(FolderCheck::notOwnFolder);
    return {};
}

}  // namespace

FolderReport prepareCacheFolder(const std::filesystem::path &folder) {
    struct stat st {};
    if (const FolderReport made = examine(folder, st); !made.ready()) return made;
    // This must come before ownFolder, to which a link is no directory and which would report
    // notFolder.
    if (S_ISLNK(st.st_mode)) return refused(FolderCheck::isLink);
    if (const FolderReport own = ownFolder(st); !own.ready()) return own;
    // The mask takes in the setuid, setgid and sticky bits, so 02700 is reset as well as 0755. A
    // folder already at 0700 is not touched.
    if ((st.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
        return refused(FolderCheck::cannotNarrow, errno);
    return {};
}

FolderReport prepareSettingsFolder(const std::filesystem::path &folder) {
    struct stat st {};
    if (const FolderReport made = examine(folder, st); !made.ready()) return made;
    // A link is followed to the folder it names, which must be the user's own.
    if (S_ISLNK(st.st_mode) && ::stat(folder.c_str(), &st) != 0)
        return refused(FolderCheck::cannotCreate, errno);
    return ownFolder(st);
}

std::string folderRefusal(const FolderReport &report) {
    const std::string cause = report.error != 0 ? std::strerror(report.error) : "unknown error";
    switch (report.check) {
        case FolderCheck::ready:
            return {};
        case FolderCheck::isLink:
            return "is a symbolic link";
        case FolderCheck::notFolder:
            return "is not a folder";
        case FolderCheck::notOwnFolder:
            return "belongs to another user";
        case FolderCheck::cannotCreate:
            return "cannot be made: " + cause;
        case FolderCheck::cannotNarrow:
            return "is open to other users and cannot be narrowed: " + cause;
    }
    return {};
}

}  // namespace velmora
