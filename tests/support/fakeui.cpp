// SPDX-License-Identifier: GPL-3.0-or-later
// fakeui.cpp - the scripted user interface.
#include "fakeui.h"

namespace velmora::test {

// Without a newline, find gives npos and substr keeps the whole text. Title, icon and buttons are
// carried over, so the result can still be compared as a complete message.
ShownMessage firstLineOf(const ShownMessage &message) {
    ShownMessage first = message;
    first.text = message.text.substr(0, message.text.find('\n'));
    return first;
}

std::vector<ShownMessage> firstLinesOf(const std::vector<ShownMessage> &messages) {
    std::vector<ShownMessage> first;
    for (const ShownMessage &m : messages) first.push_back(firstLineOf(m));
    return first;
}

// Returns everything after the first newline, not just one line: "a\nb\nc" gives "b\nc". A text
// without a newline and one that ends at its first newline both give an empty string.
std::string secondLineOf(const ShownMessage &message) {
    const std::size_t end = message.text.find('\n');
    return end == std::string::npos ? std::string() : message.text.substr(end + 1);
}

// These words become part of the entries in the call record, so changing one changes what tests
// have to compare with. Without a default case, a compiler can warn when a new enumerator is not
// handled.
const char *name(ToolButton button) {
    switch (button) {
        case ToolButton::save:
            return "save";
        case ToolButton::saveAs:
            return "saveAs";
        case ToolButton::undo:
            return "undo";
        case ToolButton::redo:
            return "redo";
        case ToolButton::info:
            return "info";
        case ToolButton::monitor:
            return "monitor";
        case ToolButton::process:
            return "process";
    }
    return "?";
}

const char *name(Display display) {
    switch (display) {
        case Display::frequency:
            return "frequency";
        case Display::bandWidth:
            return "bandWidth";
        case Display::gain:
            return "gain";
        case Display::level:
            return "level";
    }
    return "?";
}

const char *name(Knob knob) {
    switch (knob) {
        case Knob::frequency:
            return "frequency";
        case Knob::bandWidth:
            return "bandWidth";
        case Knob::gain:
            return "gain";
    }
    return "?";
}

// A button the program has never set counts as disabled. Using find keeps the query from adding an
// entry to the map.
bool FakeUi::enabled(ToolButton b) const {
    const auto found = buttons.find(b);
    return found != buttons.end() && found->second;
}

// Forgets what has happened so far so that a test can look at the next step alone. The queued
// answers, the current button, display, knob, fader and player states, and the posted tasks all
// stay.
void FakeUi::clearRecord() {
    calls.clear();
    messages.clear();
    openDialogs.clear();
    saveDialogs.clear();
    captions.clear();
    playerCommands.clear();
    sectionControls.clear();
    knobsVisible.clear();
    busy.clear();
    information.clear();
    spectra.clear();
    spectrumThreads.clear();
    clipboard.clear();
    processingShown = processingClosed = redraws = relabels = beeps = helpClosed = 0;
}

// Answers come from the queue in order. Once it is empty, a box with only an OK button gets OK and
// any other gets cancel, so a question the test did not foresee is not agreed to.
MessageAnswer FakeUi::message(std::string_view text, std::string_view title, MessageIcon icon,
                              MessageButtons buttonSet) {
    messages.push_back({std::string(text), std::string(title), icon, buttonSet});
    calls.push_back("message " + std::string(text) + " | " + std::string(title));
    if (!messageAnswers.empty()) {
        const MessageAnswer answer = messageAnswers.front();
        messageAnswers.pop_front();
        return answer;
    }
    return buttonSet == MessageButtons::ok ? MessageAnswer::ok : MessageAnswer::cancel;
}

void FakeUi::beep() {
    ++beeps;
    calls.emplace_back("beep");
}

void FakeUi::putOnClipboard(std::string_view text) {
    clipboard.emplace_back(text);
    calls.emplace_back("putOnClipboard");
}

namespace {
// There are two ways to play a cancelled dialog: leave the queue empty, or queue a nullopt. The
// second allows a cancel to come between two real answers.
std::optional<std::string> next(std::deque<std::optional<std::string>> &queue) {
    if (queue.empty()) return std::nullopt;
    std::optional<std::string> answer = queue.front();
    queue.pop_front();
    return answer;
}
}  // namespace

std::optional<std::string> FakeUi::chooseOpenPath(const FileDialogSetup &dialog) {
    // The request is kept before the answer is taken, so a cancelled dialog is recorded too.
    openDialogs.push_back(dialog);
    calls.push_back("open dialog " + dialog.title);
    return next(openAnswers);
}

std::optional<std::string> FakeUi::chooseSavePath(const FileDialogSetup &dialog) {
    saveDialogs.push_back(dialog);
    calls.push_back("save dialog " + dialog.title);
    return next(saveAnswers);
}

void FakeUi::setCaption(std::string_view text) {
    captions.emplace_back(text);
    calls.push_back("caption " + std::string(text));
}

// The map holds the latest state, which enabled() reads, while the call record holds the history.
// Setting the same state twice therefore leaves two entries.
void FakeUi::setToolButtonEnabled(ToolButton button, bool on) {
    buttons[button] = on;
    calls.push_back(std::string("button ") + name(button) + (on ? " on" : " off"));
}

void FakeUi::busyOn() {
    busy.push_back(true);
    calls.emplace_back("busyOn");
}

void FakeUi::busyOff() {
    busy.push_back(false);
    calls.emplace_back("busyOff");
}

void FakeUi::closeHelp() {
    ++helpClosed;
    calls.emplace_back("closeHelp");
}

bool FakeUi::playerHoldsFile() {
    return playerHolds;
}

void FakeUi::playerOpen(const std::string &path) {
    playerHolds = true;
    playerFile = path;
    playerCommands.push_back("Open " + path);
    calls.push_back("player Open " + path);
}

void FakeUi::playerClose() {
    playerHolds = false;
    playerCommands.emplace_back("Close");
    calls.emplace_back("player Close");
}

// Stopping does not let go of the file: playerHoldsFile still gives true until playerClose.
void FakeUi::playerStop() {
    playerCommands.emplace_back("Stop");
    calls.emplace_back("player Stop");
}

void FakeUi::setSectionControlsEnabled(bool on) {
    sectionControls.push_back(on);
    calls.push_back(std::string("section controls ") + (on ? "on" : "off"));
}

void FakeUi::setDisplay(Display display, std::string_view text) {
    displays[display] = std::string(text);
    // The quotes make leading blanks visible, as in display frequency ' 1000'.
    calls.push_back(std::string("display ") + name(display) + " '" + std::string(text) + "'");
}

void FakeUi::setKnobRange(Knob knob, int minimum, int maximum) {
    knobRanges[knob] = {minimum, maximum};
    calls.push_back(std::string("knob range ") + name(knob) + " " + std::to_string(minimum) + " " +
                    std::to_string(maximum));
}

void FakeUi::setKnobPosition(Knob knob, int position) {
    knobPositions[knob] = position;
    calls.push_back(std::string("knob position ") + name(knob) + " " + std::to_string(position));
}

void FakeUi::setKnobsVisible(bool visible) {
    knobsVisible.push_back(visible);
    calls.push_back(std::string("knobs ") + (visible ? "shown" : "hidden"));
}

void FakeUi::setGainRangeToggle(bool down) {
    gainToggleDown = down;
    calls.push_back(std::string("gain toggle ") + (down ? "down" : "up"));
}

void FakeUi::setGainRangeLamp(bool on) {
    gainLamp = on;
    calls.push_back(std::string("gain lamp ") + (on ? "on" : "off"));
}

// Reading the fader leaves no entry in the call record, so how often the program asks does not
// affect comparisons of that record.
int FakeUi::faderPosition() {
    return fader;
}

void FakeUi::setFaderPosition(int position) {
    fader = position;
    calls.push_back("setFaderPosition " + std::to_string(position));
}

// Hands out whatever surface the test has set, and keeps no count of whether a window is still
// open. Tests compare the shown and closed counters instead.
GdiDC *FakeUi::showProcessingWindow() {
    ++processingShown;
    calls.emplace_back("processing shown");
    return processingSurface;
}

void FakeUi::closeProcessingWindow() {
    ++processingClosed;
    calls.emplace_back("processing closed");
}

void FakeUi::redrawMonitor() {
    ++redraws;
    calls.emplace_back("redraw monitor");
    // The hook runs after the count and the record are updated, so it sees this redraw included.
    // It is tested first because calling an empty std::function throws.
    if (onRedrawMonitor) onRedrawMonitor();
}

// The counter grows with every call, but only the latest set of eleven texts is kept.
void FakeUi::showFrequencyLabels(const std::array<std::string, 11> &texts) {
    ++relabels;
    frequencyLabels = texts;
    calls.emplace_back("relabel monitor");
}

void FakeUi::showInformation(const InformationValues &values) {
    information.push_back(values);
    calls.emplace_back("information");
}

// A window without a scripted position gets a default point, and asking does not create an entry
// for it.
TwipsPoint FakeUi::windowPosition(WindowId window) {
    const auto found = positions.find(window);
    return found != positions.end() ? found->second : TwipsPoint{};
}

void FakeUi::showSpectrum(const spectrum::Spectrum &spectrum) {
    // The caller's thread is noted so that a test can check which thread the program reports from.
    // The entries of this list and of spectra match by index until the record is cleared.
    spectrumThreads.push_back(std::this_thread::get_id());
    spectra.push_back(spectrum);
    calls.push_back(spectrum.empty() ? "showSpectrum none" : "showSpectrum");
}

// Unlike showSpectrum, this adds nothing to the call record, so tests have to look at
// afterSpectra.
void FakeUi::showAfterSpectrum(const spectrum::Spectrum &spectrum) {
    afterSpectra.push_back(spectrum);
}

void FakeUi::setSpectrumAxis(bool logarithmic) {
    spectrumAxis = logarithmic;
    calls.push_back(logarithmic ? "setSpectrumAxis log" : "setSpectrumAxis linear");
}

void FakeUi::setSpectrumShown(bool shown) {
    spectrumShown = shown;
    calls.push_back(shown ? "setSpectrumShown on" : "setSpectrumShown off");
}

// The record gets only the name of the call. The text and the clipping flag are found in
// clipForecasts, at the same index as the thread in the list beside it.
void FakeUi::showClipForecast(std::string_view text, bool clips) {
    clipForecasts.push_back({std::string(text), clips});
    clipForecastThreads.push_back(std::this_thread::get_id());
    calls.push_back("showClipForecast");
}

void FakeUi::setSafeLevelEnabled(bool enabled) {
    safeLevelEnabled = enabled;
    calls.push_back(enabled ? "setSafeLevelEnabled on" : "setSafeLevelEnabled off");
}

// May be called from a worker thread. The task is only stored, and it runs when the test calls
// runPosted, on the test's own thread.
void FakeUi::post(std::function<void()> task) {
    {
        const std::lock_guard lock(postedMutex_);
        posted_.push_back(std::move(task));
    }
    // The lock has been released by now, so a woken waiter can take it straight away.
    postedChanged_.notify_all();
}

// Waits for a task without taking it. It returns at once if one is already queued and gives false
// when the time runs out. The condition is checked again after each wake-up, so a spurious one
// does no harm.
bool FakeUi::waitForPosted(std::chrono::milliseconds timeout) {
    std::unique_lock lock(postedMutex_);
    return postedChanged_.wait_for(lock, timeout, [this] { return !posted_.empty(); });
}

// Runs exactly one task, the oldest, or gives false if none arrives in time. The task is moved out
// and removed from the queue under the lock, then called without it.
bool FakeUi::runPosted(std::chrono::milliseconds timeout) {
    std::function<void()> task;
    {
        std::unique_lock lock(postedMutex_);
        if (!postedChanged_.wait_for(lock, timeout, [this] { return !posted_.empty(); })) return false;
        task = std::move(posted_.front());
        posted_.pop_front();
    }
    task();  // unlocked: the task may post again
    return true;
}

std::size_t FakeUi::runPostedNow() {
    // Tasks posted by the tasks themselves are run and counted too: one task that posts a second
    // gives 2. A task that always posts itself again would keep this loop going for ever.
    std::size_t ran = 0;
    while (postedCount() > 0 && runPosted(std::chrono::milliseconds(0))) ++ran;
    return ran;
}

// The lock is needed even for a size, since another thread may be adding a task. The number can be
// out of date as soon as it is returned.
std::size_t FakeUi::postedCount() {
    const std::lock_guard lock(postedMutex_);
    return posted_.size();
}

}  // namespace velmora::test
