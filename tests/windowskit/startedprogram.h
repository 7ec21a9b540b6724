// SPDX-License-Identifier: GPL-3.0-or-later
// startedprogram.h - the whole program with its windows on temporary
// folders, started up to its tool window, and the environment such a
// program runs in.
#pragma once

#include <memory>
#include <string>

#include "scripteddialogs.h"
#include "session/program.h"
#include "testfiles.h"

class ProgramWindows;

namespace velmora::test {

// Settings and version files under `folder`, the real libraries, a fixed
// instance number and a clock that stands still.
ProgramEnvironment testEnvironment(const std::string &folder);

// The program with its windows on temporary folders, its logo clicked away.
class StartedProgram {
public:
    StartedProgram();
    ~StartedProgram();
    StartedProgram(const StartedProgram &) = delete;
    StartedProgram &operator=(const StartedProgram &) = delete;

    ProgramWindows &windows() { return *windows_; }
    Program &program();
    std::string folder() const;
    std::string cacheFolder() const;
    std::string configFolder() const;

    // Writes a mono or stereo 44.1 kHz sound file in the test folder and opens it
    // with the open button, the dialog answering its path.
    std::string openNewFile(const std::string &name, int frames = 4000, int channels = 1);
    void openPath(const std::string &path);

    ScriptedDialogs dialogs;

private:
    TempFolder folder_;
    std::unique_ptr<ProgramWindows> windows_;
};

}  // namespace velmora::test
