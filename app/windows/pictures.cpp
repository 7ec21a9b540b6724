// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <functional>

#include "look.h"

namespace velmora::ui::pictures {

namespace {

// The 16 colours of the classic palette that the button pictures keep to.
const QColor kBlack{0x00, 0x00, 0x00};
// The dark colours use 0x80 where the bright ones have 0xFF. lamp() takes a bright and a dark one
// as a pair, for the glow and its rim.
const QColor kDarkRed{0x80, 0x00, 0x00};
const QColor kDarkGreen{0x00, 0x80, 0x00};
const QColor kOlive{0x80, 0x80, 0x00};
const QColor kNavy{0x00, 0x00, 0x80};
const QColor kTeal{0x00, 0x80, 0x80};
const QColor kGrey{0x80, 0x80, 0x80};
const QColor kSilver{0xC0, 0xC0, 0xC0};
const QColor kRed{0xFF, 0x00, 0x00};
const QColor kGreen{0x00, 0xFF, 0x00};
const QColor kYellow{0xFF, 0xFF, 0x00};
const QColor kBlue{0x00, 0x00, 0xFF};
const QColor kCyan{0x00, 0xFF, 0xFF};
const QColor kWhite{0xFF, 0xFF, 0xFF};

// A picture of `width` x `height` logical pixels, drawn for the screens'
// pixel ratio: the drawing's coordinates stay logical.
QPixmap drawn(int width, int height, const std::function<void(QPainter &)> &draw) {
    const qreal ratio = drawingRatio();
    // Rounded up so that a fractional ratio cuts nothing off: 16 pixels at a ratio of 1.25 make
    // exactly 20, while at 1.1 the 17.6 become 18.
    QImage image(static_cast<int>(std::ceil(width * ratio)),
                 static_cast<int>(std::ceil(height * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, because the painter takes its scaling from the image; this is
    // what lets the draw functions work in logical pixels.
    image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, so the parts a drawing leaves out must be cleared here.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        // Called before drawn() returns, so a draw function may capture its caller's locals by
        // reference, as lamp() and playerGlyph() do.
        draw(painter);
    }
    // The inner block has ended the painter by now, so the image is complete. QPixmap needs a
    // QGuiApplication, so pictures can be made only once that exists.
    return QPixmap::fromImage(image);
}

QPixmap picture16(const std::function<void(QPainter &)> &draw) {
    return drawn(16, 16, draw);
}

void filledRect(QPainter &p, int x, int y, int w, int h, const QColor &fill, const QColor &edge) {
    // The edge colour fills the whole rectangle and the fill then covers all but a one-pixel rim:
    // 8 x 5 keeps an inside of 6 x 3. Both sides must exceed 2 for any fill to show.
    p.fillRect(x, y, w, h, edge);
    p.fillRect(x + 1, y + 1, w - 2, h - 2, fill);
}

void drawDisk(QPainter &p) {
    // A floppy disk: dark body, metal shutter above, white label below.
    QPolygon body({{1, 1}, {14, 1}, {14, 14}, {2, 14}, {1, 13}});
    p.setPen(kBlack);
    p.setBrush(kNavy);
    p.drawPolygon(body);
    // The shutter and label go over the body, so the order matters; the navy slot in turn lies
    // inside the shutter's rim.
    filledRect(p, 4, 1, 8, 5, kSilver, kBlack);
    p.fillRect(9, 2, 2, 3, kNavy);
    filledRect(p, 3, 8, 10, 7, kWhite, kBlack);
    p.setPen(kGrey);
    p.drawLine(5, 10, 10, 10);
    p.drawLine(5, 12, 10, 12);
}

void drawCurvedArrow(QPainter &p, const QColor &colour, bool left) {
    // An arrow bending over to the left (undo) or, mirrored, to the right (redo).
    if (!left) {
        // Together the two calls map x to 16 - x, so the arrow's tip at 1 lands at 15. Scaling
        // first would turn the shift around and push the drawing out of the picture. The change
        // stays on the painter for everything drawn after it.
        p.translate(16, 0);
        p.scale(-1, 1);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    QPainterPath arc;
    arc.moveTo(13, 13);
    arc.cubicTo(14, 5, 9, 3, 5, 6);
    p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::FlatCap));
    // Without this the path would be filled as if closed, turning the bent line into a solid
    // shape.
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // Drawn after the arc so that the head covers its blunt end at (5, 6).
    p.drawPolygon(QPolygon({{1, 7}, {7, 2}, {8, 11}}));
}

}  // namespace

QPixmap openFolder() {
    return picture16([](QPainter &p) {
        p.setPen(kBlack);
        p.setBrush(kOlive);
        p.drawPolygon(QPolygon({{0, 3}, {5, 3}, {6, 4}, {12, 4}, {12, 14}, {0, 14}}));
        // The open lid, tilted forward.
        p.setBrush(kYellow);
        // Shares the bottom corners (12, 14) and (0, 14) with the back drawn before it, so the lid
        // appears hinged along the lower edge.
        p.drawPolygon(QPolygon({{3, 7}, {15, 7}, {12, 14}, {0, 14}}));
        p.setPen(kBlack);
        p.drawLine(11, 1, 14, 1);
        p.drawLine(14, 1, 14, 4);
        p.drawPoint(13, 2);
    });
}

QPixmap disk() {
    return picture16(drawDisk);
}

QPixmap diskQuestion() {
    return picture16([](QPainter &p) {
        drawDisk(p);
        // A yellow question mark over the label.
        QFont font = sansFont(true);
        // A size in pixels scales with the picture like the other shapes; a point size would
        // depend on the resolution as well.
        font.setPixelSize(12);
        p.setFont(font);
        p.setPen(kBlack);
        // The black copy comes first, one pixel right and below, and becomes a shadow once the
        // yellow one covers it. helpQuestion draws its mark the same way.
        p.drawText(QRect(7, 3, 10, 13), Qt::AlignCenter, QStringLiteral("?"));
        p.setPen(kYellow);
        p.drawText(QRect(6, 2, 10, 13), Qt::AlignCenter, QStringLiteral("?"));
    });
}

QPixmap letterP() {
    return picture16([](QPainter &p) {
        p.fillRect(4, 1, 3, 14, kRed);
        p.fillRect(7, 1, 4, 2, kRed);
        p.fillRect(7, 7, 4, 2, kRed);
        p.fillRect(11, 2, 2, 6, kRed);
        // These two small squares join the bars to the right side, which alone would leave (11, 1)
        // and (11, 8) empty. Pixels (12, 1) and (12, 8) stay clear, which rounds the corners of
        // the bowl.
        p.fillRect(10, 1, 2, 2, kRed);
        p.fillRect(10, 7, 2, 2, kRed);
        // The dark lines run just outside the red, below and to the right: the stem ends at row 14
        // and its shade lies on row 15.
        p.setPen(kDarkRed);
        p.drawLine(4, 15, 7, 15);
        p.drawLine(13, 3, 13, 6);
        p.drawLine(7, 15, 7, 9);
    });
}

QPixmap arrowLeft() {
    return picture16([](QPainter &p) { drawCurvedArrow(p, kBlue, true); });
}

QPixmap arrowRight() {
    return picture16([](QPainter &p) { drawCurvedArrow(p, kBlue, false); });
}

QPixmap letterI() {
    return picture16([](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kDarkGreen);
        p.drawEllipse(6, 0, 4, 4);
        p.fillRect(4, 5, 6, 2, kDarkGreen);
        p.fillRect(6, 5, 4, 9, kDarkGreen);
        p.fillRect(4, 13, 8, 2, kDarkGreen);
        // The stem covers columns 6 to 9 and the bright core 7 and 8, leaving a dark edge of one
        // pixel on either side.
        p.fillRect(7, 6, 2, 7, kGreen);
        p.fillRect(7, 1, 2, 2, kGreen);
    });
}

QPixmap monitorScreen() {
    return picture16([](QPainter &p) {
        filledRect(p, 0, 1, 16, 11, kSilver, kBlack);
        p.fillRect(2, 3, 12, 7, kNavy);
        // A small response curve on the screen.
        p.setPen(kCyan);
        p.drawLine(2, 8, 6, 8);
        p.drawLine(6, 8, 8, 4);
        p.drawLine(8, 4, 10, 8);
        p.drawLine(10, 8, 13, 8);
        p.fillRect(6, 12, 4, 2, kGrey);
        // Drawn after the neck and over its lower row, so that the stand's black edge runs through
        // unbroken.
        filledRect(p, 3, 13, 10, 3, kSilver, kBlack);
    });
}

QPixmap helpQuestion() {
    return picture16([](QPainter &p) {
        QFont font = sansFont(true);
        font.setPixelSize(16);
        p.setFont(font);
        p.setPen(kBlack);
        p.drawText(QRect(1, 1, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
        p.setPen(kYellow);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
    });
}

QPixmap disabledLook(const QPixmap &picture) {
    // Every drawn pixel becomes grey, with a white copy one (logical) pixel below
    // and right: the engraved look of a disabled picture.
    const QImage source = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    QImage result(source.size(), QImage::Format_ARGB32);
    // Keeps the result at the same logical size as the picture; without it a picture at a ratio of
    // 2 would show twice as large.
    result.setDevicePixelRatio(source.devicePixelRatio());
    result.fill(Qt::transparent);
    // The loops below count device pixels, so one logical pixel is converted: a ratio of 1.25
    // gives 1 and 1.5 gives 2. The minimum of 1 keeps the white copy from falling exactly under
    // the grey.
    const int shift = std::max(1, static_cast<int>(std::lround(source.devicePixelRatio())));
    // The bounds come first because x - shift is negative along the left and top edges, where
    // pixel() must not be called. Nearly transparent pixels, such as faint smoothed edges, count
    // as not drawn.
    auto drawnAt = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < source.width() && y < source.height() &&
               qAlpha(source.pixel(x, y)) > 96;
    };
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            // With qGray's weights kYellow comes to 215 and drops out, while kSilver at 192 stays.
            // A light pixel that drops out remains transparent and does not take the white copy
            // either, since the other branch is for undrawn pixels only.
            if (drawnAt(x, y)) {
                // Dark parts of the picture stay visible as grey, light ones drop out.
                if (qGray(source.pixel(x, y)) < 200) result.setPixel(x, y, kGrey.rgb());
            } else if (drawnAt(x - shift, y - shift) && qGray(source.pixel(x - shift, y - shift)) < 200) {
                result.setPixel(x, y, kWhite.rgb());
            }
        }
    return QPixmap::fromImage(result);
}

namespace {

QPixmap lamp(const QColor &light, const QColor &dark) {
    return picture16([&](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kGrey, 1));
        p.setBrush(kWhite);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        // The centre lies up and left of the disc's own centre at (8, 8), so the lamp seems lit
        // from that side.
        QRadialGradient glow(QPointF(6.5, 6.0), 7.5);
        // Raises the HSV value by 70 per cent; what exceeds full brightness comes off the
        // saturation, so pure red turns pale instead of staying as it is.
        glow.setColorAt(0.0, light.lighter(170));
        glow.setColorAt(0.45, light);
        glow.setColorAt(1.0, dark);
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
        p.setBrush(glow);
        p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    });
}

