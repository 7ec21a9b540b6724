// SPDX-License-Identifier: GPL-3.0-or-later
// knob.h - the rotary knob of the equaliser window.
//
// A textured light-grey face with a red position spot, ten tick marks over a
// 270-degree sweep, and optionally "min" and "max" captions at the first and
// the last tick. The user turns it with the mouse (a drag up or to the right
// turns it up, one position every few pixels from where the drag began,
// finer with Shift; a press alone turns nothing), the wheel or the keys (as
// every SteppedControl, Left and Right turning too); it then reports
// scrolled(position) for every position it passes, in order. A position set
// by the program reports nothing. Enter asks for the value to be typed
// (entryRequested).
#pragma once

#include "steppedcontrol.h"

class Knob : public SteppedControl {
    Q_OBJECT
public:
    explicit Knob(QWidget *parent = nullptr);

    // The program's settings, reported to nobody.
    void setRange(int minimum, int maximum);  // keeps the position inside the range
    void setValue(int value);
    void setTickCaptions(bool shown);  // "min" and "max"
    bool tickCaptions() const { return tickCaptions_; }

    // The user's turn to `target`, position by position, as a drag turns it.
    void turnTo(int target);
    // Straight to `target`, reported once: a typed value is one change.
    void jumpTo(int target);

    static constexpr int kPixelsPerPosition = 3;
    static constexpr int kFinePixelsPerPosition = 12;  // with Shift held

signals:
    void scrolled(int position);  // the user turned the knob to `position`
    void entryRequested();        // Enter: the user wants to type the value

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void userMoveTo(int target) override { turnTo(target); }
    void dragBegun(QMouseEvent *event) override;
    void dragMoved(QMouseEvent *event) override;

private:
    QPointF centre() const;
    double angleOf(int value) const;  // degrees, counter-clockwise from 3 o'clock
    void startDrag(QPointF point, Qt::KeyboardModifiers modifiers);

    bool tickCaptions_ = false;
    QPointF dragOrigin_;  // where the drag began, or last changed its fineness
    int dragStartValue_ = 0;
    bool dragFine_ = false;
};
