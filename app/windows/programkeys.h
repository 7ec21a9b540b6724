// SPDX-License-Identifier: GPL-3.0-or-later
// programkeys.h - the keys that work from every window of the program: a
// key that clicks a button (so a disabled button ignores it, as its click
// does), and F6 / Ctrl+Tab that go from one of the program's windows to the next.
#pragma once

#include <QKeySequence>
#include <QList>

class QAbstractButton;
class QWidget;

namespace velmora::ui {

// `keys` clicks `button` from any window of the program; `owner` holds the shortcut.
void addProgramShortcut(QWidget &owner, const QKeySequence &keys, QAbstractButton &button);

// F6 and Ctrl+Tab activate the next of the program's visible windows,
// Shift+F6 and Ctrl+Shift+Tab the one before.
void addWindowCycling(QWidget &owner);

// When the window that holds the keyboard closes (a dialog answered, a
// secondary window shut with Escape) and no other window takes the keyboard,
// the window that opened it gets it back, else the one active before it.
// Without this a desktop that does not move the focus itself leaves every key
// of the program going nowhere. Lives as long as `owner`.
void keepKeyboardInProgram(QObject &owner);

// Shift+F10 and the Menu key open `window`'s context menu (its actions) at
// its focused control, or its middle, as a right click would.
void addContextMenuKeys(QWidget &window);

// The window `step` places from `active` among `windows` (in their order,
// round), or null when there is none to go to.
[[nodiscard]] QWidget *neighbourWindow(const QList<QWidget *> &windows, const QWidget *active, int step);

// The program's visible top-level windows, in the order the keys go through them.
[[nodiscard]] QList<QWidget *> programWindowsInOrder();

}  // namespace velmora::ui
