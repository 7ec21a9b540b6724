// SPDX-License-Identifier: GPL-3.0-or-later
// peakmeter.h - one channel's peak meter of the audition window: a bar from
// silence to full scale on a dB scale, passive (set, then it repaints).
#pragma once

#include <QWidget>

class PeakMeter : public QWidget {
    Q_OBJECT
public:
    explicit PeakMeter(QWidget *parent = nullptr);
    void setPeak(float peak);  // of full scale, 0 ... 1
    [[nodiscard]] float peak() const { return peak_; }
    QSize sizeHint() const override { return {160, 10}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    float peak_ = 0;
};
