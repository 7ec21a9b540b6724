/*
 * Runs a real program against a recording user interface while the monitor and information windows
 * are real widgets. The drawing and labelling calls are first recorded by FakeUi and then passed
 * to the matching window if one is open. A session makes its folders and tone file, starts the
 * program and opens the file through a queued dialog answer, so it is ready for use once
 * constructed. The monitor is entered in the interface before the program hears of it, and windows
 * are destroyed before the program they refer to.
 */
#include "windowstestkit.h"

#include <cmath>
#include <fstream>
#include <numbers>
#include <stdexcept>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTest>

namespace velmora::test {

void WindowsUi::redrawMonitor() {
    FakeUi::redrawMonitor();
    if (monitor) {
        monitor->redraw();
    }
}

void WindowsUi::showFrequencyLabels(const std::array<std::string, 11> &texts) {
    FakeUi::showFrequencyLabels(texts);
    if (monitor) {
        monitor->showFrequencyLabels(texts);
    }
}

void WindowsUi::showInformation(const InformationValues &values) {
    FakeUi::showInformation(values);
    if (info) {
        info->setValues(values);
    }
}

// Qt gives pixels and the program wants twips, 15 to a pixel at 96 dpi, so a monitor at x 100
// reports 1500. Other windows, or a closed monitor, get the scripted position.
TwipsPoint WindowsUi::windowPosition(WindowId window) {
    if (window == WindowId::monitor && monitor) {
        return {monitor->x() * 15, monitor->y() * 15};
    }
    return FakeUi::windowPosition(window);
}

void WindowsUi::showSpectrum(const spectrum::Spectrum &spectrum) {
    FakeUi::showSpectrum(spectrum);
    if (!monitor) return;
    if (spectrum.empty())
        monitor->spectrumLayer()->clear();
    else
        monitor->spectrumLayer()->setLongTerm(spectrum);
}

void WindowsUi::setSpectrumAxis(bool logarithmic) {
    FakeUi::setSpectrumAxis(logarithmic);
    if (monitor) monitor->spectrumLayer()->setLogarithmic(logarithmic);
}

void WindowsUi::setSpectrumShown(bool shown) {
    FakeUi::setSpectrumShown(shown);
    if (monitor) monitor->spectrumLayer()->setShown(shown);
}

// The queued connection runs the task later, in the application's thread, even when the caller is
// already there. FakeUi's own queue stays empty, so tests must process events instead of calling
// runPosted.
void WindowsUi::post(std::function<void()> task) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
}

namespace {

// The lowest byte goes first: 44100 is 0xAC44 and is written as 44 AC.
void putLittleEndian(std::ofstream &out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.put(static_cast<char>((value >> (8 * i)) & 0xFFu));
    }
}

}  // namespace

void writeToneFile(const std::string &path, std::int32_t sampleRate, int frames) {
    std::ofstream out(path, std::ios::binary);
    const auto dataBytes = static_cast<std::uint32_t>(frames) * 2u;
    const auto rate = static_cast<std::uint32_t>(sampleRate);
    out.write("RIFF", 4);
    // The size counts what follows this field: 36 header bytes plus the data. For 2000 frames that
    // is 36 + 4000 = 4036.
    putLittleEndian(out, 36u + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    putLittleEndian(out, 16, 4);
    putLittleEndian(out, 1, 2);  // PCM
    putLittleEndian(out, 1, 2);  // mono
    putLittleEndian(out, rate, 4);
    putLittleEndian(out, rate * 2u, 4);  // bytes per second
    putLittleEndian(out, 2, 2);          // block size
    putLittleEndian(out, 16, 2);
    out.write("data", 4);
    putLittleEndian(out, dataBytes, 4);
    for (int n = 0; n < frames; ++n) {
        const double phase = 2.0 * std::numbers::pi * 1000.0 * n / sampleRate;
        const auto sample = static_cast<std::int16_t>(std::lround(3000.0 * std::sin(phase)));
        // The cast to unsigned keeps the two's complement bits, so -1 is written as FF FF.
        putLittleEndian(out, static_cast<std::uint16_t>(sample), 2);
    }
    // A stream error persists, so this one test also catches a file that could not be opened.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

Session::Session(std::int32_t sampleRate, int frames) {
    if (!folder_.isValid()) {
        throw std::runtime_error("no temporary folder");
    }
    const std::filesystem::path root = folder_.path().toStdString();
    std::filesystem::create_directories(root / "config");
    std::filesystem::create_directories(root / "cache");
    std::filesystem::create_directories(root / "sounds");
    soundPath_ = (root / "sounds" / "TONE.WAV").string();
    writeToneFile(soundPath_, sampleRate, frames);

    ProgramEnvironment environment;
    environment.configDir = root / "config";
    environment.cacheDir = root / "cache";
    environment.libraryDirs = {VELMORA_TEST_LIBRARY_DIR};
    // The clock reads the member at each call, so a test can move the time after the program is
    // built.
    environment.clock = [this] { return now; };
    program_ = std::make_unique<Program>(ui, environment);

    ScreenMetrics metrics;
    metrics.screenWidth = 1024 * 15;
    metrics.screenHeight = 768 * 15;
    metrics.toolWidth = 6000;
    metrics.toolHeight = 1500;
    metrics.equaliserWidth = 2700;
    program_->startUp(metrics);

    // The answer must be queued before openFile asks for it, since an empty queue counts as a
    // cancelled dialog.
    ui.openAnswers.push_back(soundPath_);
    program_->openFile();
}

// Pending deferred deletions run first, so windows already on their way out turn the pointers null
// and the deletes then do nothing. Those still open go here, while the program still exists.
Session::~Session() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete ui.monitor.data();
    delete ui.info.data();
}

frmMonitor *Session::openMonitor() {
    auto *window = new frmMonitor(*program_);
    ui.monitor = window;
    window->show();
    program_->monitorOpened();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) {
        throw std::runtime_error("the monitor did not become active");
    }
    QCoreApplication::processEvents();
    return window;
}

}  // namespace velmora::test
