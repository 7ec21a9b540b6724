// librarybinding.cpp - dlopen by file name at the first call.
#include "librarybinding.h"

#include <dlfcn.h>

namespace velmora {

// Loads a shared library on demand and looks up its exports. The first lookup walks the folders in
// order and keeps the first handle that loads; later lookups reuse it under the mutex.
LibraryBinding::LibraryBinding(std::string fileName, std::vector<std::filesystem::path> folders)
    : fileName_(std::move(fileName)), folders_(std::move(folders))
{
}

LibraryBinding::~LibraryBinding()
{
    // Addresses handed out by function() die with this handle.
    if (handle_) ::dlclose(handle_);
}

void *LibraryBinding::function(const char *name)
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (!handle_) {
        // A failed search leaves handle_ null, so the next call tries all folders again.
        lastError_ = fileName_ + ": not found";
        for (const auto &folder : folders_) {
            // Without a folder the bare file name would make dlopen search the system's library
            // paths.
            if (folder.empty()) continue;
            const std::filesystem::path candidate = folder / fileName_;
            std::error_code error;
            if (!std::filesystem::exists(candidate, error)) continue;
            handle_ = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle_) break;
            const char *why = ::dlerror();
            lastError_ = why ? why : candidate.string() + ": cannot be loaded";
        }
        if (!handle_) return nullptr;
    }
    ::dlerror();
    void *address = ::dlsym(handle_, name);
    if (!address) {
        const char *why = ::dlerror();
        lastError_ = why ? why : std::string(name) + ": not exported";
    }
    return address;
}

}  // namespace velmora
