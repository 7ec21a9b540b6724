// SPDX-License-Identifier: GPL-3.0-or-later
// filereaders.cpp - the readers let go before a file is written and taken up
// again after.
#include "session/filereaders.h"

#include "session/sessionview.h"

namespace velmora {

FileReaders::FileReaders(const SessionState &s, UserInterface &ui, MonitorSpectrum &spectrum,
                         ClipWatch &clipWatch, AuditionControl &audition)
    : s_(s), ui_(ui), spectrum_(spectrum), clipWatch_(clipWatch), audition_(audition) {}

FileReaders::LetGo FileReaders::letGo(Player player) {
    if (held_++ == 0) {
        audition_.release();
        spectrum_.cancel();
        clipWatch_.letGo();
    }
    if (player == Player::letGo) letGoOfPlayer();
    return LetGo(*this);
}

void FileReaders::letGoOfPlayer() {
    releasePlayer(ui_);
    playerLetGo_ = true;
}

// The version on show again, in the order a run shows its new version:
// the player, the spectrum, the forecast, then the audition.
void FileReaders::takeUp() {
    if (ended_) return;
    if (playerLetGo_) bindPlayer(ui_, versionOnShow(s_));
    playerLetGo_ = false;
    spectrum_.analyseOnShow();
    clipWatch_.takeUp();
    audition_.bindOnShow();
}

FileReaders::LetGo::~LetGo() {
    if (--readers_.held_ == 0) readers_.takeUp();
}

void FileReaders::LetGo::endForGood() {
    readers_.letGoOfPlayer();
    readers_.clipWatch_.cancel();
    readers_.ended_ = true;
}

}  // namespace velmora
