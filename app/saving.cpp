// saving.cpp - Save and Save As through staged files.
#include "saving.h"

#include <sys/stat.h>
#include <unistd.h>

#include "atomicfile.h"

namespace velmora {

// Puts finished versions in place of user files by copying into a staged file and committing it,
// and tells whether two paths lead to one file.
bool sameFile(const std::filesystem::path &a, const std::filesystem::path &b)
{
    if (a == b) return true;
    struct stat sa {}, sb {};
    // A path that cannot be examined, such as a file not yet created, counts as different.
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool copyVersion(const std::filesystem::path &from, const std::filesystem::path &to)
{
    std::optional<StagedFile> staged = StagedFile::create(to);
    return staged && copyFileContent(from, staged->path()) && staged->commit();
}

bool replaceWithVersion(const std::filesystem::path &source, const std::filesystem::path &version)
{
    // The version is deleted only after the copy is committed, so a failed save keeps it.
    if (!copyVersion(version, source)) return false;
    ::unlink(version.c_str());
    return true;
}

}  // namespace velmora
