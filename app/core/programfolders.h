// SPDX-License-Identifier: GPL-3.0-or-later
// programfolders.h - where the program and velmora12-batch find their
// files: the settings, the version files and the two libraries.
#pragma once

#include <filesystem>
#include <vector>

namespace velmora {

struct ProgramFolders {
    std::filesystem::path configDir;                 // holds TONARIA.INI; empty without a home
    std::filesystem::path cacheDir;                  // private folder of the version files; the same
    std::vector<std::filesystem::path> libraryDirs;  // searched in order for the two libraries
};

// From XDG_CONFIG_HOME / XDG_CACHE_HOME / HOME and the executable's folder.
[[nodiscard]] ProgramFolders programFolders(const std::filesystem::path &executableDir);

}  // namespace velmora
