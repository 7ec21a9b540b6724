// SPDX-License-Identifier: GPL-3.0-or-later
// scripteddialogs.h - message boxes and file dialogs answered from a script,
// each box remembered as it was shown.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "dialogs.h"
#include "fakeui.h"  // ShownMessage

class QWidget;

namespace velmora::test {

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

}  // namespace velmora::test
