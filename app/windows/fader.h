// SPDX-License-Identifier: GPL-3.0-or-later
// fader.h - the vertical output-level fader of the equaliser window.
//
// Positions run from 0 at the top to 100 at the bottom. The user moves the
// cap with the mouse (drag, or a click on the track, which brings the cap
// there), the wheel or Up, Down, Page Up, Page Down, Home and End (as every
// SteppedControl, "up" raising the cap; Left and Right go on to the window);
// every new position is reported once with moved(position). setValue from
// the program reports nothing.
#pragma once

#include "steppedcontrol.h"

class Fader : public SteppedControl {
    Q_OBJECT
public:
    static constexpr int kMinimum = 0;
    static constexpr int kMaximum = 100;

    explicit Fader(QWidget *parent = nullptr);

    void setValue(int value) { setValueQuietly(value); }

signals:
    void moved(int position);

protected:
    void paintEvent(QPaintEvent *event) override;
    void userMoveTo(int target) override { moveTo(target); }
    void dragBegun(QMouseEvent *event) override;
    void dragMoved(QMouseEvent *event) override;

private:
    QRect capRect() const;
    int travel() const;         // pixels the cap's top can move
    int valueAtY(int y) const;  // the position that puts the cap's centre at y
    void moveTo(int position);

    int grabOffset_ = 0;
};
