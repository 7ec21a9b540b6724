// SPDX-License-Identifier: GPL-3.0-or-later
#include "controlaccess.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <cstdlib>

namespace velmora::test {

namespace {

// As Qt has it, a move names no button of its own and shows the pressed one only among the held
// buttons. The event is delivered directly, so the widget has handled it when this returns.
void sendMouse(QWidget &widget, QEvent::Type type, QPoint at, Qt::MouseButtons held,
               Qt::KeyboardModifiers modifiers) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(widget.mapToGlobal(at)), button, held, modifiers);
    QApplication::sendEvent(&widget, &event);
}

}  // namespace

void press(QWidget &widget, QPoint at, Qt::KeyboardModifiers modifiers) {
    sendMouse(widget, QEvent::MouseButtonPress, at, Qt::LeftButton, modifiers);
}

void moveHeld(QWidget &widget, QPoint to, Qt::KeyboardModifiers modifiers) {
    sendMouse(widget, QEvent::MouseMove, to, Qt::LeftButton, modifiers);
}

void release(QWidget &widget, QPoint at, Qt::KeyboardModifiers modifiers) {
    // The held buttons are empty because the left one is already up at its release.
    sendMouse(widget, QEvent::MouseButtonRelease, at, Qt::NoButton, modifiers);
}

void drag(QWidget &widget, QPoint from, QPoint by, Qt::KeyboardModifiers modifiers) {
    press(widget, from, modifiers);
    const int steps = std::max(std::abs(by.x()), std::abs(by.y()));
    // Multiplying before dividing keeps rounding from adding up: a drag by (6, 3) takes 6 moves,
    // the second at (2, 1). A zero distance gives a press and release without a move.
    for (int i = 1; i <= steps; ++i) moveHeld(widget, from + by * i / steps, modifiers);
    release(widget, from + by, modifiers);
}

bool activateWindow(QWidget &window) {
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    return QTest::qWaitForWindowActive(&window);
}

}  // namespace velmora::test
