// SPDX-License-Identifier: GPL-3.0-or-later
// fileio.cpp - one read loop for every positioned read of a file, one write
// loop for every whole write.
#include "files/fileio.h"

#include <unistd.h>

#include <cerrno>

#include "files/readablefile.h"

namespace velmora {

// Only the descriptor is taken from the ReadableFile, so its `error` is lost here and a refusal
// shows as an fd_ of -1.
ReadOnlyFile::ReadOnlyFile(const std::filesystem::path &path) : fd_(openRegularFileForReading(path).fd) {}

ReadOnlyFile::~ReadOnlyFile() {
    if (fd_ >= 0) ::close(fd_);
}

long long readAt(int fd, void *into, std::size_t size, std::int64_t offset) {
    auto *bytes = static_cast<char *>(into);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n =
            ::pread(fd, bytes + got, size - got, static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
        // A signal that came before any byte was moved leaves `got` as it was, so the same range
        // is asked for again.
        if (n < 0 && errno == EINTR) continue;
        // An error gives -1 even after rounds that read something.
        if (n < 0) return -1;
        // End of file: 100 bytes asked for at offset 60 of a 100-byte file give 40, then 0, and 40
        // is returned.
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(got);
}

bool readFullyAt(int fd, void *into, std::size_t size, std::int64_t offset) {
    // Both -1 and a short count differ from `size`.
    return readAt(fd, into, size, offset) == static_cast<long long>(size);
}

bool writeAll(int fd, const void *data, std::size_t size) {
    const auto *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t put = ::write(fd, bytes, size);
        if (put < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as a failure, since trying again might loop for ever.
        if (put <= 0) return false;
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace velmora
