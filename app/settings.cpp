// settings.cpp - load and save of TONARIA.INI.
#include "settings.h"

#include <algorithm>
#include <cstdint>

#include "numtext.h"
#include "profile.h"

namespace velmora {

namespace {

// Loads and saves two switches and three window positions through the profile functions, one key
// per call. Loading also writes: a missing switch or an unset position is stored at once with its
// default. The order of loading matters, because the equaliser's default place is reckoned from
// the tool window's and the monitor's from both. Saving writes the positions only while the switch
// for keeping them is on.
constexpr const char *kMonitorMode = "Monitor mode";
constexpr const char *kLogModeKey = "Log. mode";
constexpr const char *kSavePositions = "Save windows position";
constexpr const char *kSaveKey = "Save";
constexpr const char *kToolPosition = "Tool window position";
constexpr const char *kEqualiserPosition = "Equalizer window position";
constexpr const char *kMonitorPosition = "Monitor window position";
constexpr const char *kEngineer = "Engineer";
constexpr const char *kEngineerKey = "Name";

// Positions are 16-bit twips. A value beyond that range, read from the file
// or reckoned from one read, is held at its end: what is written reads back
// the same, and the defaults reckoned from it stay within an int.
int position(double value) {
    // The clamp comes before the rounding, so 40000 ends as 32767 and not as the fallback 0, which
    // readPosition would take for "not set".
    return roundHalfEvenToInt16(std::clamp<double>(value, INT16_MIN, INT16_MAX)).value_or(0);
}

// A missing preference is written as "False" and read as false.
bool readPreference(const std::filesystem::path &file, const char *section, const char *key) {
    std::string value = readProfileString(file, section, key, "");
    // A key that is there with an empty value looks the same as a missing one and gets "False"
    // too.
    if (value.empty()) {
        (void)writeProfileString(file, section, key, "False");
        value = "False";
    }
    // The match is exact: "true" or "1" reads as false, and the file keeps that text.
    return value == "True";
}

void writePosition(const std::filesystem::path &file, const char *section, int top, int left) {
    (void)writeProfileString(file, section, "Top", blankNumber(top));
    (void)writeProfileString(file, section, "Left", blankNumber(left));
}

int readCoordinate(const std::filesystem::path &file, const char *section, const char *key) {
    return position(readProfileInt(file, section, key, 0));
}

// Reads a window's position; false when either coordinate is 0 (not set).
bool readPosition(const std::filesystem::path &file, const char *section, int &top, int &left) {
    top = readCoordinate(file, section, "Top");
    left = readCoordinate(file, section, "Left");
    // One zero coordinate discards both: top 0 with left 500 makes the caller replace the pair, so
    // a window kept at the very edge returns to its default.
    return top != 0 && left != 0;
}

const char *boolText(bool on) {
    return on ? "True" : "False";
}

}  // namespace

Settings loadSettings(const std::filesystem::path &file, const SettingsMetrics &m) {
    Settings s;
    s.logMode = readPreference(file, kMonitorMode, kLogModeKey);
    s.savePositions = readPreference(file, kSavePositions, kSaveKey);
    WindowPositions &p = s.positions;
    if (!readPosition(file, kToolPosition, p.toolTop, p.toolLeft)) {
        // Centred across the screen: widths of 15360 and 6000 give 7680 - 3000 = 4680. The top
        // below is an eighth of the screen height.
        p.toolLeft = position(m.screenWidth / 2.0 - m.toolWidth / 2.0);
        p.toolTop = position(m.screenHeight * 0.5 / 4.0);
        writePosition(file, kToolPosition, p.toolTop, p.toolLeft);
    }
    if (!readPosition(file, kEqualiserPosition, p.eqTop, p.eqLeft)) {
        // A toolLeft of 4680 gives 4030. The result may be negative, which is a valid position.
        p.eqLeft = position(p.toolLeft - 650.0);
        // Summed as double, so large sizes cannot overflow an int before position() clamps the
        // result.
        p.eqTop = position(static_cast<double>(p.toolTop) + m.toolHeight + 200);
        writePosition(file, kEqualiserPosition, p.eqTop, p.eqLeft);
    }
    if (!readPosition(file, kMonitorPosition, p.monTop, p.monLeft)) {
        p.monLeft = position(static_cast<double>(p.eqLeft) + m.equaliserWidth + 200);
        p.monTop = position(static_cast<double>(p.toolTop) + m.toolHeight + 200);
        writePosition(file, kMonitorPosition, p.monTop, p.monLeft);
    }
    s.engineerText = readEngineerText(file);
    return s;
}

std::string readEngineerText(const std::filesystem::path &file) {
    return readProfileString(file, kEngineer, kEngineerKey, "");
}

void saveSettings(const std::filesystem::path &file, const Settings &s) {
    const WindowPositions &p = s.positions;
    // With the switch off, positions already in the file stay there, and loadSettings still reads
    // them.
    if (s.savePositions) {
        (void)writeProfileString(file, kSavePositions, kSaveKey, "True");
        writePosition(file, kToolPosition, p.toolTop, p.toolLeft);
        writePosition(file, kMonitorPosition, p.monTop, p.monLeft);
        writePosition(file, kEqualiserPosition, p.eqTop, p.eqLeft);
    } else {
        (void)writeProfileString(file, kSavePositions, kSaveKey, "False");
    }
    (void)writeProfileString(file, kMonitorMode, kLogModeKey, boolText(s.logMode));
}

}  // namespace velmora
