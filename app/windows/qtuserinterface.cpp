// SPDX-License-Identifier: GPL-3.0-or-later
#include "qtuserinterface.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QMetaObject>
#include <QSignalBlocker>
#include <QWindow>

#include <utility>

#include "dialogs.h"
#include "frequencylevelslayer.h"
#include "frmaudition.h"
#include "frminfo.h"
#include "frmmonitor.h"
#include "frmpar.h"
#include "frmpct.h"
#include "frmtool.h"
#include "helpviewer.h"
#include "knob.h"
#include "look.h"
#include "playerstrip.h"
#include "session/program.h"

using velmora::ui::fromProgram;

namespace {

// Converts both coordinates, so that windowPosition reports a live window in the same unit as the
// saved position it falls back on.
velmora::TwipsPoint twipsOf(const QPoint &point) {
    return {velmora::ui::twips(point.x()), velmora::ui::twips(point.y())};
}

}  // namespace

// The dialogs are kept by reference and must outlive this object.
QtUserInterface::QtUserInterface(velmora::ui::Dialogs &dialogs, QString helpFile)
    : dialogs_(dialogs), helpFile_(std::move(helpFile)) {}

// closeSecondaryWindows leaves the help viewer alone, so it is deleted here; the QPointer makes
// that a delete of null when the viewer has already gone. The override cursor belongs to the whole
// application and would outlast this object if a busy spell were still on.
QtUserInterface::~QtUserInterface() {
    closeSecondaryWindows();
    delete help_;
    if (busy_) QApplication::restoreOverrideCursor();
}

// Only raw pointers are kept, so detachWindows has to run before the tool and equaliser windows
// are destroyed. Until attach is called, the calls meant for these windows do nothing.
void QtUserInterface::attach(velmora::Program &program, frmTool &tool, frmPar &equaliser) {
    program_ = &program;
    tool_ = &tool;
    equaliser_ = &equaliser;
}

void QtUserInterface::attachAuditionWindow(frmAudition *window) {
    // Stored before the program is told, because the program may answer through showClipForecast,
    // which needs audition_. Attach the program first, or it is not told about the window at all.
    audition_ = window;
    if (window && program_) program_->auditionWindowMade();
}

// program_ stays set, so windowPosition can still answer with saved positions after the windows
// are detached. The help viewer is not closed here.
void QtUserInterface::detachWindows() {
    closeSecondaryWindows();
    processing_.reset();
    tool_ = nullptr;
    equaliser_ = nullptr;
}

// The parent for message boxes and file dialogs: the tool window stands in when no window of the
// application is active, and after detachWindows the result may be null.
QWidget *QtUserInterface::activeWindow() const {
    if (QWidget *active = QApplication::activeWindow()) return active;
    return tool_;
}

frmMonitor *QtUserInterface::monitor() const {
    return monitor_;
}

frmInfo *QtUserInterface::info() const {
    return info_;
}

HelpViewer *QtUserInterface::help() const {
    return help_;
}

void QtUserInterface::openInformationWindow() {
    if (!program_) return;
    if (!info_) {
        info_ = new frmInfo(*program_);
        // Closing destroys the window and the QPointer turns null, so the next opening builds a
        // new one.
        info_->setAttribute(Qt::WA_DeleteOnClose);
        // The values may have arrived while the window was closed; showInformation keeps the
        // latest for this moment.
        info_->setValues(information_);
    }
    velmora::ui::showInFront(*info_);
}

void QtUserInterface::openMonitorWindow() {
    if (!program_) return;
    // Noted before monitor_ is set, since afterwards a new monitor could not be told from one
    // merely brought to the front.
    const bool opening = !monitor_;
    if (opening) monitor_ = new frmMonitor(*program_);
    velmora::ui::showInFront(*monitor_);
    // Told only for a new monitor and only once monitor_ is set, so whatever the program sends
    // back finds the window.
    if (opening) program_->monitorOpened();
}

