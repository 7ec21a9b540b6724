// SPDX-License-Identifier: GPL-3.0-or-later
#include "startedprogram.h"

#include <QPushButton>
#include <QTest>

#include <filesystem>

#include "frmlogo.h"
#include "frmtool.h"
#include "programwindows.h"
#include "soundfiles.h"

#ifndef VELMORA_TEST_LIBRARY_DIR
#error "VELMORA_TEST_LIBRARY_DIR names the folder of the two libraries"
#endif

namespace velmora::test {

// Both writable folders lie under the given one, so programs started on different folders keep
// their settings and cache apart. A caller may replace the clock in the returned copy.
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
    // The settings folder is made before the program is built on it; the cache folder is not
    // created here.
    std::filesystem::create_directories(std::filesystem::path(folder()) / "config");
    windows_ = std::make_unique<ProgramWindows>(
        testEnvironment(folder()), dialogs, QStringLiteral(VELMORA_TEST_LIBRARY_DIR "/velmora12.html"));
    windows_->start();
    QTest::mouseClick(windows_->logo()->picture(), Qt::LeftButton);
}

// ProgramWindows must be complete here for unique_ptr to delete it. Being the last member, it goes
// first, while the dialogs and the folder still exist.
StartedProgram::~StartedProgram() = default;

Program &StartedProgram::program() {
    return windows_->program();
}

std::string StartedProgram::folder() const {
    return folder_.path().string();
}

std::string StartedProgram::cacheFolder() const {
    return folder() + "/cache";
}

std::string StartedProgram::configFolder() const {
    return folder() + "/config";
}

// Returns the full path, so the caller can read the file back or compare names. The click comes
// after the file is completely written and closed.
std::string StartedProgram::openNewFile(const std::string &name, int frames, int channels) {
    const std::string path = folder() + "/" + name;
    writeWave(path, channels, 44100, sine(frames, channels, 8000.0));
    openPath(path);
    return path;
}

void StartedProgram::openPath(const std::string &path) {
    // The path joins the end of the queue, so an answer left over from before would be taken by
    // this click instead.
    dialogs.openAnswers.push_back(path);
    QTest::mouseClick(windows_->tool()->openButton(), Qt::LeftButton);
}

}  // namespace velmora::test
