// SPDX-License-Identifier: GPL-3.0-or-later
// session.h - the one session every operation of the program works on: the
// open sound file, the version of it on show, and the equaliser section.
//
// Booleans are plain bool here; where a value crosses to a library or a
// settings file it becomes the program's -1/0 form at that point.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// b0, b1, b2, a1, a2 of one second-order section:
// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2)
struct Coefficients {
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// The section one run applied, as the engine's design took it.
struct RunSettings {
    std::int32_t centreFrequency = 0;  // Hz
    std::int16_t bandWidth = 0;        // Hz, not the knob's setting
    std::int16_t gain = 0;             // dB
    std::int16_t outputLevel = 0;      // percent
};

// The runs that made a version file from the source, oldest first; none for
// a version file not written since the file was opened or saved.
using RunHistory = std::optional<std::vector<RunSettings>>;

enum class ScaleMode : std::int16_t { logarithmic = 1, linear = 2 };

struct SessionState {
    // The open sound file.
    std::string sourcePath;
    std::string sourceTitle;
    std::int32_t dataLength = 0;
    std::int32_t dataOffset = 0;  // first sample of the file on show
    std::int16_t bitsPerSample = 0;
    std::int32_t sampleRate = 0;
    std::int16_t channels = 0;
    std::int32_t sampleCount = 0;
    double durationSeconds = 0.0;
    std::int32_t frequencyLimit = 0;  // Hz; above 32767 for rates from 90955 Hz

    // The version files.
    std::string tempPath1;
    std::string tempPath2;
    std::int16_t currentVersion = 1;  // 1 source, 2 tempPath1, 3 tempPath2
    bool firstFollowsSource = true;
    bool modified = false;
    std::string filterInput;
    std::string filterOutput;
    // Indexed by currentVersion - 1: what each version file holds, so that
    // undo and redo step the runs with the versions.
    std::array<RunHistory, 3> versionRuns{std::vector<RunSettings>{}, std::nullopt, std::nullopt};

    // The section.
    std::int32_t centreFrequency = 60;
    std::int16_t bandWidthSetting = 100;  // 101 - band width knob position
    std::int16_t bandWidth = 0;           // Hz
    std::int16_t gain = 0;                // dB; 0 means no equalisation
    std::int16_t lastGain = 0;            // what the range toggle rescales
    Coefficients coefficients;
    std::int16_t outputLevel = 100;  // percent

    // The frequency knob's scale.
    std::int32_t lowerFrequency = 60;
    std::int32_t upperFrequency = 16000;
    ScaleMode scaleMode = ScaleMode::logarithmic;
    bool typedFrequency = false;

    // Windows and display.
    bool firstFile = true;
    bool monitorShown = false;
    bool sectionControlsEnabled = false;

    // Tool-window buttons as the program last set them.
    bool saveEnabled = false;
    bool undoEnabled = false;
    bool redoEnabled = false;
};

// The version file on show: the source, or one of the two temporary files.
[[nodiscard]] inline const std::string &versionOnShow(const SessionState &s) {
    switch (s.currentVersion) {
        case 2:
            return s.tempPath1;
        case 3:
            return s.tempPath2;
        default:
            return s.sourcePath;
    }
}

// The runs that made the version on show; none when unknown.
[[nodiscard]] inline const RunHistory &runsOfVersionOnShow(const SessionState &s) {
    static const RunHistory unknown;
    return s.currentVersion >= 1 && s.currentVersion <= 3 ? s.versionRuns[s.currentVersion - 1] : unknown;
}

}  // namespace velmora
