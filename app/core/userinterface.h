// SPDX-License-Identifier: GPL-3.0-or-later
// userinterface.h - the one narrow way the application logic reaches the user.
//
// app/ never touches a widget: it calls these operations, which app/windows/
// implements with Qt and tests implement with a scripted fake. Every text
// passed here is the program's own text and is shown exactly as it stands.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <velmora/gdi.h>

namespace velmora {

namespace spectrum {
struct Spectrum;
}

enum class MessageIcon { critical, exclamation, information };
enum class MessageButtons { ok, yesNoCancel };
enum class MessageAnswer { ok, yes, no, cancel };

// A file dialog's set-up. `filter` has the classic "Description|pattern|..." form,
// e.g. "Wave Files (*.wav)|*.wav".
struct FileDialogSetup {
    std::string title;
    std::string filter;
    bool confirmOverwrite = false;  // save dialog: ask before replacing a file
};

// Tool-window buttons whose enabled state (and picture) the logic sets.
enum class ToolButton { save, saveAs, undo, redo, info, monitor, process };

// The equaliser window's value displays and knobs.
enum class Display { frequency, bandWidth, gain, level };
enum class Knob { frequency, bandWidth, gain };

// The three windows whose positions the settings keep.
enum class WindowId { tool, equaliser, monitor };

struct TwipsPoint {
    int left = 0;
    int top = 0;
};

// The information window's value displays, in its caption order.
struct InformationValues {
    std::string date;            // "Date"            MM-DD-YYYY
    std::string time;            // "Time"            HH:MM:SS
    std::string inputSoundfile;  // "Input Soundfile" last 20 characters of the path
    std::string wholePath;       // the same path whole, for a screen reader
    std::string sampleRate;      // "Sample Rate"
    std::string channel;         // "Channel"         "mono" / "stereo"
    std::string bit;             // "Bit"
    std::string length;          // "Lenght (sec.)"   format "0.0#"
    std::string samples;         // "Samples"
};

class UserInterface {
public:
    virtual ~UserInterface() = default;

    // Modal message box with the given title, icon and buttons.
    virtual MessageAnswer message(std::string_view text, std::string_view title, MessageIcon icon,
                                  MessageButtons buttons) = 0;
    virtual void beep() = 0;
    // `text` on the desktop's clipboard, for pasting elsewhere.
    virtual void putOnClipboard(std::string_view text) = 0;

    // File dialogs: the chosen full path, or nothing when cancelled or failed.
    virtual std::optional<std::string> chooseOpenPath(const FileDialogSetup &dialog) = 0;
    virtual std::optional<std::string> chooseSavePath(const FileDialogSetup &dialog) = 0;

    // Tool window.
    virtual void setCaption(std::string_view caption) = 0;
    virtual void setToolButtonEnabled(ToolButton button, bool enabled) = 0;
    virtual void busyOn() = 0;   // hourglass pointer, red lamp
    virtual void busyOff() = 0;  // default pointer, grey lamp
    virtual void closeHelp() = 0;

    // Media player on the tool window.
    virtual bool playerHoldsFile() = 0;
    virtual void playerOpen(const std::string &path) = 0;
    virtual void playerClose() = 0;
    virtual void playerStop() = 0;

    // Equaliser window.
    virtual void setSectionControlsEnabled(bool enabled) = 0;  // knobs, range toggle, fader, "Set"
    virtual void setDisplay(Display display, std::string_view text) = 0;
    virtual void setKnobRange(Knob knob, int minimum, int maximum) = 0;
    // Sets a knob's position from the program, reporting nothing back to it:
    // the program applies what the position it sets means itself.
    virtual void setKnobPosition(Knob knob, int position) = 0;
    virtual void setKnobsVisible(bool visible) = 0;
    virtual void setGainRangeToggle(bool down) = 0;  // sets the toggle without a click
    virtual void setGainRangeLamp(bool on) = 0;      // accendi_led / spegni_led
    virtual int faderPosition() = 0;                 // 0 (top) ... 100
    // Sets the fader from the program, reporting nothing back to it: the
    // program applies the position it sets itself, as for a knob.
    virtual void setFaderPosition(int position) = 0;

    // Processing window: shown for the run; its picture area is the engine's
    // progress surface (null draws nothing).
    virtual GdiDC *showProcessingWindow() = 0;
    virtual void closeProcessingWindow() = 0;

    // Monitor window, only called while it is open: redraw the plot now
    // (through Program::updateMonitor), and write the frequency labels below
    // it, from the left edge to the unit.
    virtual void redrawMonitor() = 0;
    virtual void showFrequencyLabels(const std::array<std::string, 11> &texts) = 0;
    // The spectrum layer under the plot, also only while the monitor is open:
    // the long-term spectrum of the version on show (empty: none, as when
    // another file opens), the layer's axis and the "Show spectrum" switch.
    virtual void showSpectrum(const spectrum::Spectrum &spectrum) = 0;
    // The long-term spectrum after the section, what a run would write (empty: none).
    virtual void showAfterSpectrum(const spectrum::Spectrum &spectrum) = 0;
    virtual void setSpectrumAxis(bool logarithmic) = 0;
    virtual void setSpectrumShown(bool shown) = 0;

    // The audition window's clip forecast, told again to a window made later:
    // what a run at the present settings would clip ("Peak after EQ ...",
    // perhaps with a second line), red where it clips; and whether "Safe
    // level" may be used.
    virtual void showClipForecast(std::string_view text, bool clips) = 0;
    virtual void setSafeLevelEnabled(bool enabled) = 0;

    // Information window, filled whether shown or not.
    virtual void showInformation(const InformationValues &values) = 0;

    // Current outer position of a window, in twips; for a closed window the
    // position it would take when loaded.
    virtual TwipsPoint windowPosition(WindowId window) = 0;

    // Runs `task` later on the user-interface thread, after the event under
    // way; may be called from any thread, never waits for the task.
    virtual void post(std::function<void()> task) = 0;
};

}  // namespace velmora
