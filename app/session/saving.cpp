// SPDX-License-Identifier: GPL-3.0-or-later
// saving.cpp - Save, Save As and the save prompt of the end.
#include "session/saving.h"

#include <optional>

#include "files/stagedcopy.h"
#include "files/versionfiles.h"
#include "session/sessionview.h"
#include "session/versions.h"

namespace velmora {

Saving::Saving(SessionState &s, UserInterface &ui, MonitorSpectrum &spectrum)
    : s_(s), ui_(ui), spectrum_(spectrum) {}

void Saving::noteSavesIn(std::filesystem::path folder, long instance) {
    noteFolder_ = std::move(folder);
    instance_ = instance;
}

void Saving::save() {
    if (!s_.saveEnabled || !replaceSource()) return;
    showSavedSource();
}

// The session back at the source, which now holds the saved version.
void Saving::showSavedSource() {
    startVersionsAtSource(s_);
    bindPlayer(ui_, s_.sourcePath);
    spectrum_.analyseOnShow();
    ui_.setCaption(s_.sourceTitle);
    setToolButton(s_, ui_, ToolButton::undo, false);
    setToolButton(s_, ui_, ToolButton::redo, false);
    setToolButton(s_, ui_, ToolButton::save, false);
}

void Saving::saveAs() {
    if (s_.sourcePath.empty()) return;
    saveFileAs(versionOnShow(s_));
}

MessageAnswer Saving::askToSave() {
    ui_.playerStop();
    return ui_.message("Save changes to " + s_.sourcePath + " ?",
                       "Current file not saved",
                       MessageIcon::information,
                       MessageButtons::yesNoCancel);
}

bool Saving::savePromptLetsGo() {
    if (!s_.modified) return true;
    const MessageAnswer answer = askToSave();
    if (answer == MessageAnswer::no) return true;
    return answer == MessageAnswer::yes && replaceSource();
}

bool Saving::savePromptBeforeOpening(const std::function<void()> &beforeSaving) {
    if (!s_.modified) return true;
    const MessageAnswer answer = askToSave();
    if (answer == MessageAnswer::no) return true;
    if (answer != MessageAnswer::yes) return false;
    beforeSaving();
    if (!replaceSource()) return false;
    showSavedSource();
    return true;
}

// The version on show replaces the source; false when it could not.
bool Saving::replaceSource() {
    releasePlayer(ui_);
    if (s_.currentVersion == 1) return true;
    spectrum_.cancel();  // the source is replaced
    const CopyOutcome replaced = [&] {
        const SaveNote note(noteFolder_, instance_, s_.sourcePath);
        return replaceWithVersion(s_.sourcePath, versionOnShow(s_));
    }();
    if (replaced) return true;
    showMessage(
        ui_, "Could not save " + s_.sourcePath + "\n" + replaced.failure, kErrorTitle, MessageIcon::critical);
    bindPlayer(ui_, versionOnShow(s_));
    spectrum_.analyseOnShow();
    return false;
}

bool Saving::isVersionFile(const std::string &output, const std::string &file) const {
    const SessionState &s = s_;
    for (const std::string *version : {&file, &s.tempPath1, &s.tempPath2})
        if (!version->empty() && (output == *version || sameFile(output, *version))) return true;
    return false;
}

void Saving::saveFileAs(const std::string &file) {
    const std::optional<std::string> chosen =
        ui_.chooseSavePath({"Save File As", "Wave Files (*.wav)|*.wav|Raw Files (*.snd)|*.snd", true});
    if (!chosen) return;
    if (isVersionFile(*chosen, file)) {
        showMessage(ui_, "Input File and Output are the same", kErrorTitle, MessageIcon::critical);
        return;
    }
    spectrum_.cancel();  // the copy may replace any file but the version files
    ui_.busyOn();
    const CopyOutcome copied = [&] {
        const SaveNote note(noteFolder_, instance_, *chosen);
        return copyVersion(file, *chosen);
    }();
    ui_.busyOff();
    spectrum_.analyseOnShow();
    if (!copied)
        showMessage(
            ui_, "Could not save " + *chosen + "\n" + copied.failure, kErrorTitle, MessageIcon::critical);
}

}  // namespace velmora
