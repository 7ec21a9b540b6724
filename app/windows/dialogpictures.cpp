// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogpictures.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>

#include "look.h"
#include "panel3d.h"

namespace velmora::dialogs {
namespace {

// Draws `shape` filled with `fill`, outlined with `edge`, on a transparent
// picture of the dialogs' picture size.
QPixmap pictureOf(const QPainterPath &shape, const QColor &fill, const QColor &edge) {
    const qreal ratio = ui::drawingRatio();
    QImage image(static_cast<int>(std::ceil(kPictureWidth * ratio)),
                 static_cast<int>(std::ceil(kPictureHeight * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(edge, 1.0));
    painter.setBrush(fill);
    painter.drawPath(shape);
    painter.end();
    return QPixmap::fromImage(image);
}

}  // namespace

QPixmap tickPicture() {
    // A bold tick standing in the left third, where the caption's blanks are.
    QPainterPath tick;
    tick.addPolygon(QPolygonF(
        {{4.5, 17.5}, {8.5, 13.5}, {12.5, 18.5}, {22.5, 6.5}, {26.5, 10.5}, {12.5, 26.5}, {4.5, 17.5}}));
    return pictureOf(tick, QColor(0x00, 0xC0, 0x00), QColor(0x00, 0x60, 0x00));
}

QPixmap crossPicture() {
    // Narrower than the tick, at its height's middle: the longer word "CANCEL"
    // needs the room beside it in the button's own font, as "OK" has it.
    constexpr double kLeft = 3.5, kMiddle = 15.0, kScale = 9.5 / 17.0;
    QPolygonF cross({{3.5, 10.5},
                     {7.5, 6.5},
                     {12.0, 11.0},
                     {16.5, 6.5},
                     {20.5, 10.5},
                     {16.0, 15.0},
                     {20.5, 19.5},
                     {16.5, 23.5},
                     {12.0, 19.0},
                     {7.5, 23.5},
                     {3.5, 19.5},
                     {8.0, 15.0},
                     {3.5, 10.5}});
    for (QPointF &corner : cross)
        corner = {kLeft + (corner.x() - kLeft) * kScale, kMiddle + (corner.y() - kMiddle) * kScale};
    QPainterPath shape;
    shape.addPolygon(cross);
    return pictureOf(shape, QColor(0xFF, 0x00, 0x00), QColor(0x80, 0x00, 0x00));
}

// The smallest rectangle of logical pixels holding every pixel of `picture`
// that is not transparent.
QRect inkOf(const QPixmap &picture) {
    const QImage image = picture.toImage();
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) ink |= QRect(x, y, 1, 1);
    const qreal ratio = image.devicePixelRatio();
    return QRectF(ink.x() / ratio, ink.y() / ratio, ink.width() / ratio, ink.height() / ratio)
        .toAlignedRect();
}

DialogButton::DialogButton(const QString &caption, const QPixmap &picture, QWidget *parent)
    : QPushButton(caption, parent), picture_(picture), pictureInk_(inkOf(picture)) {
    setAutoDefault(false);
}

// The picture's top in the button: centred by its height in logical pixels,
// which on a scaled screen is a fraction of its height in device pixels.
int DialogButton::pictureTop() const {
    const int logicalHeight = qRound(picture_.height() / picture_.devicePixelRatio());
    return (height() - logicalHeight) / 2;
}

QRect DialogButton::pictureInk() const {
    return pictureInk_.translated(0, pictureTop());
}

QRect DialogButton::captionBox() const {
    // Inside the outline and the two-pixel bevel (a press shifts the caption a
    // pixel right, where the pressed bevel is one pixel thinner), and a pixel
    // clear of the picture.
    constexpr int kClearance = 1;
    const QRect inside = rect().adjusted(3, 3, -3, -4);
    const int left = std::max(inside.left(), pictureInk().right() + 1 + kClearance);
    return QRect(QPoint(left, inside.top()), inside.bottomRight());
}

QFont DialogButton::captionFont() const {
    return ui::fittedFont(font(), text().trimmed(), captionBox().width(), this);
}

void DialogButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QRect face = rect();
    const bool down = isDown();
    painter.fillRect(face, ui::panelColour());

    // Black outline, then a two-pixel bevel: raised at rest, sunk while pressed.
    painter.setPen(Qt::black);
    painter.drawRect(face.adjusted(0, 0, -1, -1));
    const QRect inner = face.adjusted(1, 1, -1, -1);
    ui::drawBevel(painter, inner, down ? 1 : 2, down);

    const QPoint shift = down ? QPoint(1, 1) : QPoint(0, 0);
    painter.drawPixmap(QPoint(0, pictureTop()) + shift, picture_);

    const QString word = text().trimmed();
    painter.setFont(captionFont());
    painter.setPen(isEnabled() ? Qt::black : ui::kBevelShadow);
    const QRect textArea = captionBox().translated(shift);
    painter.drawText(textArea, Qt::AlignCenter, word);
    if (hasFocus()) {
        // The dotted focus mark around the caption's word.
        const QRect mark = painter.boundingRect(textArea, Qt::AlignCenter, word)
                               .adjusted(-2, -1, 2, 1)
                               .intersected(inner.adjusted(1, 1, -1, -1));
        QPen dotted(Qt::black);
        dotted.setStyle(Qt::DotLine);
        painter.setPen(dotted);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(mark);
    }
}

DialogFrame::DialogFrame(const QString &caption, QWidget *parent) : QWidget(parent), caption_(caption) {}

QRect DialogFrame::captionBox() const {
    // Two pixels clear of the etched corners at each end, the caption drawn between.
    return QRect(8, 0, std::max(width() - 18, 0), QFontMetrics(font(), this).height());
}

QFont DialogFrame::captionFont() const {
    return ui::fittedFont(font(), caption_, captionBox().width(), this);
}

void DialogFrame::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setFont(font());
    const int textHeight = painter.fontMetrics().height();
    const int lineY = textHeight / 2;
    const QRect box(0, lineY, width() - 2, height() - lineY - 2);

    // Etched edge: a shadow line with a highlight line one pixel below and right.
    painter.setPen(ui::kBevelLight);
    painter.drawRect(box.translated(1, 1));
    painter.setPen(ui::kBevelShadow);
    painter.drawRect(box);

    painter.setFont(captionFont());
    const int captionWidth = ui::textWidth(painter.font(), caption_, this);
    const QRect captionArea(6, 0, captionWidth + 4, textHeight);
    painter.fillRect(captionArea, ui::panelColour());
    painter.setPen(Qt::black);
    painter.drawText(captionArea, Qt::AlignCenter, caption_);
}

}  // namespace velmora::dialogs
