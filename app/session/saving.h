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
// The file work itself (staged copies, the same-file check) is in stagedcopy.h.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "analysis/monitorspectrum.h"
#include "core/session.h"
#include "core/userinterface.h"

namespace velmora {

class Saving {
public:
    Saving(SessionState &s, UserInterface &ui, MonitorSpectrum &spectrum);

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
    // other file not open after all, with `beforeSaving` run first; false when
    // the user cancels or the save fails.
    [[nodiscard]] bool savePromptBeforeOpening(const std::function<void()> &beforeSaving);

private:
    [[nodiscard]] MessageAnswer askToSave();
    [[nodiscard]] bool replaceSource();
    void showSavedSource();
    [[nodiscard]] bool isVersionFile(const std::string &output, const std::string &file) const;
    void saveFileAs(const std::string &file);

    SessionState &s_;
    UserInterface &ui_;
    MonitorSpectrum &spectrum_;
    std::filesystem::path noteFolder_;
    long instance_ = 0;
};

}  // namespace velmora
