// SPDX-License-Identifier: GPL-3.0-or-later
// auditiontest.h - what the audition tests share: a source file, the run
// the engine writes from it, and rendering a stream as a sink would pull it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audition/auditionstream.h"
#include "testfiles.h"

namespace velmora::test {

struct SectionDesign {
    int32_t centre;
    int16_t gain;
    int16_t bandWidth;
    int16_t volume = 100;
};

// A tone with noise, loud enough for the section to matter, never clipping.
[[nodiscard]] std::vector<int16_t> programme(std::size_t frames, int channels, int32_t rate);

// Writes a WAV file with a 44-byte header; returns the version's description.
[[nodiscard]] audition::SourceFile writeSource(const std::string &path, const std::vector<int16_t> &values,
                                               int channels, int32_t rate);

[[nodiscard]] audition::Settings settingsFor(const SectionDesign &design, int32_t rate);

// What FILTRAMONO or FILTRASTEREO of libtessaro12.so appends for the source.
[[nodiscard]] std::vector<int16_t> runOutput(const audition::SourceFile &source,
                                             const audition::Settings &settings,
                                             const std::string &outputPath, bool inputComplete = true);

// Waits until the stream has prepared what was asked (seconds at most).
void waitReady(const audition::AuditionStream &stream);

// Renders `frames` frames in uneven pulls, as a sink does, waiting for the
// reader thread where the ring runs low.
[[nodiscard]] std::vector<int16_t> pull(audition::AuditionStream &stream, std::size_t frames);

}  // namespace velmora::test
