// SPDX-License-Identifier: GPL-3.0-or-later
#include "peakmeter.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kRedFromDb = -1;  // the bar turns red this close to full scale
constexpr int kMarkWidth = 2;      // the held peak's mark, in pixels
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
    peak_ = std::clamp(peak, 0.0f, 1.0f);
    if (peak_ >= held_ || nowMs - heldAt_ >= kHoldMs) {
        held_ = peak_;
        heldAt_ = nowMs;
    }
    const Look now = lookNow();
    if (now == shown_) return;  // a change finer than a pixel paints nothing
    repaintChanges(shown_, now);
    shown_ = now;
}

PeakMeter::Look PeakMeter::lookNow() const {
    Look look;
    const double db = decibelsOf(peak_);
    look.barEnd = xOfDecibels(db, width());
    look.barRed = db > kRedFromDb;
    if (held_ > 0) {
        const double heldDb = decibelsOf(held_);
        look.markX = std::min(xOfDecibels(heldDb, width()), width() - kMarkWidth);
        look.markRed = heldDb > kRedFromDb;
    }
    return look;
}

// Only the pixels that change: the stretch between the bar's two ends (all
// of it when its colour turns) and the mark's old and new place.
void PeakMeter::repaintChanges(const Look &from, const Look &to) {
    if (from.barRed != to.barRed)
        update(0, 0, std::max(from.barEnd, to.barEnd), height());
    else if (from.barEnd != to.barEnd)
        update(std::min(from.barEnd, to.barEnd), 0, std::abs(from.barEnd - to.barEnd), height());
    if (from.markX == to.markX && from.markRed == to.markRed) return;
    if (from.markX >= 0) update(from.markX, 0, kMarkWidth, height());
    if (to.markX >= 0) update(to.markX, 0, kMarkWidth, height());
}

void PeakMeter::resizeEvent(QResizeEvent *) {
    shown_ = lookNow();  // the whole meter repaints at its new width
}

void PeakMeter::paintEvent(QPaintEvent *) {
    const Look look = lookNow();
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.fillRect(QRect(0, 0, look.barEnd, height()), look.barRed ? QColor(255, 0, 0) : QColor(0, 255, 0));
    if (look.markX >= 0)
        p.fillRect(QRect(look.markX, 0, kMarkWidth, height()), look.markRed ? QColor(255, 0, 0) : Qt::white);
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
