// SPDX-License-Identifier: GPL-3.0-or-later
// settings.h - the settings file TONARIA.INI: the monitor's axis mode,
// whether window positions are kept, and the positions of three windows.
//
// Contract:
//   - loadSettings reads the file once through the profile layer, writes the
//     missing preferences as "False" and missing or zero positions as their
//     defaults, in the program's fixed order, all in one write of the file.
//     A file that cannot be read gives the defaults and is not written over;
//     a folder that cannot be written only loses the writes.
//   - saveSettings reads the file once more (what was put into it meanwhile
//     stays), sets the keys in the program's fixed order and writes it once;
//     it reports nothing, a failed write is skipped.
//   - Positions are held to 16 bits when written as when read, so a written
//     file reads back the same.
//   - The program's own additions (the spectrum switch, the audition
//     window's position) are never written at load; at the end each is
//     written only once it has a value: read from the file, or used. A
//     program that never used them leaves the file byte for byte as before.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velmora {

inline constexpr const char *kSettingsFileName = "TONARIA.INI";

struct WindowPositions {
    int toolTop = 0, toolLeft = 0;
    int eqTop = 0, eqLeft = 0;
    int monTop = 0, monLeft = 0;
};

struct WindowPlace {
    int top = 0, left = 0;
};

struct Settings {
    bool logMode = false;
    bool savePositions = false;
    WindowPositions positions;
    std::string engineerText;  // optional, never written by the program
    // [Spectrum] Show: only the exact text "True" is on.
    std::optional<bool> showSpectrum;
    // [Audition window position]: written as the other positions, once the window has been shown.
    std::optional<WindowPlace> auditionPosition;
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
