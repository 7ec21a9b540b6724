// SPDX-License-Identifier: GPL-3.0-or-later
#include "onscreen.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace velmora::ui {

namespace {

// Works out window positions with rectangle arithmetic and applies them to real widgets at the
// end. When a window is first shown, the event filter calls bringOntoScreen, which gathers the
// screens' available areas, estimates or reads the window's outer frame, and moves the window by
// the difference onScreenPosition asks for. besideOrBelow and clearOf answer where a new window
// could open and touch no widget themselves. The only state kept between calls is a dynamic
// property on the window that marks it as handled.
bool grabbableOn(const QRect &frame, const QRect &screen) {
    const QRect shared = frame.intersected(screen);
    return shared.width() >= std::min(kGrabbableWidth, frame.width()) &&
           shared.height() >= std::min(kGrabbableHeight, frame.height());
}

// Squared distance between two rectangles; 0 when they touch or overlap.
long long distance(const QRect &a, const QRect &b) {
    // Where the two spans overlap, both differences are zero or less and the 0 wins. The result is
    // widened before squaring: 50000 pixels squared is 2.5 billion, more than a 32-bit int holds.
    const long long dx = std::max({0, b.left() - a.right(), a.left() - b.right()});
    const long long dy = std::max({0, b.top() - a.bottom(), a.top() - b.bottom()});
    return dx * dx + dy * dy;
}

// For an area of 0 to 1920, a window 400 long starting at 1800 goes back to 1520. The outer max
// has to come last: a length of 2000 gives -80 from the min, and the max lifts it to 0.
int clampedStart(int start, int length, int areaStart, int areaLength) {
    // Larger than the area: its start at the area's, where the title bar is.
    return std::max(areaStart, std::min(start, areaStart + areaLength - length));
}

// The window's outer rectangle; before the window manager frames a new
// window, the frame is estimated from the style.
QRect outerFrame(const QWidget &window) {
    if (window.isVisible() && window.frameGeometry() != window.geometry()) return window.frameGeometry();
    const QStyle *style = window.style();
    const int border = style->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const int title = style->pixelMetric(QStyle::PM_TitleBarHeight);
    // pos() already counts the frame of a top-level window but size() does not, so only the size
    // grows. With a border of 4 and a title of 24, 800 x 600 becomes 808 x 632.
    return QRect(window.pos(), window.size() + QSize(2 * border, 2 * border + title));
}

}  // namespace

QPoint onScreenPosition(const QRect &frame, const QList<QRect> &screens) {
    // The search below starts from front(), which needs at least one screen.
    if (screens.isEmpty()) return frame.topLeft();
    for (const QRect &screen : screens)
        if (grabbableOn(frame, screen)) return frame.topLeft();
    const QRect *nearest = &screens.front();
    long long best = std::numeric_limits<long long>::max();
    for (const QRect &screen : screens)
        if (const long long d = distance(frame, screen); d < best) {
            best = d;
            nearest = &screen;
        }
    return {clampedStart(frame.left(), frame.width(), nearest->left(), nearest->width()),
            clampedStart(frame.top(), frame.height(), nearest->top(), nearest->height())};
}

QPoint besideOrBelow(const QRect &besideOf, const QRect &belowOf, const QSize &size, const QRect &area,
                     int gap) {
    const QRect beside(QPoint(besideOf.right() + 1 + gap, besideOf.top()), size);
    if (area.contains(beside)) return beside.topLeft();
    // With belowOf ending at row 599 and a gap of 8, the wanted top is 608; a height of 300 in an
    // area of 0 to 800 pulls it up to 500.
    return {clampedStart(belowOf.left(), size.width(), area.left(), area.width()),
            clampedStart(belowOf.bottom() + 1 + gap, size.height(), area.top(), area.height())};
}

QPoint clearOf(const QList<QRect> &taken, const QSize &size, const QRect &area, int gap, QPoint fallback) {
    QList<QPoint> candidates;
    for (const QRect &r : taken) {
        candidates.push_back({r.right() + 1 + gap, r.top()});            // beside
        candidates.push_back({r.left(), r.bottom() + 1 + gap});          // below
        candidates.push_back({r.left() - gap - size.width(), r.top()});  // to the left
    }
    candidates.push_back({area.right() + 1 - size.width(), area.bottom() + 1 - size.height()});
    candidates.push_back({area.right() + 1 - size.width(), area.top()});
    candidates.push_back({area.left(), area.bottom() + 1 - size.height()});
    for (const QPoint &at : candidates) {
        const QRect placed(at, size);
        // A place exactly `gap` away still counts as free: after a rectangle ending at column 299,
        // a gap of 8 gives 308, and the grown rectangle starts at 300. The area test uses the
        // ungrown one, so a window may sit flush with the area's edge.
        const QRect withGap = placed.adjusted(-gap, -gap, gap, gap);
        const bool free =
            std::none_of(taken.begin(), taken.end(), [&](const QRect &r) { return r.intersects(withGap); });
        if (free && area.contains(placed)) return at;
    }
    return fallback;
}

void bringOntoScreen(QWidget &window) {
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens()) areas.push_back(screen->availableGeometry());
    const QRect frame = outerFrame(window);
    const QPoint wanted = onScreenPosition(frame, areas);
    // Moves by the difference, which leaves a window alone when its place is already good.
    if (wanted != frame.topLeft()) window.move(window.pos() + (wanted - frame.topLeft()));
}

bool OnScreenKeeper::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *window = static_cast<QWidget *>(watched);
        // Child widgets send Show events too, hence isWindow(). The property limits the correction
        // to the first show, so a window hidden and shown again stays where the user left it.
        if (window->isWindow() && !window->property("velmoraOnScreen").toBool()) {
            window->setProperty("velmoraOnScreen", true);
            bringOntoScreen(*window);
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace velmora::ui
