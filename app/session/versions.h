// SPDX-License-Identifier: GPL-3.0-or-later
// versions.h - the run and the versions it makes: processa writes the
// section applied to the version on show into one of the two version files,
// undo and redo step between the versions, showVersion puts one on show.
//
// Contract:
//   - processa, undo and redo do nothing without an open file; undo and redo
//     only while their buttons are enabled.
//   - A run that is refused or fails says so in a message and leaves the
//     version on show, the version state and the version files as they were.
//   - Version 1 is the source, 2 tempPath1, 3 tempPath2; a run from version 3
//     writes tempPath1 again, after which undo never reaches the source.
//   - Every reader of the session's files lets go before a run writes and
//     before undo and redo change the version on show, and takes up the
//     version on show after (filereaders.h).
//   - Each version file keeps, in SessionState::versionRuns, the section of
//     every run that made it from the source; a written run's output takes
//     its input's runs and its own, and undo and redo carry them along.
#pragma once

#include <string>
#include <string_view>

#include "basics/clock.h"
#include "bindings/enginebinding.h"
#include "core/session.h"
#include "core/userinterface.h"
#include "files/run.h"
#include "session/filereaders.h"

namespace velmora {

inline constexpr std::string_view kModifiedSuffix = " [modified]";
// The first line of a failed run's message; the second says what happened.
inline constexpr std::string_view kNotWritten = "Could not write the new version";

// No unsaved runs, the source on show and the next run made from it.
void startVersionsAtSource(SessionState &s);

class Versions {
public:
    Versions(SessionState &s, UserInterface &ui, EngineBinding &engine, FileReaders &readers, Clock clock);

    // IENG of every run's information chunk.
    void signRunsWith(std::string engineerText);
    [[nodiscard]] const std::string &engineerText() const { return engineerText_; }
    // Why there are no version files ("<folder>: <why>"), said when a run fails for it.
    void noteNoVersionFiles(std::string why);

    void processa();
    void undo();
    void redo();

private:
    // The version on show as currentVersion now names it: its header read
    // again (one that cannot be read keeps the fields), the caption, undo disabled.
    void showVersion();
    [[nodiscard]] bool refusedForRun();
    void chooseRunFiles();
    [[nodiscard]] EqualiseOutcome runEngine();
    void showNewVersion();
    void noteRunInHistory(bool written);
    void advanceVersion();

    SessionState &s_;
    UserInterface &ui_;
    EngineBinding &engine_;
    FileReaders &readers_;
    Clock clock_;
    std::string engineerText_;
    std::string noVersionFiles_;
};

}  // namespace velmora
