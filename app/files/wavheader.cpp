// SPDX-License-Identifier: GPL-3.0-or-later
// wavheader.cpp - reading a RIFF WAVE header over bytes or a file.
#include "files/wavheader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "files/readablefile.h"

namespace velmora {

namespace {

// Reads `count` bytes at `offset` into `out`; false when they are not all there.
using ByteReader = std::function<bool(std::uint64_t offset, std::uint8_t *out, std::size_t count)>;

// A file of a million chunks before its data is not a sound file we can use.
constexpr int kMaxChunks = 1 << 20;

// Built from single bytes, so the result depends neither on the host's byte order nor on the
// alignment of p. Bytes 10 00 in hex give 16.
std::uint16_t le16(const std::uint8_t *p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t le32(const std::uint8_t *p) {
    // Each byte is widened to unsigned before its shift, as a promoted int shifted by 24 could run
    // into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
// Compares exactly four bytes, so p needs no terminating zero but must have four readable bytes.
bool isId(const std::uint8_t *p, const char *id) {
    return std::memcmp(p, id, 4) == 0;
}

WaveHeaderResult refuse(WaveRefusal why, int error = 0) {
    return WaveHeaderResult{why, {}, error};
}

// Both readWaveHeader overloads end here and differ only in the reader they pass. Offsets are
// 64-bit, so adding 32-bit chunk sizes to them cannot wrap within the chunk limit.
WaveHeaderResult parse(const ByteReader &read, std::uint64_t size) {
    std::array<std::uint8_t, 16> bytes{};
    // Sixteen bytes of buffer suffice, since the largest single read is the fixed part of the
    // format chunk.
    if (size < 12 || !read(0, bytes.data(), 12)) return refuse(WaveRefusal::tooShort);
    if (!isId(bytes.data(), "RIFF")) return refuse(WaveRefusal::notRiff);
    if (!isId(bytes.data() + 8, "WAVE")) return refuse(WaveRefusal::notWave);

    WaveHeader h;
    bool haveFormat = false;
    std::uint64_t position = 12;
    for (int chunk = 0; chunk < kMaxChunks; ++chunk) {
        if (position >= size) break;
        // One to seven stray bytes after the last chunk cannot hold a chunk header and end in
        // tooShort, not in noDataChunk.
        if (position + 8 > size || !read(position, bytes.data(), 8)) return refuse(WaveRefusal::tooShort);
        const std::uint32_t chunkSize = le32(bytes.data() + 4);
        const std::uint64_t body = position + 8;
        // Only the first format chunk counts; a later one fails this test and is skipped like an
        // unknown chunk.
        if (isId(bytes.data(), "fmt ") && !haveFormat) {
            if (chunkSize < 16) return refuse(WaveRefusal::formatTooShort);
            if (body + 16 > size || !read(body, bytes.data(), 16)) return refuse(WaveRefusal::tooShort);
            h.formatTag = static_cast<std::int16_t>(le16(bytes.data()));
            h.channels = static_cast<std::int16_t>(le16(bytes.data() + 2));
            h.sampleRate = static_cast<std::int32_t>(le32(bytes.data() + 4));
            h.bitsPerSample = static_cast<std::int16_t>(le16(bytes.data() + 14));
            h.formatSize = static_cast<std::int32_t>(std::min<std::uint32_t>(chunkSize, INT32_MAX));
            haveFormat = true;
            // The last 8 are the header of a data chunk that would follow at once. A 16-byte
            // format chunk with its body at 20 gives 20 + 16 + 0 + 8 = 44.
            const std::uint64_t formatEnd = body + chunkSize + (chunkSize & 1u) + 8;
            if (formatEnd > static_cast<std::uint64_t>(INT32_MAX)) return refuse(WaveRefusal::tooLarge);
            h.fmtEnd = static_cast<std::int32_t>(formatEnd);
        } else if (isId(bytes.data(), "data")) {
            if (!haveFormat) return refuse(WaveRefusal::noFormatChunk);
            // With a file of 1044 bytes, a body at 44 and a stated size of 2000, held is 1000 and
            // the length is marked as clamped.
            const std::uint64_t held = std::min<std::uint64_t>(chunkSize, size - std::min(size, body));
            // Checked before the casts below, which would otherwise turn large values negative.
            if (body > static_cast<std::uint64_t>(INT32_MAX) || held > static_cast<std::uint64_t>(INT32_MAX))
                return refuse(WaveRefusal::tooLarge);
            h.dataOffset = static_cast<std::int32_t>(body);
            h.dataLength = static_cast<std::int32_t>(held);
            h.dataLengthClamped = held < chunkSize;
            h.statedDataLength = chunkSize;
            // Both offsets include a chunk header, so adjacent chunks give 0; a chunk with a
            // 26-byte body between them gives 8 + 26 = 34.
            h.extraChunkSkip = h.dataOffset - h.fmtEnd;
            return WaveHeaderResult{WaveRefusal::none, h};
        }
        position = body + chunkSize + (chunkSize & 1u);  // chunks are padded to an even length
    }
    // Reached when a chunk ends at or past the end of the file, or when the chunk limit is used
    // up.
    return refuse(haveFormat ? WaveRefusal::noDataChunk : WaveRefusal::noFormatChunk);
}

}  // namespace

WaveHeaderResult readWaveHeader(std::span<const std::uint8_t> fileBytes) {
    const ByteReader read = [fileBytes](std::uint64_t offset, std::uint8_t *out, std::size_t count) {
        // Compared in two steps because offset + count could wrap; the subtraction is reached only
        // when offset lies within the bytes.
        if (offset > fileBytes.size() || count > fileBytes.size() - offset) return false;
        std::memcpy(out, fileBytes.data() + offset, count);
        return true;
    };
    return parse(read, fileBytes.size());
}

WaveHeaderResult readWaveHeader(const std::filesystem::path &path) {
    const ReadableFile opened = openRegularFileForReading(path);
    if (!opened) return refuse(WaveRefusal::unreadable, opened.error);
    const int fd = opened.fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved before close, which may overwrite errno.
        const int error = errno;
        ::close(fd);
        return refuse(WaveRefusal::unreadable, error);
    }
    const ByteReader read = [fd](std::uint64_t offset, std::uint8_t *out, std::size_t count) {
        std::size_t done = 0;
        while (done < count) {
            // pread takes its own offset and may return fewer bytes than asked for, hence the
            // loop; 0 means the end of the file.
            const ssize_t got = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
            if (got <= 0) return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    };
    WaveHeaderResult result = parse(read, static_cast<std::uint64_t>(st.st_size));
    ::close(fd);
    return result;
}

std::string_view describeRefusal(WaveRefusal refusal) {
    switch (refusal) {
        case WaveRefusal::none:
            return "accepted";
        case WaveRefusal::unreadable:
            return "the file cannot be read";
        case WaveRefusal::tooShort:
            return "the file ends inside its header";
        case WaveRefusal::notRiff:
            return "no RIFF identifier";
        case WaveRefusal::notWave:
            return "no WAVE identifier";
        case WaveRefusal::noFormatChunk:
            return "no format chunk before the data";
        case WaveRefusal::formatTooShort:
            return "a format chunk of fewer than 16 bytes";
        case WaveRefusal::noDataChunk:
            return "no data chunk";
        case WaveRefusal::tooLarge:
            return "the data lies beyond 2 GiB";
    }
    // For a value outside the enumerators; the switch has no default, so a compiler can warn about
    // an enumerator left out.
    return "refused";
}

std::string describeRefusal(const WaveHeaderResult &result) {
    // An unreadable result without an errno falls through to the fixed text.
    if (result.refusal == WaveRefusal::unreadable && result.error != 0) return std::strerror(result.error);
    return std::string(describeRefusal(result.refusal));
}

}  // namespace velmora
