// program.cpp - the program's operations: the session, the file work, the
// run and its versions, saving, settings and the monitor's refresh.
#include "program.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "enginebinding.h"
#include "graphbinding.h"
#include "information.h"
#include "labels.h"
#include "numtext.h"
#include "privatefolder.h"
#include "run.h"
#include "saving.h"
#include "section.h"
#include "session.h"
#include "settings.h"
#include "versionfiles.h"
#include "wavheader.h"

namespace velmora {

namespace {

// Runs one editing session: opening a sound file, filtering it into temporary versions, stepping
// between them, saving, and keeping the controls in step. The public methods work on a single Impl
// that holds the session, the settings and the bound libraries. Version 1 is the source file, 2
// and 3 are the two temporary files; a run reads the version on show, writes another file and
// moves the number on, while undo and redo only move the number and reload the header. startUp()
// comes before the other operations, and closeRequested() removes the temporary files and writes
// the settings.
constexpr const char *kErrorTitle = "ERROR !";
constexpr const char *kModifiedSuffix = " [modified]";

// Values beyond the 16-bit range stick at its ends instead of wrapping: 40000 becomes 32767.
std::int16_t toInt16(long long value) {
    return static_cast<std::int16_t>(std::clamp<long long>(value, INT16_MIN, INT16_MAX));
}

// An empty HOME counts as unset and the user database is asked next. The result is empty when
// neither names a folder.
std::filesystem::path homeFolder() {
    if (const char *home = std::getenv("HOME"); home && *home) return home;
    if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

// $VARIABLE when it holds an absolute path, else HOME/fallback.
std::filesystem::path baseFolder(const char *variable, const char *fallback) {
    if (const char *value = std::getenv(variable); value && *value == '/') return value;
    const std::filesystem::path home = homeFolder();
    // An empty home must stay empty: joined with the fallback it would become a path relative to
    // the working directory.
    return home.empty() ? std::filesystem::path() : home / fallback;
}

}  // namespace

ProgramEnvironment defaultEnvironment(const std::filesystem::path &executableDir) {
    ProgramEnvironment env;
    if (const auto config = baseFolder("XDG_CONFIG_HOME", ".config"); !config.empty())
        env.configDir = config / "velmora12";
    if (const auto cache = baseFolder("XDG_CACHE_HOME", ".cache"); !cache.empty())
        env.cacheDir = cache / "velmora12";
    // The order matters for the plot library: the first folder whose file loads is used, so a copy
    // beside the program comes before an installed one.
    env.libraryDirs = {executableDir,
                       (executableDir / VELMORA_LIBDIR_FROM_PROGRAM).lexically_normal(),
                       VELMORA_INSTALLED_LIBDIR};
    return env;
}

struct Program::Impl {
    // engine and graph read env, not e, which has been moved from by then. This relies on env
    // being declared before them, as members are initialised in declaration order.
    Impl(UserInterface &u, ProgramEnvironment e)
        : ui(u), env(std::move(e)), engine(env.libraryDirs), graph(env.libraryDirs) {}

    // Borrowed, so the user interface must outlive the Program.
    UserInterface &ui;
    ProgramEnvironment env;
    SessionState s;
    Settings settings;
    std::filesystem::path settingsFile;  // empty: the settings folder cannot be used
    // Empty when the private folder or the lock could not be had; then there are no version files,
    // and saves leave no note.
    std::optional<InstanceLock> lock;
    long instance = 0;  // the number in the version files' names
    EngineBinding engine;
    GraphBinding graph;
    // The labels last handed out, which logLabels() falls back on when the plot library gives no
    // value.
    FrequencyLabels shownLabels;
    std::string engineerText;

    std::time_t now() const { return env.clock ? env.clock() : std::time(nullptr); }
    KnobScale knobScale() const { return {double(s.lowerFrequency), double(s.upperFrequency), s.scaleMode}; }

