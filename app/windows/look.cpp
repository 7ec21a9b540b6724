// SPDX-License-Identifier: GPL-3.0-or-later
#include "look.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QStyleFactory>
#include <QToolTip>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace velmora::ui {

namespace {

// 8.25 pt at 96 dots per inch.
constexpr int kFontPixels = 11;

// Liberation Sans keeps Arial's metrics, the closest packaged match of the
// classic 8-point dialog sans; DejaVu Sans is the fallback every Debian has.
const QStringList kFontFiles = {
    QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"),
    QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"),
    QStringLiteral("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"),
    QStringLiteral("/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf"),
};

// Worked out once, at the first call, and kept for the whole run. The font database needs the
// application object, so no font may be asked for before that exists.
QString sansFamily() {
    static const QString family = [] {
        const QString wanted = QStringLiteral("Liberation Sans");
        // A file that is not there merely fails to load, so every known place can be tried; the
        // second hasFamily() decides by the result.
        if (!QFontDatabase::hasFamily(wanted))
            for (const QString &file : kFontFiles) QFontDatabase::addApplicationFont(file);
        if (QFontDatabase::hasFamily(wanted)) return wanted;
        return QStringLiteral("DejaVu Sans");
    }();
    return family;
}

// An invalid colour means that none has been taken yet. The static inside the function is built at
// first use, and the reference lets both functions below share it.
QColor &storedPanelColour() {
    static QColor colour;
    return colour;
}

}  // namespace

// Each value is cut down to whole pixels on its own: 100 twips give 6 pixels, so a left of 100 and
// a width of 100 end at 12, although 200 twips are 13.
QRect twipsRect(int left, int top, int width, int height) {
    return {px(left), px(top), px(width), px(height)};
}

QFont sansFont(bool bold) {
    QFont font(sansFamily());
    // A size in pixels keeps the text in step with the pixel layout whatever the screen's dots per
    // inch; a point size would vary with them.
    font.setPixelSize(kFontPixels);
    font.setBold(bold);
    font.setStyleHint(QFont::SansSerif);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

QFont toolTipFont() {
    return sansFont(false);
}

QColor panelColour() {
    QColor &colour = storedPanelColour();
    // The fallback is stored too, so later palette changes do not alter it; only takePanelColour()
    // replaces it.
    if (!colour.isValid()) colour = QApplication::palette().color(QPalette::Button);
    return colour;
}

void takePanelColour(const QWidget &window) {
    storedPanelColour() = window.palette().color(QPalette::Button);
}

void applyLook(QApplication &application) {
    // The classic bevelled style, whose buttons and toggles match the panels.
    if (QStyle *style = QStyleFactory::create(QStringLiteral("Windows"))) {
        QApplication::setStyle(style);
        // The palette belongs to the style just set; if the style cannot be created, both stay as
        // they were.
        QApplication::setPalette(style->standardPalette());
    }
    application.setFont(sansFont(true));
    QToolTip::setFont(toolTipFont());
}

void paintWithPanelColour(QWidget &widget) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, panelColour());
    palette.setColor(QPalette::Button, panelColour());
    widget.setPalette(palette);
    // Without this a child widget would let its parent's background show through.
    widget.setAutoFillBackground(true);
}

int textWidth(const QFont &font, const QString &text, const QPaintDevice *device) {
    const QFontMetrics metrics = device ? QFontMetrics(font, device) : QFontMetrics(font);
    const QRect ink = metrics.boundingRect(text);
    // Ink may start left of the origin or end past the advance. With an advance of 40 and ink from
    // -1 to 41, the width is 42 + 1 = 43.
    return std::max(metrics.horizontalAdvance(text), ink.right() + 1) - std::min(ink.left(), 0);
}

QFont fittedFont(const QFont &base, const QString &text, int width, const QPaintDevice *device) {
    constexpr int kSmallestPixels = 6;
    if (textWidth(base, text, device) <= width) return base;
    // pixelSize() is -1 for a font set in points.
    const int basePixels = base.pixelSize() > 0 ? base.pixelSize() : kFontPixels;
    // Sizes and weights in the order tried: a bold caption stays bold one pixel
    // smaller, then goes regular, which reads better than a bold squeezed small.
    std::vector<std::pair<int, bool>> tries{{basePixels, base.bold()}, {basePixels - 1, base.bold()}};
    // A bold base of 11 pixels is tried as bold 11 and 10, then regular 11 down to 6. A regular
    // base already has its first two sizes in the list, so it goes on from 9.
    for (int pixels = base.bold() ? basePixels : basePixels - 2; pixels >= kSmallestPixels; --pixels)
        tries.emplace_back(pixels, false);
    QFont font = base;
    for (const auto &[pixels, bold] : tries) {
        font.setPixelSize(pixels);
        font.setBold(bold);
        // Full width comes first at each size, so the text is narrowed no more than it needs.
        for (int stretch = 100; stretch >= kNarrowestStretch; --stretch) {
            font.setStretch(stretch);
            if (textWidth(font, text, device) <= width) return font;
        }
    }
    // Nothing fitted: the last font tried is returned, and the text may still be wider than its
    // place.
    return font;
}

// Uses the window's present size, so it must have its final size before the call.
void centreOnScreen(QWidget &window) {
    const QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect area = screen->geometry();
    window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
}

qreal drawingRatio() {
    // The application's ratio is the highest among its screens; without an application object the
    // answer is 1.
    return qGuiApp ? std::max<qreal>(qGuiApp->devicePixelRatio(), 1.0) : 1.0;
}

QPointF onDevicePixel(QPointF point, qreal ratio) {
    // At a ratio of 1.5, 3.2 becomes 4.8 device pixels, is rounded to 5 and comes back as 3.33.
    return {std::round(point.x() * ratio) / ratio, std::round(point.y() * ratio) / ratio};
}

void showInFront(QWidget &window) {
    // Only the minimised flag is cleared, so a maximised window stays maximised.
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace velmora::ui
