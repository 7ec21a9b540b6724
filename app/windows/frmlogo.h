// SPDX-License-Identifier: GPL-3.0-or-later
// frmlogo.h - the logo window: the program's first window, borderless and
// centred, with the logo picture and four pulsing lights and a growing
// cross. After seven seconds, or at a click on the picture or the strip
// below it, it gives way to the tool window, exactly once. For a user of
// the keyboard alone, Enter, Space or Escape does what the click does.
#pragma once

#include <QTimer>
#include <QWidget>

#include <array>

class Panel3D;

class frmLogo : public QWidget {
    Q_OBJECT
public:
    // One level of the animation: its brightness, lower turn, step and direction.
    struct Level {
        int value;
        int lowerTurn;
        int step;
        bool up;
    };
    // The cross's end coordinates, in twips of the picture's panel.
    struct Cross {
        int x1, x2, y1, y2;
    };

    // What the window shows: the levels and the cross as the last tick found them,
    // before it stepped them on.
    struct Frame {
        std::array<int, 4> levels;
        Cross cross;
    };

    static constexpr int kEndIntervalMs = 7000;
    // The animation ticks at the rate the original system timer ran at
    // (18.2 a second), which its one-millisecond interval stood for.
    static constexpr int kAnimationIntervalMs = 55;

    explicit frmLogo(QWidget *parent = nullptr);

    void step();  // one tick of the animation
    const std::array<Level, 4> &levels() const { return levels_; }
    const Cross &cross() const { return cross_; }
    const Frame &shown() const { return shown_; }
    bool finished() const { return finished_; }
    QTimer &endTimer() { return Timer3_; }
    QTimer &animationTimer() { return Timer4_; }
    QWidget *picture() const { return Image1_; }
    QWidget *strip() const;

signals:
    void done();  // the logo has gone; the tool window comes next

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void finish();

    Panel3D *SSPanel1_ = nullptr;
    Panel3D *SSPanel2_ = nullptr;
    QWidget *Image1_ = nullptr;
    QTimer Timer3_;
    QTimer Timer4_;
    std::array<Level, 4> levels_;
    Cross cross_;
    Frame shown_;
    bool finished_ = false;
};