    // --- small steps shared by the operations ---

    void message(std::string_view text, std::string_view title, MessageIcon icon) {
        (void)ui.message(text, title, icon, MessageButtons::ok);
    }

    // Save, undo and redo are mirrored in the session because the operations of those names test
    // the flags themselves. The other buttons' state lives only in the user interface.
    void setButton(ToolButton button, bool enabled) {
        if (button == ToolButton::save) s.saveEnabled = enabled;
        if (button == ToolButton::undo) s.undoEnabled = enabled;
        if (button == ToolButton::redo) s.redoEnabled = enabled;
        ui.setToolButtonEnabled(button, enabled);
    }

    // The player must let go of a file before a run or a save writes to it.
    void releasePlayer() {
        if (ui.playerHoldsFile()) ui.playerClose();
    }

    void bindPlayer(const std::string &path) {
        releasePlayer();
        ui.playerOpen(path);
    }

    // Depends on the centre frequency, sample rate, gain and band width, so it runs after those
    // are set. At gain 0, or when the engine gives nothing, the old coefficients stay.
    void coefficientUpdate() {
        if (s.gain == 0) return;
        if (const auto c = engine.calcoloCoef(s.centreFrequency, s.sampleRate, s.gain, s.bandWidth))
            s.coefficients = *c;
    }

    // The band width follows from both its knob setting and the centre frequency, so a change of
    // either comes through here, before coefficientUpdate() reads the result. When it cannot be
    // computed, the old value is kept and displayed.
    void bandWidthUpdate() {
        if (const auto bw = computeBandWidth(s.bandWidthSetting, s.centreFrequency)) s.bandWidth = *bw;
        ui.setDisplay(Display::bandWidth, blankNumber(s.bandWidth));
    }

    void setFrequencyKnob() {
        // A position outside the knob's travel is a step that fails.
        if (const auto position = frequencyToPosition(s.centreFrequency, knobScale());
            position && *position >= 1 && *position <= 100)
            ui.setKnobPosition(Knob::frequency, *position);
    }

    void showInformation() {
        const SoundFacts facts{s.sourcePath, s.channels, s.sampleRate, s.bitsPerSample, s.dataLength};
        // A count that cannot be computed leaves the previous one, which the duration below then
        // uses.
        if (const auto count = sampleCountOf(facts)) s.sampleCount = *count;
        s.durationSeconds = durationOf(s.sampleCount, s.sampleRate);
        ui.showInformation(informationValues(facts, s.sampleCount, s.durationSeconds, now()));
    }

    // The session describes the version on show, so the next run takes its data offset and length
    // from these fields.
    void takeHeader(const WaveHeader &h) {
        s.channels = h.channels;
        s.sampleRate = h.sampleRate;
        s.bitsPerSample = h.bitsPerSample;
        s.dataLength = h.dataLength;
        s.dataOffset = h.dataOffset;
    }

    // Makes the source the version on show again. The temporary files stay on disk and are
    // overwritten by later runs.
    void resetVersions() {
        s.modified = false;
        s.currentVersion = 1;
        s.firstFollowsSource = true;
    }

    void captionForVersion() {
        ui.setCaption(s.currentVersion == 1 ? s.sourceTitle : s.sourceTitle + kModifiedSuffix);
    }

    void refreshMonitor() {
        if (!s.monitorShown) return;
        ui.redrawMonitor();
        ui.relabelMonitor();
    }

    // --- operations ---

