// SPDX-License-Identifier: GPL-3.0-or-later
// fileio.h - a regular file open for reading, positioned reads from it and
// whole writes, each going on through short transfers and signals.
//
// Contract:
//   - ReadOnlyFile opens through openRegularFileForReading (so a FIFO or a
//     device at the path is refused, not waited on) and closes what it
//     opened when it goes; fd() is -1 when the path could not be opened.
//   - readAt reads up to `size` bytes from `offset`, retrying after EINTR
//     and after short reads: the count read, less than `size` only at the
//     end of the file, or -1 on an error (errno says which).
//   - readFullyAt is true only when all `size` bytes were read.
//   - writeAll writes all `size` bytes, retrying after EINTR and after short
//     writes; false on any other failure (errno says which).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace velmora {

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::filesystem::path &path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;
    [[nodiscard]] int fd() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

[[nodiscard]] long long readAt(int fd, void *into, std::size_t size, std::int64_t offset);
[[nodiscard]] bool readFullyAt(int fd, void *into, std::size_t size, std::int64_t offset);
[[nodiscard]] bool writeAll(int fd, const void *data, std::size_t size);

}  // namespace velmora
