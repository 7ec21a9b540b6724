// SPDX-License-Identifier: GPL-3.0-or-later
// qtuserinterface.h - the program's user interface on the Qt windows: shows
// what the program asks (captions, enabled states, displays, the busy lamp,
// the player, the processing window) and opens the secondary windows.
//
// Message boxes and file dialogs go through a Dialogs object, which tests
// replace by a script.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

#include "core/userinterface.h"

class HelpViewer;
class frmAudition;
class frmInfo;
class frmMonitor;
class frmPar;
class frmPct;
class frmTool;
class QWidget;
class SpectrumLayer;

namespace velmora {
class Program;
namespace ui {
class Dialogs;
}
}  // namespace velmora

class QtUserInterface : public QObject, public velmora::UserInterface {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 10;

    QtUserInterface(velmora::ui::Dialogs &dialogs, QString helpFile);
    ~QtUserInterface() override;

    // The program and the two windows that live as long as it does.
    void attach(velmora::Program &program, frmTool &tool, frmPar &equaliser);
    void detachWindows();  // the windows are going: nothing more is shown

    // What the tool window opens.
    void openInformationWindow();
    void openMonitorWindow();
    void openHelp();
    void closeSecondaryWindows();  // information and monitor, at the end
    // The audition window, once made: the program tells it the last clip
    // forecast at once and the later ones as they come.
    void attachAuditionWindow(frmAudition *window);
    // The monitor's line of what the audition plays (empty takes it away),
    // while the monitor is open.
    void showHeardSpectrum(const velmora::spectrum::Spectrum &spectrum);

    frmMonitor *monitor() const;  // null when closed
    frmInfo *info() const;        // null when closed
    frmPct *processingWindow() const { return processing_.get(); }
    HelpViewer *help() const;
    bool busy() const { return busy_; }
    const velmora::InformationValues &latestInformation() const { return information_; }

    // UserInterface
    velmora::MessageAnswer message(std::string_view text, std::string_view title, velmora::MessageIcon icon,
                                   velmora::MessageButtons buttons) override;
    void beep() override;
    void putOnClipboard(std::string_view text) override;
    std::optional<std::string> chooseOpenPath(const velmora::FileDialogSetup &dialog) override;
    std::optional<std::string> chooseSavePath(const velmora::FileDialogSetup &dialog) override;
    void setCaption(std::string_view caption) override;
    void setToolButtonEnabled(velmora::ToolButton button, bool enabled) override;
    void busyOn() override;
    void busyOff() override;
    void closeHelp() override;
    bool playerHoldsFile() override;
    void playerOpen(const std::string &path) override;
    void playerClose() override;
    void playerStop() override;
    void setSectionControlsEnabled(bool enabled) override;
    void setDisplay(velmora::Display display, std::string_view text) override;
    void setKnobRange(velmora::Knob knob, int minimum, int maximum) override;
    void setKnobPosition(velmora::Knob knob, int position) override;
    void setKnobsVisible(bool visible) override;
    void setGainRangeToggle(bool down) override;
    void setGainRangeLamp(bool on) override;
    int faderPosition() override;
    void setFaderPosition(int position) override;
    GdiDC *showProcessingWindow() override;
    void closeProcessingWindow() override;
    void redrawMonitor() override;
    void showFrequencyLabels(const std::array<std::string, 11> &texts) override;
    void showSpectrum(const velmora::spectrum::Spectrum &spectrum) override;
    void showAfterSpectrum(const velmora::spectrum::Spectrum &spectrum) override;
    void setSpectrumAxis(bool logarithmic) override;
    void setSpectrumShown(bool shown) override;
    void showClipForecast(std::string_view text, bool clips) override;
    void setSafeLevelEnabled(bool enabled) override;
    void showInformation(const velmora::InformationValues &values) override;
    velmora::TwipsPoint windowPosition(velmora::WindowId window) override;
    // Queued on this object, which lives on the user-interface thread.
    void post(std::function<void()> task) override;

signals:
    void processingShown();    // the processing window is on the screen, the run begins
    void processingClosing();  // the run is over; the window goes next
    void auditionRequested();  // the help page's link to the audition window

private:
    QWidget *activeWindow() const;
    SpectrumLayer *spectrumLayer() const;  // null while the monitor is closed

    velmora::ui::Dialogs &dialogs_;
    QString helpFile_;
    velmora::Program *program_ = nullptr;
    frmTool *tool_ = nullptr;
    frmPar *equaliser_ = nullptr;
    QPointer<frmMonitor> monitor_;
    QPointer<frmInfo> info_;
    QPointer<frmAudition> audition_;
    QPointer<HelpViewer> help_;
    std::unique_ptr<frmPct> processing_;
    velmora::InformationValues information_;
    bool busy_ = false;
};
