// SPDX-License-Identifier: GPL-3.0-or-later
// look.h - what every window shares of its look: the twips layout, the panel
// colour, the fonts, captions fitted to their places, the centring of a
// window on its screen and the fixed colours of labels and value displays.
//
// Positions and sizes of controls are given in twips; 15 twips make one
// logical pixel. The panel colour is the system's 3-D face colour, taken
// once at start-up (the logo window's load) and then applied by every window.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QApplication;
class QPaintDevice;
class QWidget;

namespace velmora::ui {

constexpr int kTwipsPerPixel = 15;
constexpr int px(int twips) {
    return twips / kTwipsPerPixel;
}  // 15 twips a pixel
constexpr int twips(int pixels) {
    return pixels * kTwipsPerPixel;
}
QRect twipsRect(int left, int top, int width, int height);  // from twips to pixels

// The stand-in for MS Sans Serif 8.25 pt (11 pixels); bold is the windows' default font.
QFont sansFont(bool bold);
// Arial 8.25 pt of the tool tips.
QFont toolTipFont();

// The panel colour every window paints with.
QColor panelColour();
// Takes the system's 3-D face colour as the panel colour (the logo window's load).
void takePanelColour(const QWidget &window);

// Style, palette and tool-tip font of the whole program; call once after
// the QApplication exists.
void applyLook(QApplication &application);

// Gives a widget the panel colour as its background.
void paintWithPanelColour(QWidget &widget);

// The font in which `text` fits whole in `width` pixels: the stand-in font
// runs wider than the one the layout was made for, and a caption must not
// wrap or lose its ends in its fixed place. Tried in turn: `base`; `base`
// narrowed by up to kNarrowestStretch; one pixel smaller; the regular
// weight of a bold base from its size down to kSmallestLegiblePixels; past
// that, smaller still, for a text that must be whole. Measured on `device`
// (the widget that paints) when given.
QFont fittedFont(const QFont &base, const QString &text, int width, const QPaintDevice *device = nullptr);
// The pixels `text` covers in `font`: its advance, or its ink where that
// reaches further.
int textWidth(const QFont &font, const QString &text, const QPaintDevice *device = nullptr);

constexpr int kNarrowestStretch = 90;  // percent of the normal width
constexpr int kSmallestLegiblePixels = 9;

// Moves a top-level window so that it stands in the middle of its screen.
void centreOnScreen(QWidget &window);

// The device pixel ratio the program's pictures are drawn for: that of the
// sharpest screen, so that pictures, lamps and ticks stay sharp when the
// screens scale the windows (1 without a screen).
qreal drawingRatio();

// A point moved onto the nearest device pixel at `ratio`, for the crisp
// single-pixel lines of ticks and marks.
QPointF onDevicePixel(QPointF point, qreal ratio);

// Shows a window in front and active, also when the user had minimised it
// (a window manager offers that even where the window has no minimise box).
void showInFront(QWidget &window);

inline const QColor kDisplayGreen{0x00, 0xFF, 0x00};
inline const QColor kLabelBlue{0x00, 0x00, 0xC0};
inline const QColor kBevelLight{0xFF, 0xFF, 0xFF};
inline const QColor kBevelShadow{0x80, 0x80, 0x80};

}  // namespace velmora::ui
