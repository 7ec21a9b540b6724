// SPDX-License-Identifier: GPL-3.0-or-later
#include "steppedcontrol.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>

#include "look.h"

// The ends may come in either order: 10 and -10 give the range -10 to 10. The value starts at the
// lower end, so a control that should start elsewhere has to set it.
SteppedControl::SteppedControl(QWidget *parent, int minimum, int maximum, Upward upward, ArrowsAcross across)
    : QWidget(parent),
      minimum_(std::min(minimum, maximum)),
      maximum_(std::max(minimum, maximum)),
      value_(minimum_),
      upward_(upward),
      across_(across) {
    setFocusPolicy(Qt::StrongFocus);
    velmora::ui::paintWithPanelColour(*this);
}

void SteppedControl::setRangeQuietly(int minimum, int maximum) {
    minimum_ = std::min(minimum, maximum);
    maximum_ = std::max(minimum, maximum);
    // A narrower range pulls the value in with it: 50 in a new range of 0 to 24 becomes 24.
    value_ = std::clamp(value_, minimum_, maximum_);
    update();
}

void SteppedControl::setValueQuietly(int value) {
    value_ = std::clamp(value, minimum_, maximum_);
    update();
}

void SteppedControl::showPosition(int position) {
    value_ = position;
    update();
}

void SteppedControl::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    dragging_ = true;
    dragBegun(event);
}

void SteppedControl::mouseMoveEvent(QMouseEvent *event) {
    if (!dragging_) return QWidget::mouseMoveEvent(event);
    dragMoved(event);
}

void SteppedControl::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

void SteppedControl::wheelEvent(QWheelEvent *event) {
    // Fine-grained wheels send parts of a notch. Three turns of 50 add up to 150, which gives one
    // step and leaves 30. Division truncates towards zero, so -150 gives one step back and leaves
    // -30.
    wheelRemainder_ += event->angleDelta().y();
    const int notches = wheelRemainder_ / kWheelNotch;
    wheelRemainder_ -= notches * kWheelNotch;
    if (notches != 0) userMoveTo(value_ + upward(notches));
    event->accept();
}

// The target is not clamped, so userMoveTo has to deal with one past the end. Where upward is
// decreasing, Up at value 5 gives 4 and Page Down gives 15. Home and End go to the numeric ends
// whichever way upward runs.
std::optional<int> SteppedControl::keyTarget(int key) const {
    const bool across = across_ == ArrowsAcross::turn;
    switch (key) {
        case Qt::Key_Right:
            if (!across) return std::nullopt;
            [[fallthrough]];
        case Qt::Key_Up:
            return value_ + upward(1);
        case Qt::Key_Left:
            if (!across) return std::nullopt;
            [[fallthrough]];
        case Qt::Key_Down:
            return value_ - upward(1);
        case Qt::Key_PageUp:
            return value_ + upward(kPageStep);
        case Qt::Key_PageDown:
            return value_ - upward(kPageStep);
        case Qt::Key_Home:
            return minimum_;
        case Qt::Key_End:
            return maximum_;
        default:
            return std::nullopt;
    }
}

void SteppedControl::keyPressEvent(QKeyEvent *event) {
    const std::optional<int> target = keyTarget(event->key());
    if (!target) return QWidget::keyPressEvent(event);
    userMoveTo(*target);
    event->accept();
}
