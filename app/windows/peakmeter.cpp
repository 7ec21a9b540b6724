// SPDX-License-Identifier: GPL-3.0-or-later
#include "peakmeter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kFloorDb = -60;
}

PeakMeter::PeakMeter(QWidget *parent) : QWidget(parent) {
    setMinimumSize(120, 8);
}

void PeakMeter::setPeak(float peak) {
    peak_ = std::clamp(peak, 0.0f, 1.0f);
    update();
}

void PeakMeter::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const double db = peak_ > 0 ? 20 * std::log10(peak_) : kFloorDb;
    const double share = std::clamp((db - kFloorDb) / -kFloorDb, 0.0, 1.0);
    const int w = static_cast<int>(share * width());
    p.fillRect(QRect(0, 0, w, height()), share > 0.95 ? QColor(255, 0, 0) : QColor(0, 255, 0));
}
