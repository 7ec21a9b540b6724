// SPDX-License-Identifier: GPL-3.0-or-later
// programfolders.cpp - the program's folders from the environment.
#include "core/programfolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace velmora {

namespace {

// Works out the settings, cache and library folders from the environment and the executable's
// place. The home folder comes from HOME or, failing that, the user database, and baseFolder uses
// it when an XDG variable is of no use.
std::filesystem::path homeFolder() {
    if (const char *home = std::getenv("HOME"); home && *home) return home;
    if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

// $VARIABLE when it holds an absolute path, else HOME/fallback.
std::filesystem::path baseFolder(const char *variable, const char *fallback) {
    if (const char *value = std::getenv(variable); value && *value == '/') return value;
    const std::filesystem::path home = homeFolder();
    return home.empty() ? std::filesystem::path() : home / fallback;
}

}  // namespace

ProgramFolders programFolders(const std::filesystem::path &executableDir) {
    ProgramFolders folders;
    // With no base folder configDir stays empty; appending anyway would give the relative path
    // velmora12, under whatever folder is current.
    if (const auto config = baseFolder("XDG_CONFIG_HOME", ".config"); !config.empty())
        folders.configDir = config / "velmora12";
    if (const auto cache = baseFolder("XDG_CACHE_HOME", ".cache"); !cache.empty())
        folders.cacheDir = cache / "velmora12";
    // The program's own folder comes first, so a library beside it wins over an installed one.
    folders.libraryDirs = {executableDir,
                           (executableDir / VELMORA_LIBDIR_FROM_PROGRAM).lexically_normal(),
                           VELMORA_INSTALLED_LIBDIR};
    return folders;
}

}  // namespace velmora