QPixmap playerGlyph(const std::function<void(QPainter &)> &draw) {
    return drawn(12, 12, [&](QPainter &p) {
        // Without a pen a rectangle fills exactly its size: the stop square is 8 x 8, where a
        // one-pixel outline would make it 9 x 9.
        p.setPen(Qt::NoPen);
        p.setBrush(kBlack);
        draw(p);
    });
}

}  // namespace

QPixmap lampRed() {
    return lamp(kRed, kDarkRed);
}
QPixmap lampGreen() {
    return lamp(kGreen, kDarkGreen);
}
QPixmap lampGrey() {
    return lamp(kSilver, kGrey);
}

QPixmap playerBack() {
    return playerGlyph([](QPainter &p) {
        p.drawRect(1, 2, 2, 8);
        p.drawPolygon(QPolygon({{10, 2}, {10, 10}, {4, 6}}));
    });
}

QPixmap playerPlay() {
    return playerGlyph([](QPainter &p) { p.drawPolygon(QPolygon({{3, 1}, {3, 11}, {9, 6}})); });
}

QPixmap playerPause() {
    return playerGlyph([](QPainter &p) {
        // The bars fill columns 2 to 4 and 7 to 9, which leaves two pixels free at either side and
        // between them.
        p.drawRect(2, 2, 3, 8);
        p.drawRect(7, 2, 3, 8);
    });
}

