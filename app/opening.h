// opening.h - opening a sound file and the information it gives: the name
// check, the header, the session reset for the new file, and the values of
// the information window.
//
// Contract:
//   - A file is opened from the open dialog's answer or from a path given by
//     other means (a dropped file, the command line); both take the same way.
//   - A cancelled dialog changes nothing; a refused name or header shows
//     kInvalidFormat and changes nothing.
//   - The sample size and rate are not checked here; the run refuses them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "clock.h"
#include "monitor.h"
#include "monitorspectrum.h"
#include "section.h"
#include "session.h"
#include "userinterface.h"
#include "wavheader.h"

namespace velmora {

// The name check of an opened file: its last three characters are "WAV" in
// any letter case.
[[nodiscard]] bool hasWaveEnding(std::string_view name);

// A chosen file as the program takes it: the name check, then the header.
// Nothing when either refuses it, which the user is told as kInvalidFormat.
[[nodiscard]] std::optional<WaveHeader> openedSoundFile(const std::filesystem::path &path);
inline constexpr std::string_view kInvalidFormat = "Invalid file format";

// The header's fields as the session keeps them for the file on show.
void takeHeader(SessionState &s, const WaveHeader &header);
// The session's fields of the file on show, as a header.
[[nodiscard]] WaveHeader headerOnShow(const SessionState &s);

// showInformation: the sample count and length from the session's fields,
// and the information window filled with them, dated `moment`.
void showInformation(SessionState &s, UserInterface &ui, std::time_t moment);

class Opening {
public:
    Opening(SessionState &s, UserInterface &ui, Section &section, Monitor &monitor, MonitorSpectrum &spectrum,
            Clock clock);

    // openSoundFile: the open dialog, then the chosen file as openSoundFile(path).
    void openSoundFile();
    // The file at `path` as if it had been chosen in the open dialog.
    void openSoundFile(const std::string &path);
    void showInformation();

private:
    SessionState &s_;
    UserInterface &ui_;
    Section &section_;
    Monitor &monitor_;
    MonitorSpectrum &spectrum_;
    Clock clock_;
};

}  // namespace velmora
