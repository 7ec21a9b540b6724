// SPDX-License-Identifier: GPL-3.0-or-later
// stagedcopy.h - the file work under Save and Save As: replacing the source
// by a version file and copying a version under a new name through a staged
// copy, never losing or damaging a file. The commands are in saving.h.
//
// Both write the new content beside the target and rename it over the
// target; where that cannot be completed the target keeps its old content.
// sameFile compares the files themselves (device and inode), so another
// spelling of a path or a link to it counts as the same file.
#pragma once

#include <compare>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace velmora {

// The file itself behind a path: its device and inode; nothing when it
// cannot be had (no such file).
struct FileIdentity {
    unsigned long long device = 0, inode = 0;
    auto operator<=>(const FileIdentity &) const = default;
};
[[nodiscard]] std::optional<FileIdentity> fileIdentity(const std::filesystem::path &path);

[[nodiscard]] bool sameFile(const std::filesystem::path &a, const std::filesystem::path &b);

// The end of a staged copy: true when done, else what happened, as
// "<file name>: <why>" ("copy.wav: No such file or directory").
struct CopyOutcome {
    std::string failure;
    explicit operator bool() const { return failure.empty(); }
};

// Called once the staged copy is whole, just before it is renamed over the
// target: where tests make that rename fail.
using BeforePlacing = std::function<void()>;

// Save: the content of `version` ends up under `source` (a link there is
// followed), and `version` is removed. A failure leaves `source` as it was,
// and `version` too.
[[nodiscard]] CopyOutcome replaceWithVersion(const std::filesystem::path &source,
                                             const std::filesystem::path &version,
                                             const BeforePlacing &beforePlacing = {});

// Save As: a byte-for-byte copy of `from` at `to`. A failure leaves any file
// at `to` as it was.
[[nodiscard]] CopyOutcome copyVersion(const std::filesystem::path &from, const std::filesystem::path &to,
                                      const BeforePlacing &beforePlacing = {});

}  // namespace velmora
