// SPDX-License-Identifier: GPL-3.0-or-later
// opening.h - opening a sound file and the information it gives: the name
// check, the header, the session reset for the new file, and the values of
// the information window.
//
// Contract:
//   - A file is opened from the open dialog's answer or from a path given by
//     other means (a dropped file, the command line); both take the same way.
//   - A cancelled dialog changes nothing; a refused name or header shows
//     kInvalidFormat, with the file's name and the reason on a second line,
//     and changes nothing.
//   - A working file of a running instance (a version file or anything else
//     in the version files' folder, under any name or link) is refused the
//     same way with kWorkingFile: a run would overwrite it and Save remove it.
//   - The sample size and rate are not checked here; the run refuses them.
//   - A file whose sound data ends before its data chunk's size says opens
//     with what it holds; once the opening has ended, kDataEndsEarly says
//     how much is missing.
//   - Another file replaces the session's only when the question asked
//     before it (the save prompt of unsaved runs) lets it; a cancelled
//     question or a failed save keeps the session and opens nothing.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/monitorfrequencylevels.h"
#include "basics/clock.h"
#include "core/session.h"
#include "core/userinterface.h"
#include "files/wavheader.h"
#include "monitor/monitor.h"
#include "session/section.h"

namespace velmora {

// The name check of an opened file: its last three characters are "WAV" in
// any letter case.
[[nodiscard]] bool hasWaveEnding(std::string_view name);

// A chosen file as the program takes it: the name check, then the header.
// Nothing when either refuses it, which the user is told as kInvalidFormat.
[[nodiscard]] std::optional<WaveHeader> openedSoundFile(const std::filesystem::path &path);
inline constexpr std::string_view kInvalidFormat = "Invalid file format";
inline constexpr std::string_view kWorkingFile = "Input File is a working version";
inline constexpr std::string_view kDataEndsEarly = "The sound data ends early";
inline constexpr std::string_view kCautionTitle = "CAUTION !";

// "<file name>: the header announces 882000 bytes of sound data, the file
// holds 956: 881044 bytes (9.99 s) are missing"; empty when nothing is missing.
[[nodiscard]] std::string missingDataText(std::string_view name, const WaveHeader &header);

// The chosen file as the program takes it, or why not: the message's two
// lines. `workingFolder` is the version files' folder (empty: none).
struct OpenedSoundFile {
    std::optional<WaveHeader> header;
    std::string_view refusal;  // kInvalidFormat or kWorkingFile when refused
    std::string reason;        // "<file name>: <why>" when refused
};
[[nodiscard]] OpenedSoundFile openSoundFileAt(const std::filesystem::path &path,
                                              const std::filesystem::path &workingFolder);
// True when `path` is one of the files in `folder` (by device and inode).
[[nodiscard]] bool isFileIn(const std::filesystem::path &path, const std::filesystem::path &folder);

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
    // The version files' folder, whose files are never opened as a source.
    void keepWorkingFilesOf(std::filesystem::path folder);
    // Asked once a chosen file has passed its checks, before it replaces the
    // session's; false keeps the session and opens nothing.
    void askBeforeReplacing(std::function<bool()> replacing);
    // The warning of the file just opened, when its sound data ends early;
    // called once the opening has ended, so that it comes after everything
    // the opening shows.
    void warnOfMissingData();

private:
    SessionState &s_;
    UserInterface &ui_;
    Section &section_;
    Monitor &monitor_;
    MonitorSpectrum &spectrum_;
    Clock clock_;
    std::filesystem::path workingFolder_;
    std::function<bool()> replacing_;
    std::string missingData_;  // of the file just opened, until warned of
};

}  // namespace velmora
