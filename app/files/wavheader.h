// SPDX-License-Identifier: GPL-3.0-or-later
// wavheader.h - reading the header of a RIFF WAVE sound file.
//
// Contract:
//   - Reads "RIFF", "WAVE", then walks the chunks (each padded to an even
//     length) to the format chunk and on to the "data" chunk, however many
//     lie between; reads only inside the given bytes or file.
//   - Refuses anything that is not such a file: a missing identifier, a
//     format chunk shorter than 16 bytes, no data chunk, a short or
//     unreadable file. A refusal says why; nothing else is produced.
//   - A data size that runs past the end of the file is clamped to what the
//     file holds. Sample format, rate and channel count are reported as
//     they stand (the run refuses unsuitable ones).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace velmora {

struct WaveHeader {
    std::int16_t formatTag = 0;
    std::int16_t channels = 0;
    std::int32_t sampleRate = 0;  // the 4 header bytes as a signed 32-bit value
    std::int16_t bitsPerSample = 0;
    std::int32_t formatSize = 0;      // F, the size of the format chunk
    std::int32_t fmtEnd = 0;          // where the samples would start right after the format chunk
    std::int32_t extraChunkSkip = 0;  // bytes of the chunks between the format and the data chunk
    std::int32_t dataOffset = 0;      // first sample
    std::int32_t dataLength = 0;      // bytes of samples, clamped to the file
    bool dataLengthClamped = false;
    std::uint32_t statedDataLength = 0;  // the data chunk's size field, before the clamp
};

enum class WaveRefusal {
    none,
    unreadable,      // the file cannot be opened or read
    tooShort,        // ends inside the header or a chunk header
    notRiff,         // no "RIFF" at 0
    notWave,         // no "WAVE" at 8
    noFormatChunk,   // no "fmt " chunk before the data chunk
    formatTooShort,  // a format chunk of fewer than 16 bytes
    noDataChunk,     // the chunks end without a "data" chunk
    tooLarge,        // the data starts or runs beyond what a 32-bit length describes
};

struct WaveHeaderResult {
    WaveRefusal refusal = WaveRefusal::none;
    WaveHeader header;
    int error = 0;  // errno of an unreadable file, when the system gave one
    [[nodiscard]] bool accepted() const { return refusal == WaveRefusal::none; }
};

[[nodiscard]] WaveHeaderResult readWaveHeader(std::span<const std::uint8_t> fileBytes);
[[nodiscard]] WaveHeaderResult readWaveHeader(const std::filesystem::path &path);

[[nodiscard]] std::string_view describeRefusal(WaveRefusal refusal);
// The system's words for an unreadable file ("No such file or directory"),
// else describeRefusal.
[[nodiscard]] std::string describeRefusal(const WaveHeaderResult &result);

}  // namespace velmora
