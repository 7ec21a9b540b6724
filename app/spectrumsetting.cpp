/*
 * Keeps the spectrum switch in the settings file through the profile layer, with the exit path
 * checking for a stored key before it writes.
 */
#include "spectrumsetting.h"

#include "profile.h"

namespace velmora {

bool readShowSpectrum(const std::filesystem::path &settingsFile) {
    return readProfileString(settingsFile, kSpectrumSection, kSpectrumShowKey, "") == "True";
}

bool writeShowSpectrum(const std::filesystem::path &settingsFile, bool shown) {
    return writeProfileString(settingsFile, kSpectrumSection, kSpectrumShowKey, shown ? "True" : "False");
}

bool keepShowSpectrum(const std::filesystem::path &settingsFile, bool shown) {
    // Presence counts, not the text: hidden with "True" stored still goes on to write "False".
    const bool stored =
        findProfileValue(profileText(settingsFile), kSpectrumSection, kSpectrumShowKey).has_value();
    if (!shown && !stored) return true;
    return writeShowSpectrum(settingsFile, shown);
}

}  // namespace velmora
