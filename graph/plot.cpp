// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot.h"

namespace velmora::graph {
namespace {

// A created pen or brush, selected for its lifetime; on release the object
// it replaced is selected again and then it is deleted. A handle of 0 (the
// surface could not create it) is neither selected nor deleted.
class SelectedObject {
public:
    SelectedObject(GdiDC *dc, GdiObject created) : dc_(dc), created_(created) {
        if (created_ != 0) previous_ = dc_->ops->select_object(dc_, created_);
    }
    SelectedObject(const SelectedObject &) = delete;
    SelectedObject &operator=(const SelectedObject &) = delete;
    ~SelectedObject() { release(); }

    void release() {
        if (created_ == 0) return;
        if (previous_ != 0) dc_->ops->select_object(dc_, previous_);
        dc_->ops->delete_object(dc_, created_);
        created_ = 0;
    }

private:
    GdiDC *dc_;
    GdiObject created_;
    GdiObject previous_ = 0;
};

GdiObject createPen(GdiDC *dc, int style, GdiColor color) {
    return dc->ops->create_pen(dc, style, 1, color);
}

void drawPolygon(GdiDC *dc, CurvePoints &curve, GdiPoint right, GdiPoint left) {
    const auto n = static_cast<std::size_t>(curve.count);
    curve.points[n] = right;
    curve.points[n + 1] = left;
    dc->ops->polygon(dc, curve.points.data(), curve.count + 2);
}

void paintAbove(GdiDC *dc, CurvePoints &curve, int16_t width) {
    const auto right = static_cast<int16_t>(width - 1);
    // Created and selected pen first, then brush; released in the same order.
    SelectedObject pen(dc, createPen(dc, GDI_PS_SOLID, GDI_RGB(0, 0, 0)));
    SelectedObject brush(dc, dc->ops->create_solid_brush(dc, GDI_RGB(0, 0, 0)));
    drawPolygon(dc, curve, {right, 0}, {0, 0});
    pen.release();
    brush.release();
}

void paintBelow(GdiDC *dc, CurvePoints &curve, int16_t width, int16_t height) {
    const auto right = static_cast<int16_t>(width - 1);
    const auto bottom = static_cast<int16_t>(height - 1);
    drawPolygon(dc, curve, {right, bottom}, {0, bottom});
}

void line(GdiDC *dc, int x1, int y1, int x2, int y2) {
    dc->ops->move_to(dc, x1, y1);
    dc->ops->line_to(dc, x2, y2);
}

// Row of a level line: (H / 48) * k, truncated; k = 24 is the 0 dB row.
int levelRow(int16_t height, int k) {
    return static_cast<int>(height * (1.0 / 48.0) * k);
}

}  // namespace

void paintAreas(GdiDC *dc, CurvePoints &curve, int16_t width, int16_t height) {
    // The area drawn second lays its outline over the curve: the caller's pen
    // for a boost (or a flat line), the black pen for a cut.
    if (curve.centreGain < 0.0) {
        paintBelow(dc, curve, width, height);
        paintAbove(dc, curve, width);
    } else {
        paintAbove(dc, curve, width);
        paintBelow(dc, curve, width, height);
    }
}

void drawGrid(GdiDC *dc, int16_t width, int16_t height) {
    const GdiColor grey = GDI_RGB(127, 127, 127);
    {
        SelectedObject pen(dc, createPen(dc, GDI_PS_SOLID, grey));
        for (int i = 1; i <= 9; ++i) {
            const int x = static_cast<int>(width * 0.1 * i);
            line(dc, x, 0, x, height);
        }
        const int zero = static_cast<int>(height * 0.5);
        line(dc, 0, zero, width, zero);
    }
    {
        SelectedObject pen(dc, createPen(dc, GDI_PS_DOT, GDI_RGB(0, 127, 0)));
        line(dc, 0, levelRow(height, 21), width, levelRow(height, 21));
        line(dc, 0, levelRow(height, 27), width, levelRow(height, 27));
    }
    {
        SelectedObject pen(dc, createPen(dc, GDI_PS_DOT, grey));
        line(dc, 0, levelRow(height, 12), width, levelRow(height, 12));
        line(dc, 0, levelRow(height, 36), width, levelRow(height, 36));
    }
}

}  // namespace velmora::graph
