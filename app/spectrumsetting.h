// spectrumsetting.h - the monitor's "Show spectrum" switch in TONARIA.INI,
// in a section of its own: [Spectrum] Show=True or False.
//
// Contract: only the exact text "True" reads as shown; a missing key, any
// other text and a file that cannot be read read as hidden (the default).
// Writing goes through the profile layer and reports whether it succeeded.
#pragma once

#include <filesystem>

namespace velmora {

inline constexpr const char *kSpectrumSection = "Spectrum";
inline constexpr const char *kSpectrumShowKey = "Show";

[[nodiscard]] bool readShowSpectrum(const std::filesystem::path &settingsFile);
[[nodiscard]] bool writeShowSpectrum(const std::filesystem::path &settingsFile, bool shown);
// What the settings' write at exit calls: writes the key only once it has
// been switched on or stands in the file already, so that a program that
// never showed the spectrum leaves the file byte for byte as before.
[[nodiscard]] bool keepShowSpectrum(const std::filesystem::path &settingsFile, bool shown);

}  // namespace velmora
