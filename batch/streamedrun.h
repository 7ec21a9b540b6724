// SPDX-License-Identifier: GPL-3.0-or-later
// streamedrun.h - a run written straight into an open descriptor (standard
// output), with no file between.
//
// The lengths of a 16-bit run's output are known before its first sample
// (the input's data length, the information chunk's size), so the bytes can
// go out in order: the canonical header, the engine's samples, the byte the
// engine leaves unwritten after an odd data length (zero, as in a file), the
// information chunk. The engine writes to a path; it is given one that opens
// a pipe of the run's own, which a thread of the run empties into the
// descriptor. That pipe always has its reader, so the engine never waits to
// open it, whatever became of whoever reads the descriptor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bindings/enginebinding.h"
#include "files/run.h"

namespace velmora::batch {

struct StreamedRun {
    bool written = false;     // every byte reached the descriptor
    std::uint16_t flags = 0;  // the engine's result flags
    int outputError = 0;      // errno of the write into the descriptor that failed, if one did
    std::string failure;      // when not written and no write failed: why
    // What the run wrote, where it was asked to measure it and the engine does.
    std::optional<std::uint64_t> outOfRange;
    std::optional<std::uint32_t> peak;
};

// Nothing when no pipe can be opened by path here (no /proc): the caller
// then writes through a file. `measured`: the engine's counted run, which
// also gives the count and the peak of what it wrote.
[[nodiscard]] std::optional<StreamedRun> streamRun(EngineBinding &engine, const EqualiseRequest &request,
                                                   int out, bool measured = false);

}  // namespace velmora::batch
