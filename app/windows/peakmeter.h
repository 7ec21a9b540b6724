// SPDX-License-Identifier: GPL-3.0-or-later
// peakmeter.h - one channel's peak meter of the audition window: a bar from
// -60 dBFS to full scale, with the highest peak of the last moments held as
// a thin mark, and the dB scale that lies under the meters. Passive: set,
// then they repaint, a meter only where its bar or mark moves by a pixel or
// changes colour (the audition sets it 25 times a second while playing).
#pragma once

#include <QWidget>

class PeakMeter : public QWidget {
    Q_OBJECT
public:
    static constexpr double kFloorDb = -60;
    static constexpr qint64 kHoldMs = 1500;  // how long the highest peak's mark stays

    explicit PeakMeter(QWidget *parent = nullptr);
    // The peak of full scale, 0 ... 1, at `nowMs` on a steady clock.
    void setPeak(float peak, qint64 nowMs);
    [[nodiscard]] float peak() const { return peak_; }
    [[nodiscard]] float heldPeak() const { return held_; }
    QSize sizeHint() const override { return {160, 10}; }

    // Where a level lies across a meter (or its scale) of `width` pixels.
    [[nodiscard]] static int xOfDecibels(double decibels, int width);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // What the meter shows at its width, in pixels.
    struct Look {
        int barEnd = 0;
        bool barRed = false;
        int markX = -1;  // none
        bool markRed = false;
        bool operator==(const Look &) const = default;
    };
    [[nodiscard]] Look lookNow() const;
    void repaintChanges(const Look &from, const Look &to);

    float peak_ = 0;
    float held_ = 0;
    qint64 heldAt_ = 0;
    Look shown_;  // what the screen holds once the updates asked for are painted
};

// The meters' dB scale: ticks and labels at -60, -40, -20, -12, -6, -3 and 0.
class MeterScale : public QWidget {
    Q_OBJECT
public:
    explicit MeterScale(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
