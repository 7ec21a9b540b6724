// SPDX-License-Identifier: GPL-3.0-or-later
// sessionview.cpp - messages, document buttons and the player's file.
#include "session/sessionview.h"

namespace velmora {

// Passes messages, button states and the player's file on to the user interface. The session keeps
// its own copy of three button states, set before the window's, and opening a file for the player
// closes one it still holds.
void showMessage(UserInterface &ui, std::string_view text, std::string_view title, MessageIcon icon) {
    (void)ui.message(text, title, icon, MessageButtons::ok);
}

void setToolButton(SessionState &s, UserInterface &ui, ToolButton button, bool enabled) {
    if (button == ToolButton::save) s.saveEnabled = enabled;
    if (button == ToolButton::undo) s.undoEnabled = enabled;
    if (button == ToolButton::redo) s.redoEnabled = enabled;
    ui.setToolButtonEnabled(button, enabled);
}

// Does nothing when no file is held, so callers need not ask first.
void releasePlayer(UserInterface &ui) {
    if (ui.playerHoldsFile()) ui.playerClose();
}

void bindPlayer(UserInterface &ui, const std::string &path) {
    releasePlayer(ui);
    ui.playerOpen(path);
}

}  // namespace velmora
