// SPDX-License-Identifier: GPL-3.0-or-later
// program.h - the program's operations, as the windows call them.
//
// Contract:
//   - Program holds the session, the settings and the two libraries' bindings,
//     starts up and ends, and hands every other operation to the unit of its
//     concern: opening.h, section.h, versions.h, saving.h, monitor.h. Every
//     operation runs to its end on the caller's thread and reaches the user
//     only through the UserInterface it was made with.
//   - A window routes a user's action to one call and shows what the program
//     tells it; it does no file work of its own and never asks the program
//     for what it is about to be given.
//   - Operations that need an open file (save, saveAs, undo, redo, processa)
//     do nothing without one; the knobs' scrolls, the range toggle and the
//     fader do nothing while the section controls are disabled (before the
//     first file).
//   - A run, Save or Save As that fails says so in a message and leaves the
//     files as they were.
// Names follow the program's own operations where it has one (processa,
// init_session, Inizializza, abilita, SaveFileAs, UpdateMonitor).
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <velmora/gdi.h>

#include "analysis/clipwatch.h"
#include "analysis/frequencylevels.h"
#include "core/userinterface.h"
#include "session/auditioncontrol.h"
#include "session/section.h"
#include "settings/settings.h"

namespace velmora {

// Where the program keeps its files and finds its libraries; tests point
// these at temporary folders.
struct ProgramEnvironment {
    std::filesystem::path configDir;                 // holds TONARIA.INI
    std::filesystem::path cacheDir;                  // private folder of the version files
    std::vector<std::filesystem::path> libraryDirs;  // searched in order for the two libraries
    std::string engineerText;            // IENG of every run's information chunk; empty by default
    long instance = 0;                   // number in the version files' names; 0: the process id
    std::function<std::time_t()> clock;  // the date and time shown and written; null: the system clock
    spectrum::Analyser::Analyse spectrumAnalysis;  // of the monitor's spectrum; null: the real one
    ClipWatch::Forecast clipForecast;              // of the audition window; null: the real one
    ClipWatch::Search safeLevelSearch;             // of "Safe level"; null: the real one
    bool forecastClipping = true;                  // false: no clip forecast at all
    bool spectrumAfterSection = true;              // false: no spectrum after the section
};
// From XDG_CONFIG_HOME / XDG_CACHE_HOME / HOME and the executable's folder.
ProgramEnvironment defaultEnvironment(const std::filesystem::path &executableDir);

// Sizes the settings' default positions are computed from (twips, outer sizes).
using ScreenMetrics = SettingsMetrics;

class Program {
public:
    Program(UserInterface &ui, ProgramEnvironment environment);
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // Start-up (tool window load): reads the settings (defaults from
    // `metrics`) and the spectrum switch, removes leftovers of ended instances, builds the two version
    // paths, resets the version state. Then the equaliser window's load:
    // default section, controls and document buttons disabled.
    void startUp(const ScreenMetrics &metrics);
    TwipsPoint savedPosition(WindowId window) const;  // where a window loads

    // End (closing the tool window): save prompt, version files removed,
    // help closed, settings written. False when the user cancelled.
    [[nodiscard]] bool closeRequested();

    // Tool window commands. Opening over unsaved runs first asks the save
    // prompt of the end (Yes saves, Cancel opens nothing); a file whose sound
    // data ends early is warned of once it has opened.
    void openFile();  // init_session, then showInformation
    // The file at `path` opened as openFile opens the one chosen in its
    // dialog, without the dialog: a dropped file, a file named on the command line.
    void openPath(const std::string &path);
    void save();
    void saveAs();  // SaveFileAs with the version on show
    void undo();
    void redo();
    void processa();
    // The velmora12-batch command that makes the version on show from the
    // opened file, on the clipboard; a beep when there is none (no run up to
    // it, or no file).
    void copyBatchCommand();
    void refreshInformation();  // the information window's load

    // Equaliser window events. A knob position the program sets reports no
    // Change back: the program applies it itself (section.h).
    void frequencyKnobScrolled(int position);
    void bandWidthKnobScrolled(int position);
    void gainKnobScrolled(int position);
    void gainRangeClicked(bool down);
    void faderMoved(int position);

    // Audition window: "Safe level" sets the fader where nothing clips.
    void safeLevelRequested();
    // An audition window made now: it is told the clip forecast and whether
    // "Safe level" may be used, as they stand.
    void auditionWindowMade();

    // Monitor window.
    void monitorOpened();                                  // monitorShown = true
    void monitorActivated();                               // showFrequencyLabels for the axis mode
    void monitorClosed(TwipsPoint position);               // monitorShown = false, position kept
    void updateMonitor(GdiDC *dc, int width, int height);  // UpdateMonitor: GRAPH into dc
    // The monitor's "Show spectrum" switch: kept for the next monitor and the settings' write at the end.
    void spectrumSwitched(bool shown);
    bool spectrumShown() const;

    // Preferences dialog.
    bool logMode() const;
    void setLogMode(bool on);  // the option buttons, at once
    bool savePositions() const;
    void setSavePositions(bool on);
    void preferencesConfirmed();  // OK: relabel and redraw an open monitor

    // Frequency parameters dialog.
    FrequencyScale frequencyScale() const;
    int frequencyLimit() const;
    std::int32_t centreFrequency() const;
    void setScaleMode(int mode);  // the option buttons, at once
    void setTypedFrequency();     // any change of the centre field
    // OK with the fields' values (an empty field reads as 0), as
    // Section::confirmFrequencyParameters; on a range refusal the dialog
    // restores the field, focuses it and beeps.
    [[nodiscard]] FrequencyParametersCheck confirmFrequencyParameters(long lower, long upper, long centre,
                                                                      int scaleMode);

    // A centre frequency typed on the equaliser window, taken as the dialog's
    // OK takes it with the scale as it stands. Refused, the frequency display
    // shows the knob's own centre again, and the next turn of the knob moves
    // it as usual.
    [[nodiscard]] FrequencyParametersCheck typedCentreFrequency(long centre);

    // The live audition: the windows side gives its output and window once,
    // routes the audition window's requests to `audition()` and calls its
    // refreshes from its timers. The program binds it to the version on show
    // and hands it the section after every operation that changes them.
    void attachAudition(AuditionView &view);
    AuditionControl &audition();
    // Where the audition window was last left, when the settings keep it.
    std::optional<TwipsPoint> auditionPosition() const;

    bool fileOpen() const;
    const struct SessionState &state() const;

private:
    struct Impl;
    Impl *impl_;
};

}  // namespace velmora
