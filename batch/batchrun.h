// SPDX-License-Identifier: GPL-3.0-or-later
// batchrun.h - equalising or describing the inputs of velmora12-batch.
//
// Each input is opened as the program opens a file (the name check and the
// header checks), refused as the program's run refuses (the same texts,
// with the reason added), and also refused where the run would write a
// wrong file: not mono or stereo, a centre frequency above the file's
// frequency limit, a band the design cannot hold. It is written with the
// bytes a run followed by Save As writes: canonical header, samples,
// information chunk, through a staged file and a rename. An output that
// exists already is refused, replaced (--force) or skipped (--no-clobber).
// Messages go to `errors` as "INPUT: text" lines.
#pragma once

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "batchoptions.h"
#include "interruption.h"

namespace velmora::batch {

struct Environment {
    std::vector<std::filesystem::path> libraryDirs;
    std::string engineerText;
    std::FILE *errors = stderr;
    bool progressBar = false;
    Interruption *interruption = nullptr;  // none: signals keep their defaults
};

// The name messages give standard input.
inline constexpr const char *kStandardInputName = "(standard input)";

// Exit status: 0 every file written, 1 any refused or failed, 2 bad usage.
[[nodiscard]] int equaliseAll(const Options &options, const Environment &environment);
[[nodiscard]] int describeAll(const Options &options, std::ostream &out, const Environment &environment,
                              std::time_t moment);

}  // namespace velmora::batch
