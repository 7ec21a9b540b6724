// SPDX-License-Identifier: GPL-3.0-or-later
// wavwriter.cpp - the canonical header and the information chunk.
#include "files/wavwriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace velmora {

namespace {

void put32(std::uint8_t *p, std::uint32_t v) {
    // Lowest byte first, as RIFF stores numbers: 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put16(std::uint8_t *p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
// Room for `count` more bytes, zero, at the end of `out`.
std::uint8_t *appended(std::vector<std::uint8_t> &out, std::size_t count) {
    out.resize(out.size() + count);
    // The pointer holds only until the vector grows again, so callers fill the bytes at once.
    return out.data() + (out.size() - count);
}
void putId(std::vector<std::uint8_t> &out, const char *id) {
    std::copy_n(id, 4, appended(out, 4));
}
void put32(std::vector<std::uint8_t> &out, std::uint32_t v) {
    put32(appended(out, 4), v);
}
// `text` cut or padded with zeros to `width` bytes.
void putText(std::vector<std::uint8_t> &out, std::string_view text, std::size_t width) {
    std::copy_n(text.begin(), std::min(text.size(), width), appended(out, width));
}

// pwrite may write only part of the bytes, so the loop goes on from where it stopped; a return of
// 0 counts as failure and cannot loop forever.
bool writeAt(int fd, const std::uint8_t *bytes, std::size_t count, off_t offset) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t put = ::pwrite(fd, bytes + done, count - done, offset + static_cast<off_t>(done));
        if (put <= 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace

int blockSize(std::int16_t bitsPerSample, std::int16_t channels) {
    // 16-bit stereo gives 4 and 8-bit mono 1. Any other sample width counts as one byte, and any
    // channel count but 2 as one channel.
    int size = 1;
    if (bitsPerSample == 16) size *= 2;
    if (channels == 2) size *= 2;
    return size;
}

std::array<std::uint8_t, 44> canonicalHeader(const WaveFormat &format, std::int32_t dataLength,
                                             std::size_t engineerLength, std::size_t trailerLength) {
    std::array<std::uint8_t, 44> h{};
    const auto block = static_cast<std::uint32_t>(blockSize(format.bitsPerSample, format.channels));
    // The 118 below is the 36 header bytes after the length field plus the 82 fixed bytes of the
    // information chunk. With 1000 data bytes, a 5-byte engineer text and no trailer the field
    // holds 1123, for a file of 1131 bytes.
    const auto length = static_cast<std::uint32_t>(dataLength);
    std::copy_n("RIFF", 4, h.begin());
    // The file length less 8.
    put32(&h[4], static_cast<std::uint32_t>(length + 118u + engineerLength + trailerLength));
    std::copy_n("WAVEfmt ", 8, h.begin() + 8);
    put32(&h[16], 16);
    // Format tag 1 is PCM, whose format chunk is the 16 bytes stated above.
    put16(&h[20], 1);
    put16(&h[22], static_cast<std::uint16_t>(format.channels));
    put32(&h[24], static_cast<std::uint32_t>(format.sampleRate));
    // Bytes per second: 44100 Hz in 16-bit stereo gives 44100 * 4 = 176400.
    put32(&h[28], static_cast<std::uint32_t>(format.sampleRate) * block);
    put16(&h[32], static_cast<std::uint16_t>(block));
    put16(&h[34], static_cast<std::uint16_t>(format.bitsPerSample));
    std::copy_n("data", 4, h.begin() + 36);
    put32(&h[40], length);
    return h;
}

std::vector<std::uint8_t> informationChunk(std::string_view date, std::string_view engineer) {
    std::vector<std::uint8_t> c;
    const auto e = static_cast<std::uint32_t>(engineer.size());
    putId(c, "LIST");
    // INFO takes 4 bytes, ISFT 8 + 32, ICRD 8 + 12 and IENG 8 + e + 2, together 74 + e. A change
    // to an entry's width must also change this sum and the 118 in canonicalHeader.
    put32(c, 74u + e);
    putId(c, "INFO");
    putId(c, "ISFT");
    put32(c, 32);
    putText(c, kSoftwareText, 32);
    putId(c, "ICRD");
    put32(c, 12);
    putText(c, date.substr(0, 10), 12);  // ten characters and two zeros
    putId(c, "IENG");
    // The size counts the two zeros that end the text. An odd e leaves the chunk odd, and
    // chunksAfterInformation supplies the pad byte when something follows.
    put32(c, e + 2u);
    putText(c, engineer, engineer.size() + 2);
    return c;
}

std::vector<std::uint8_t> chunksAfterInformation(std::size_t engineerLength,
                                                 std::span<const std::uint8_t> kept) {
    if (kept.empty()) return {};
    // A 5-byte text makes the chunk 87 bytes long and needs one pad byte; a 6-byte text makes it
    // 88 and needs none.
    const std::size_t pad = engineerLength % 2;  // the information chunk's length is 82 + e
    std::vector<std::uint8_t> trailer(pad + kept.size(), 0);
    std::copy(kept.begin(), kept.end(), trailer.begin() + static_cast<std::ptrdiff_t>(pad));
    return trailer;
}

bool writeCanonicalHeader(const std::filesystem::path &path, const WaveFormat &format,
                          std::int32_t dataLength, std::size_t engineerLength, std::size_t trailerLength) {
    // Truncation drops all earlier content, so this has to come before the samples and the
    // information chunk are written.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const auto header = canonicalHeader(format, dataLength, engineerLength, trailerLength);
    const bool written = writeAt(fd, header.data(), header.size(), 0);
    // close stands first so that it runs even after a failed write; an error it reports also makes
    // the result false.
    return (::close(fd) == 0) && written;
}

bool writeInformationChunk(const std::filesystem::path &path, std::int32_t dataLength, std::string_view date,
                           std::string_view engineer, std::span<const std::uint8_t> trailer) {
    // A negative length would put the chunk before offset 44, over the header.
    if (dataLength < 0) return false;
    // Opened without O_CREAT or O_TRUNC: a missing file is a failure, and the header and samples
    // already there stay.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::vector<std::uint8_t> chunk = informationChunk(date, engineer);
    chunk.insert(chunk.end(), trailer.begin(), trailer.end());
    // With 1000 data bytes the chunk starts at 1044. The RIFF length fits only if the header was
    // made with the same dataLength, engineer length and trailer size.
    const bool written = writeAt(fd, chunk.data(), chunk.size(), 44 + static_cast<off_t>(dataLength));
    return (::close(fd) == 0) && written;
}

}  // namespace velmora
