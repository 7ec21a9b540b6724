/*
 * Runs the program on a temporary folder and drives it through its own windows, while message
 * boxes and file dialogs take their answers from queues a test fills beforehand. Opening a sound
 * is one chain: a sine is generated, written as a WAV file into the test folder, its path queued
 * as a dialog answer, and the open button clicked. The path has to be queued before the click,
 * because a dialog that finds its queue empty counts as cancelled. The boxes shown are recorded in
 * the same object that holds the answers, so a test can check them afterwards.
 */
#include "windowtest.h"

#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>

#include "frmlogo.h"
#include "frmtool.h"
#include "programwindows.h"

#ifndef VELMORA_TEST_LIBRARY_DIR
#error "VELMORA_TEST_LIBRARY_DIR names the folder of the two libraries"
#endif

namespace velmora::test {

MessageAnswer ScriptedDialogs::message(QWidget *, std::string_view text, std::string_view title,
                                       MessageIcon icon, MessageButtons buttons) {
    // The text and title are copied into strings because the record outlives the views passed in.
    messages.push_back({std::string(text), std::string(title), icon, buttons});
    if (!messageAnswers.empty()) {
        const MessageAnswer answer = messageAnswers.front();
        messageAnswers.pop_front();
        return answer;
    }
    return buttons == MessageButtons::yesNoCancel ? MessageAnswer::cancel : MessageAnswer::ok;
}

std::optional<std::string> ScriptedDialogs::openPath(QWidget *, const FileDialogSetup &dialog) {
    openDialogs.push_back(dialog);
    // A queued nullopt cancels just this one dialog and leaves the later answers in place.
    if (openAnswers.empty()) return std::nullopt;
    auto answer = openAnswers.front();
    openAnswers.pop_front();
    return answer;
}

std::optional<std::string> ScriptedDialogs::savePath(QWidget *, const FileDialogSetup &dialog) {
    saveDialogs.push_back(dialog);
    if (saveAnswers.empty()) return std::nullopt;
    auto answer = saveAnswers.front();
    saveAnswers.pop_front();
    return answer;
}

// With 4000 frames and 40 cycles a period lasts 100 frames, so frame 25 carries the full
// amplitude. The amplitude has to stay within 32767 to fit a sample.
std::vector<std::int16_t> sine(int frames, int channels, double amplitude, double cycles) {
    std::vector<std::int16_t> samples;
    samples.reserve(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples.push_back(static_cast<std::int16_t>(
                std::lround(amplitude * std::sin(2.0 * std::numbers::pi * cycles * i / frames))));
    return samples;
}

namespace {

// Shifting the bytes out lowest first gives the little-endian order WAV needs, whatever the host's
// own order.
void put32(std::ofstream &out, std::uint32_t value) {
    const char bytes[4] = {static_cast<char>(value & 0xFF),
                           static_cast<char>((value >> 8) & 0xFF),
                           static_cast<char>((value >> 16) & 0xFF),
                           static_cast<char>((value >> 24) & 0xFF)};
    out.write(bytes, 4);
}

void put16(std::ofstream &out, std::uint16_t value) {
    const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
    out.write(bytes, 2);
}

}  // namespace

void writeWave(const std::string &path, int channels, std::int32_t sampleRate,
               const std::vector<std::int16_t> &samples) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const auto dataLength = static_cast<std::uint32_t>(samples.size() * 2);
    const auto block = static_cast<std::uint16_t>(2 * channels);
    out.write("RIFF", 4);
    // The RIFF length leaves out its own first 8 bytes: 44 header bytes less 8 is 36, so 4000 mono
    // samples give 36 + 8000 = 8036.
    put32(out, 36 + dataLength);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);
    put16(out, static_cast<std::uint16_t>(channels));
    put32(out, static_cast<std::uint32_t>(sampleRate));
    put32(out, static_cast<std::uint32_t>(sampleRate) * block);
    put16(out, block);
    put16(out, 16);
    out.write("data", 4);
    put32(out, dataLength);
    for (std::int16_t s : samples) put16(out, static_cast<std::uint16_t>(s));
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<char> readBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ProgramEnvironment testEnvironment(const std::string &folder) {
    ProgramEnvironment environment;
    environment.configDir = std::filesystem::path(folder) / "config";
    environment.cacheDir = std::filesystem::path(folder) / "cache";
    environment.libraryDirs = {VELMORA_TEST_LIBRARY_DIR};
    environment.instance = 4711;
    environment.clock = [] { return std::time_t{1766400000}; };  // 2025-12-22 10:40 UTC
    return environment;
}

StartedProgram::StartedProgram() {
    std::filesystem::create_directories(std::filesystem::path(folder()) / "config");
    windows_ = std::make_unique<ProgramWindows>(
        testEnvironment(folder()), dialogs, QStringLiteral(VELMORA_TEST_LIBRARY_DIR "/velmora12.html"));
    windows_->start();
    QTest::mouseClick(windows_->logo()->picture(), Qt::LeftButton);
}

// Defaulted here, where ProgramWindows is a complete type, as unique_ptr needs. Members go in
// reverse order, so the windows are destroyed before the temporary folder and the dialogs.
StartedProgram::~StartedProgram() = default;

Program &StartedProgram::program() {
    return windows_->program();
}

std::string StartedProgram::folder() const {
    return folder_.path().toStdString();
}

std::string StartedProgram::cacheFolder() const {
    return folder() + "/cache";
}

std::string StartedProgram::configFolder() const {
    return folder() + "/config";
}

std::string StartedProgram::openNewFile(const std::string &name, int frames, int channels) {
    const std::string path = folder() + "/" + name;
    writeWave(path, channels, 44100, sine(frames, channels, 8000.0));
    openPath(path);
    return path;
}

void StartedProgram::openPath(const std::string &path) {
    dialogs.openAnswers.push_back(path);
    QTest::mouseClick(windows_->tool()->openButton(), Qt::LeftButton);
}

// The minimum lies at 225 degrees, lower left, and the range sweeps 270 degrees clockwise over the
// top. On a 40 by 40 knob with range 0 to 100 and radius 10, value 50 is at 90 degrees, point (20,
// 10), and value 0 is at (13, 27). The two limits must differ, since their difference divides.
QPoint knobPoint(const QWidget &knob, int minimum, int maximum, int value, double radius) {
    const double fraction = double(value - minimum) / (maximum - minimum);
    const double degrees = 225.0 - fraction * 270.0;
    const double a = degrees * std::numbers::pi / 180.0;
    const double cx = knob.width() / 2.0, cy = knob.height() / 2.0;
    return {static_cast<int>(std::lround(cx + radius * std::cos(a))),
            static_cast<int>(std::lround(cy - radius * std::sin(a)))};
}

}  // namespace velmora::test