    void openSoundFile() {
        const std::optional<std::string> chosen =
            ui.chooseOpenPath({"Open File", "Wave Files (*.wav)|*.wav", false});
        if (!chosen) return;
        // The file is checked before the session is touched, so a refused one leaves the file
        // already open as it was.
        const std::optional<WaveHeader> header = openedSoundFile(*chosen);
        if (!header) {
            message(kInvalidFormat, kErrorTitle, MessageIcon::critical);
            return;
        }
        s.sourcePath = *chosen;
        s.sourceTitle = std::filesystem::path(*chosen).filename().string();
        takeHeader(*header);
        showInformation();
        // The limit comes from the new sample rate and then bounds the upper and centre
        // frequencies. The knob follows last because its scale uses the upper frequency. With a
        // limit of 10000, a centre of 15000 becomes 10000.
        if (const auto limit = frequencyLimitFor(s.sampleRate)) s.frequencyLimit = *limit;
        s.upperFrequency = s.frequencyLimit;
        if (s.centreFrequency > s.frequencyLimit) s.centreFrequency = s.frequencyLimit;
        setFrequencyKnob();
        resetVersions();
        bindPlayer(s.sourcePath);
        ui.setCaption(s.sourceTitle);
        s.filterInput = s.sourcePath;
        setButton(ToolButton::undo, false);
        setButton(ToolButton::save, false);
        setButton(ToolButton::redo, false);
        // The sample rate may have changed, and the coefficients depend on it.
        coefficientUpdate();
        refreshMonitor();
    }

    void abilita() {
        s.sectionControlsEnabled = true;
        ui.setSectionControlsEnabled(true);
        setButton(ToolButton::saveAs, true);
        setButton(ToolButton::info, true);
        setButton(ToolButton::monitor, true);
        setButton(ToolButton::process, true);
    }

    void inizializza() {
        ui.setKnobsVisible(false);
        ui.setKnobPosition(Knob::frequency, 1);
        ui.setKnobPosition(Knob::bandWidth, 1);
        ui.setDisplay(Display::bandWidth, blankNumber(1));
        ui.setKnobRange(Knob::gain, -12, 12);
        ui.setKnobPosition(Knob::gain, 0);
        ui.setGainRangeToggle(false);
        ui.setGainRangeLamp(false);
        // Matches knob position 1 set above, since the setting is 101 minus the position.
        s.bandWidthSetting = 100;
        ui.setDisplay(Display::gain, blankNumber(-12 + 12));
        // The fader counts downwards: position 0 is level 100.
        s.outputLevel = toInt16(100 - ui.faderPosition());
        ui.setDisplay(Display::level, blankNumber(s.outputLevel));
        ui.setKnobsVisible(true);
    }

    void initSession() {
        openSoundFile();
        // Still empty only when no file has ever been opened; a cancelled dialog with a file open
        // passes this test.
        if (s.sourcePath.empty()) return;
        // Controls are enabled and reset for the first file only, so opening another keeps the
        // user's section settings.
        if (s.firstFile) {
            abilita();
            inizializza();
            s.firstFile = false;
        }
    }

    void showVersion(const std::string &path) {
        // A version file that cannot be read keeps the fields it had.
        if (const WaveHeaderResult header = readWaveHeader(path); header.accepted()) {
            takeHeader(header.header);
            showInformation();
        }
        bindPlayer(path);
        captionForVersion();
        // Undo goes off after every step, in either direction; redo() turns it on again
        // afterwards.
        setButton(ToolButton::undo, false);
    }

    // Tells the user why a run is refused and returns true, so the caller only has to stop.
    [[nodiscard]] bool refusedForRun() {
        const std::optional<RunRefusal> refusal = runRefusal(s.gain, s.bitsPerSample, s.sampleRate);
        if (refusal) message(refusal->text, refusal->title, MessageIcon::exclamation);
        return refusal.has_value();
    }

    void chooseRunFiles() {
        // The input is the version on show and the output is the temporary file that is not being
        // read: the source goes to the first file, the first to the second, and the second back to
        // the first.
        switch (s.currentVersion) {
            case 2:
                s.filterInput = s.tempPath1, s.filterOutput = s.tempPath2;
                break;
            case 3:
                s.filterInput = s.tempPath2, s.filterOutput = s.tempPath1;
                break;
            default:
                s.filterInput = s.sourcePath, s.filterOutput = s.tempPath1;
                break;
        }
    }

