// windowstestkit.h - what the secondary windows' tests share: a user interface
// that records what the program tells it and hands the monitor's and the
// information window's calls on to the open windows (as the real one does), a
// small sound-file writer, and a program session on temporary folders.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QTemporaryDir>

#include "frminfo.h"
#include "frmmonitor.h"
#include "program.h"
#include "userinterface.h"

namespace velmora::test {

struct ShownMessage {
    std::string text;
    std::string title;
    MessageIcon icon;
    MessageButtons buttons;
};

class WindowsUi : public UserInterface {
public:
    MessageAnswer message(std::string_view text, std::string_view title, MessageIcon icon,
                          MessageButtons buttons) override;
    void beep() override { ++beeps; }
    std::optional<std::string> chooseOpenPath(const FileDialogSpec &) override { return openPath; }
    std::optional<std::string> chooseSavePath(const FileDialogSpec &) override { return std::nullopt; }
    void setCaption(std::string_view) override {}
    void setToolButtonEnabled(ToolButton, bool) override {}
    void busyOn() override {}
    void busyOff() override {}
    void closeHelp() override {}
    bool playerHoldsFile() override { return false; }
    void playerOpen(const std::string &) override {}
    void playerClose() override {}
    void playerStop() override {}
    void setSectionControlsEnabled(bool) override {}
    void setDisplay(Display display, std::string_view text) override { displays[display] = text; }
    void setKnobRange(Knob, int, int) override {}
    void setKnobPosition(Knob knob, int position) override { knobPositions[knob] = position; }
    void setKnobsVisible(bool) override {}
    void setGainRangeToggle(bool) override {}
    void setGainRangeLamp(bool) override {}
    int faderPosition() override { return 0; }
    GdiDC *showProcessingWindow() override { return nullptr; }
    void closeProcessingWindow() override {}
    void redrawMonitor() override;
    void relabelMonitor() override;
    void showInformation(const InformationValues &values) override;
    TwipsPoint windowPosition(WindowId window) override;

    std::optional<std::string> openPath;   // what the open dialog answers
    std::vector<ShownMessage> messages;
    int beeps = 0;
    std::map<Display, std::string> displays;
    std::map<Knob, int> knobPositions;
    int redraws = 0;      // redrawMonitor calls
    int relabels = 0;     // relabelMonitor calls
    int informationFillings = 0;
    InformationValues lastInformation;
    QPointer<frmMonitor> monitor;   // the open windows, null when closed
    QPointer<frmInfo> info;
};

// Writes a 16-bit mono sound file with a canonical header: a quiet sine.
void writeToneFile(const std::string &path, std::int32_t sampleRate, int frames);

// A program on temporary folders with one sound file open.
class Session {
public:
    explicit Session(std::int32_t sampleRate = 44100, int frames = 2000);
    ~Session();   // windows still open go before the program they call
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    WindowsUi ui;
    Program &program() { return *program_; }
    const std::string &soundPath() const { return soundPath_; }

    // Creates and shows the monitor as the tool window's button does, and
    // waits until it is the active window.
    frmMonitor *openMonitor();

private:
    QTemporaryDir folder_;
    std::string soundPath_;
    std::unique_ptr<Program> program_;
};

}  // namespace velmora::test
