// windowtest.h - what the windows' tests share: dialogs answered from a
// script, sound files written on the spot, and the whole program started on
// temporary folders up to its tool window.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPoint>
#include <QTemporaryDir>

#include "dialogs.h"
#include "program.h"

class ProgramWindows;
class QWidget;

namespace velmora::test {

struct ShownMessage {
    std::string text;
    std::string title;
    MessageIcon icon;
    MessageButtons buttons;
};

// Answers every box from its queue; an empty queue cancels a dialog and
// answers a message with OK, or Cancel when it asks Yes/No/Cancel.
class ScriptedDialogs : public ui::Dialogs {
public:
    MessageAnswer message(QWidget *parent, std::string_view text, std::string_view title, MessageIcon icon,
                          MessageButtons buttons) override;
    std::optional<std::string> openPath(QWidget *parent, const FileDialogSetup &dialog) override;
    std::optional<std::string> savePath(QWidget *parent, const FileDialogSetup &dialog) override;
    void beep() override { ++beeps; }

    std::deque<std::optional<std::string>> openAnswers;
    std::deque<std::optional<std::string>> saveAnswers;
    std::deque<MessageAnswer> messageAnswers;
    std::vector<ShownMessage> messages;
    std::vector<FileDialogSetup> openDialogs;
    std::vector<FileDialogSetup> saveDialogs;
    int beeps = 0;
};

// A 16-bit sound file with a canonical header; the samples are a sine of
// the given amplitude, or `samples` as they stand.
std::vector<std::int16_t> sine(int frames, int channels, double amplitude, double cycles = 40.0);
void writeWave(const std::string &path, int channels, std::int32_t sampleRate,
               const std::vector<std::int16_t> &samples);
std::vector<char> readBytes(const std::string &path);

// The program with its windows on temporary folders, its logo clicked away.
class StartedProgram {
public:
    StartedProgram();
    ~StartedProgram();
    StartedProgram(const StartedProgram &) = delete;
    StartedProgram &operator=(const StartedProgram &) = delete;

    ProgramWindows &windows() { return *windows_; }
    Program &program();
    std::string folder() const;
    std::string cacheFolder() const;
    std::string configFolder() const;

    // Writes a mono or stereo 44.1 kHz sound file in the test folder and opens it
    // with the open button, the dialog answering its path.
    std::string openNewFile(const std::string &name, int frames = 4000, int channels = 1);
    void openPath(const std::string &path);

    ScriptedDialogs dialogs;

private:
    QTemporaryDir folder_;
    std::unique_ptr<ProgramWindows> windows_;
};

ProgramEnvironment testEnvironment(const std::string &folder);

// The knob's point at the angle of `value`, `radius` pixels from its centre.
QPoint knobPoint(const QWidget &knob, int minimum, int maximum, int value, double radius = 10.0);

}  // namespace velmora::test
