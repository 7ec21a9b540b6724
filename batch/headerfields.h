// SPDX-License-Identifier: GPL-3.0-or-later
// headerfields.h - two fields of an accepted header that the header reader
// does not keep: the block alignment of the format chunk, and the data size
// as the data chunk announces it, before it is clamped to the file.
#pragma once

#include <cstdint>
#include <filesystem>

#include "files/wavheader.h"

namespace velmora::batch {

struct HeaderFields {
    std::uint16_t blockAlign = 0;           // bytes of one sample frame, as the format chunk says
    std::uint32_t announcedDataLength = 0;  // the data chunk's size field
};

// The fields of `path`, whose header `header` describes; zeros where they cannot be read.
[[nodiscard]] HeaderFields headerFields(const std::filesystem::path &path, const WaveHeader &header);

// The bytes of samples the data chunk announces and the file does not hold;
// 0 for a whole file, and for a size that stands for an unknown length.
[[nodiscard]] std::uint64_t missingDataBytes(const WaveHeader &header, const HeaderFields &fields);

// Sample frames as --info gives them: for 16-bit mono and stereo as the
// program counts them; for any other file the data length over the block
// alignment (else channels times bytes per sample), whole frames only.
[[nodiscard]] std::int32_t sampleFramesOf(const WaveHeader &header, const HeaderFields &fields);

}  // namespace velmora::batch
