// SPDX-License-Identifier: GPL-3.0-or-later
// expectedrun.h - the bytes a run must write, worked out with the engine
// itself: the program's and velmora12-batch's outputs are compared with them.
#pragma once

#include "bindings/enginebinding.h"
#include "files/run.h"
#include "testfiles.h"

namespace velmora::test {

// What equaliseFile must write for `run`: the canonical header, the
// engine's own samples for the same arguments (zeros up to the stated data
// length where the input is short), the information chunk. The samples pass
// through the run's output, which is removed afterwards.
[[nodiscard]] Bytes expectedRunBytes(EngineBinding &engine, const EqualiseRequest &run);

}  // namespace velmora::test
