// SPDX-License-Identifier: GPL-3.0-or-later
// readablefile.cpp - a regular file opened for reading, or the reason why not.
#include "files/readablefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora {

namespace {

// `error` comes by value, so a caller's errno is read before close can change it.
ReadableFile refusedWith(int fd, int error) {
    ::close(fd);
    return ReadableFile{-1, error};
}

}  // namespace

ReadableFile openRegularFileForReading(const std::filesystem::path &path) {
    // O_NOCTTY keeps a terminal at the path from becoming the controlling one; O_CLOEXEC keeps the
    // descriptor from programs started later.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return ReadableFile{-1, errno};
    struct stat st {};
    // The open descriptor is examined, not the path, so what is checked is what will be read.
    if (::fstat(fd, &st) != 0) return refusedWith(fd, errno);
    if (S_ISDIR(st.st_mode)) return refusedWith(fd, EISDIR);
    // The 0 makes whyNotReadable say "not a regular file".
    if (!S_ISREG(st.st_mode)) return refusedWith(fd, 0);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return refusedWith(fd, errno);
    return ReadableFile{fd, 0};
}

std::string whyNotReadable(const ReadableFile &refused) {
    return refused.error != 0 ? std::string(std::strerror(refused.error)) : std::string("not a regular file");
}

}  // namespace velmora
