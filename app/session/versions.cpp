// SPDX-License-Identifier: GPL-3.0-or-later
// versions.cpp - the run, undo, redo and the version on show.
#include "session/versions.h"

#include "files/wavheader.h"
#include "session/opening.h"
#include "session/sessionview.h"

namespace velmora {

void startVersionsAtSource(SessionState &s) {
    s.modified = false;
    s.currentVersion = 1;
    s.firstFollowsSource = true;
    s.versionRuns = {std::vector<RunSettings>{}, std::nullopt, std::nullopt};
}

Versions::Versions(SessionState &s, UserInterface &ui, EngineBinding &engine, FileReaders &readers,
                   Clock clock)
    : s_(s), ui_(ui), engine_(engine), readers_(readers), clock_(std::move(clock)) {}

void Versions::signRunsWith(std::string engineerText) {
    engineerText_ = std::move(engineerText);
}

void Versions::noteNoVersionFiles(std::string why) {
    noVersionFiles_ = std::move(why);
}

void Versions::processa() {
    if (s_.sourcePath.empty() || refusedForRun()) return;
    const FileReaders::LetGo letGo = readers_.letGo();  // the run deletes and writes a version file
    chooseRunFiles();
    const EqualiseOutcome outcome = runEngine();
    noteRunInHistory(outcome.written);
    if (!outcome.written) {
        const std::string &why =
            s_.filterOutput.empty() && !noVersionFiles_.empty() ? noVersionFiles_ : outcome.failure;
        showMessage(ui_, std::string(kNotWritten) + "\n" + why, kErrorTitle, MessageIcon::exclamation);
        return;
    }
    if (outcome.samplesOutOfRange())
        showMessage(ui_, "Samples out of range", "CAUTION !", MessageIcon::exclamation);
    showNewVersion();
}

void Versions::undo() {
    if (!s_.undoEnabled || s_.currentVersion == 1) return;
    const FileReaders::LetGo letGo = readers_.letGo();
    s_.currentVersion = s_.currentVersion == 3 ? 2 : (s_.firstFollowsSource ? 1 : 3);
    showVersion();
    setToolButton(s_, ui_, ToolButton::redo, true);
}

void Versions::redo() {
    if (!s_.redoEnabled) return;
    const FileReaders::LetGo letGo = readers_.letGo();
    s_.currentVersion = s_.currentVersion == 2 ? 3 : 2;
    showVersion();
    setToolButton(s_, ui_, ToolButton::undo, true);
    setToolButton(s_, ui_, ToolButton::redo, false);
}

void Versions::showVersion() {
    if (const WaveHeaderResult header = readWaveHeader(versionOnShow(s_)); header.accepted()) {
        takeHeader(s_, header.header);
        showInformation(s_, ui_, readClock(clock_));
    }
    ui_.setCaption(s_.currentVersion == 1 ? s_.sourceTitle : s_.sourceTitle + std::string(kModifiedSuffix));
    setToolButton(s_, ui_, ToolButton::undo, false);
}

bool Versions::refusedForRun() {
    const std::optional<RunRefusal> refusal =
        runRefusal(s_.gain, s_.bitsPerSample, s_.sampleRate, s_.channels);
    if (refusal) showMessage(ui_, refusal->text, refusal->title, MessageIcon::exclamation);
    return refusal.has_value();
}

void Versions::chooseRunFiles() {
    switch (s_.currentVersion) {
        case 2:
            s_.filterInput = s_.tempPath1, s_.filterOutput = s_.tempPath2;
            break;
        case 3:
            s_.filterInput = s_.tempPath2, s_.filterOutput = s_.tempPath1;
            break;
        default:
            s_.filterInput = s_.sourcePath, s_.filterOutput = s_.tempPath1;
            break;
    }
}

// The run from filterInput to filterOutput: the header, then the engine
// under the processing window and the busy indication, then the
// information chunk dated when the engine has returned.
EqualiseOutcome Versions::runEngine() {
    EqualiseOutcome outcome;
    // Without version files (no private folder) the output is empty, and the run fails there.
    std::optional<VersionWriter> writer = VersionWriter::begin(equaliseRequest(s_.filterInput,
                                                                               s_.filterOutput,
                                                                               headerOnShow(s_),
                                                                               s_.coefficients,
                                                                               s_.outputLevel,
                                                                               engineerText_),
                                                               outcome.failure);
    if (!writer) return outcome;
    GdiDC *progress = ui_.showProcessingWindow();
    ui_.busyOn();
    const std::optional<std::uint16_t> flags = writer->filter(engine_, progress);
    ui_.busyOff();
    if (flags) {
        outcome.flags = *flags;
        outcome.written = writer->finish(dateText(readClock(clock_)));
    }
    outcome.failure = writer->failure();
    ui_.closeProcessingWindow();
    return outcome;
}

// The new version goes on show, one step further than the one it was made
// from; the readers take it up once the run's LetGo ends.
void Versions::showNewVersion() {
    ui_.setCaption(s_.sourceTitle + std::string(kModifiedSuffix));
    advanceVersion();
    s_.modified = true;
    s_.dataOffset = 44;  // the version on show starts behind its canonical header
    setToolButton(s_, ui_, ToolButton::undo, true);
    setToolButton(s_, ui_, ToolButton::save, true);
    setToolButton(s_, ui_, ToolButton::redo, false);
}

// The output file now holds the input's runs and this one. A failed run
// leaves the file as it was (its new content is staged), and its history too.
// Called before the version advances, with the files chooseRunFiles took:
// 1 -> 2, 2 -> 3, 3 -> 2.
void Versions::noteRunInHistory(bool written) {
    if (!written) return;
    const int input = s_.currentVersion - 1;
    const int output = s_.currentVersion == 2 ? 2 : 1;
    RunHistory made = s_.versionRuns[input];
    if (made) made->push_back({s_.centreFrequency, s_.bandWidth, s_.gain, s_.outputLevel});
    s_.versionRuns[output] = std::move(made);
}

void Versions::advanceVersion() {
    if (s_.currentVersion == 3) {
        s_.currentVersion = 2;
        s_.firstFollowsSource = false;
    } else {
        ++s_.currentVersion;
    }
}

}  // namespace velmora
