// batchrun.h - equalising or describing the inputs of velmora12-batch.
//
// Each input is opened as the program opens a file (the name check and the
// header checks), refused as the program's run refuses (the same texts),
// and written with the bytes a run followed by Save As writes: canonical
// header, samples, information chunk, through a staged file and a rename.
// Messages go to `errors` as "INPUT: text" lines.
#pragma once

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "batchoptions.h"

namespace velmora::batch {

struct Environment {
    std::vector<std::filesystem::path> libraryDirs;
    std::string engineerText;
    std::FILE *errors = stderr;
    bool progressBar = false;
};

// Exit status: 0 every file written, 1 any refused or failed, 2 bad usage.
[[nodiscard]] int equaliseAll(const Options &options, const Environment &environment);
[[nodiscard]] int describeAll(const Options &options, std::ostream &out, const Environment &environment,
                              std::time_t moment);

}  // namespace velmora::batch
