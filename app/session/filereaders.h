// SPDX-License-Identifier: GPL-3.0-or-later
// filereaders.h - every reader of the session's sound files: the tool
// window's player, the live audition, the monitor's spectrum and the clip
// forecast, and the one guard that lets them go before a file is written.
//
// Contract:
//   - While a LetGo lives, none of them reads a file: the player has closed
//     its file (unless the LetGo keeps it), the audition has stopped and
//     closed its stream, and the spectrum's and the forecast's work has
//     stopped.
//   - When the outermost LetGo ends, each reader it let go takes up the
//     version on show again, as the session then stands: the player is bound
//     to it, the spectrum analyses it, the forecast works it out again where
//     it was stopped or its input changed, the audition binds it at the time
//     it stood at. A LetGo inside another only lets go of what the outer one
//     kept; the outer one takes everything up.
//   - endForGood() is the end of the program: the player lets go too (the
//     version files are deleted next) and nothing is taken up again.
//   - Everything runs on the user-interface thread.
#pragma once

#include "analysis/clipwatch.h"
#include "analysis/monitorfrequencylevels.h"
#include "core/session.h"
#include "core/userinterface.h"
#include "session/auditioncontrol.h"

namespace velmora {

class FileReaders {
public:
    FileReaders(const SessionState &s, UserInterface &ui, MonitorSpectrum &spectrum, ClipWatch &clipWatch,
                AuditionControl &audition);

    // Save As writes a new file the player does not hold; the prompt at the
    // end only stops the player (the Save its Yes makes closes the file).
    enum class Player { letGo, keeps };

    class [[nodiscard]] LetGo {
    public:
        ~LetGo();
        LetGo(const LetGo &) = delete;
        LetGo &operator=(const LetGo &) = delete;
        void endForGood();

    private:
        friend class FileReaders;
        explicit LetGo(FileReaders &readers) : readers_(readers) {}
        FileReaders &readers_;
    };

    [[nodiscard]] LetGo letGo(Player player = Player::letGo);

private:
    void letGoOfPlayer();
    void takeUp();

    const SessionState &s_;
    UserInterface &ui_;
    MonitorSpectrum &spectrum_;
    ClipWatch &clipWatch_;
    AuditionControl &audition_;
    int held_ = 0;              // the LetGo objects alive
    bool playerLetGo_ = false;  // one of them let the player go
    bool ended_ = false;
};

}  // namespace velmora
