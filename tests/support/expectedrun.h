// expectedrun.h - the bytes a run must write, worked out with the engine
// itself: the program's and velmora12-batch's outputs are compared with them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "enginebinding.h"
#include "session.h"
#include "testfiles.h"
#include "wavwriter.h"

namespace velmora::test {

struct RunArguments {
    WaveFormat format;
    std::int32_t dataLength = 0;
    std::int32_t dataOffset = 0;
    Coefficients coefficients;
    std::int16_t level = 100;
    std::string date;       // MM-DD-YYYY
    std::string engineer;
};

// The canonical header, the engine's own samples for the same arguments
// (zeros up to the stated data length where the input is short), the
// information chunk. `scratch` is a file the samples pass through.
[[nodiscard]] Bytes expectedRunBytes(EngineBinding &engine, const std::filesystem::path &input,
                                     const RunArguments &run, const std::filesystem::path &scratch);

}  // namespace velmora::test