QPixmap playerStop() {
    return playerGlyph([](QPainter &p) { p.drawRect(2, 2, 8, 8); });
}

QPixmap programIcon(int size) {
    return drawn(size, size, [size](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        // The drawing below is laid out on a 32 x 32 grid, pen widths included; a size of 16
        // scales it by 0.5. The divisor must be a floating-point number, or sizes under 32 would
        // give 0.
        const double s = size / 32.0;
        p.scale(s, s);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x10, 0x18, 0x40));
        p.drawRoundedRect(QRectF(0, 0, 32, 32), 5, 5);
        // A knob with its red spot, and a green response arc behind it.
        p.setPen(QPen(kGreen, 2));
        p.setBrush(Qt::NoBrush);
        QPainterPath curve;
        curve.moveTo(2, 24);
        curve.cubicTo(10, 24, 12, 6, 16, 6);
        curve.cubicTo(20, 6, 22, 24, 30, 24);
        p.drawPath(curve);
        QRadialGradient face(QPointF(13, 14), 12);
        face.setColorAt(0, kWhite);
        face.setColorAt(1, kSilver.darker(115));
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.2));
        p.setBrush(face);
        // The knob reaches from 9 to 27 down the icon and the arc peaks at 6, so the peak stays
        // visible above it.
        p.drawEllipse(QPointF(16, 18), 9, 9);
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawEllipse(QPointF(11.5, 13.5), 2.2, 2.2);
    });
}

