// SPDX-License-Identifier: GPL-3.0-or-later
// expectedrun.cpp - the bytes a run must write.
#include "expectedrun.h"

#include <gtest/gtest.h>

#include "files/wavwriter.h"

namespace velmora::test {

// Builds the file in the order it is laid out. For a data length of 1000, the header fills bytes 0
// to 43, the samples run to byte 1043 and the information chunk starts at 1044.
Bytes expectedRunBytes(EngineBinding &engine, const EqualiseRequest &run) {
    // The run's own output path serves as scratch space, so whatever is there is lost. Read a real
    // run's output before calling this.
    const std::filesystem::path &scratch = run.output;
    writeBytes(scratch, {});
    // One channel takes the mono routine and any other count the stereo one.
    const std::optional<std::uint16_t> flags = run.format.channels == 1
                                                   ? engine.filtramono(nullptr,
                                                                       run.input.string(),
                                                                       scratch.string(),
                                                                       run.dataLength,
                                                                       run.dataOffset,
                                                                       run.coefficients,
                                                                       run.outputLevel)
                                                   : engine.filtrastereo(nullptr,
                                                                         run.input.string(),
                                                                         scratch.string(),
                                                                         run.dataLength,
                                                                         run.dataOffset,
                                                                         run.coefficients,
                                                                         run.outputLevel);
    // Only records the failure. The function still goes on and returns bytes, which are then of no
    // use for comparing.
    EXPECT_TRUE(flags.has_value()) << "the engine cannot be had";
    const auto header = canonicalHeader(run.format, run.dataLength, run.engineerText.size());
    Bytes expected(header.begin(), header.end());
    const Bytes samples = readBytes(scratch);
    expected.insert(expected.end(), samples.begin(), samples.end());
    // Fixes the sample part at the stated length: 600 bytes written for a stated 1000 gain 400
    // zeros, and any surplus is cut off.
    expected.resize(44 + static_cast<std::size_t>(run.dataLength), 0);
    const Bytes chunk = informationChunk(run.date, run.engineerText);
    expected.insert(expected.end(), chunk.begin(), chunk.end());
    std::filesystem::remove(scratch);
    return expected;
}

}  // namespace velmora::test
