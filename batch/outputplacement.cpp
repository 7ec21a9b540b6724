// SPDX-License-Identifier: GPL-3.0-or-later
// outputplacement.cpp - staged-file clean-up.
#include "outputplacement.h"

#include <unistd.h>

#include <map>
#include <set>
#include <string>

#include "files/atomicfile.h"

namespace velmora::batch {

void removeStagedFiles(const std::vector<std::filesystem::path> &targets, long pid) {
    // This batch's own staged files: their locks are its own, so the clean-up
    // of dead writers' files would pass them by. Each is named
    // stagedFilePrefix(target) + a number.
    std::map<std::filesystem::path, std::set<std::string>> prefixesByFolder;
    for (const std::filesystem::path &target : targets) {
        const std::filesystem::path resolved = resolveLinks(target);
        const std::filesystem::path folder = resolved.has_parent_path() ? resolved.parent_path() : ".";
        prefixesByFolder[folder].insert(stagedFilePrefix(resolved, pid));
    }
    const std::string mark = ".velmora-" + std::to_string(pid) + "-";
    for (const auto &[folder, prefixes] : prefixesByFolder) {
        std::error_code error;
        for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename().string();
            const std::size_t at = name.rfind(mark);
            if (at != std::string::npos && prefixes.contains(name.substr(0, at + mark.size())))
                ::unlink(entry.path().c_str());
        }
    }
}

}  // namespace velmora::batch
