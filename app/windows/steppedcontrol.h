// SPDX-License-Identifier: GPL-3.0-or-later
// steppedcontrol.h - what the equaliser window's knobs and fader share: a
// whole-numbered position in a range that the user moves with the keys, the
// wheel or a drag with the left button.
//
// Up (and, where the control turns, Right) moves one step upward, Page Up
// ten, Home goes to the minimum and End to the maximum; the wheel moves one
// step a notch, whole notches only, keeping what is short of one for the
// next turn. Which way "upward" runs is the control's: a knob turns up, a
// fader's cap rises towards position 0. Every target is handed to
// userMoveTo, which moves and reports as the control does; a drag is handed
// to dragBegun and dragMoved from the press of the left button to its
// release. Keys it does not take go on to the parent.
#pragma once

#include <QWidget>

#include <optional>

class SteppedControl : public QWidget {
    Q_OBJECT
public:
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    int value() const { return value_; }

    static constexpr int kPageStep = 10;
    static constexpr int kWheelNotch = 120;  // eighths of a degree

protected:
    enum class Upward { increasing, decreasing };
    enum class ArrowsAcross { turn, ignored };

    SteppedControl(QWidget *parent, int minimum, int maximum, Upward upward, ArrowsAcross across);

    // The program's setting: kept inside the range, shown, reported to nobody.
    void setRangeQuietly(int minimum, int maximum);
    void setValueQuietly(int value);
    // Shows `position` (already inside the range) as the user moved it there.
    void showPosition(int position);

    // The user's move to `target`, which may lie beyond the range.
    virtual void userMoveTo(int target) = 0;
    virtual void dragBegun(QMouseEvent *event) = 0;
    virtual void dragMoved(QMouseEvent *event) = 0;

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::optional<int> keyTarget(int key) const;
    int upward(int steps) const { return upward_ == Upward::increasing ? steps : -steps; }

    int minimum_;
    int maximum_;
    int value_;
    Upward upward_;
    ArrowsAcross across_;
    bool dragging_ = false;
    int wheelRemainder_ = 0;  // eighths of a degree short of a whole notch
};
