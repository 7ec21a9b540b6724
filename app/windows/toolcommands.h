// SPDX-License-Identifier: GPL-3.0-or-later
// toolcommands.h - what the tool window's buttons open besides the program's
// own operations: the information and monitor windows, the help viewer, and
// a sound file dropped on the window. Whoever builds the tool window hands
// these in, so that the window needs no knowledge of who carries them out.
#pragma once

#include <QString>

#include <functional>

struct ToolCommands {
    std::function<void()> openInformationWindow;
    std::function<void()> openMonitorWindow;
    std::function<void()> openHelp;
    std::function<void(const QString &path)> openDroppedFile;
};