    void advanceVersion() {
        // The numbers run 1, 2, 3, 2, 3 and so on. Going from 3 to 2 overwrites the first
        // temporary file, so the state before version 2 is now version 3 and no longer the source;
        // undo() reads this from firstFollowsSource.
        if (s.currentVersion == 3) {
            s.currentVersion = 2;
            s.firstFollowsSource = false;
        } else {
            ++s.currentVersion;
        }
    }

    [[nodiscard]] EqualiseRequest runRequest() const {
        EqualiseRequest request;
        request.input = s.filterInput;
        request.output = s.filterOutput;
        request.format = {s.channels, s.sampleRate, s.bitsPerSample};
        request.dataLength = s.dataLength;
        request.dataOffset = s.dataOffset;
        request.coefficients = s.coefficients;
        request.outputLevel = s.outputLevel;
        request.engineerText = engineerText;
        return request;
    }

    // The run from filterInput to filterOutput: the header, then the engine
    // under the processing window and the busy indication, then the
    // information chunk dated when the engine has returned.
    [[nodiscard]] EqualiseOutcome runEngine() {
        EqualiseOutcome outcome;
        // Without version files (no private folder) the output is empty, and the run fails there.
        std::optional<VersionWriter> writer = VersionWriter::begin(runRequest());
        if (!writer) return outcome;
        GdiDC *progress = ui.showProcessingWindow();
        ui.busyOn();
        const std::optional<std::uint16_t> flags = writer->filter(engine, progress);
        ui.busyOff();
        // Without flags the filter did not complete, so finish() is not called. The window and the
        // busy sign are ended on both paths.
        if (flags) {
            outcome.flags = *flags;
            outcome.written = writer->finish(dateText(now()));
        }
        ui.closeProcessingWindow();
        return outcome;
    }

    // The new version goes on show, one step further than the one it was made from.
    void showNewVersion() {
        bindPlayer(s.filterOutput);
        ui.setCaption(s.sourceTitle + kModifiedSuffix);
        advanceVersion();
        s.modified = true;
        s.dataOffset = 44;  // the version on show starts behind its canonical header
        setButton(ToolButton::undo, true);
        setButton(ToolButton::save, true);
        // The run has just overwritten the file that redo would have led to. After an undo from 3
        // to 2, for example, a new run writes the second file, which held the old version 3.
        setButton(ToolButton::redo, false);
    }

    void processa() {
        if (s.sourcePath.empty() || refusedForRun()) return;
        // The player may hold a file this run is about to write.
        releasePlayer();
        chooseRunFiles();
        const EqualiseOutcome outcome = runEngine();
        // The version number has not moved yet, so the session still shows the input, and the
        // player released above is bound to it again.
        if (!outcome.written) {
            message("Could not write the new version", kErrorTitle, MessageIcon::exclamation);
            bindPlayer(versionOnShow(s));
            return;
        }
        // Only a warning: the new version goes on show all the same.
        if (outcome.samplesOutOfRange())
            message("Samples out of range", "CAUTION !", MessageIcon::exclamation);
        showNewVersion();
    }

    // Where a killed save's staging file is noted; none without the cache folder.
    [[nodiscard]] std::filesystem::path saveNoteFolder() const {
        return lock ? env.cacheDir : std::filesystem::path();
    }

    // The version on show replaces the source; false when it could not.
    [[nodiscard]] bool replaceSource() {
        releasePlayer();
        // Version 1 is the source itself, so there is nothing to copy.
        if (s.currentVersion == 1) return true;
        // A named object, so that the note lasts through the replacement; a temporary would be
        // gone before it began.
        const SaveNote note(saveNoteFolder(), instance, s.sourcePath);
        if (replaceWithVersion(s.sourcePath, versionOnShow(s))) return true;
        message("Could not save " + s.sourcePath, kErrorTitle, MessageIcon::critical);
        // The session still shows the version, so the user can play it or try to save again.
        bindPlayer(versionOnShow(s));
        return false;
    }

