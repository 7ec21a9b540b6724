// SPDX-License-Identifier: GPL-3.0-or-later
// stagedcopy.cpp - the staged copies under Save and Save As.
#include "files/stagedcopy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "files/atomicfile.h"
#include "files/readablefile.h"

namespace velmora {

// stat follows symbolic links, so a link yields the identity of the file it points to; any stat
// failure gives nothing, not only a missing file.
std::optional<FileIdentity> fileIdentity(const std::filesystem::path &path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

bool sameFile(const std::filesystem::path &a, const std::filesystem::path &b) {
    if (a == b) return true;
    const std::optional<FileIdentity> ia = fileIdentity(a);
    // Without the test of ia, two different names that both lack a file would compare equal,
    // nothing against nothing.
    return ia && ia == fileIdentity(b);
}

namespace {

// An error of 0 means the system gave no reason, and `otherwise` is used instead.
CopyOutcome failed(const std::filesystem::path &file, int error, std::string_view otherwise) {
    return {file.filename().string() + ": " +
            (error != 0 ? std::string(std::strerror(error)) : std::string(otherwise))};
}

// Why nothing can be staged beside `to`: a folder or another kind of file
// there, or what the system said.
CopyOutcome notStaged(const std::filesystem::path &to, int error) {
    struct stat st {};
    if (error == 0 && ::stat(resolveLinks(to).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) error = EISDIR;
    return failed(to, error, "not a regular file");
}

}  // namespace

CopyOutcome copyVersion(const std::filesystem::path &from, const std::filesystem::path &to,
                        const BeforePlacing &beforePlacing) {
    // Cleared so that a refusal that sets no errno isn't reported with a value left by an earlier
    // call; notStaged relies on the 0.
    errno = 0;
    std::optional<StagedFile> staged = StagedFile::create(to);
    if (!staged) return notStaged(to, errno);
    const ReadableFile in = openRegularFileForReading(from);
    if (!in) return failed(from, in.error, whyNotReadable(in));
    errno = 0;
    const bool copied = copyToEnd(in.fd, staged->descriptor());
    // Saved before close, which may change errno.
    const int error = errno;
    ::close(in.fd);
    if (!copied) return failed(to, error, "the copy could not be written");
    if (beforePlacing) beforePlacing();
    // Cleared after the callback, so that an errno it leaves can't pass for the rename's.
    errno = 0;
    if (!staged->commit()) return failed(to, errno, "the copy could not be put in place");
    return {};
}

CopyOutcome replaceWithVersion(const std::filesystem::path &source, const std::filesystem::path &version,
                               const BeforePlacing &beforePlacing) {
    CopyOutcome outcome = copyVersion(version, source, beforePlacing);
    // Removed only after the copy is in place, so the content exists under one name throughout.
    if (outcome) ::unlink(version.c_str());
    return outcome;
}

}  // namespace velmora
