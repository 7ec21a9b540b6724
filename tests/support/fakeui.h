// SPDX-License-Identifier: GPL-3.0-or-later
// fakeui.h - a scripted stand-in for the user interface, for tests that
// drive the program through whole stories.
//
// Records every call: `calls` holds one line per call in order (for tests of
// the order of steps), the typed members hold what was shown last or
// everything shown. Dialogs and message boxes answer from script queues:
// an empty open or save queue answers "cancelled", an empty answer queue
// answers OK to an OK box and Cancel to a Yes/No/Cancel box.
//
// Tasks posted to the user-interface thread wait in a queue until the test
// runs them on its own thread, which stands for the user-interface thread.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "analysis/frequencylevels.h"
#include "core/userinterface.h"

namespace velmora::test {

struct ShownMessage {
    std::string text;
    std::string title;
    MessageIcon icon = MessageIcon::information;
    MessageButtons buttons = MessageButtons::ok;
    bool operator==(const ShownMessage &) const = default;
};

// A message as the program's fixed texts know it: its text up to the first
// line break (the second line, where there is one, says what happened).
[[nodiscard]] ShownMessage firstLineOf(const ShownMessage &message);
[[nodiscard]] std::vector<ShownMessage> firstLinesOf(const std::vector<ShownMessage> &messages);
// The text after the first line break; empty when there is none.
[[nodiscard]] std::string secondLineOf(const ShownMessage &message);

class FakeUi : public UserInterface {
public:
    // --- script ---
    std::deque<std::optional<std::string>> openAnswers;  // chooseOpenPath, in order
    std::deque<std::optional<std::string>> saveAnswers;  // chooseSavePath, in order
    std::deque<MessageAnswer> messageAnswers;            // message, in order
    int fader = 0;                                       // faderPosition()
    std::map<WindowId, TwipsPoint> positions;            // windowPosition()
    GdiDC *processingSurface = nullptr;                  // showProcessingWindow()
    // Called when the program asks for a redraw of the monitor.
    std::function<void()> onRedrawMonitor;

    // --- record ---
    std::vector<std::string> calls;
    std::vector<ShownMessage> messages;
    std::vector<FileDialogSetup> openDialogs, saveDialogs;
    std::vector<std::string> captions;
    std::map<ToolButton, bool> buttons;
    std::vector<std::string> playerCommands;  // "Open <path>", "Close", "Stop"
    bool playerHolds = false;
    std::string playerFile;
    std::vector<bool> sectionControls;
    std::map<Display, std::string> displays;
    std::map<Knob, std::pair<int, int>> knobRanges;
    std::map<Knob, int> knobPositions;
    std::vector<bool> knobsVisible;
    std::optional<bool> gainToggleDown;
    std::optional<bool> gainLamp;
    std::vector<bool> busy;  // true for busyOn, false for busyOff
    int processingShown = 0, processingClosed = 0;
    int redraws = 0, relabels = 0, beeps = 0, helpClosed = 0;  // relabels: showFrequencyLabels
    std::array<std::string, 11> frequencyLabels;               // the texts shown last
    std::vector<std::string> clipboard;                        // putOnClipboard, in order
    std::vector<InformationValues> information;
    std::vector<spectrum::Spectrum> spectra;          // showSpectrum, in order
    std::vector<spectrum::Spectrum> afterSpectra;     // showAfterSpectrum, in order
    std::vector<std::thread::id> spectrumThreads;     // the thread of each showSpectrum
    std::optional<bool> spectrumAxis, spectrumShown;  // what was set last
    struct ClipForecastShown {
        std::string text;
        bool clips = false;
        bool operator==(const ClipForecastShown &) const = default;
    };
    std::vector<ClipForecastShown> clipForecasts;  // showClipForecast, in order
    std::vector<std::thread::id> clipForecastThreads;
    std::optional<bool> safeLevelEnabled;  // what was set last

    [[nodiscard]] std::string caption() const { return captions.empty() ? std::string() : captions.back(); }
    [[nodiscard]] bool enabled(ToolButton b) const;
    void clearRecord();

    // The posted tasks. runPosted waits up to `timeout` for one and runs it
    // on the calling thread; runPostedNow runs those already queued and
    // says how many; waitForPosted only waits for one to be queued.
    static constexpr std::chrono::seconds kPostWait{20};
    [[nodiscard]] bool runPosted(std::chrono::milliseconds timeout = kPostWait);
    std::size_t runPostedNow();
    [[nodiscard]] bool waitForPosted(std::chrono::milliseconds timeout = kPostWait);
    [[nodiscard]] std::size_t postedCount();

    MessageAnswer message(std::string_view text, std::string_view title, MessageIcon icon,
                          MessageButtons buttons) override;
    void beep() override;
    void putOnClipboard(std::string_view text) override;
    std::optional<std::string> chooseOpenPath(const FileDialogSetup &dialog) override;
    std::optional<std::string> chooseSavePath(const FileDialogSetup &dialog) override;
    void setCaption(std::string_view caption) override;
    void setToolButtonEnabled(ToolButton button, bool enabled) override;
    void busyOn() override;
    void busyOff() override;
    void closeHelp() override;
    bool playerHoldsFile() override;
    void playerOpen(const std::string &path) override;
    void playerClose() override;
    void playerStop() override;
    void setSectionControlsEnabled(bool enabled) override;
    void setDisplay(Display display, std::string_view text) override;
    void setKnobRange(Knob knob, int minimum, int maximum) override;
    void setKnobPosition(Knob knob, int position) override;
    void setKnobsVisible(bool visible) override;
    void setGainRangeToggle(bool down) override;
    void setGainRangeLamp(bool on) override;
    int faderPosition() override;
    void setFaderPosition(int position) override;  // sets `fader`
    GdiDC *showProcessingWindow() override;
    void closeProcessingWindow() override;
    void redrawMonitor() override;
    void showFrequencyLabels(const std::array<std::string, 11> &texts) override;
    void showInformation(const InformationValues &values) override;
    TwipsPoint windowPosition(WindowId window) override;
    void showSpectrum(const spectrum::Spectrum &spectrum) override;
    void showAfterSpectrum(const spectrum::Spectrum &spectrum) override;
    void setSpectrumAxis(bool logarithmic) override;
    void setSpectrumShown(bool shown) override;
    void showClipForecast(std::string_view text, bool clips) override;
    void setSafeLevelEnabled(bool enabled) override;
    void post(std::function<void()> task) override;

private:
    std::mutex postedMutex_;
    std::condition_variable postedChanged_;
    std::deque<std::function<void()>> posted_;
};

[[nodiscard]] const char *name(ToolButton button);
[[nodiscard]] const char *name(Display display);
[[nodiscard]] const char *name(Knob knob);

}  // namespace velmora::test
