// SPDX-License-Identifier: GPL-3.0-or-later
// settings.cpp - load and save of TONARIA.INI.
#include "settings/settings.h"

#include <algorithm>
#include <cstdint>

#include "basics/numtext.h"
#include "settings/profile.h"

namespace velmora {

namespace {

constexpr const char *kMonitorMode = "Monitor mode";
constexpr const char *kLogModeKey = "Log. mode";
constexpr const char *kSavePositions = "Save windows position";
constexpr const char *kSaveKey = "Save";
constexpr const char *kToolPosition = "Tool window position";
constexpr const char *kEqualiserPosition = "Equalizer window position";
constexpr const char *kMonitorPosition = "Monitor window position";
constexpr const char *kAuditionPosition = "Audition window position";
constexpr const char *kSpectrum = "Spectrum";
constexpr const char *kSpectrumShowKey = "Show";
constexpr const char *kEngineer = "Engineer";
constexpr const char *kEngineerKey = "Name";

// Positions are 16-bit twips. A value beyond that range, read from the file
// or reckoned from one read, is held at its end: what is written reads back
// the same, and the defaults reckoned from it stay within an int.
int position(double value) {
    return roundHalfEvenToInt16(std::clamp<double>(value, INT16_MIN, INT16_MAX)).value_or(0);
}

// A missing preference is written as "False" and read as false.
bool readPreference(ProfileDocument &file, const char *section, const char *key) {
    std::string value = file.readString(section, key, "");
    if (value.empty()) {
        file.writeString(section, key, "False");
        value = "False";
    }
    return value == "True";
}

// Held to 16 bits as they are when read, so that what is written reads back the same.
void writePosition(ProfileDocument &file, const char *section, int top, int left) {
    file.writeString(section, "Top", blankNumber(position(top)));
    file.writeString(section, "Left", blankNumber(position(left)));
}

int readCoordinate(const ProfileDocument &file, const char *section, const char *key) {
    return position(file.readInt(section, key, 0));
}

// Reads a window's position; false when either coordinate is 0 (not set).
bool readPosition(const ProfileDocument &file, const char *section, int &top, int &left) {
    top = readCoordinate(file, section, "Top");
    left = readCoordinate(file, section, "Left");
    return top != 0 && left != 0;
}

const char *boolText(bool on) {
    return on ? "True" : "False";
}

// The additions are read without writing anything: absent stays absent.
std::optional<bool> readShowSpectrum(const ProfileDocument &file) {
    if (!findProfileValue(file.text(), kSpectrum, kSpectrumShowKey)) return std::nullopt;
    return file.readString(kSpectrum, kSpectrumShowKey, "") == "True";
}

std::optional<WindowPlace> readAuditionPosition(const ProfileDocument &file) {
    WindowPlace place;
    if (!readPosition(file, kAuditionPosition, place.top, place.left)) return std::nullopt;
    return place;
}

}  // namespace

// The file is read once and its missing keys written once, in the order of
// the single writes they stand for.
Settings loadSettings(const std::filesystem::path &path, const SettingsMetrics &m) {
    ProfileDocument file = ProfileDocument::read(path);
    Settings s;
    s.logMode = readPreference(file, kMonitorMode, kLogModeKey);
    s.savePositions = readPreference(file, kSavePositions, kSaveKey);
    WindowPositions &p = s.positions;
    if (!readPosition(file, kToolPosition, p.toolTop, p.toolLeft)) {
        p.toolLeft = position(m.screenWidth / 2.0 - m.toolWidth / 2.0);
        p.toolTop = position(m.screenHeight * 0.5 / 4.0);
        writePosition(file, kToolPosition, p.toolTop, p.toolLeft);
    }
    if (!readPosition(file, kEqualiserPosition, p.eqTop, p.eqLeft)) {
        p.eqLeft = position(p.toolLeft - 650.0);
        p.eqTop = position(static_cast<double>(p.toolTop) + m.toolHeight + 200);
        writePosition(file, kEqualiserPosition, p.eqTop, p.eqLeft);
    }
    if (!readPosition(file, kMonitorPosition, p.monTop, p.monLeft)) {
        p.monLeft = position(static_cast<double>(p.eqLeft) + m.equaliserWidth + 200);
        p.monTop = position(static_cast<double>(p.toolTop) + m.toolHeight + 200);
        writePosition(file, kMonitorPosition, p.monTop, p.monLeft);
    }
    s.engineerText = file.readString(kEngineer, kEngineerKey, "");
    s.showSpectrum = readShowSpectrum(file);
    s.auditionPosition = readAuditionPosition(file);
    (void)file.save();
    return s;
}

std::string readEngineerText(const std::filesystem::path &file) {
    return ProfileDocument::read(file).readString(kEngineer, kEngineerKey, "");
}

// Read again at the end, so that what was put into the file meanwhile stays.
void saveSettings(const std::filesystem::path &path, const Settings &s) {
    ProfileDocument file = ProfileDocument::read(path);
    const WindowPositions &p = s.positions;
    if (s.savePositions) {
        file.writeString(kSavePositions, kSaveKey, "True");
        writePosition(file, kToolPosition, p.toolTop, p.toolLeft);
        writePosition(file, kMonitorPosition, p.monTop, p.monLeft);
        writePosition(file, kEqualiserPosition, p.eqTop, p.eqLeft);
        if (const auto &a = s.auditionPosition) writePosition(file, kAuditionPosition, a->top, a->left);
    } else {
        file.writeString(kSavePositions, kSaveKey, "False");
    }
    file.writeString(kMonitorMode, kLogModeKey, boolText(s.logMode));
    if (s.showSpectrum) file.writeString(kSpectrum, kSpectrumShowKey, boolText(*s.showSpectrum));
    (void)file.save();
}

}  // namespace velmora
