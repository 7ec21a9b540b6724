// SPDX-License-Identifier: GPL-3.0-or-later
// librarybinding.cpp - dlopen by file name at the first call.
#include "bindings/librarybinding.h"

#include <dlfcn.h>

namespace velmora {

// Keeps one dlopen handle, loaded on demand by function and closed on destruction, after which the
// addresses handed out must no longer be called.
LibraryBinding::LibraryBinding(std::string fileName, std::vector<std::filesystem::path> folders)
    : fileName_(std::move(fileName)), folders_(std::move(folders)) {}

LibraryBinding::~LibraryBinding() {
    if (handle_) ::dlclose(handle_);
}

void *LibraryBinding::load() const {
    for (const auto &folder : folders_) {
        if (folder.empty()) continue;
        const std::filesystem::path candidate = folder / fileName_;
        std::error_code error;
        if (!std::filesystem::exists(candidate, error)) continue;
        // RTLD_NOW makes unresolved functions fail here, so the search moves on to the next folder
        // instead of failing at a later call.
        if (void *handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
    }
    return nullptr;
}

void *LibraryBinding::function(const char *name) {
    // Held across the load, so two threads cannot both open the library.
    std::lock_guard<std::mutex> guard(mutex_);
    if (!handle_) handle_ = load();
    return handle_ ? ::dlsym(handle_, name) : nullptr;
}

}  // namespace velmora
