// settings.h - the settings file TONARIA.INI: the monitor's axis mode,
// whether window positions are kept, and the positions of three windows.
//
// Contract:
//   - loadSettings reads the file through the profile layer, writes the
//     missing preferences as "False" and missing or zero positions as their
//     defaults, in the program's fixed order. A file that cannot be read
//     gives the defaults; a folder that cannot be written only loses the
//     writes.
//   - saveSettings writes the keys in the program's fixed order and reports
//     nothing; a failed write is skipped.
#pragma once

#include <filesystem>
#include <string>

namespace velmora {

inline constexpr const char *kSettingsFileName = "TONARIA.INI";

struct WindowPositions {
    int toolTop = 0, toolLeft = 0;
    int eqTop = 0, eqLeft = 0;
    int monTop = 0, monLeft = 0;
};

struct Settings {
    bool logMode = false;
    bool savePositions = false;
    WindowPositions positions;
    std::string engineerText;  // optional, never written by the program
};

// Outer sizes (twips) the default positions are computed from.
struct SettingsMetrics {
    int screenWidth = 0, screenHeight = 0;
    int toolWidth = 0, toolHeight = 0;
    int equaliserWidth = 0;
};

[[nodiscard]] Settings loadSettings(const std::filesystem::path &file, const SettingsMetrics &metrics);
void saveSettings(const std::filesystem::path &file, const Settings &settings);
// The optional engineer text alone, read without writing anything.
[[nodiscard]] std::string readEngineerText(const std::filesystem::path &file);

}  // namespace velmora