void QtUserInterface::openHelp() {
    if (!help_) {
        help_ = new HelpViewer(helpFile_);
        // Connected once for each viewer made, so showing the help again does not make one click
        // on the link emit the signal twice.
        connect(help_, &HelpViewer::auditionRequested, this, &QtUserInterface::auditionRequested);
    }
    help_->showTopic(kHelpContext);
}

void QtUserInterface::closeSecondaryWindows() {
    if (info_) info_->close();
    if (monitor_) monitor_->close();
    // close() on the information window only schedules its deletion; these deletes destroy both
    // windows now, without waiting for the event loop. A window that has already gone leaves a
    // null QPointer, which is harmless to delete.
    delete info_;
    delete monitor_;
}

velmora::MessageAnswer QtUserInterface::message(std::string_view text, std::string_view title,
                                                velmora::MessageIcon icon, velmora::MessageButtons buttons) {
    return dialogs_.message(activeWindow(), text, title, icon, buttons);
}

void QtUserInterface::beep() {
    dialogs_.beep();
}

void QtUserInterface::putOnClipboard(std::string_view text) {
    // The length is passed along because a string_view need not end in a null character.
    QGuiApplication::clipboard()->setText(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

std::optional<std::string> QtUserInterface::chooseOpenPath(const velmora::FileDialogSetup &dialog) {
    return dialogs_.openPath(activeWindow(), dialog);
}

std::optional<std::string> QtUserInterface::chooseSavePath(const velmora::FileDialogSetup &dialog) {
    return dialogs_.savePath(activeWindow(), dialog);
}

void QtUserInterface::setCaption(std::string_view caption) {
    if (tool_) tool_->setWindowTitle(fromProgram(caption));
}

void QtUserInterface::setToolButtonEnabled(velmora::ToolButton button, bool enabled) {
    if (tool_) tool_->setButtonEnabled(button, enabled);
}

void QtUserInterface::busyOn() {
    // Qt stacks override cursors. Pushing only on the change to busy means two calls of busyOn
    // still need just one busyOff to bring the normal cursor back.
    if (!busy_) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    busy_ = true;
    if (tool_) tool_->setLamp(true);
}

void QtUserInterface::busyOff() {
    // Pops only a cursor that busyOn pushed, so a surplus call does not remove somebody else's.
    if (busy_) QApplication::restoreOverrideCursor();
    busy_ = false;
    if (tool_) tool_->setLamp(false);
}

void QtUserInterface::closeHelp() {
    if (help_) help_->close();
}

bool QtUserInterface::playerHoldsFile() {
    return tool_ && tool_->player()->holdsFile();
}

void QtUserInterface::playerOpen(const std::string &path) {
    if (tool_) tool_->player()->open(fromProgram(path));
}

void QtUserInterface::playerClose() {
    if (tool_) tool_->player()->close();
}

void QtUserInterface::playerStop() {
    if (tool_) tool_->player()->stop();
}

void QtUserInterface::setSectionControlsEnabled(bool enabled) {
    if (equaliser_) equaliser_->setSectionControlsEnabled(enabled);
}

void QtUserInterface::setDisplay(velmora::Display display, std::string_view text) {
    if (equaliser_) equaliser_->setDisplay(display, fromProgram(text));
}

void QtUserInterface::setKnobRange(velmora::Knob knob, int minimum, int maximum) {
    if (equaliser_) equaliser_->setKnobRange(knob, minimum, maximum);
}

void QtUserInterface::setKnobPosition(velmora::Knob knob, int position) {
    if (!equaliser_) return;
    // The knob's Change report would call back into the handler that is setting
    // it; the program applies the Change itself, after the position is set.
    const QSignalBlocker quiet(equaliser_->knob(knob));
    equaliser_->setKnobPosition(knob, position);
}

void QtUserInterface::setKnobsVisible(bool visible) {
    if (equaliser_) equaliser_->setKnobsVisible(visible);
}

void QtUserInterface::setGainRangeToggle(bool down) {
    if (equaliser_) equaliser_->setGainRangeToggle(down);
}

void QtUserInterface::setGainRangeLamp(bool on) {
    if (equaliser_) equaliser_->setGainRangeLamp(on);
}

int QtUserInterface::faderPosition() {
    return equaliser_ ? equaliser_->faderPosition() : 0;
}

void QtUserInterface::setFaderPosition(int position) {
    if (equaliser_) equaliser_->setFaderPosition(position);
}

// The window is made for the first call and reused until closeProcessingWindow destroys it; the
// returned surface comes from that window, so use it only until then.
GdiDC *QtUserInterface::showProcessingWindow() {
    if (!processing_) processing_ = std::make_unique<frmPct>();
    processing_->showForRun();
    emit processingShown();
    return processing_->progressSurface();
}

void QtUserInterface::closeProcessingWindow() {
    if (!processing_) return;
    // Emitted while processing_ is still set, so a directly connected slot can still reach the
    // window through processingWindow().
    emit processingClosing();
    processing_->allowClose();
    processing_->close();
    processing_.reset();
}

void QtUserInterface::redrawMonitor() {
    if (monitor_) monitor_->redraw();
}

void QtUserInterface::showFrequencyLabels(const std::array<std::string, 11> &texts) {
    if (monitor_) monitor_->showFrequencyLabels(texts);
}

void QtUserInterface::showAfterSpectrum(const velmora::spectrum::Spectrum &spectrum) {
    if (SpectrumLayer *layer = spectrumLayer()) layer->setAfter(spectrum);
}

// The spectrum calls all ask here first, so what they bring is dropped while the monitor is closed
// and is not kept for later.
SpectrumLayer *QtUserInterface::spectrumLayer() const {
    return monitor_ ? monitor_->spectrumLayer() : nullptr;
}

// An empty spectrum clears through clear(), where showHeardSpectrum uses clearShortTerm() and
// leaves the rest to the layer.
void QtUserInterface::showSpectrum(const velmora::spectrum::Spectrum &spectrum) {
    SpectrumLayer *layer = spectrumLayer();
    if (!layer) return;
    if (spectrum.empty())
        layer->clear();
    else
        layer->setLongTerm(spectrum);
}

void QtUserInterface::setSpectrumAxis(bool logarithmic) {
    if (SpectrumLayer *layer = spectrumLayer()) layer->setLogarithmic(logarithmic);
}

void QtUserInterface::setSpectrumShown(bool shown) {
    if (SpectrumLayer *layer = spectrumLayer()) layer->setShown(shown);
}

void QtUserInterface::showHeardSpectrum(const velmora::spectrum::Spectrum &spectrum) {
    SpectrumLayer *layer = spectrumLayer();
    if (!layer) return;
    if (spectrum.empty())
        layer->clearShortTerm();
    else
        layer->setShortTerm(spectrum);
}

void QtUserInterface::showClipForecast(std::string_view text, bool clips) {
    if (audition_) audition_->setClipForecast(fromProgram(text), clips);
}

void QtUserInterface::setSafeLevelEnabled(bool enabled) {
    if (audition_) audition_->setSafeLevelEnabled(enabled);
}

void QtUserInterface::post(std::function<void()> task) {
    // Queued even when the caller is already on this object's thread, so the task runs after the
    // current handler has returned to the event loop. Tasks still waiting when this object is
    // destroyed are not run.
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

void QtUserInterface::showInformation(const velmora::InformationValues &values) {
    // Stored whether or not the window is open, because openInformationWindow fills a new window
    // from here.
    information_ = values;
    if (info_) info_->setValues(values);
}

velmora::TwipsPoint QtUserInterface::windowPosition(velmora::WindowId window) {
    switch (window) {
        case velmora::WindowId::tool:
            if (tool_) return twipsOf(tool_->pos());
            break;
        case velmora::WindowId::equaliser:
            if (equaliser_) return twipsOf(equaliser_->pos());
            break;
        case velmora::WindowId::monitor:
            if (monitor_) return twipsOf(monitor_->pos());
            break;
    }
    // Reached when the window is closed or detached, or has no case above; without a program the
    // answer is a default point.
    return program_ ? program_->savedPosition(window) : velmora::TwipsPoint{};
}
