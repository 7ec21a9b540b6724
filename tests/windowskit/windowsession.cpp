// SPDX-License-Identifier: GPL-3.0-or-later
#include "windowsession.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTest>

#include <filesystem>
#include <stdexcept>

#include "look.h"
#include "soundfiles.h"
#include "startedprogram.h"

namespace velmora::test {

// Like the other overrides that draw, this lets the fake base handle the call first and passes it
// on to the real window only while one is set, so a session also works without a monitor.
void WindowsUi::redrawMonitor() {
    FakeUi::redrawMonitor();
    if (monitor) monitor->redraw();
}

void WindowsUi::showFrequencyLabels(const std::array<std::string, 11> &texts) {
    FakeUi::showFrequencyLabels(texts);
    if (monitor) monitor->showFrequencyLabels(texts);
}

void WindowsUi::showInformation(const InformationValues &values) {
    FakeUi::showInformation(values);
    if (info) info->setValues(values);
}

TwipsPoint WindowsUi::windowPosition(WindowId window) {
    // The real window's pixels are converted to twips; without a monitor, or for another window,
    // the fake's position stands.
    if (window == WindowId::monitor && monitor) return {ui::twips(monitor->x()), ui::twips(monitor->y())};
    return FakeUi::windowPosition(window);
}

void WindowsUi::showSpectrum(const spectrum::Spectrum &spectrum) {
    FakeUi::showSpectrum(spectrum);
    if (!monitor) return;
    // An empty spectrum clears the layer instead of being set as a curve.
    if (spectrum.empty())
        monitor->spectrumLayer()->clear();
    else
        monitor->spectrumLayer()->setLongTerm(spectrum);
}

void WindowsUi::showAfterSpectrum(const spectrum::Spectrum &spectrum) {
    FakeUi::showAfterSpectrum(spectrum);
    if (monitor) monitor->spectrumLayer()->setAfter(spectrum);
}

void WindowsUi::setSpectrumAxis(bool logarithmic) {
    FakeUi::setSpectrumAxis(logarithmic);
    if (monitor) monitor->spectrumLayer()->setLogarithmic(logarithmic);
}

void WindowsUi::setSpectrumShown(bool shown) {
    FakeUi::setSpectrumShown(shown);
    if (monitor) monitor->spectrumLayer()->setShown(shown);
}

void WindowsUi::post(std::function<void()> task) {
    // Queued, so the task runs on a later turn of the event loop and not inside this call; a test
    // has to process events to see its effect.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
}

Session::Session(std::int32_t sampleRate, int frames) {
    const std::filesystem::path &root = folder_.path();
    std::filesystem::create_directories(root / "config");
    std::filesystem::create_directories(root / "cache");
    std::filesystem::create_directories(root / "sounds");
    soundPath_ = (root / "sounds" / "TONE.WAV").string();
    writeToneFile(soundPath_, sampleRate, frames);

    ProgramEnvironment environment = testEnvironment(root.string());
    // The clock reads the session's own `now`, so a test moves time by changing that field. The
    // lambda holds `this`, so the session must stay at its address while the program runs.
    environment.clock = [this] { return now; };
    program_ = std::make_unique<Program>(ui, environment);

    ScreenMetrics metrics;
    metrics.screenWidth = ui::twips(1024);
    metrics.screenHeight = ui::twips(768);
    metrics.toolWidth = 6000;
    metrics.toolHeight = 1500;
    metrics.equaliserWidth = 2700;
    program_->startUp(metrics);

    // The answer is queued before openFile asks for a path.
    ui.openAnswers.push_back(soundPath_);
    program_->openFile();
}

Session::~Session() {
    // Windows already due for deferred deletion go first, then those still set are deleted. All
    // this happens before the members are destroyed, as the monitor was built on the program.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete ui.monitor.data();
    delete ui.info.data();
}

frmMonitor *Session::openMonitor() {
    auto *window = new frmMonitor(*program_);
    // Set before monitorOpened, so that what the program draws in response reaches the real
    // window. The session's destructor deletes it if it is still there.
    ui.monitor = window;
    window->show();
    program_->monitorOpened();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) throw std::runtime_error("the monitor did not become active");
    QCoreApplication::processEvents();
    return window;
}

}  // namespace velmora::test
