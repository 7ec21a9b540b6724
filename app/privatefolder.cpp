// privatefolder.cpp - per-user folders with mode 0700.
#include "privatefolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velmora {

namespace {

// Creates a missing folder and its missing parents with mode 0700.
bool makeFolders(const std::filesystem::path &folder) {
    if (::mkdir(folder.c_str(), 0700) == 0) return true;
    // An existing entry of any kind passes here; preparePrivateFolder() then checks what it is.
    if (errno == EEXIST) return true;
    if (errno != ENOENT || !folder.has_parent_path() || folder.parent_path() == folder) return false;
    // For a/b/c with only a present, c fails, b is created, then c is tried again. EEXIST covers
    // another process creating it in between.
    return makeFolders(folder.parent_path()) && (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST);
}

}  // namespace

FolderCheck preparePrivateFolder(const std::filesystem::path &folder) {
    if (folder.empty()) return FolderCheck::cannotCreate;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        if (!makeFolders(folder) || ::lstat(folder.c_str(), &st) != 0) return FolderCheck::cannotCreate;
    }
    // lstat does not follow a link, so the link itself is seen and refused.
    if (S_ISLNK(st.st_mode)) return FolderCheck::isLink;
    if (!S_ISDIR(st.st_mode)) return FolderCheck::notFolder;
    if (st.st_uid != ::geteuid()) return FolderCheck::notOwnFolder;
    // The mask includes the set-id and sticky bits, so 01700 is also reset.
    if ((st.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) return FolderCheck::cannotCreate;
    return FolderCheck::ready;
}

}  // namespace velmora
