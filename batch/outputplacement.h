// SPDX-License-Identifier: GPL-3.0-or-later
// outputplacement.h - clearing away the staged files this process left
// beside its outputs.
//
// Every output is written into a staged file beside it and renamed into
// place; without --force the rename replaces nothing (AtTarget::keep), so a
// file that appeared at the name meanwhile is kept, not overwritten.
#pragma once

#include <filesystem>
#include <vector>

namespace velmora::batch {

// Removes the staged files process `pid` made for any of `targets`, reading
// each of their folders once, so that a signal's clean-up of a batch of
// thousands of files into one folder takes no longer than one listing.
void removeStagedFiles(const std::vector<std::filesystem::path> &targets, long pid);

}  // namespace velmora::batch
