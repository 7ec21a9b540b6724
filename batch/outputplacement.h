// outputplacement.h - putting a finished output under its name without
// replacing a file that is already there, and clearing away the staged
// files this process left beside its outputs.
//
// Without --force an output is first written whole under a hidden name
// beside it (intermediateName), then renamed into place with no replacing:
// a file that appeared at the name meanwhile is kept, not overwritten.
#pragma once

#include <filesystem>

namespace velmora::batch {

// "." + name + ".velmora-" + pid + "-whole": a staged file's name, so that
// whatever clears a dead writer's staged files clears it too.
[[nodiscard]] std::filesystem::path intermediateName(const std::filesystem::path &output, long pid);

// 0 when `from` now is `to`; else the errno (EEXIST: something is at `to`,
// and it and `from` are untouched).
[[nodiscard]] int placeWithoutReplacing(const std::filesystem::path &from, const std::filesystem::path &to);

// Removes the staged files process `pid` made for `target` (and the file
// `target` itself when it is such a staged file).
void removeStagedFiles(const std::filesystem::path &target, long pid);

}  // namespace velmora::batch
