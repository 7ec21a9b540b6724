// SPDX-License-Identifier: GPL-3.0-or-later
// readablefile.h - opening a sound or settings file for reading without
// hanging on something that is not a file.
//
// Contract:
//   - openRegularFileForReading opens `path` read-only without waiting
//     (O_NONBLOCK, cleared again once it is open) and keeps the descriptor
//     only when it is a regular file. A FIFO put where a file was expected
//     would otherwise hold open() and every read until a writer came, and a
//     device such as /dev/zero would be read without end.
//   - The caller owns and closes the descriptor. A refusal holds nothing
//     open and says why: the system's errno (EISDIR for a folder), or no
//     errno for a FIFO, a device or a socket.
#pragma once

#include <filesystem>
#include <string>

namespace velmora {

struct ReadableFile {
    int fd = -1;    // open for reading, in blocking mode, when the path names a regular file
    int error = 0;  // why not: errno of the failed call, EISDIR for a folder, 0 for another kind of file
    explicit operator bool() const { return fd >= 0; }
};

[[nodiscard]] ReadableFile openRegularFileForReading(const std::filesystem::path &path);

// A refusal in words: the system's text for its errno, else "not a regular file".
[[nodiscard]] std::string whyNotReadable(const ReadableFile &refused);

}  // namespace velmora
