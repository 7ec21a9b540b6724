// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripteddialogs.h"

namespace velmora::test {

namespace {

// The answer is copied before the pop, which destroys the queue's element. A queued nullopt and an
// empty queue look the same to the caller: a cancelled dialog.
std::optional<std::string> nextAnswer(std::deque<std::optional<std::string>> &answers) {
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
}

}  // namespace

MessageAnswer ScriptedDialogs::message(QWidget *, std::string_view text, std::string_view title,
                                       MessageIcon icon, MessageButtons buttons) {
    // Recorded before an answer is chosen, so a box that falls back to the default answer is
    // remembered too.
    messages.push_back({std::string(text), std::string(title), icon, buttons});
    if (!messageAnswers.empty()) {
        const MessageAnswer answer = messageAnswers.front();
        messageAnswers.pop_front();
        return answer;
    }
    return buttons == MessageButtons::yesNoCancel ? MessageAnswer::cancel : MessageAnswer::ok;
}

std::optional<std::string> ScriptedDialogs::openPath(QWidget *, const FileDialogSetup &dialog) {
    // The setup is kept even when the dialog ends up cancelled, so a test can count those requests
    // as well.
    openDialogs.push_back(dialog);
    return nextAnswer(openAnswers);
}

std::optional<std::string> ScriptedDialogs::savePath(QWidget *, const FileDialogSetup &dialog) {
    saveDialogs.push_back(dialog);
    return nextAnswer(saveAnswers);
}

}  // namespace velmora::test
