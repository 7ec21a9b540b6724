// SPDX-License-Identifier: GPL-3.0-or-later
// recordingdc.h - a drawing surface for tests that logs every call.
//
// It starts with a pen and a brush of its own selected (kEntryPen,
// kEntryBrush), hands out fresh handles for created objects, and keeps the
// list of calls so that a test can compare the exact drawing.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <velmora/gdi.h>

namespace velmora::test {

struct DrawCall {
    enum class Kind { rectangle, createPen, createBrush, select, remove, moveTo, lineTo, polygon };
    DrawCall(Kind k, std::vector<int> a) : kind(k), args(std::move(a)) {}
    Kind kind;
    std::vector<int> args;         // coordinates, style/width, or the handle
    GdiColor color = 0;            // created objects
    std::vector<GdiPoint> points;  // polygon
    GdiObject pen = 0, brush = 0;  // what was selected when the call was made
};

class RecordingDC {
public:
    static constexpr GdiObject kEntryPen = 1;
    static constexpr GdiObject kEntryBrush = 2;

    RecordingDC();
    RecordingDC(const RecordingDC &) = delete;
    RecordingDC &operator=(const RecordingDC &) = delete;
    GdiDC *dc() { return &handle_.dc; }

    const std::vector<DrawCall> &calls() const { return calls_; }
    std::vector<DrawCall> callsOf(DrawCall::Kind kind) const;
    GdiObject currentPen() const { return pen_; }
    GdiObject currentBrush() const { return brush_; }
    // Objects created and not yet deleted.
    std::vector<GdiObject> liveObjects() const;
    // A created object's description: "pen style width color" or "brush color".
    std::string describe(GdiObject object) const;
    int currentX() const { return x_; }
    int currentY() const { return y_; }

private:
    struct Created {
        bool isPen;
        int style;
        int width;
        GdiColor color;
        bool deleted;
    };

    static RecordingDC &self(GdiDC *dc);
    static int rectangle(GdiDC *dc, int left, int top, int right, int bottom);
    static GdiObject createPen(GdiDC *dc, int style, int width, GdiColor color);
    static GdiObject createSolidBrush(GdiDC *dc, GdiColor color);
    static GdiObject selectObject(GdiDC *dc, GdiObject obj);
    static int deleteObject(GdiDC *dc, GdiObject obj);
    static void moveTo(GdiDC *dc, int x, int y);
    static void lineTo(GdiDC *dc, int x, int y);
    static int polygon(GdiDC *dc, const GdiPoint *points, int count);

    void record(DrawCall call);
    bool isPen(GdiObject object) const;

    // Standard layout, so a GdiDC* handed to a library leads back to its owner.
    struct Handle {
        GdiDC dc;
        RecordingDC *owner;
    } handle_{};
    std::vector<DrawCall> calls_;
    std::map<GdiObject, Created> created_;
    GdiObject next_ = 100;
    GdiObject pen_ = kEntryPen;
    GdiObject brush_ = kEntryBrush;
    int x_ = 0, y_ = 0;
};

}  // namespace velmora::test
