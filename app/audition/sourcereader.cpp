// SPDX-License-Identifier: GPL-3.0-or-later
#include "audition/sourcereader.h"

#include <bit>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/readablefile.h"

// Opens a range of 16-bit samples in a regular file and copies frames from it by number. open()
// checks the description and the file before it sets any member, so a refusal leaves the reader
// closed; read() keeps no position of its own, and zeros whatever it could not get.
static_assert(std::endian::native == std::endian::little, "samples are used as read");

namespace velmora::audition {

SourceReader::~SourceReader() {
    close();
}

bool SourceReader::open(const SourceFile &source) {
    close();
    if (source.channels < 1 || source.channels > 2 || source.sampleRate <= 0 || source.dataOffset < 0 ||
        source.dataLength < 0)
        return false;
    const int fd = openRegularFileForReading(source.path).fd;
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    offset_ = source.dataOffset;
    channels_ = source.channels;
    rate_ = source.sampleRate;
    // Rounded down to whole frames: 4099 bytes of stereo give 1024 frames, and the last 3 bytes
    // are left out.
    frames_ = source.dataLength / (2 * channels_);
    return true;
}

void SourceReader::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    frames_ = 0;
}

void SourceReader::read(int64_t first, std::size_t count, int16_t *out) const {
    const std::size_t frameBytes = 2 * static_cast<std::size_t>(channels_);
    auto *bytes = reinterpret_cast<char *>(out);
    const std::size_t want = count * frameBytes;
    std::size_t got = 0;
    const off_t at = static_cast<off_t>(offset_ + first * static_cast<int64_t>(frameBytes));
    while (fd_ >= 0 && got < want) {
        // May return less than asked for, so the loop goes on from `got`; an interrupted call is
        // repeated, while the end of the file or another error ends it.
        const ssize_t n = ::pread(fd_, bytes + got, want - got, at + static_cast<off_t>(got));
        if (n > 0)
            got += static_cast<std::size_t>(n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    std::memset(bytes + got, 0, want - got);
}

}  // namespace velmora::audition
