// SPDX-License-Identifier: GPL-3.0-or-later
// saving.h - the Save and Save As commands and the save prompt of the end.
//
// Contract:
//   - Save replaces the source by the version on show and puts the session
//     back at the source; Save As copies the version on show under a new
//     name and changes nothing of the session.
//   - Save As refuses the version files themselves (under any spelling) as
//     its target.
//   - A save that fails says so in a message and leaves the files as they
//     were; the session stays modified.
//   - Every reader of the session's files lets go before a file is written
//     and takes up the version on show after (filereaders.h); the player
//     keeps its file through Save As, which writes another.
// The file work itself (staged copies, the same-file check) is in stagedcopy.h.
#pragma once

#include <filesystem>
#include <string>

#include "core/session.h"
#include "core/userinterface.h"
#include "session/filereaders.h"

namespace velmora {

class Saving {
public:
    Saving(SessionState &s, UserInterface &ui, FileReaders &readers);

    // Where a killed save's staging file is noted for the next start-up to
    // clear away: the version files' folder and this instance's number. Without
    // one (no version folder) nothing is noted.
    void noteSavesIn(std::filesystem::path folder, long instance);

    void save();
    void saveAs();  // SaveFileAs with the version on show
    // The save prompt of the end, when there are unsaved runs; false when the
    // user cancels or the save fails: the runs would go with the version files.
    [[nodiscard]] bool savePromptLetsGo();
    // The same question before another file replaces the session: Yes is a
    // whole Save, so that the session stands at the saved source should the
    // other file not open after all; false when the user cancels or the save fails.
    [[nodiscard]] bool savePromptBeforeOpening();

private:
    [[nodiscard]] MessageAnswer askToSave();
    [[nodiscard]] bool replaceSource();
    void showSavedSource();
    [[nodiscard]] bool isVersionFile(const std::string &output, const std::string &file) const;
    void saveFileAs(const std::string &file);

    SessionState &s_;
    UserInterface &ui_;
    FileReaders &readers_;
    std::filesystem::path noteFolder_;
    long instance_ = 0;
};

}  // namespace velmora
