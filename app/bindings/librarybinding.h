// SPDX-License-Identifier: GPL-3.0-or-later
// librarybinding.h - one shared library bound by file name at the first
// call of one of its functions.
//
// The library is looked for in the given folders in order; a library that
// cannot be found or loaded leaves the binding unbound, and the next call
// tries again. Safe to use from several threads.
#pragma once

#include <bit>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace velmora {

class LibraryBinding {
public:
    LibraryBinding(std::string fileName, std::vector<std::filesystem::path> folders);
    ~LibraryBinding();
    LibraryBinding(const LibraryBinding &) = delete;
    LibraryBinding &operator=(const LibraryBinding &) = delete;

    // The address of an exported function, or null when the library or the
    // function cannot be had.
    [[nodiscard]] void *function(const char *name);
    // The same as a pointer to a function of type Fn.
    template <typename Fn>
    [[nodiscard]] Fn bound(const char *name) {
        void *address = function(name);
        return address ? std::bit_cast<Fn>(address) : nullptr;
    }

private:
    std::string fileName_;
    std::vector<std::filesystem::path> folders_;
    // The library from the first folder that holds one that loads; null when none does.
    [[nodiscard]] void *load() const;

    std::mutex mutex_;
    void *handle_ = nullptr;
};

}  // namespace velmora
