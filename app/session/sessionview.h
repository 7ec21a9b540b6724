// SPDX-License-Identifier: GPL-3.0-or-later
// sessionview.h - what every operation shows of the session outside the
// equaliser window: its messages, the tool window's document buttons and
// the file the player holds.
#pragma once

#include <string>
#include <string_view>

#include "core/session.h"
#include "core/userinterface.h"

namespace velmora {

inline constexpr std::string_view kErrorTitle = "ERROR !";

// A message box with only an OK button.
void showMessage(UserInterface &ui, std::string_view text, std::string_view title, MessageIcon icon);

// Enables or disables a tool-window button; the session keeps the state of
// the save, undo and redo buttons, which guard their commands.
void setToolButton(SessionState &s, UserInterface &ui, ToolButton button, bool enabled);

// The player lets go of its file (so that the file can be written), or holds `path`.
void releasePlayer(UserInterface &ui);
void bindPlayer(UserInterface &ui, const std::string &path);

}  // namespace velmora
