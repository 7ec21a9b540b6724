// SPDX-License-Identifier: GPL-3.0-or-later
// dialogs.h - the modal boxes the program asks the user with: messages, the
// open and save dialogs, the beep.
//
// The windows reach them only through Dialogs, so that tests answer them
// from a script instead of blocking on a modal box. QtDialogs is the real
// one: QMessageBox, QFileDialog and the system beep.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <QString>

#include "core/userinterface.h"

class QFileDialog;
class QWidget;

namespace velmora::ui {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual MessageAnswer message(QWidget *parent, std::string_view text, std::string_view title,
                                  MessageIcon icon, MessageButtons buttons) = 0;
    virtual std::optional<std::string> openPath(QWidget *parent, const FileDialogSetup &dialog) = 0;
    virtual std::optional<std::string> savePath(QWidget *parent, const FileDialogSetup &dialog) = 0;
    virtual void beep() = 0;
};

// Room a message box leaves beside its title for a window manager's icon and
// title-bar buttons, in pixels.
constexpr int kMessageTitleRoom = 120;

// The first size of the file dialogs, in pixels: room for the name and the
// whole size, type and date columns. Later ones open as the user left the
// last one (its size and layout, kept beside Qt's own file dialog state).
constexpr int kFileDialogWidth = 820;
constexpr int kFileDialogHeight = 500;

// The file dialogs open in the folder of the file last chosen in either of
// them, as a dialog that follows the current folder does; the first one in
// the folder the program was started in. A name typed in the save dialog
// without an ending gets the ending of the filter chosen (".wav" at first).
class QtDialogs : public Dialogs {
public:
    MessageAnswer message(QWidget *parent, std::string_view text, std::string_view title, MessageIcon icon,
                          MessageButtons buttons) override;
    std::optional<std::string> openPath(QWidget *parent, const FileDialogSetup &dialog) override;
    std::optional<std::string> savePath(QWidget *parent, const FileDialogSetup &dialog) override;
    void beep() override;

private:
    std::optional<std::string> run(QFileDialog &dialog, const FileDialogSetup &setup);

    QString lastFolder_;
};

// "Wave Files (*.wav)|*.wav|Raw Files (*.snd)|*.snd" as Qt name filters
// "Wave Files (*.wav) (*.wav *.WAV);;...": the description as it stands, and
// its patterns in both cases, for file systems that tell them apart.
QString qtNameFilters(std::string_view filter);

QString fromProgram(std::string_view text);  // the program's texts are UTF-8
std::string toProgram(const QString &text);

}  // namespace velmora::ui
