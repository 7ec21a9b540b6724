// SPDX-License-Identifier: GPL-3.0-or-later
// program.cpp - the program composed of its units: the start-up, the end,
// the settings, and the operations handed on to opening, the section, the
// versions, saving and the monitor.
#include "session/program.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "analysis/monitorfrequencylevels.h"
#include "bindings/enginebinding.h"
#include "bindings/graphbinding.h"
#include "core/programfolders.h"
#include "core/session.h"
#include "files/privatefolder.h"
#include "files/versionfiles.h"
#include "monitor/monitor.h"
#include "session/batchcommand.h"
#include "session/filereaders.h"
#include "session/opening.h"
#include "session/saving.h"
#include "session/section.h"
#include "session/versions.h"
#include "settings/settings.h"

namespace velmora {

namespace {

// What the user is told of a version folder that cannot be used:
// "<folder>: the folder for the version files <why>".
std::string refusedVersionFolder(const std::filesystem::path &folder, const FolderReport &report) {
    if (folder.empty()) return "no folder for the version files: neither XDG_CACHE_HOME nor HOME is set";
    const bool refused = report.check == FolderCheck::isLink || report.check == FolderCheck::notFolder ||
                         report.check == FolderCheck::notOwnFolder;
    return folder.string() + ": the folder for the version files " + (refused ? "is refused: it " : "") +
           folderRefusal(report);
}

SectionChange changeOf(FrequencyParametersCheck check) {
    return check == FrequencyParametersCheck::accepted ? SectionChange::gainOrParameters
                                                       : SectionChange::none;
}

}  // namespace

ProgramEnvironment defaultEnvironment(const std::filesystem::path &executableDir) {
    const ProgramFolders folders = programFolders(executableDir);
    ProgramEnvironment env;
    env.configDir = folders.configDir;
    env.cacheDir = folders.cacheDir;
    env.libraryDirs = folders.libraryDirs;
    return env;
}

struct Program::Impl {
    Impl(UserInterface &u, ProgramEnvironment e)
        : ui(u),
          env(std::move(e)),
          engine(env.libraryDirs),
          graph(env.libraryDirs),
          monitor(s, ui, graph, settings),
          spectrum(s, ui, settings, env.spectrumAnalysis, env.spectrumAfterSection),
          clipWatch(
              s, ui, [this](std::int16_t level) { sectionChanged(section.moveFader(level)); },
              env.clipForecast, env.safeLevelSearch, env.forecastClipping),
          audition(s, spectrum),
          readers(s, ui, spectrum, clipWatch, audition),
          section(s, ui, engine),
          opening(s, ui, section, monitor, spectrum, env.clock),
          versions(s, ui, engine, readers, env.clock),
          saving(s, ui, readers) {
        opening.askBeforeReplacing([this] { return saving.savePromptBeforeOpening(); });
    }

    UserInterface &ui;
    ProgramEnvironment env;
    SessionState s;
    Settings settings;
    std::filesystem::path settingsFile;  // empty: the settings folder cannot be used
    std::optional<InstanceLock> lock;
    long instance = 0;  // the number in the version files' names
    EngineBinding engine;
    GraphBinding graph;
    Monitor monitor;
    MonitorSpectrum spectrum;
    ClipWatch clipWatch;
    AuditionControl audition;
    FileReaders readers;
    Section section;
    Opening opening;
    Versions versions;
    Saving saving;

    // The settings, or their defaults where the settings folder cannot be used.
    void loadSettings(const ScreenMetrics &metrics) {
        if (prepareSettingsFolder(env.configDir).ready()) settingsFile = env.configDir / kSettingsFileName;
        settings = velmora::loadSettings(settingsFile, metrics);  // the spectrum's switch among them
        versions.signRunsWith(env.engineerText.empty() ? settings.engineerText : env.engineerText);
    }

