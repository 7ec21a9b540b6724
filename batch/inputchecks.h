// SPDX-License-Identifier: GPL-3.0-or-later
// inputchecks.h - why an input cannot be equalised, in words for the user.
//
// Opening follows the program's own (the name check, then the header), and
// adds the reason to "Invalid file format": the system's error for a file
// that cannot be read, the header reader's for one it refuses. The other
// checks guard what the program's run would get wrong: a file that is not
// mono or stereo (filtered as pairs), a centre frequency above the file's
// frequency limit (turned into noise), and a section whose design does not
// hold (silently passed through unchanged, or left unstable).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "core/session.h"
#include "files/wavheader.h"

namespace velmora::batch {

// The header, or the refusal's text. `checkName` applies the name check
// (not for standard input, which has no name).
[[nodiscard]] std::variant<WaveHeader, std::string> openInput(const std::filesystem::path &path,
                                                              bool checkName);
// The same with the header already read from `path`.
[[nodiscard]] std::variant<WaveHeader, std::string> openInput(const std::filesystem::path &path,
                                                              bool checkName, const WaveHeaderResult &read);

[[nodiscard]] std::optional<std::string> channelRefusal(std::int16_t channels);
[[nodiscard]] std::optional<std::string> frequencyRefusal(std::int32_t centreFrequency,
                                                          std::int32_t sampleRate);

// A designed set holds when it is not the engine's pass-through fallback,
// its poles lie inside the unit circle, and its skirts (0 Hz and half the
// sample rate) came out at unity within the design's tolerance.
[[nodiscard]] bool designHolds(const Coefficients &c, std::int16_t gain);
[[nodiscard]] std::string designRefusal(std::int32_t centreFrequency, std::int16_t bandWidth,
                                        std::int16_t gain, std::int32_t sampleRate);

}  // namespace velmora::batch