    void save() {
        if (!s.saveEnabled || !replaceSource()) return;
        // Only after the source has been replaced: from here on version 1 stands for the saved
        // content.
        resetVersions();
        bindPlayer(s.sourcePath);
        ui.setCaption(s.sourceTitle);
        setButton(ToolButton::undo, false);
        setButton(ToolButton::redo, false);
        setButton(ToolButton::save, false);
    }

    [[nodiscard]] bool isVersionFile(const std::string &output, const std::string &file) const {
        // Refuses the version on show and both temporary files, also when the same file is reached
        // by another name. The source is refused only while it is itself on show. Empty paths mean
        // that there are no version files.
        for (const std::string *version : {&file, &s.tempPath1, &s.tempPath2})
            if (!version->empty() && (output == *version || sameFile(output, *version))) return true;
        return false;
    }

    // Writes a copy and nothing more: the open file, its version and the modified mark stay as
    // they are.
    void saveFileAs(const std::string &file) {
        const std::optional<std::string> chosen =
            ui.chooseSavePath({"Save File As", "Wave Files (*.wav)|*.wav|Raw Files (*.snd)|*.snd", true});
        if (!chosen) return;
        if (isVersionFile(*chosen, file)) {
            message("Input File and Output are the same", kErrorTitle, MessageIcon::critical);
            return;
        }
        ui.busyOn();
        // The inner function ends the note's life with the copy, before a failure message can wait
        // for the user.
        const bool copied = [&] {
            const SaveNote note(saveNoteFolder(), instance, *chosen);
            return copyVersion(file, *chosen);
        }();
        ui.busyOff();
        if (!copied) message("Could not save " + *chosen, kErrorTitle, MessageIcon::critical);
    }

    // The settings, or their defaults where the settings folder cannot be used.
    void loadSettings(const ScreenMetrics &metrics) {
        if (prepareSettingsFolder(env.configDir).ready())
            settingsFile = env.configDir / kSettingsFileName;
        settings = velmora::loadSettings(settingsFile, metrics);
        // A text given by the environment takes precedence over the one in the settings.
        engineerText = env.engineerText.empty() ? settings.engineerText : env.engineerText;
    }

    // Takes the instance's lock, removes what ended instances left behind and
    // names the two version files; without a private folder or the lock there
    // are none, and a run fails at its output.
    void prepareVersionFiles() {
        // Each early return leaves both temporary paths empty, which isVersionFile() and
        // removeVersionFiles() test for.
        if (preparePrivateFolder(env.cacheDir) != FolderCheck::ready) return;
        // The process number sets this instance's files apart from those of others running at the
        // same time, unless the environment gives a number.
        instance = env.instance != 0 ? env.instance : static_cast<long>(::getpid());
        lock = InstanceLock::acquire(env.cacheDir, instance);
        if (!lock) return;
        (void)removeLeftoverVersionFiles(env.cacheDir, instance);
        const VersionPaths paths = versionPaths(env.cacheDir, instance);
        s.tempPath1 = paths.first.string();
        s.tempPath2 = paths.second.string();
    }

    // The default section, with the section controls and the document buttons disabled.
    void loadEqualiserWindow() {
        // Makes the next successful opening enable and reset the controls.
        s.firstFile = true;
        s.scaleMode = ScaleMode::logarithmic;
        s.lowerFrequency = 60;
        s.centreFrequency = 60;
        s.bandWidthSetting = 100;
        s.sectionControlsEnabled = false;
        ui.setSectionControlsEnabled(false);
        for (const ToolButton b : {ToolButton::save,
                                   ToolButton::saveAs,
                                   ToolButton::undo,
                                   ToolButton::redo,
                                   ToolButton::info,
                                   ToolButton::process,
                                   ToolButton::monitor})
            setButton(b, false);
        s.monitorShown = false;
    }

