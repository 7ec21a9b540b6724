// outputplacement.cpp - rename without replacing, and staged-file clean-up.
#include "outputplacement.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "atomicfile.h"

namespace velmora::batch {

namespace {

void syncFolderOf(const std::filesystem::path &path) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

std::filesystem::path intermediateName(const std::filesystem::path &output, long pid) {
    const std::filesystem::path resolved = resolveLinks(output);
    return resolved.parent_path() / (stagedFilePrefix(resolved, pid) + "whole");
}

int placeWithoutReplacing(const std::filesystem::path &from, const std::filesystem::path &to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        syncFolderOf(to);
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the no-replace rename: a hard link fails on an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    syncFolderOf(to);
    return 0;
}

void removeStagedFiles(const std::filesystem::path &target, long pid) {
    // This batch's own staged files: their locks are its own, so the clean-up
    // of dead writers' files would pass them by.
    const std::filesystem::path resolved = resolveLinks(target);
    const std::filesystem::path folder = resolved.has_parent_path() ? resolved.parent_path() : ".";
    const std::string prefix = stagedFilePrefix(resolved, pid);
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix)) ::unlink(entry.path().c_str());
    }
    if (resolved.filename().string().find(".velmora-" + std::to_string(pid) + "-") != std::string::npos)
        ::unlink(resolved.c_str());
}

}  // namespace velmora::batch
