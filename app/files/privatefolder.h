// SPDX-License-Identifier: GPL-3.0-or-later
// privatefolder.h - the per-user folders of the program: the cache folder
// of the version files, private to the user, and the settings folder.
//
// A missing folder is made with its missing parents, mode 0700.
//   - The cache folder is refused when it is a symbolic link, not a folder,
//     or not owned by the user; one with wider permissions is narrowed to
//     0700 (refused when it cannot be).
//   - The settings folder may be a symbolic link (as dotfile managers make)
//     to a folder the user owns; it is refused when it is not a folder or
//     not the user's own. Its mode is left as the user set it.
// A refusal carries its reason, in words the program can show.
#pragma once

#include <filesystem>
#include <string>

namespace velmora {

enum class FolderCheck { ready, isLink, notFolder, notOwnFolder, cannotCreate, cannotNarrow };

struct FolderReport {
    FolderCheck check = FolderCheck::ready;
    int error = 0;  // errno of a folder that could not be made, examined or narrowed
    [[nodiscard]] bool ready() const { return check == FolderCheck::ready; }
};

[[nodiscard]] FolderReport prepareCacheFolder(const std::filesystem::path &folder);
[[nodiscard]] FolderReport prepareSettingsFolder(const std::filesystem::path &folder);

// Why a folder was refused: "is a symbolic link", "is not a folder",
// "belongs to another user", "cannot be made: <errno text>", "is open to
// other users and cannot be narrowed: <errno text>"; empty when ready.
[[nodiscard]] std::string folderRefusal(const FolderReport &report);

}  // namespace velmora
