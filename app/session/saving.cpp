// SPDX-License-Identifier: GPL-3.0-or-later
// saving.cpp - Save, Save As and the save prompt of the end.
#include "session/saving.h"

#include <optional>

#include "files/stagedcopy.h"
#include "files/versionfiles.h"
#include "session/sessionview.h"
#include "session/versions.h"

namespace velmora {

// Writes the version on show back over the source or to a new file, and asks about unsaved runs
// before they would be lost. Save and both prompts share replaceSource, which reports its own
// failures and returns false, so callers only stop. They must take a LetGo from the readers before
// calling it. After a successful replacement, showSavedSource puts the session back at the source,
// except in the prompt of the end.
Saving::Saving(SessionState &s, UserInterface &ui, FileReaders &readers)
    : s_(s), ui_(ui), readers_(readers) {}

void Saving::noteSavesIn(std::filesystem::path folder, long instance) {
    noteFolder_ = std::move(folder);
    instance_ = instance;
}

void Saving::save() {
    if (!s_.saveEnabled) return;
    // Held until the function returns, so the session already stands at the source when the
    // readers resume.
    const FileReaders::LetGo letGo = readers_.letGo();
    if (replaceSource()) showSavedSource();
}

// The session back at the source, which now holds the saved version; the
// readers take it up once the save's LetGo ends.
void Saving::showSavedSource() {
    startVersionsAtSource(s_);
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
    // Whatever is neither yes nor no counts as a cancel.
    if (answer != MessageAnswer::yes) return false;
    const FileReaders::LetGo letGo = readers_.letGo();
    return replaceSource();
}

bool Saving::savePromptBeforeOpening() {
    if (!s_.modified) return true;
    const MessageAnswer answer = askToSave();
    if (answer == MessageAnswer::no) return true;
    if (answer != MessageAnswer::yes) return false;
    const FileReaders::LetGo letGo = readers_.letGo();
    if (!replaceSource()) return false;
    showSavedSource();
    return true;
}

// The version on show replaces the source, with its readers let go; false
// when it could not.
bool Saving::replaceSource() {
    // Version 1 is the source itself, so there is nothing to copy and the caller goes on as after
    // a save.
    if (s_.currentVersion == 1) return true;
    const CopyOutcome replaced = [&] {
        // The lambda bounds the note's life to the replacement; it has ended before a failure
        // message waits for the user.
        const SaveNote note(noteFolder_, instance_, s_.sourcePath);
        return replaceWithVersion(s_.sourcePath, versionOnShow(s_));
    }();
    if (replaced) return true;
    showMessage(
        ui_, "Could not save " + s_.sourcePath + "\n" + replaced.failure, kErrorTitle, MessageIcon::critical);
    return false;
}

bool Saving::isVersionFile(const std::string &output, const std::string &file) const {
    const SessionState &s = s_;
    // An empty path names no version and is skipped. Equal text settles the match before sameFile
    // looks for another spelling of the same file.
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
    const CopyOutcome copied = [&] {
        // Locals end in reverse order: the note first, then the readers' release, both before a
        // failure is shown.
        const FileReaders::LetGo letGo = readers_.letGo(FileReaders::Player::keeps);
        ui_.busyOn();
        const SaveNote note(noteFolder_, instance_, *chosen);
        const CopyOutcome outcome = copyVersion(file, *chosen);
        ui_.busyOff();
        return outcome;
    }();
    if (!copied)
        showMessage(
            ui_, "Could not save " + *chosen + "\n" + copied.failure, kErrorTitle, MessageIcon::critical);
}

}  // namespace velmora