    // Takes the instance's lock, removes what ended instances left behind and
    // names the two version files; without a private folder or the lock there
    // are none, and a run fails at its output.
    void prepareVersionFiles() {
        if (const FolderReport folder = prepareCacheFolder(env.cacheDir); !folder.ready()) {
            versions.noteNoVersionFiles(refusedVersionFolder(env.cacheDir, folder));
            return;
        }
        opening.keepWorkingFilesOf(env.cacheDir);
        instance = env.instance != 0 ? env.instance : static_cast<long>(::getpid());
        errno = 0;
        lock = InstanceLock::acquire(env.cacheDir, instance);
        if (!lock) {
            const int error = errno;
            versions.noteNoVersionFiles(
                lockPath(env.cacheDir, instance).string() + ": the lock of this instance cannot be taken" +
                (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
            return;
        }
        (void)removeLeftoverVersionFiles(env.cacheDir, instance);
        const VersionPaths paths = versionPaths(env.cacheDir, instance);
        s.tempPath1 = paths.first.string();
        s.tempPath2 = paths.second.string();
        saving.noteSavesIn(env.cacheDir, instance);
    }

    // Every change of the section reaches those who follow it: the monitor's
    // plot, the clip forecast, the audition and the spectrum after the section.
    void sectionChanged(SectionChange change) {
        if (change == SectionChange::gainOrParameters) monitor.redraw();
        if (change == SectionChange::centreOrWidth) monitor.redrawUnlessGainZero();
        if (change != SectionChange::none) clipWatch.settingsChanged();
        audition.sectionChanged();
        spectrum.sectionChanged();
    }

    // The rest of init_session once a file may have opened: the first file
    // enables and initialises the section; then showInformation.
    void startSession() {
        if (s.sourcePath.empty()) return;
        if (s.firstFile) {
            section.abilita();
            section.inizializza();
            s.firstFile = false;
        }
        opening.showInformation();
        clipWatch.settingsChanged();  // another version on show, perhaps another file
    }

    // The end of every opening, whether a file opened or not.
    void endOpening() {
        startSession();
        audition.bindOnShow();
        sectionChanged(SectionChange::none);
        opening.warnOfMissingData();  // last: a modal message over the windows as they now stand
    }

    void removeVersionFiles() {
        for (const std::string *path : {&s.tempPath1, &s.tempPath2})
            if (!path->empty()) ::unlink(path->c_str());
    }

    void writeSettingsAtEnd() {
        WindowPositions &p = settings.positions;
        const TwipsPoint tool = ui.windowPosition(WindowId::tool);
        const TwipsPoint eq = ui.windowPosition(WindowId::equaliser);
        const TwipsPoint mon = ui.windowPosition(WindowId::monitor);
        p.toolTop = tool.top, p.toolLeft = tool.left;
        p.eqTop = eq.top, p.eqLeft = eq.left;
        p.monTop = mon.top, p.monLeft = mon.left;
        if (AuditionView *view = audition.view())
            if (const std::optional<TwipsPoint> place = view->auditionWindowPosition())
                settings.auditionPosition = WindowPlace{place->top, place->left};
        if (settingsFile.empty()) return;
        saveSettings(settingsFile, settings);
    }
};

Program::Program(UserInterface &ui, ProgramEnvironment environment)
    : impl_(new Impl(ui, std::move(environment))) {}
Program::~Program() {
    delete impl_;
}

void Program::startUp(const ScreenMetrics &metrics) {
    impl_->loadSettings(metrics);
    impl_->prepareVersionFiles();
    startVersionsAtSource(impl_->s);
    impl_->section.loadEqualiserWindow();
}

TwipsPoint Program::savedPosition(WindowId window) const {
    const WindowPositions &p = impl_->settings.positions;
    switch (window) {
        case WindowId::tool:
            return {p.toolLeft, p.toolTop};
        case WindowId::equaliser:
            return {p.eqLeft, p.eqTop};
        case WindowId::monitor:
            return {p.monLeft, p.monTop};
    }
    return {};
}

bool Program::closeRequested() {
    Impl &m = *impl_;
    // The prompt's Save replaces the source, the end deletes the versions; a
    // cancelled end takes the version on show up again.
    FileReaders::LetGo letGo = m.readers.letGo(FileReaders::Player::keeps);
    if (!m.saving.savePromptLetsGo()) return false;
    letGo.endForGood();
    m.removeVersionFiles();
    m.ui.closeHelp();
    m.writeSettingsAtEnd();
    if (m.lock) m.lock->release();
    return true;
}

void Program::openFile() {
    impl_->opening.openSoundFile();
    impl_->endOpening();
}

void Program::openPath(const std::string &path) {
    impl_->opening.openSoundFile(path);
    impl_->endOpening();
}

void Program::save() {
    impl_->saving.save();
}

void Program::saveAs() {
    impl_->saving.saveAs();
}

void Program::undo() {
    impl_->versions.undo();
}

void Program::redo() {
    impl_->versions.redo();
}

void Program::copyBatchCommand() {
    const SessionState &s = impl_->s;
    const RunHistory &runs = runsOfVersionOnShow(s);
    std::error_code error;
    const std::string source = std::filesystem::absolute(s.sourcePath, error).string();
    std::optional<std::string> command;
    if (!s.sourcePath.empty() && runs && !error)
        command = batchCommand({source, outputBeside(source), impl_->versions.engineerText(), *runs});
    if (command)
        impl_->ui.putOnClipboard(*command);
    else
        impl_->ui.beep();
}

void Program::processa() {
    impl_->versions.processa();
}

void Program::refreshInformation() {
    impl_->opening.showInformation();
}

void Program::frequencyKnobScrolled(int position) {
    impl_->sectionChanged(impl_->section.frequencyKnobScrolled(position));
}

void Program::bandWidthKnobScrolled(int position) {
    impl_->sectionChanged(impl_->section.bandWidthKnobScrolled(position));
}

void Program::gainKnobScrolled(int position) {
    impl_->sectionChanged(impl_->section.gainKnobScrolled(position));
}

void Program::gainRangeClicked(bool down) {
    impl_->sectionChanged(impl_->section.gainRangeClicked(down));
}

void Program::faderMoved(int position) {
    impl_->sectionChanged(impl_->section.faderMoved(position));
}

void Program::safeLevelRequested() {
    impl_->clipWatch.findSafeLevel();
}

void Program::monitorOpened() {
    impl_->monitor.opened();
    impl_->spectrum.monitorOpened();
}

void Program::monitorActivated() {
    impl_->monitor.activated();
}

void Program::monitorClosed(TwipsPoint position) {
    impl_->monitor.closed();
    impl_->settings.positions.monTop = position.top;
    impl_->settings.positions.monLeft = position.left;
}

void Program::updateMonitor(GdiDC *dc, int width, int height) {
    impl_->monitor.draw(dc, width, height);
}

// The monitor's switch and the audition window's show the one in the settings.
void Program::spectrumSwitched(bool shown) {
    impl_->spectrum.setShown(shown);
    impl_->audition.spectrumSwitched(shown);
}

bool Program::spectrumShown() const {
    return impl_->spectrum.shown();
}

bool Program::logMode() const {
    return impl_->settings.logMode;
}
void Program::setLogMode(bool on) {
    impl_->settings.logMode = on;
}
bool Program::savePositions() const {
    return impl_->settings.savePositions;
}
void Program::setSavePositions(bool on) {
    impl_->settings.savePositions = on;
}

void Program::preferencesConfirmed() {
    impl_->monitor.refreshAfterPreferences();
    impl_->spectrum.axisMayChange();
}

FrequencyScale Program::frequencyScale() const {
    return impl_->section.frequencyScale();
}

int Program::frequencyLimit() const {
    return impl_->s.frequencyLimit;
}
std::int32_t Program::centreFrequency() const {
    return impl_->s.centreFrequency;
}

void Program::setScaleMode(int mode) {
    impl_->section.setScaleMode(mode);
}

void Program::setTypedFrequency() {
    impl_->section.setTypedFrequency();
    impl_->sectionChanged(SectionChange::none);
}

FrequencyParametersCheck Program::confirmFrequencyParameters(long lower, long upper, long centre,
                                                             int scaleMode) {
    const FrequencyParametersCheck check =
        impl_->section.confirmFrequencyParameters(lower, upper, centre, scaleMode);
    impl_->sectionChanged(changeOf(check));
    return check;
}

FrequencyParametersCheck Program::typedCentreFrequency(long centre) {
    Section &section = impl_->section;
    section.setTypedFrequency();
    const FrequencyScale scale = section.frequencyScale();
    const FrequencyParametersCheck check =
        section.confirmFrequencyParameters(scale.lower, scale.upper, centre, scale.mode);
    // Refused: the knob's own centre stands again, so that its next turn moves it as usual.
    if (check != FrequencyParametersCheck::accepted) section.frequencyKnobChanged();
    impl_->sectionChanged(changeOf(check));
    return check;
}

void Program::auditionWindowMade() {
    impl_->clipWatch.showAgain();
}

void Program::attachAudition(AuditionView &view) {
    impl_->audition.attach(&view);
}

AuditionControl &Program::audition() {
    return impl_->audition;
}

std::optional<TwipsPoint> Program::auditionPosition() const {
    const std::optional<WindowPlace> &place = impl_->settings.auditionPosition;
    if (!place) return std::nullopt;
    return TwipsPoint{place->left, place->top};
}

bool Program::fileOpen() const {
    return !impl_->s.sourcePath.empty();
}
const SessionState &Program::state() const {
    return impl_->s;
}

}  // namespace velmora
