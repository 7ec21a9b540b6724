// SPDX-License-Identifier: GPL-3.0-or-later
// fader.h - the vertical output-level fader of the equaliser window.
//
// Positions run from 0 at the top to 100 at the bottom. The user moves the
// cap with the mouse (drag, or a click on the track, which brings the cap
// there), the wheel or the keys; every new position is reported with
// moved(position). setValue from the program reports nothing.
#pragma once

#include <QWidget>

class Fader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimum = 0;
    static constexpr int kMaximum = 100;

    explicit Fader(QWidget *parent = nullptr);

    int value() const { return value_; }
    void setValue(int value);

signals:
    void moved(int position);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRect capRect() const;
    int travel() const;         // pixels the cap's top can move
    int valueAtY(int y) const;  // the position that puts the cap's centre at y
    void moveTo(int position);

    int value_ = 0;
    bool dragging_ = false;
    int grabOffset_ = 0;
    int wheelRemainder_ = 0;
};
