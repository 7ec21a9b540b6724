// SPDX-License-Identifier: GPL-3.0-or-later
#include "peakmeter.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kRedFromDb = -1;  // the bar turns red this close to full scale
constexpr int kScaleMarks[] = {-60, -40, -20, -12, -6, -3, 0};

double decibelsOf(float peak) {
    return peak > 0 ? 20 * std::log10(peak) : PeakMeter::kFloorDb;
}

QFont scaleFont(const QFont &from) {
    QFont small = from;
    small.setPixelSize(9);
    small.setBold(false);
    return small;
}

}  // namespace

PeakMeter::PeakMeter(QWidget *parent) : QWidget(parent) {
    setMinimumSize(120, 8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);  // wider with the window
    setAttribute(Qt::WA_OpaquePaintEvent);  // paints every pixel: nothing behind it is repainted
}

int PeakMeter::xOfDecibels(double decibels, int width) {
    const double share = std::clamp((decibels - kFloorDb) / -kFloorDb, 0.0, 1.0);
    return static_cast<int>(share * width);
}

void PeakMeter::setPeak(float peak, qint64 nowMs) {
    const float shown = peak_, heldShown = held_;
    peak_ = std::clamp(peak, 0.0f, 1.0f);
    if (peak_ >= held_ || nowMs - heldAt_ >= kHoldMs) {
        held_ = peak_;
        heldAt_ = nowMs;
    }
    if (peak_ != shown || held_ != heldShown) update();  // silence on silence paints nothing
}

void PeakMeter::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const double db = decibelsOf(peak_);
    p.fillRect(QRect(0, 0, xOfDecibels(db, width()), height()),
               db > kRedFromDb ? QColor(255, 0, 0) : QColor(0, 255, 0));
    if (held_ > 0) {
        const int x = std::min(xOfDecibels(decibelsOf(held_), width()), width() - 2);
        p.fillRect(QRect(x, 0, 2, height()), decibelsOf(held_) > kRedFromDb ? QColor(255, 0, 0) : Qt::white);
    }
}

MeterScale::MeterScale(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("meterScale"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Meter scale, dBFS"));
}

QSize MeterScale::sizeHint() const {
    return {160, QFontMetrics(scaleFont(font())).height() + 3};
}

void MeterScale::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QFont small = scaleFont(font());
    p.setFont(small);
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(small);
    for (int mark : kScaleMarks) {
        const int x = std::min(PeakMeter::xOfDecibels(mark, width()), width() - 1);
        p.drawLine(x, 0, x, 2);
        const QString text = mark < 0 ? QChar(0x2212) + QString::number(-mark) : QString::number(mark);
        const int w = metrics.horizontalAdvance(text);
        const int left = std::clamp(x - w / 2, 0, width() - w);
        p.drawText(left, 3 + metrics.ascent(), text);
    }
}
