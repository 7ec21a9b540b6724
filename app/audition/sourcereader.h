// SPDX-License-Identifier: GPL-3.0-or-later
// sourcereader.h - reads whole frames of the version on show for the
// audition's reader thread: a 16-bit mono or stereo sample range in a file.
//
// Contract: frames past the end of what the file holds read as silence, as a
// run filters a short input; open() refuses what the audition cannot play
// (a channel count other than 1 or 2, a rate of 0, a negative range, a file
// that cannot be opened) and leaves nothing open then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmora::audition {

// The version on show, as the session describes it.
struct SourceFile {
    std::string path;
    int64_t dataOffset = 0;
    int64_t dataLength = 0;  // bytes
    int channels = 1;
    int32_t sampleRate = 44100;
};

class SourceReader {
public:
    SourceReader() = default;
    ~SourceReader();
    SourceReader(const SourceReader &) = delete;
    SourceReader &operator=(const SourceReader &) = delete;

    [[nodiscard]] bool open(const SourceFile &source);
    void close();
    [[nodiscard]] bool isOpen() const { return fd_ >= 0; }

    [[nodiscard]] int64_t frames() const { return frames_; }
    [[nodiscard]] int channels() const { return channels_; }
    [[nodiscard]] int32_t sampleRate() const { return rate_; }

    // Reads frames [first, first + count) into out (count * channels values);
    // frames beyond the range are not asked for, missing bytes are zeros.
    void read(int64_t first, std::size_t count, int16_t *out) const;

private:
    int fd_ = -1;
    int64_t offset_ = 0, frames_ = 0;
    int channels_ = 1;
    int32_t rate_ = 0;
};

}  // namespace velmora::audition
