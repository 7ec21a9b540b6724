// SPDX-License-Identifier: GPL-3.0-or-later
// widerun.h - equalising the formats beyond 16-bit PCM WAV: every channel
// its own chain of sections, the engine's recursion on the samples at their
// own width (floats times 32768), each section's outputs stored in the
// output's format before the next section takes them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "batchoptions.h"
#include "files/soundformats.h"
#include "filterkernel.h"
#include "progressbar.h"

namespace velmora::batch {

// Whether `path` goes through libsndfile: every format it reads but the
// 16-bit PCM WAV mono and stereo files, which keep the engine's run and bytes.
[[nodiscard]] bool takesTheWideRun(const std::filesystem::path &path);

// The bytes of samples that `path` announces, for the progress line: a
// 16-bit WAV file's data length, any other file's frames at the input's
// width; 0 for what neither reader takes.
[[nodiscard]] std::uint64_t sampleBytesToDo(const std::filesystem::path &path);
// `progress` credited with the bytes of samples as `reader` reads them.
void followOnTheBar(SoundReader &reader, FileProgress &progress);

// The output's sample format: the input's unless --bits says; nothing, with
// the reason, where the output's container cannot hold it.
[[nodiscard]] std::optional<SampleFormat> outputSampleFormat(const SoundFormat &input, OutputBits bits,
                                                             std::string &why);

struct WideOutcome {
    bool written = false;
    std::string refusal;                  // the input's fault: nothing is written
    std::string failure;                  // reading or writing failed
    std::uint64_t samplesOutOfRange = 0;  // saturated, or beyond full scale for floats
    double peakOfFullScale = 0;           // the largest magnitude written, over full scale
};

// Filters the whole of `reader` into `writer` (whose format gives the
// output's samples) through `sections` in order; with no writer, only counts.
[[nodiscard]] WideOutcome filterWhole(SoundReader &reader, SoundWriter *writer, const SoundFormat &output,
                                      const std::vector<tessaro12::Section> &sections);

// `requested` where one section `c` (the unscaled set) writes no sample out
// of range there, else a lower level found by halving at which none is and
// one level up from which some are (the rounding of each output makes
// clipping not quite monotone in the level, so a still higher level may
// exist below `requested`). Nothing, with the reason in `why`, when even
// level 0 clips or the file cannot be run through.
[[nodiscard]] std::optional<std::int16_t> wideLevelWithoutClipping(const std::filesystem::path &input,
                                                                   const SoundFormat &output,
                                                                   const tessaro12::Section &c,
                                                                   std::int16_t requested, std::string &why);

}  // namespace velmora::batch
