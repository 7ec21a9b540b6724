// SPDX-License-Identifier: GPL-3.0-or-later
// windowsession.h - a program session on temporary folders behind a
// recording user interface, for a secondary window tested on its own: the
// interface hands the monitor's and the information window's calls on to
// the open windows, as the real one does.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include <QPointer>

#include "fakeui.h"
#include "frequencylevelslayer.h"
#include "frminfo.h"
#include "frmmonitor.h"
#include "session/program.h"
#include "testfiles.h"

namespace velmora::test {

class WindowsUi : public FakeUi {
public:
    void redrawMonitor() override;
    void showFrequencyLabels(const std::array<std::string, 11> &texts) override;
    void showInformation(const InformationValues &values) override;
    TwipsPoint windowPosition(WindowId window) override;
    void showSpectrum(const spectrum::Spectrum &spectrum) override;
    void showAfterSpectrum(const spectrum::Spectrum &spectrum) override;
    void setSpectrumAxis(bool logarithmic) override;
    void setSpectrumShown(bool shown) override;
    // Queued on the application, as the real user interface does.
    void post(std::function<void()> task) override;

    QPointer<frmMonitor> monitor;  // the open windows, null when closed
    QPointer<frmInfo> info;
};

// A program on temporary folders with one sound file open.
class Session {
public:
    explicit Session(std::int32_t sampleRate = 44100, int frames = 2000);
    ~Session();  // windows still open go before the program they call
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    WindowsUi ui;
    std::time_t now = 1766400000;  // what the program's clock reads
    Program &program() { return *program_; }
    const std::string &soundPath() const { return soundPath_; }

    // Creates and shows the monitor as the tool window's button does, and
    // waits until it is the active window.
    frmMonitor *openMonitor();

private:
    TempFolder folder_;
    std::string soundPath_;
    std::unique_ptr<Program> program_;
};

}  // namespace velmora::test
