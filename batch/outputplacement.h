// outputplacement.h - clearing away the staged files this process left
// beside its outputs.
//
// Every output is written into a staged file beside it and renamed into
// place; without --force the rename replaces nothing (AtTarget::keep), so a
// file that appeared at the name meanwhile is kept, not overwritten.
#pragma once

#include <filesystem>

namespace velmora::batch {

// Removes the staged files process `pid` made for `target`.
void removeStagedFiles(const std::filesystem::path &target, long pid);

}  // namespace velmora::batch
