// SPDX-License-Identifier: GPL-3.0-or-later
// profile.h - our initialisation-file layer, with the read and write
// behaviour of the classic profile functions.
//
// Contract:
//   - Sections and keys match without regard to letter case; a value is the
//     text after the first '=', without surrounding blanks.
//   - readProfileString: the value, or `fallback` when the section or key
//     is missing; at most size - 1 characters.
//   - readProfileInt: blanks skipped, an optional sign, the leading digits
//     (0 when there are none; saturated to the int range); `fallback` only
//     when the key is missing.
//   - writeProfileString: replaces the key's value where it stands, adds a
//     missing key at the end of its section and a missing section at the end
//     of the file (after a blank line). The whole file is written through a
//     temporary file beside it and a rename, so it is never half written.
//   - A file that cannot be read reads as empty and is never written over
//     (its content would be lost); nothing here throws. So does anything
//     but a regular file (a FIFO would hold every start, a device such as
//     /dev/zero would be read without end) and a file larger than
//     kLargestProfileFile; either is said once a run on standard error.
//   - ProfileDocument does the same on a file read once: reads and writes
//     work on its text in memory, and save() writes it back once.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The largest settings file read (1 MB); a few hundred bytes is usual.
inline constexpr std::size_t kLargestProfileFile = std::size_t{1} << 20;

[[nodiscard]] std::string readProfileString(const std::filesystem::path &file, std::string_view section,
                                            std::string_view key, std::string_view fallback,
                                            std::size_t size = 255);
[[nodiscard]] int readProfileInt(const std::filesystem::path &file, std::string_view section,
                                 std::string_view key, int fallback);
[[nodiscard]] bool writeProfileString(const std::filesystem::path &file, std::string_view section,
                                      std::string_view key, std::string_view value);

// A profile file read once. Reads and writes behave as the functions above
// would on the file, each write applied to the text in memory; save()
// writes the text back through one staged file when anything was written.
class ProfileDocument {
public:
    // Reads `file` (an empty path reads as an empty file that cannot be written).
    [[nodiscard]] static ProfileDocument read(const std::filesystem::path &file);

    [[nodiscard]] std::string readString(std::string_view section, std::string_view key,
                                         std::string_view fallback, std::size_t size = 255) const;
    [[nodiscard]] int readInt(std::string_view section, std::string_view key, int fallback) const;
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    // True when nothing was written or the file now holds the text.
    [[nodiscard]] bool save();

    [[nodiscard]] const std::string &text() const { return text_; }

private:
    std::filesystem::path file_;
    std::string text_;
    bool writable_ = false;  // false for no path or a file that exists but could not be read
    bool edited_ = false;
};

// The same over text held in memory (the file layer reads, edits, writes).
[[nodiscard]] std::string profileText(const std::filesystem::path &file);
[[nodiscard]] std::optional<std::string> findProfileValue(std::string_view text, std::string_view section,
                                                          std::string_view key);
[[nodiscard]] std::string withProfileValue(std::string_view text, std::string_view section,
                                           std::string_view key, std::string_view value);

}  // namespace velmora
