// SPDX-License-Identifier: GPL-3.0-or-later
// onscreen.h - bringing a window back onto a screen: a stored position may
// come from a screen that is no longer there (a second monitor unplugged, a
// smaller resolution), which would leave the window where nobody can reach it.
//
// A window that shows enough of itself on some screen to be grabbed stays
// exactly where it was put; one that does not moves onto the nearest
// screen's free area, as little as it takes.
#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace velmora::ui {

// Pixels of a window that must lie on a screen for the user to grab it.
constexpr int kGrabbableWidth = 32;
constexpr int kGrabbableHeight = 16;

// Where `frame` (a window's outer rectangle) goes: its own top-left when
// enough of it lies on one of `screens` (their available areas), otherwise
// the nearest position wholly on the nearest of them (its top-left corner
// first, when the window is larger than that screen).
[[nodiscard]] QPoint onScreenPosition(const QRect &frame, const QList<QRect> &screens);

// Where a new window of `size` first opens: to the right of `besideOf` (a
// window's outer rectangle), tops aligned, when it fits wholly in `area`;
// otherwise below `belowOf`, left edges aligned, moved as far as it takes to
// lie wholly in `area` (its top-left corner first, when it is larger).
[[nodiscard]] QPoint besideOrBelow(const QRect &besideOf, const QRect &belowOf, const QSize &size,
                                   const QRect &area, int gap);

// Where a new window of `size` first opens so that it covers none of
// `taken` (the other windows' outer rectangles, open or about to open): the
// first place wholly in `area`, `gap` pixels clear of them, beside or below
// one of them (in the order given) or at a corner of `area`; `fallback` when
// there is no such place.
[[nodiscard]] QPoint clearOf(const QList<QRect> &taken, const QSize &size, const QRect &area, int gap,
                             QPoint fallback);

// Moves a window (about to be shown, or shown) by onScreenPosition over the
// screens there are.
void bringOntoScreen(QWidget &window);

// Brings every top-level window onto a screen as it is first shown, for the
// windows that move themselves to a stored position when they load.
class OnScreenKeeper : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

}  // namespace velmora::ui
