// SPDX-License-Identifier: GPL-3.0-or-later
// standardstreams.h - a sound read from standard input or written to
// standard output. Both pass through a file of a private folder: the input
// is read whole before its header is read, and the output is written whole
// (its lengths known) before it is streamed out.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace velmora::batch {

// A fresh folder only this user can enter, under $TMPDIR (else /tmp),
// removed with what it holds when it goes.
class PrivateFolder {
public:
    [[nodiscard]] static std::optional<PrivateFolder> create();
    ~PrivateFolder();
    PrivateFolder(PrivateFolder &&other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    PrivateFolder &operator=(PrivateFolder &&other) noexcept {
        if (this != &other) {
            removeNow();
            path_ = std::move(other.path_);
            other.path_.clear();
        }
        return *this;
    }
    [[nodiscard]] const std::filesystem::path &path() const { return path_; }
    void removeNow();

private:
    explicit PrivateFolder(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

// A data chunk size that a writer to a pipe leaves in place of the length
// it could not know: 0, 0xFFFFFFFF, or the 0x7FFFF000 that sox writes.
[[nodiscard]] bool isUnknownStreamLength(std::uint32_t size);

// Copies standard input into the open file `out` and closes it; the errno
// when that failed.
[[nodiscard]] int spoolStandardInput(int out);
// Sets a data chunk size of the spooled stream that stands for an unknown
// length to the bytes that followed it.
void settleStreamedLength(const std::filesystem::path &file);

// Copies `file` to standard output; the errno when that failed.
[[nodiscard]] int streamToStandardOutput(const std::filesystem::path &file);

}  // namespace velmora::batch
