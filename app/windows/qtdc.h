// SPDX-License-Identifier: GPL-3.0-or-later
// qtdc.h - a picture area whose canvas is a drawing surface (GdiDC) the
// libraries draw on, implemented with QPainter.
//
// The surface follows the classic device-context rules: it owns a pen and a
// brush of its own (handles 1 and 2), selected at the start; select_object
// returns the object it replaces and 0 for an unknown one; delete_object
// refuses the own objects, unknown ones and those still selected; line_to
// draws up to, not including, its end point; rectangle outlines with the pen
// and fills with the brush, its right and bottom edges excluded; polygon
// fills alternately (odd-even). Every drawing lands on the widget's canvas
// and is shown at once, also while a long call blocks the event loop.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

#include <velmora/gdi.h>

class PictureBox;

namespace velmora::ui {

// The drawing surface over one PictureBox's canvas.
class QtDC {
public:
    static constexpr GdiObject kOwnPen = 1;
    static constexpr GdiObject kOwnBrush = 2;

    explicit QtDC(PictureBox &owner);
    QtDC(const QtDC &) = delete;
    QtDC &operator=(const QtDC &) = delete;

    GdiDC *dc() { return &handle_.dc; }
    static QtDC *from(GdiDC *dc);

    // Selects the own pen and brush again and forgets every created object.
    void reset();
    GdiObject currentPen() const { return pen_; }
    GdiObject currentBrush() const { return brush_; }
    std::size_t createdObjects() const { return objects_.size(); }

private:
    struct Object {
        bool isPen = false;
        int style = GDI_PS_SOLID;
        int width = 1;
        QColor colour;
    };

    static int rectangle(GdiDC *dc, int left, int top, int right, int bottom);
    static GdiObject createPen(GdiDC *dc, int style, int width, GdiColor color);
    static GdiObject createSolidBrush(GdiDC *dc, GdiColor color);
    static GdiObject selectObject(GdiDC *dc, GdiObject object);
    static int deleteObject(GdiDC *dc, GdiObject object);
    static void moveTo(GdiDC *dc, int x, int y);
    static void lineTo(GdiDC *dc, int x, int y);
    static int polygon(GdiDC *dc, const GdiPoint *points, int count);

    const Object *find(GdiObject object) const;
    const Object *currentPenObject(Object &own) const;
    QPen qtPen() const;
    void drawThinLine(QImage &canvas, const Object &pen, int x0, int y0, int x1, int y1) const;
    QBrush qtBrush() const;

    // Standard layout, so the GdiDC pointer handed out leads back here.
    struct Handle {
        GdiDC dc;
        QtDC *owner;
    } handle_{};
    PictureBox &owner_;
    std::map<GdiObject, Object> objects_;
    GdiObject next_ = 100;
    GdiObject pen_ = kOwnPen;
    GdiObject brush_ = kOwnBrush;
    int x_ = 0, y_ = 0;
};

}  // namespace velmora::ui

class PictureBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBorder = 2;  // the thin 3-D border, in pixels

    explicit PictureBox(QWidget *parent);
    ~PictureBox() override;

    void setColours(QColor background, QColor pen, QColor brush);  // the area's own pen and brush
    QColor background() const { return background_; }
    QColor penColour() const { return pen_; }
    QColor brushColour() const { return brush_; }
    QSize innerSize() const;  // pixels inside the border

    // Runs draw(dc, innerWidth, innerHeight) on the canvas with the area's own
    // pen and brush selected, then shows the result at once.
    void drawWith(const std::function<void(GdiDC *dc, int width, int height)> &draw);
    // The canvas as a surface that stays valid while the box lives, for a
    // library call made elsewhere; each drawing that changes the canvas
    // shows at once.
    GdiDC *surface();
    void clear();  // background only

    const QImage &canvas() const { return canvas_; }

signals:
    // Emitted from paintEvent when the canvas must be drawn anew (first show,
    // resized, cleared by a new size).
    void repaintNeeded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class velmora::ui::QtDC;
    QImage &canvasForDrawing();
    void drawn();  // after each drawing operation: shown at once when it changed the canvas
    void showNow();

    QColor background_;
    QColor pen_{Qt::black};
    QColor brush_{Qt::white};
    QImage canvas_;
    bool stale_ = true;
    bool painting_ = false;
    bool batch_ = false;  // inside drawWith: shown once at the end
    QImage shown_;        // the canvas as last put on the screen
    std::unique_ptr<velmora::ui::QtDC> surface_;
};