QPixmap logoPicture() {
    return drawn(350, 180, [](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, 0, 180);
        sky.setColorAt(0.0, QColor(0x0A, 0x10, 0x38));
        sky.setColorAt(1.0, QColor(0x00, 0x00, 0x08));
        p.fillRect(QRect(0, 0, 350, 180), sky);
        // A faint grid and the bell of one equaliser band across the picture.
        p.setPen(QPen(QColor(0x20, 0x30, 0x70), 1));
        // The steps end exactly on the frame: columns 10 to 340 by 30, rows 100 to 170 by 14.
        // Other steps would leave the grid open at the right or the bottom.
        for (int x = 10; x < 350; x += 30) p.drawLine(x, 100, x, 170);
        for (int y = 100; y <= 170; y += 14) p.drawLine(10, y, 340, y);
        QPainterPath bell;
        bell.moveTo(10, 156);
        for (int x = 10; x <= 340; ++x) {
            // A Gaussian centred on x = 200: there u is 0 and the curve rises to 156 - 52 = 104.
            // At 238 u is 1 and y about 137. At the left end u is -5 and the rise practically
            // nothing, so the curve begins at the starting point without a jump.
            const double u = (x - 200.0) / 38.0;
            bell.lineTo(x, 156.0 - 52.0 * std::exp(-u * u));
        }
        // A copy, so that only the filled shape gets the lower corners; the outline stroked later
        // stays an open curve with no line along the bottom.
        QPainterPath filled = bell;
        filled.lineTo(340, 170);
        filled.lineTo(10, 170);
        filled.closeSubpath();
        QLinearGradient fill(0, 100, 0, 170);
        fill.setColorAt(0, QColor(0x00, 0xC0, 0x60, 200));
        fill.setColorAt(1, QColor(0x00, 0x40, 0x20, 120));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawPath(filled);
        p.setPen(QPen(kGreen, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(bell);

        QFont title = sansFont(true);
        title.setPixelSize(40);
        title.setLetterSpacing(QFont::AbsoluteSpacing, 3);
        p.setFont(title);
        p.setPen(QColor(0x00, 0x00, 0x00, 160));
        p.drawText(QRect(22, 20, 330, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("VELMORA"));
        QLinearGradient metal(0, 24, 0, 64);
        metal.setColorAt(0, kWhite);
        metal.setColorAt(0.55, QColor(0xB8, 0xC4, 0xE0));
        metal.setColorAt(1, QColor(0x70, 0x80, 0xB0));
        // Text is painted with the pen, so the gradient has to come in through the pen's brush.
        // Its range of 24 to 64 is in picture coordinates and matches the 40-pixel letters centred
        // in a box from 18 to 68; moving the text means moving the gradient too.
        p.setPen(QPen(QBrush(metal), 1));
        p.drawText(QRect(20, 18, 330, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("VELMORA"));

        QFont pro = sansFont(true);
        pro.setPixelSize(22);
        pro.setItalic(true);
        p.setFont(pro);
        p.setPen(kRed);
        p.drawText(QRect(22, 64, 120, 28), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("PRO"));
        QFont version = sansFont(false);
        version.setPixelSize(16);
        p.setFont(version);
        p.setPen(kSilver);
        // This box overlaps the one before it, and only the left alignment keeps the two texts
        // apart: a longer or larger word there would run into the one starting at 84.
        p.drawText(QRect(84, 64, 120, 28), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("v.1.2"));
        QFont line = sansFont(false);
        line.setPixelSize(10);
        p.setFont(line);
        p.setPen(QColor(0x90, 0x98, 0xB8));
        p.drawText(QRect(22, 88, 300, 14),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Parametric equaliser for 16-bit sound files"));
    });
}

}  // namespace velmora::ui::pictures
