// SPDX-License-Identifier: GPL-3.0-or-later
// wavwriter.h - the canonical header and the information chunk of every
// file a run produces.
//
// Layout: the 44-byte canonical header, the samples (appended by the
// engine), then at 44 + dataLength a LIST/INFO chunk with ISFT, ICRD and
// IENG entries. The RIFF length is dataLength + 118 + e, e being the length
// of the engineer text: the file length less 8. Chunks kept from the input
// follow the information chunk (after a pad byte where its length is odd),
// and the RIFF length then counts them too.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

inline constexpr std::string_view kSoftwareText = "VELMORA PRO v.1.2";

struct WaveFormat {
    std::int16_t channels = 0;
    std::int32_t sampleRate = 0;
    std::int16_t bitsPerSample = 0;
};

// 1, doubled for 16-bit samples, doubled again for two channels.
[[nodiscard]] int blockSize(std::int16_t bitsPerSample, std::int16_t channels);

// `trailerLength`: the bytes after the information chunk (see chunksAfterInformation).
[[nodiscard]] std::array<std::uint8_t, 44> canonicalHeader(const WaveFormat &format, std::int32_t dataLength,
                                                           std::size_t engineerLength,
                                                           std::size_t trailerLength = 0);
// `date` is the ten characters MM-DD-YYYY.
[[nodiscard]] std::vector<std::uint8_t> informationChunk(std::string_view date, std::string_view engineer);
// What follows the information chunk of an engineer text of `engineerLength`
// bytes when `kept` (whole chunks, each padded) is kept: nothing without
// chunks, else a pad byte where that chunk's length is odd and the chunks.
[[nodiscard]] std::vector<std::uint8_t> chunksAfterInformation(std::size_t engineerLength,
                                                               std::span<const std::uint8_t> kept);

// Creates or truncates `path` and writes the canonical header.
[[nodiscard]] bool writeCanonicalHeader(const std::filesystem::path &path, const WaveFormat &format,
                                        std::int32_t dataLength, std::size_t engineerLength,
                                        std::size_t trailerLength = 0);
// Writes the information chunk at 44 + dataLength of an existing file, `trailer` right after it.
[[nodiscard]] bool writeInformationChunk(const std::filesystem::path &path, std::int32_t dataLength,
                                         std::string_view date, std::string_view engineer,
                                         std::span<const std::uint8_t> trailer = {});

}  // namespace velmora