    // The save prompt of the end, when there are unsaved runs; false when the
    // user cancels or the save fails: the runs would go with the version files.
    [[nodiscard]] bool savePromptLetsGo() {
        if (!s.modified) return true;
        ui.playerStop();
        const MessageAnswer answer = ui.message("Save changes to " + s.sourcePath + " ?",
                                                "Current file not saved",
                                                MessageIcon::information,
                                                MessageButtons::yesNoCancel);
        if (answer == MessageAnswer::no) return true;
        // Yes closes only if the source was really replaced; any other answer here keeps the
        // program open.
        return answer == MessageAnswer::yes && replaceSource();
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
        // The positions are always taken over in memory, but written only when there is a settings
        // file.
        p.toolTop = tool.top, p.toolLeft = tool.left;
        p.eqTop = eq.top, p.eqLeft = eq.left;
        p.monTop = mon.top, p.monLeft = mon.left;
        if (!settingsFile.empty()) saveSettings(settingsFile, settings);
    }

    void redrawMonitor() {
        if (s.monitorShown) ui.redrawMonitor();
    }

    // At gain 0 the coefficients are not updated, so the plot has not changed.
    void redrawMonitorUnlessGainZero() {
        if (s.gain != 0) redrawMonitor();
    }
};

Program::Program(UserInterface &ui, ProgramEnvironment environment)
    : impl_(new Impl(ui, std::move(environment))) {}
Program::~Program() {
    // Impl is a complete type here, which delete needs to run its destructor.
    delete impl_;
}

// The settings come first, and savedPosition() gives stored positions only after this. The last
// step puts the controls into the state they have before a file is opened.
void Program::startUp(const ScreenMetrics &metrics) {
    impl_->loadSettings(metrics);
    impl_->prepareVersionFiles();
    impl_->resetVersions();
    impl_->loadEqualiserWindow();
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
    // The prompt comes while the version files still exist, because answering yes copies one of
    // them over the source. A refusal leaves everything in place for the session to go on.
    if (!m.savePromptLetsGo()) return false;
    m.removeVersionFiles();
    m.ui.closeHelp();
    m.writeSettingsAtEnd();
    // Released last, once this instance's version files have been removed.
    if (m.lock) m.lock->release();
    return true;
}

void Program::openFile() {
    impl_->initSession();
    // A cancelled or refused opening with a file already open goes on and shows that file's
    // information again.
    if (impl_->s.sourcePath.empty()) return;
    impl_->showInformation();
}

void Program::save() {
    impl_->save();
}

void Program::saveAs() {
    if (impl_->s.sourcePath.empty()) return;
    impl_->saveFileAs(versionOnShow(impl_->s));
}

void Program::undo() {
    SessionState &s = impl_->s;
    if (!s.undoEnabled || s.currentVersion == 1) return;
    // From 3 back to 2; from 2 back to the source, or to 3 once the temporary files have been
    // reused. After the runs 1, 2, 3, 2, undo therefore shows 3.
    s.currentVersion = s.currentVersion == 3 ? 2 : (s.firstFollowsSource ? 1 : 3);
    impl_->showVersion(versionOnShow(s));
    impl_->setButton(ToolButton::redo, true);
}

void Program::redo() {
    SessionState &s = impl_->s;
    if (!s.redoEnabled) return;
    // From 1 or 3 forward to 2, from 2 forward to 3.
    s.currentVersion = s.currentVersion == 2 ? 3 : 2;
    impl_->showVersion(versionOnShow(s));
    // Must follow showVersion(), which turns undo off.
    impl_->setButton(ToolButton::undo, true);
    impl_->setButton(ToolButton::redo, false);
}

void Program::processa() {
    impl_->processa();
}

void Program::refreshInformation() {
    impl_->showInformation();
}

void Program::frequencyKnobScrolled(int position) {
    Impl &m = *impl_;
    SessionState &s = m.s;
    if (!s.sectionControlsEnabled) return;
    // A typed frequency stands for one scroll: converting the knob's position back would replace
    // it with the nearest value the knob can express.
    if (!s.typedFrequency)
        if (const auto f = positionToFrequency(position, m.knobScale())) s.centreFrequency = *f;
    s.typedFrequency = false;
    m.ui.setDisplay(Display::frequency, blankNumber(s.centreFrequency));
    // The band width depends on the new frequency and the coefficients depend on both, so the
    // order is fixed.
    m.bandWidthUpdate();
    m.coefficientUpdate();
    m.redrawMonitorUnlessGainZero();
}

void Program::frequencyKnobChanged() {
    Impl &m = *impl_;
    // Ends the exception for a typed frequency and renews the displays, without touching the
    // coefficients or the plot.
    m.s.typedFrequency = false;
    m.ui.setDisplay(Display::frequency, blankNumber(m.s.centreFrequency));
    m.bandWidthUpdate();
}

void Program::bandWidthKnobScrolled(int position) {
    Impl &m = *impl_;
    if (!m.s.sectionControlsEnabled) return;
    // The knob runs against the setting: position 1 gives 100 and position 100 gives 1.
    m.s.bandWidthSetting = toInt16(101LL - position);
    m.bandWidthUpdate();
    m.coefficientUpdate();
    m.redrawMonitorUnlessGainZero();
}

void Program::gainKnobScrolled(int position) {
    Impl &m = *impl_;
    if (!m.s.sectionControlsEnabled) return;
    m.s.gain = toInt16(position);
    m.ui.setDisplay(Display::gain, blankNumber(m.s.gain));
    // The value gainRangeClicked() scales when the range changes.
    m.s.lastGain = m.s.gain;
    m.coefficientUpdate();
    // Redrawn even at gain 0, because the curve has to become the flat line.
    m.redrawMonitor();
}

void Program::gainRangeClicked(bool down) {
    Impl &m = *impl_;
    SessionState &s = m.s;
    if (!s.sectionControlsEnabled) return;
    const int range = down ? 24 : 12;
    // The range is changed before the position, so that a doubled gain such as 20 lies within the
    // knob's travel.
    m.ui.setKnobRange(Knob::gain, -range, range);
    // The gain scales with the range: 6 becomes 12 on the wide range and 12 becomes 6 on the
    // narrow one. An odd gain loses its half: 5 gives 2.5, which rounds to 2, and switching back
    // gives 4.
    const double scaled = down ? s.lastGain * 24.0 / 12.0 : s.lastGain * 12.0 / 24.0;
    m.ui.setGainRangeLamp(down);
    if (const auto gain = roundHalfEvenToInt16(scaled)) {
        s.gain = *gain;
        m.ui.setKnobPosition(Knob::gain, s.gain);
        m.ui.setDisplay(Display::gain, blankNumber(s.gain));
        s.lastGain = s.gain;
    }
    m.coefficientUpdate();
    m.redrawMonitor();
}

void Program::faderMoved(int position) {
    Impl &m = *impl_;
    if (!m.s.sectionControlsEnabled) return;
    // Position 30 gives level 70; the wide constant keeps the subtraction from overflowing before
    // the clamp.
    m.s.outputLevel = toInt16(100LL - position);
    m.ui.setDisplay(Display::level, blankNumber(m.s.outputLevel));
}

void Program::monitorOpened() {
    impl_->s.monitorShown = true;
}

void Program::monitorClosed(TwipsPoint position) {
    // From now on no redraw or relabelling is sent to the closed window.
    impl_->s.monitorShown = false;
    impl_->settings.positions.monTop = position.top;
    impl_->settings.positions.monLeft = position.left;
}

void Program::updateMonitor(GdiDC *dc, int width, int height) {
    const SessionState &s = impl_->s;
    // At gain 0 the plot is the flat line of a section that does nothing.
    const Coefficients c = s.gain != 0 ? s.coefficients : Coefficients{};
    (void)impl_->graph.graph(
        dc, toInt16(width), toInt16(height), s.sampleRate, s.centreFrequency, c, impl_->settings.logMode);
}

std::array<std::string, 11> Program::frequencyLabels() const {
    Impl &m = *impl_;
    const PowerFunction power = [&m](double base, double exponent) { return m.graph.power(base, exponent); };
    // Though const, this call stores its result in the Impl, where the next one finds it as the
    // fallback.
    m.shownLabels = m.settings.logMode ? velmora::logLabels(m.s.sampleRate, power, m.shownLabels)
                                       : velmora::linLabels(m.s.sampleRate);
    return m.shownLabels;
}

std::array<std::string, 7> Program::gainLabels() {
    return velmora::gainLabels();
}

bool Program::logMode() const {
    return impl_->settings.logMode;
}
void Program::setLogMode(bool on) {
    // Changes the setting only; an open monitor follows at preferencesConfirmed().
    impl_->settings.logMode = on;
}
bool Program::savePositions() const {
    return impl_->settings.savePositions;
}
void Program::setSavePositions(bool on) {
    impl_->settings.savePositions = on;
}

void Program::preferencesConfirmed() {
    if (!impl_->s.monitorShown) return;
    impl_->ui.relabelMonitor();
    impl_->ui.redrawMonitor();
}

FrequencyScale Program::frequencyScale() const {
    const SessionState &s = impl_->s;
    return {s.lowerFrequency, s.upperFrequency, static_cast<int>(s.scaleMode)};
}

int Program::frequencyLimit() const {
    return impl_->s.frequencyLimit;
}
std::int32_t Program::centreFrequency() const {
    return impl_->s.centreFrequency;
}

void Program::setScaleMode(int mode) {
    // Any other number leaves the mode unchanged.
    if (mode == 1 || mode == 2) impl_->s.scaleMode = static_cast<ScaleMode>(mode);
}

void Program::setTypedFrequency() {
    // Holds until the next frequency knob event, which clears it.
    impl_->s.typedFrequency = true;
}

FrequencyParametersCheck Program::confirmFrequencyParameters(long lower, long upper, long centre,
                                                             int scaleMode) {
    Impl &m = *impl_;
    SessionState &s = m.s;
    // Wide arithmetic: the fields hold any number of digits.
    const long double lo = lower, up = upper, mid = centre;
    // The lower end is at least 60 and the span at least 100: with a lower end of 60, an upper end
    // of 160 passes and 159 is refused.
    if (lo < 60 || lo > up - 100) return FrequencyParametersCheck::lowerRefused;
    if (up > s.frequencyLimit) return FrequencyParametersCheck::upperRefused;
    // Taken over before the centre is checked, so it stays even when the centre is refused.
    setScaleMode(scaleMode);
    if (mid < lo || mid > up) {
        m.ui.beep();
        m.message("Incompatible center frequency", kErrorTitle, MessageIcon::critical);
        return FrequencyParametersCheck::centreRefused;
    }
    s.lowerFrequency = toInt16(lower);
    s.upperFrequency = toInt16(upper);
    s.centreFrequency = static_cast<std::int32_t>(centre);
    // Comes after the new limits are stored, since the knob's scale is built from them.
    m.setFrequencyKnob();
    m.coefficientUpdate();
    m.redrawMonitor();
    return FrequencyParametersCheck::accepted;
}

bool Program::fileOpen() const {
    // The path is set by the first successful opening and is not cleared afterwards.
    return !impl_->s.sourcePath.empty();
}
const SessionState &Program::state() const {
    // A live view of the session: it changes with every operation and is valid as long as the
    // Program.
    return impl_->s;
}

}  // namespace velmora
