// SPDX-License-Identifier: GPL-3.0-or-later
#include "qtdc.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <QResizeEvent>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "look.h"

namespace velmora::ui {

namespace {

// Windows pen styles beyond the two the libraries use.
constexpr int kPenDash = 1;
constexpr int kPenNull = 5;
// The lowest byte is red, the next green and the third blue, and bits above those 24 are dropped:
// 0x000080FF gives red 255, green 128, blue 0.
QColor fromGdi(GdiColor colour) {
    return {static_cast<int>(colour & 0xFFu),
            static_cast<int>((colour >> 8) & 0xFFu),
            static_cast<int>((colour >> 16) & 0xFFu)};
}

// Coordinates handed in are int; QPainter works on int too, but keep them
// inside a range its raster engine handles without overflow.
int bounded(int value) {
    // With both ends held to ±1048576, a difference is at most 2097152, so the doubled error term
    // in drawThinLine() stays well inside an int.
    return std::clamp(value, -(1 << 20), 1 << 20);
}

}  // namespace

QtDC::QtDC(PictureBox &owner) : owner_(owner) {
    // One table serves every instance: its entries are static functions that get only the GdiDC
    // pointer and find their object through from().
    static const GdiOps ops = {&QtDC::rectangle,
                               &QtDC::createPen,
                               &QtDC::createSolidBrush,
                               &QtDC::selectObject,
                               &QtDC::deleteObject,
                               &QtDC::moveTo,
                               &QtDC::lineTo,
                               &QtDC::polygon};
    handle_.dc.ops = &ops;
    handle_.owner = this;
}

QtDC *QtDC::from(GdiDC *dc) {
    // The cast holds because dc is the first member of Handle, so both share one address. Only a
    // pointer obtained from dc() may come in here; any other GdiDC has no owner behind it.
    return reinterpret_cast<Handle *>(dc)->owner;
}

void QtDC::reset() {
    // next_ is not wound back, so a handle kept from before the reset is unknown afterwards
    // instead of naming a newer object.
    objects_.clear();
    pen_ = kOwnPen;
    brush_ = kOwnBrush;
    x_ = y_ = 0;
}

const QtDC::Object *QtDC::find(GdiObject object) const {
    auto it = objects_.find(object);
    return it == objects_.end() ? nullptr : &it->second;
}

// The own pen is not in the map, so it is built in the caller's `own` with the box's present
// colour; the result may point there and must not outlive it. Null means that nothing is to be
// outlined.
const QtDC::Object *QtDC::currentPenObject(Object &own) const {
    own = {true, GDI_PS_SOLID, 1, owner_.penColour()};
    const Object *object = pen_ == kOwnPen ? &own : find(pen_);
    return object && object->style != kPenNull ? object : nullptr;
}

QPen QtDC::qtPen() const {
    Object own;
    const Object *object = currentPenObject(own);
    if (!object) return Qt::NoPen;
    QPen pen(object->colour);
    // Width 0 and 1 are the one-pixel cosmetic pen; wider pens have round ends.
    pen.setWidth(object->width > 1 ? object->width : 0);
    pen.setCapStyle(object->width > 1 ? Qt::RoundCap : Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    // Patterns apply to thin pens only; a wider pen is drawn solid whatever its style. The dash of
    // 6 on, 2 off matches the i % 8 < 6 test in drawThinLine().
    if (object->width <= 1 && object->style == GDI_PS_DOT)
        pen.setDashPattern({1.0, 1.0});
    else if (object->width <= 1 && object->style == kPenDash)
        pen.setDashPattern({6.0, 2.0});
    return pen;
}

void QtDC::drawThinLine(QImage &canvas, const Object &pen, int x0, int y0, int x1, int y1) const {
    // The classic one-pixel line: every pixel from the start up to, not
    // including, the end; a dotted pen sets every other one, a dashed pen
    // six of every eight.
    const int w = canvas.width(), h = canvas.height();
    // A line wholly beyond one edge is dropped here, which spares a walk of up to two million
    // steps; one that crosses the canvas is clipped pixel by pixel below.
    if ((x0 < 0 && x1 < 0) || (y0 < 0 && y1 < 0) || (x0 >= w && x1 >= w) || (y0 >= h && y1 >= h)) return;
    const QRgb colour = pen.colour.rgb();
    // Integer error stepping, with dy kept negative. From (0,0) to (3,1), dx is 3, dy is -1 and
    // the error starts at 2: the pixels set are (0,0), (1,0) and (2,1), and the loop stops on
    // reaching (3,1).
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    // i also counts the steps that fall outside the canvas, so the dot or dash pattern keeps its
    // phase from the line's true start.
    for (int i = 0; x0 != x1 || y0 != y1; ++i) {
        const bool on = pen.style == GDI_PS_DOT ? i % 2 == 0 : pen.style == kPenDash ? i % 8 < 6 : true;
        if (on && x0 >= 0 && y0 >= 0 && x0 < w && y0 < h)
            reinterpret_cast<QRgb *>(canvas.scanLine(y0))[x0] = colour;
        const int e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

QBrush QtDC::qtBrush() const {
    if (brush_ == kOwnBrush) return QBrush(owner_.brushColour());
    const Object *object = find(brush_);
    return object ? QBrush(object->colour) : QBrush(Qt::NoBrush);
}

int QtDC::rectangle(GdiDC *dc, int left, int top, int right, int bottom) {
    QtDC &me = *from(dc);
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    left = bounded(left);
    top = bounded(top);
    right = bounded(right);
    bottom = bounded(bottom);
    // An empty rectangle counts as success, with nothing drawn.
    if (right - left < 1 || bottom - top < 1) return 1;
    {
        // The block ends the painter before drawn() compares the canvas and perhaps paints from
        // it.
        QPainter painter(&me.owner_.canvasForDrawing());
        // The interior first, then the outline over it on the excluded-edge rectangle.
        painter.fillRect(QRect(left, top, right - left, bottom - top), me.qtBrush());
        const QPen pen = me.qtPen();
        if (pen.style() != Qt::NoPen) {
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            // drawRect() with a one-pixel pen covers one pixel more than the width it is given,
            // hence the -1: for left 2 and right 10 both fill and outline cover columns 2 to 9.
            painter.drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
        }
    }
    me.owner_.drawn();
    return 1;
}

GdiObject QtDC::createPen(GdiDC *dc, int style, int width, GdiColor color) {
    QtDC &me = *from(dc);
    // Handles count up from 100, clear of the own objects 1 and 2 and of 0, which selectObject()
    // returns for failure.
    const GdiObject handle = me.next_++;
    me.objects_[handle] = {true, style, std::max(width, 0), fromGdi(color)};
    return handle;
}

GdiObject QtDC::createSolidBrush(GdiDC *dc, GdiColor color) {
    QtDC &me = *from(dc);
    const GdiObject handle = me.next_++;
    me.objects_[handle] = {false, GDI_PS_SOLID, 0, fromGdi(color)};
    return handle;
}

GdiObject QtDC::selectObject(GdiDC *dc, GdiObject object) {
    QtDC &me = *from(dc);
    bool isPen = false;
    if (object == kOwnPen)
        isPen = true;
    else if (object == kOwnBrush)
        isPen = false;
    else if (const Object *known = me.find(object))
        isPen = known->isPen;
    else
        return 0;
    // The object's kind picks the slot, so a brush can't land in the pen's place, and the handle
    // returned is the previous one of the same kind.
    GdiObject &slot = isPen ? me.pen_ : me.brush_;
    return std::exchange(slot, object);
}

int QtDC::deleteObject(GdiDC *dc, GdiObject object) {
    QtDC &me = *from(dc);
    // An own object that is not selected passes this test but is not in the map, so erase() finds
    // nothing and the answer is 0 as well.
    if (object == me.pen_ || object == me.brush_) return 0;
    return me.objects_.erase(object) == 1 ? 1 : 0;
}

void QtDC::moveTo(GdiDC *dc, int x, int y) {
    QtDC &me = *from(dc);
    me.x_ = bounded(x);
    me.y_ = bounded(y);
}

void QtDC::lineTo(GdiDC *dc, int x, int y) {
    QtDC &me = *from(dc);
    x = bounded(x);
    y = bounded(y);
    Object own;
    // A null pen or a line of no length draws nothing, yet the current position still moves below,
    // so a chain of lineTo() calls goes on from the right point.
    if (const Object *pen = me.currentPenObject(own); pen && (x != me.x_ || y != me.y_)) {
        QImage &canvas = me.owner_.canvasForDrawing();
        if (pen->width <= 1) {
            me.drawThinLine(canvas, *pen, me.x_, me.y_, x, y);
        } else {
            QPainter painter(&canvas);
            painter.setPen(me.qtPen());
            painter.drawLine(me.x_, me.y_, x, y);
        }
    }
    me.x_ = x;
    me.y_ = y;
    me.owner_.drawn();
}

int QtDC::polygon(GdiDC *dc, const GdiPoint *points, int count) {
    QtDC &me = *from(dc);
    // The shape is closed from the last point to the first, and the current position is left
    // alone.
    if (!points || count < 2) return 0;
    QPolygon shape(count);
    for (int i = 0; i < count; ++i) shape.setPoint(i, points[i].x, points[i].y);
    {
        QPainter painter(&me.owner_.canvasForDrawing());
        painter.setPen(me.qtPen());
        painter.setBrush(me.qtBrush());
        painter.drawPolygon(shape, Qt::OddEvenFill);
    }
    me.owner_.drawn();
    return 1;
}

}  // namespace velmora::ui

using velmora::ui::kBevelLight;
using velmora::ui::kBevelShadow;
using velmora::ui::panelColour;
using velmora::ui::QtDC;

PictureBox::PictureBox(QWidget *parent) : QWidget(parent), background_(panelColour()) {
    // paintEvent() covers every pixel with the canvas and the two border rings, so Qt need not
    // erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

PictureBox::~PictureBox() = default;

void PictureBox::setColours(QColor background, QColor pen, QColor brush) {
    background_ = std::move(background);
    pen_ = std::move(pen);
    brush_ = std::move(brush);
    // The next paintEvent() then wipes the canvas with the new background and asks for a new
    // drawing.
    stale_ = true;
    update();
}

QSize PictureBox::innerSize() const {
    return {std::max(width() - 2 * kBorder, 0), std::max(height() - 2 * kBorder, 0)};
}

QImage &PictureBox::canvasForDrawing() {
    // A new size discards the old drawing and starts from plain background; at the same size the
    // pixels stay.
    if (canvas_.size() != innerSize()) {
        canvas_ = QImage(innerSize(), QImage::Format_RGB32);
        canvas_.fill(background_);
    }
    return canvas_;
}

GdiDC *PictureBox::surface() {
    if (!surface_) surface_ = std::make_unique<QtDC>(*this);
    canvasForDrawing();
    // The caller is about to draw, and a canvas still marked stale would be wiped by the next
    // paintEvent().
    stale_ = false;
    return surface_->dc();
}

void PictureBox::drawWith(const std::function<void(GdiDC *dc, int width, int height)> &draw) {
    GdiDC *dc = surface();
    // The same QtDC serves callers of surface(), so objects they created are forgotten here too.
    surface_->reset();
    const QSize inner = innerSize();
    batch_ = true;
    draw(dc, inner.width(), inner.height());
    batch_ = false;
    // What a caller left behind is not kept for the next drawing.
    surface_->reset();
    showNow();
}

void PictureBox::clear() {
    canvasForDrawing().fill(background_);
    showNow();
}

// While painting, paintEvent() puts the canvas on screen itself once the signal returns; in a
// batch, drawWith() shows it at the end.
void PictureBox::drawn() {
    // Only a visible change costs a trip to the screen: a long run draws its
    // strip thousands of times, but it moves at most once per pixel.
    if (painting_ || batch_ || canvas_ == shown_) return;
    showNow();
}

void PictureBox::showNow() {
    // The copy shares its pixels until the next write to canvas_ detaches them, so shown_ keeps
    // the old picture for drawn() to compare with.
    shown_ = canvas_;
    // A handler of repaintNeeded() that draws gets here from inside paintEvent(), where repaint()
    // would recurse.
    if (painting_) return;
    // repaint() paints and flushes at once, without the event loop.
    if (isVisible())
        repaint();
    else
        update();
}

void PictureBox::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    stale_ = true;
}

void PictureBox::paintEvent(QPaintEvent *) {
    painting_ = true;
    if (stale_ || canvas_.size() != innerSize()) {
        // Cleared before the signal, so a setColours() call in a handler marks the canvas stale
        // again and is not lost.
        stale_ = false;
        canvasForDrawing().fill(background_);
        emit repaintNeeded();
    }
    // The handlers connected directly have drawn by now, so the canvas is complete before the
    // widget's painter opens.
    painting_ = false;
    QPainter painter(this);
    painter.drawImage(kBorder, kBorder, canvas_);
    // The thin 3-D border: grey and white outside, black and the panel colour inside.
    const QRect outer = rect();
    painter.setPen(kBevelShadow);
    painter.drawLine(outer.topLeft(), outer.topRight());
    painter.drawLine(outer.topLeft(), outer.bottomLeft());
    // Drawn after the shadow lines, the light ones take the two corners they share, top right and
    // bottom left.
    painter.setPen(kBevelLight);
    painter.drawLine(outer.bottomLeft(), outer.bottomRight());
    painter.drawLine(outer.topRight(), outer.bottomRight());
    // One pixel further in, this second ring fills the rest of kBorder; another border width would
    // need other rings.
    const QRect inner = outer.adjusted(1, 1, -1, -1);
    painter.setPen(Qt::black);
    painter.drawLine(inner.topLeft(), inner.topRight());
    painter.drawLine(inner.topLeft(), inner.bottomLeft());
    painter.setPen(panelColour());
    painter.drawLine(inner.bottomLeft(), inner.bottomRight());
    painter.drawLine(inner.topRight(), inner.bottomRight());
}
