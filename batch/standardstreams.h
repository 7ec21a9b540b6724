// SPDX-License-Identifier: GPL-3.0-or-later
// standardstreams.h - a sound read from standard input or written to
// standard output, through a file of a private folder. The input is read
// header first, and only what a valid header announces is kept (for an
// unknown length, what comes up to the end of the stream, while the file
// system has room; an RF64 file or a FLAC stream, whose lengths lie where a
// stream cannot be read back to, is kept whole). A 16-bit WAV output goes
// straight out as it is made; any other is written whole before it is
// streamed out, as is one where no pipe can be opened by path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "files/wavheader.h"

namespace velmora::batch {

// A fresh folder only this user can enter, "velmora12-batch-XXXXXX" under
// $TMPDIR (else /tmp), removed with what it holds when it goes. Its owner
// holds a lock (flock) on it for as long as it lives, so that a batch killed
// outright (SIGKILL), whose folder stays, can be told from a live one.
class PrivateFolder {
public:
    [[nodiscard]] static std::optional<PrivateFolder> create();
    ~PrivateFolder();
    PrivateFolder(PrivateFolder &&other) noexcept : path_(std::move(other.path_)), lock_(other.lock_) {
        other.path_.clear();
        other.lock_ = -1;
    }
    PrivateFolder &operator=(PrivateFolder &&other) noexcept {
        if (this != &other) {
            removeNow();
            path_ = std::move(other.path_);
            lock_ = other.lock_;
            other.path_.clear();
            other.lock_ = -1;
        }
        return *this;
    }
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;
    [[nodiscard]] const std::filesystem::path &path() const { return path_; }
    void removeNow();

private:
    PrivateFolder(std::filesystem::path path, int lock) : path_(std::move(path)), lock_(lock) {}
    std::filesystem::path path_;
    int lock_ = -1;  // the open folder, locked
};

// Removes the private folders of batches that have ended without removing
// them: the user's own, whose lock can be taken. A live batch's folder is
// never touched. Returns how many were removed.
int removeStalePrivateFolders();

// What spooling standard input came to: a failed read or write (errno), or a
// header refused before its announced data was read; else the file holds the
// stream's header and data, up to where the stream ended.
struct Spooled {
    int error = 0;
    std::optional<WaveRefusal> refusal;
};

// A data chunk size that a writer to a pipe leaves in place of the length
// it could not know: 0, 0xFFFFFFFF, or the 0x7FFFF000 that sox writes.
[[nodiscard]] bool isUnknownStreamLength(std::uint32_t size);

// Reads a sound file from `in` into the open file `out`, header first, and
// closes `out`. It stops reading where the header is refused (the file then
// holds the bytes up to there, whose header reader gives the reason), after
// the data that the header announces, or, for an unknown length, at the end
// of the stream; no byte is staged where the file system would be left with
// less than a small reserve. `throughRiffEnd`: after data of a known length,
// the chunks behind it are read too, up to the end that the RIFF size gives
// (or the stream's, if that comes first), for their metadata.
[[nodiscard]] Spooled spoolSoundStream(int in, int out, bool throughRiffEnd = false);
// Sets a data chunk size of the spooled stream that stands for an unknown
// length to the bytes that followed it.
void settleStreamedLength(const std::filesystem::path &file);

// Copies `file` to standard output, or to the open `out`; the errno when that failed.
[[nodiscard]] int streamToStandardOutput(const std::filesystem::path &file);
[[nodiscard]] int streamInto(const std::filesystem::path &file, int out);

}  // namespace velmora::batch
