// stagedcopy.cpp - the staged copies under Save and Save As.
#include "stagedcopy.h"

#include <sys/stat.h>
#include <unistd.h>

#include "atomicfile.h"

namespace velmora {

std::optional<FileIdentity> fileIdentity(const std::filesystem::path &path) {
    struct stat st {};
    // stat follows symbolic links, so a link and its target give the same identity.
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

bool sameFile(const std::filesystem::path &a, const std::filesystem::path &b) {
    if (a == b) return true;
    const std::optional<FileIdentity> ia = fileIdentity(a);
    // Two empty optionals compare equal, so without testing ia two different missing paths would
    // pass as one file.
    return ia && ia == fileIdentity(b);
}

bool copyVersion(const std::filesystem::path &from, const std::filesystem::path &to) {
    std::optional<StagedFile> staged = StagedFile::create(to);
    // A failed copy stops the chain before commit.
    return staged && copyFileContent(from, staged->path()) && staged->commit();
}

bool replaceWithVersion(const std::filesystem::path &source, const std::filesystem::path &version) {
    // The version is unlinked only after the commit, so a failed copy leaves it in place.
    if (!copyVersion(version, source)) return false;
    ::unlink(version.c_str());
    return true;
}

}  // namespace velmora
