// SPDX-License-Identifier: GPL-3.0-or-later
// controlaccess.h - reaching a window's controls as a test drives them: by
// their object names, and with the mouse held down while it moves.
#pragma once

#include <gtest/gtest.h>

#include <QPoint>
#include <QString>
#include <QWidget>

namespace velmora::test {

// A window's control by its object name; a missing one fails the test.
template <typename T>
T *control(QWidget &window, const char *name) {
    T *found = window.findChild<T *>(QString::fromLatin1(name));
    if (found == nullptr) ADD_FAILURE() << "no control " << name;
    return found;
}

// A left-button drag from `from` by `by`, one pixel a move along the
// longer axis, with `modifiers` held throughout (QTest's moves carry none).
void drag(QWidget &widget, QPoint from, QPoint by, Qt::KeyboardModifiers modifiers = {});

// Presses the left button at `at` and moves to each point in turn, with
// their modifiers, without letting go.
void press(QWidget &widget, QPoint at, Qt::KeyboardModifiers modifiers = {});
void moveHeld(QWidget &widget, QPoint to, Qt::KeyboardModifiers modifiers = {});
void release(QWidget &widget, QPoint at, Qt::KeyboardModifiers modifiers = {});

// Shows `window` and makes it the active one, as the user clicking into it;
// false when it did not become active.
[[nodiscard]] bool activateWindow(QWidget &window);

}  // namespace velmora::test
