// SPDX-License-Identifier: GPL-3.0-or-later
// headerfields.cpp - the block alignment and the announced data size, read again.
#include "headerfields.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>

#include "session/information.h"
#include "standardstreams.h"

namespace velmora::batch {

namespace {

// Reads two header fields back from the file by position, then works out from them how many sample
// bytes are missing and how many frames there are. headerFields opens the path again, so the
// WaveHeader passed in must come from the same file: its offsets say where to read. The two
// functions after it touch no file. A field that cannot be read stays zero, and both accept that
// zero.
bool readAt(int fd, std::uint8_t *bytes, std::size_t count, std::int64_t offset) {
    return offset >= 0 &&
           ::pread(fd, bytes, count, static_cast<off_t>(offset)) == static_cast<ssize_t>(count);
}

}  // namespace

HeaderFields headerFields(const std::filesystem::path &path, const WaveHeader &h) {
    HeaderFields fields;
    // O_NONBLOCK keeps the open from waiting for a writer should the path now name a FIFO.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fields;
    // The format chunk's body lies before its end, padded to an even length.
    const std::int64_t formatBody = std::int64_t{h.fmtEnd} - 8 - h.formatSize - (h.formatSize & 1);
    std::array<std::uint8_t, 4> bytes{};
    if (readAt(fd, bytes.data(), 2, formatBody + 12))
        fields.blockAlign = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
    // The size field is the four bytes just before the first sample, least significant first.
    // Shifting them together gives the same value on a host of either byte order.
    if (readAt(fd, bytes.data(), 4, std::int64_t{h.dataOffset} - 4))
        fields.announcedDataLength =
            static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
            static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    ::close(fd);
    return fields;
}

std::uint64_t missingDataBytes(const WaveHeader &h, const HeaderFields &fields) {
    if (!h.dataLengthClamped || isUnknownStreamLength(fields.announcedDataLength)) return 0;
    const auto held = static_cast<std::uint64_t>(h.dataLength);
    // Compared before subtracting, because the unsigned difference would wrap to a huge count.
    // With 882000 announced and 881000 held, 1000 bytes are missing.
    return fields.announcedDataLength > held ? fields.announcedDataLength - held : 0;
}

std::int32_t sampleFramesOf(const WaveHeader &h, const HeaderFields &fields) {
    const auto channels = static_cast<std::uint16_t>(h.channels);
    const auto bits = static_cast<std::uint16_t>(h.bitsPerSample);
    if (bits == 16 && (channels == 1 || channels == 2))
        return sampleCountOf({{}, h.channels, h.sampleRate, h.bitsPerSample, h.dataLength}).value_or(0);
    // Without a block alignment, bits are rounded up to whole bytes: 24-bit stereo gives 2 * ((24
    // + 7) / 8) = 6 bytes a frame, and 12-bit mono gives 2. A zero channel or bit count can still
    // make this 0, hence the test before dividing.
    const std::uint32_t frame = fields.blockAlign != 0
                                    ? fields.blockAlign
                                    : std::uint32_t{channels} * ((std::uint32_t{bits} + 7) / 8);
    return frame == 0 ? 0 : static_cast<std::int32_t>(static_cast<std::uint32_t>(h.dataLength) / frame);
}

}  // namespace velmora::batch
