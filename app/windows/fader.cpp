// SPDX-License-Identifier: GPL-3.0-or-later
#include "fader.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "look.h"
#include "panel3d.h"

namespace {

constexpr int kCapHeight = 11;
constexpr int kMargin = 2;
constexpr int kFocusGap = 3;  // pixels between the slot and its focus frame

}  // namespace

// Up raises the cap, towards position 0; the arrows across it leave it be.
Fader::Fader(QWidget *parent)
    : SteppedControl(parent, kMinimum, kMaximum, Upward::decreasing, ArrowsAcross::ignored) {}

int Fader::travel() const {
    return std::max(height() - 2 * kMargin - kCapHeight, 1);
}

QRect Fader::capRect() const {
    const int top = kMargin + static_cast<int>(std::lround(double(travel()) * value() / kMaximum));
    return {kMargin, top, width() - 2 * kMargin, kCapHeight};
}

int Fader::valueAtY(int y) const {
    const double top = y - kMargin - kCapHeight / 2.0;
    return std::clamp(static_cast<int>(std::lround(top * kMaximum / travel())), kMinimum, kMaximum);
}

void Fader::moveTo(int position) {
    position = std::clamp(position, kMinimum, kMaximum);
    if (position == value()) return;
    showPosition(position);
    emit moved(value());
}

void Fader::dragBegun(QMouseEvent *event) {
    const int y = static_cast<int>(event->position().y());
    const QRect cap = capRect();
    if (cap.contains(event->position().toPoint())) {
        grabOffset_ = y - cap.center().y();
    } else {
        grabOffset_ = 0;
        moveTo(valueAtY(y));
    }
}

void Fader::dragMoved(QMouseEvent *event) {
    moveTo(valueAtY(static_cast<int>(event->position().y()) - grabOffset_));
}

void Fader::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    const int cx = width() / 2;
    const int top = kMargin + kCapHeight / 2;
    const int bottom = height() - kMargin - kCapHeight / 2 - 1;

    // Scale marks at every tenth of the travel, on both sides of the slot.
    p.setPen(QColor(0x40, 0x40, 0x40));
    for (int i = 0; i <= 10; ++i) {
        const int y = top + static_cast<int>(std::lround((bottom - top) * i / 10.0));
        const int length = i % 5 == 0 ? 4 : 2;
        p.drawLine(1, y, 1 + length, y);
        p.drawLine(width() - 2 - length, y, width() - 2, y);
    }

    // The slot the cap runs in.
    const QRect slot(cx - 2, top - 2, 4, bottom - top + 5);
    p.fillRect(slot, Qt::black);
    velmora::ui::drawBevel(p, slot, 1, true);

    // The focus: a dotted frame around the slot, in the free lane between the
    // scale marks and under the cap, where it hides none of them.
    if (hasFocus()) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(slot.adjusted(-kFocusGap, -kFocusGap, kFocusGap - 1, kFocusGap - 1));
    }

    // The cap: a raised block with a line across its middle.
    const QRect cap = capRect();
    QLinearGradient shade(cap.topLeft(), cap.bottomLeft());
    shade.setColorAt(0, QColor(0xE0, 0xE0, 0xE0));
    shade.setColorAt(1, QColor(0xA0, 0xA0, 0xA0));
    p.fillRect(cap, shade);
    velmora::ui::drawBevel(p, cap, 1, false);
    p.setPen(isEnabled() ? QColor(Qt::black) : velmora::ui::kBevelShadow);
    p.drawLine(cap.left() + 2, cap.center().y(), cap.right() - 2, cap.center().y());
}
