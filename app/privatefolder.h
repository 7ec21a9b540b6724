// privatefolder.h - the per-user folders of the program (settings, version
// files), created with mode 0700.
//
// A folder is refused when it is a symbolic link, not a folder, or not
// owned by the user; one with wider permissions is narrowed to 0700.
#pragma once

#include <filesystem>

namespace velmora {

enum class FolderCheck { ready, isLink, notFolder, notOwnFolder, cannotCreate };

[[nodiscard]] FolderCheck preparePrivateFolder(const std::filesystem::path &folder);

}  // namespace velmora
