// outputplacement.cpp - staged-file clean-up.
#include "outputplacement.h"

#include <unistd.h>

#include <string>

#include "atomicfile.h"

namespace velmora::batch {

void removeStagedFiles(const std::filesystem::path &target, long pid) {
    // This batch's own staged files: their locks are its own, so the clean-up
    // of dead writers' files would pass them by.
    const std::filesystem::path resolved = resolveLinks(target);
    const std::filesystem::path folder = resolved.has_parent_path() ? resolved.parent_path() : ".";
    const std::string prefix = stagedFilePrefix(resolved, pid);
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix)) ::unlink(entry.path().c_str());
    }
}

}  // namespace velmora::batch
