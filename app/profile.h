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
//   - A file that cannot be read reads as empty; nothing here throws.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

[[nodiscard]] std::string readProfileString(const std::filesystem::path &file, std::string_view section,
                                            std::string_view key, std::string_view fallback,
                                            std::size_t size = 255);
[[nodiscard]] int readProfileInt(const std::filesystem::path &file, std::string_view section,
                                 std::string_view key, int fallback);
[[nodiscard]] bool writeProfileString(const std::filesystem::path &file, std::string_view section,
                                      std::string_view key, std::string_view value);

// The same over text held in memory (the file layer reads, edits, writes).
[[nodiscard]] std::string profileText(const std::filesystem::path &file);
[[nodiscard]] std::optional<std::string> findProfileValue(std::string_view text, std::string_view section,
                                                          std::string_view key);
[[nodiscard]] std::string withProfileValue(std::string_view text, std::string_view section,
                                           std::string_view key, std::string_view value);

}  // namespace velmora
