// SPDX-License-Identifier: GPL-3.0-or-later
// inputchecks.cpp - refusals of an input, with their reasons.
#include "inputchecks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "files/readablefile.h"
#include "session/information.h"
#include "session/opening.h"
#include "session/section.h"

namespace velmora::batch {

namespace {

// Why the system cannot read `path` as a file.
std::string unreadableReason(const std::filesystem::path &path) {
    // Opens the file again just to learn the system's reason. If this open succeeds, the earlier
    // failure left no reason to report, so a general text is returned, after closing the
    // descriptor that the open handed over.
    const ReadableFile file = openRegularFileForReading(path);
    if (!file) return whyNotReadable(file);
    ::close(file.fd);
    return "the file cannot be read";
}

std::string hertz(long long value) {
    return std::to_string(value) + " Hz";
}

}  // namespace

std::variant<WaveHeader, std::string> openInput(const std::filesystem::path &path, bool checkName) {
    // The header is read before the name is checked; for a name that is refused, the result goes
    // unused.
    return openInput(path, checkName, readWaveHeader(path));
}

std::variant<WaveHeader, std::string> openInput(const std::filesystem::path &path, bool checkName,
                                                const WaveHeaderResult &read) {
    const std::string invalid(kInvalidFormat);
    if (checkName && !hasWaveEnding(path.filename().string())) {
        // A missing file is worth saying whatever its name.
        struct stat st {};
        // So a missing "song.txt" is reported as missing, not as wrongly named. The error text is
        // copied into a string at once, because strerror may reuse its buffer.
        if (::stat(path.c_str(), &st) != 0) return std::string(std::strerror(errno));
        return invalid + " (the name does not end in .wav)";
    }
    // Tested ahead of the general refusal, so that a file the system will not open gets the
    // system's words and not "Invalid file format".
    if (read.refusal == WaveRefusal::unreadable) return unreadableReason(path);
    if (!read.accepted()) return invalid + " (" + std::string(describeRefusal(read.refusal)) + ")";
    return read.header;
}

std::optional<std::string> channelRefusal(std::int16_t channels) {
    if (channels == 1 || channels == 2) return std::nullopt;
    return "Equalize only mono or stereo soundfiles (this one has " +
           std::to_string(static_cast<std::uint16_t>(channels)) + " channels)";
}

std::optional<std::string> frequencyRefusal(std::int32_t centreFrequency, std::int32_t sampleRate) {
    const std::optional<std::int32_t> limit = frequencyLimitFor(sampleRate);
    // A frequency equal to the limit is allowed. A sample rate that has no limit is refused for
    // every frequency, and the message then gives the limit as "(none)".
    if (limit && centreFrequency <= *limit) return std::nullopt;
    return "centre frequency " + hertz(centreFrequency) + " is above this file's limit of " +
           (limit ? hertz(*limit) : std::string("(none)")) + " at " + hertz(sampleRate);
}

bool designHolds(const Coefficients &c, std::int16_t gain) {
    const bool finite = std::isfinite(c.b0) && std::isfinite(c.b1) && std::isfinite(c.b2) &&
                        std::isfinite(c.a1) && std::isfinite(c.a2);
    // A real pole pair has a2 = r^2 > 0; the engine's fallback has none.
    const bool fallback = c.b0 == 1.0 && c.b1 == 0.0 && c.b2 == 0.0 && c.a1 == 0.0 && c.a2 == 0.0;
    if (!finite || fallback) return false;
    // The stability triangle for a second-order section: a1 = -1.8 with a2 = 0.81 passes, since
    // 1.8 < 1.81. When it holds, both denominators below are positive; when it does not, the
    // ratios may be meaningless, but the result is false whatever they are.
    const bool stable = std::abs(c.a2) < 1.0 && std::abs(c.a1) < 1.0 + c.a2;
    // The response at z = 1 (0 Hz) and at z = -1 (half the sample rate), where the odd
    // coefficients b1 and a1 change sign.
    const double hDC = (c.b2 + c.b1 + c.b0) / (c.a2 + c.a1 + 1.0);
    const double hNy = (c.b2 - c.b1 + c.b0) / (c.a2 - c.a1 + 1.0);
    // A cut brings its larger skirt to unity; a boost is its reciprocal.
    const double skirt = gain > 0 ? 1.0 / std::min(hDC, hNy) : std::max(hDC, hNy);
    return stable && skirt >= 0.99 && skirt <= 1.01;
}

std::string designRefusal(std::int32_t centreFrequency, std::int16_t bandWidth, std::int16_t gain,
                          std::int32_t sampleRate) {
    return "a band " + hertz(bandWidth) + " wide at " + hertz(centreFrequency) + " and " +
           std::to_string(gain) + " dB cannot be designed at " + hertz(sampleRate) +
           "; try a narrower band or a larger gain";
}

}  // namespace velmora::batch
