// SPDX-License-Identifier: GPL-3.0-or-later
#include "knob.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "look.h"
#include "panel3d.h"

namespace {

constexpr double kStartAngle = 225.0;  // the minimum, at half past seven
constexpr double kSweep = 270.0;       // to the maximum at half past four
constexpr int kTicks = 10;
constexpr double kFaceRadius = 200.0 / velmora::ui::kTwipsPerPixel;  // 200 twips
constexpr double kBevel = 2.0;
constexpr double kTickGap = 1.0;
constexpr double kTickLength = 2.0;

const QColor kFace{0xC0, 0xC0, 0xC0};
const QColor kTickColour{0x40, 0x40, 0x40};
const QColor kSpot{0xFF, 0x00, 0x00};

QPointF onCircle(QPointF centre, double radius, double degrees) {
    const double a = degrees * std::numbers::pi / 180.0;
    return {centre.x() + radius * std::cos(a), centre.y() - radius * std::sin(a)};
}

}  // namespace

Knob::Knob(QWidget *parent) : SteppedControl(parent, 1, 100, Upward::increasing, ArrowsAcross::turn) {}

void Knob::setRange(int minimum, int maximum) {
    setRangeQuietly(minimum, maximum);
}

void Knob::setValue(int value) {
    setValueQuietly(value);
}

void Knob::setTickCaptions(bool shown) {
    tickCaptions_ = shown;
    update();
}

QPointF Knob::centre() const {
    return {width() / 2.0, height() / 2.0};
}

double Knob::angleOf(int value) const {
    const double span = maximum() - minimum();
    const double fraction = span > 0 ? (value - minimum()) / span : 0.0;
    return kStartAngle - fraction * kSweep;
}

void Knob::turnTo(int target) {
    target = std::clamp(target, minimum(), maximum());
    const int step = target > value() ? 1 : -1;
    while (value() != target) {
        showPosition(value() + step);
        emit scrolled(value());
    }
}

void Knob::jumpTo(int target) {
    target = std::clamp(target, minimum(), maximum());
    if (target == value()) return;
    showPosition(target);
    emit scrolled(value());
}

void Knob::startDrag(QPointF point, Qt::KeyboardModifiers modifiers) {
    dragOrigin_ = point;
    dragStartValue_ = value();
    dragFine_ = modifiers.testFlag(Qt::ShiftModifier);
}

void Knob::dragBegun(QMouseEvent *event) {
    // A press only takes hold of the knob: the value moves with the drag that follows.
    startDrag(event->position(), event->modifiers());
}

void Knob::dragMoved(QMouseEvent *event) {
    // Shift pressed or let go during a drag goes on from here at the new fineness, without a jump.
    if (event->modifiers().testFlag(Qt::ShiftModifier) != dragFine_)
        startDrag(event->position(), event->modifiers());
    const QPointF moved = event->position() - dragOrigin_;
    const double pixels = moved.x() - moved.y();  // up and to the right both turn up
    const int perPosition = dragFine_ ? kFinePixelsPerPosition : kPixelsPerPosition;
    const int target = dragStartValue_ + static_cast<int>(std::trunc(pixels / perPosition));
    turnTo(target);
    // Past an end the drag holds on to it, so that turning back acts at once.
    if (target != value()) startDrag(event->position(), event->modifiers());
}

void Knob::keyPressEvent(QKeyEvent *event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return SteppedControl::keyPressEvent(event);
    emit entryRequested();
    event->accept();
}

void Knob::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = centre();
    const double r = kFaceRadius;

    // Ticks, evenly over the sweep, just outside the bevel: crisp lines of one
    // logical pixel, their ends on the screen's own pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(kTickColour, 1.0, Qt::SolidLine, Qt::SquareCap));
    const qreal ratio = devicePixelRatioF();
    const double inner = r + kTickGap;
    for (int i = 0; i < kTicks; ++i) {
        const double a = kStartAngle - i * kSweep / (kTicks - 1);
        const QPointF from = ratio > 1.0 ? onCircle(c, inner, a) : QPointF(onCircle(c, inner, a).toPoint());
        const QPointF to = ratio > 1.0 ? onCircle(c, inner + kTickLength, a)
                                       : QPointF(onCircle(c, inner + kTickLength, a).toPoint());
        p.drawLine(velmora::ui::onDevicePixel(from, ratio), velmora::ui::onDevicePixel(to, ratio));
    }
    p.setRenderHint(QPainter::Antialiasing);
    if (tickCaptions_) {
        QFont small = velmora::ui::sansFont(false);
        small.setPixelSize(9);
        small.setStyleStrategy(QFont::NoAntialias);  // the captions' own dark blue, unblended
        p.setFont(small);
        p.setPen(velmora::ui::kLabelBlue);
        // Two pixels above the foot, where the dotted focus frame runs clear of them.
        const QRectF bottom(0, height() - 13.0, width(), 11.0);
        p.drawText(bottom, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("min"));
        p.drawText(bottom, Qt::AlignRight | Qt::AlignBottom, QStringLiteral("max"));
    }

    // The raised bevel: light above and left, shadow below and right.
    const QRectF outer(c.x() - r, c.y() - r, 2 * r, 2 * r);
    p.setPen(Qt::NoPen);
    QLinearGradient bevel(outer.topLeft(), outer.bottomRight());
    bevel.setColorAt(0.0, velmora::ui::kBevelLight);
    bevel.setColorAt(0.5, kFace);
    bevel.setColorAt(1.0, velmora::ui::kBevelShadow.darker(130));
    p.setBrush(bevel);
    p.drawEllipse(outer);

    // The textured face: a soft light from the upper left and fine knurling at the rim.
    const double fr = r - kBevel;
    QRadialGradient light(c - QPointF(fr / 3, fr / 3), fr * 1.6);
    light.setColorAt(0.0, kFace.lighter(112));
    light.setColorAt(1.0, kFace.darker(112));
    p.setBrush(light);
    p.drawEllipse(c, fr, fr);
    p.setPen(QPen(QColor(0x90, 0x90, 0x90), 0.6));
    for (int i = 0; i < 36; ++i) {
        const double a = i * 10.0;
        p.drawLine(onCircle(c, fr - 2.2, a), onCircle(c, fr - 0.4, a));
    }

    // The position spot.
    p.setPen(Qt::NoPen);
    p.setBrush(isEnabled() ? kSpot : velmora::ui::kBevelShadow);
    p.drawEllipse(onCircle(c, fr - 4.5, angleOf(value())), 2.0, 2.0);

    if (hasFocus()) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}
