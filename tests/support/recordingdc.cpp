// SPDX-License-Identifier: GPL-3.0-or-later
#include "recordingdc.h"

#include <cstdio>

namespace velmora::test {

// Implements a drawing surface as a table of static functions that log calls instead of drawing.
// The constructor hangs the table on the handle and ties the handle to its object; each table
// function finds that object through self() and logs through record(), which stamps the call with
// the pen and brush selected at that moment. created_ holds an entry for each handle given out,
// and selection, deletion and the queries about objects go by it.
RecordingDC::RecordingDC() {
    // The entries are positional, so their order must match the fields of GdiOps. One static table
    // serves every instance, because the functions get their object from the handle.
    static const GdiOps ops = {&RecordingDC::rectangle,
                               &RecordingDC::createPen,
                               &RecordingDC::createSolidBrush,
                               &RecordingDC::selectObject,
                               &RecordingDC::deleteObject,
                               &RecordingDC::moveTo,
                               &RecordingDC::lineTo,
                               &RecordingDC::polygon};
    handle_.dc.ops = &ops;
    handle_.owner = this;
}

RecordingDC &RecordingDC::self(GdiDC *dc) {
    // Valid only for a pointer obtained from dc(): the GdiDC is the first member of Handle, so
    // both share one address.
    return *reinterpret_cast<Handle *>(dc)->owner;
}

std::vector<DrawCall> RecordingDC::callsOf(DrawCall::Kind kind) const {
    std::vector<DrawCall> out;
    for (const auto &call : calls_)
        if (call.kind == kind) out.push_back(call);
    return out;
}

std::vector<GdiObject> RecordingDC::liveObjects() const {
    std::vector<GdiObject> live;
    for (const auto &[handle, object] : created_)
        if (!object.deleted) live.push_back(handle);
    return live;
}

std::string RecordingDC::describe(GdiObject object) const {
    auto it = created_.find(object);
    if (it == created_.end())
        return object == kEntryPen ? "entry pen" : object == kEntryBrush ? "entry brush" : "unknown";
    // The colour is padded to six hex digits, so a brush of colour 0xFF reads "brush 0000FF".
    char text[64];
    if (it->second.isPen)
        std::snprintf(text,
                      sizeof text,
                      "pen %d %d %06X",
                      it->second.style,
                      it->second.width,
                      static_cast<unsigned>(it->second.color));
    else
        std::snprintf(text, sizeof text, "brush %06X", static_cast<unsigned>(it->second.color));
    return text;
}

void RecordingDC::record(DrawCall call) {
    call.pen = pen_;
    call.brush = brush_;
    calls_.push_back(std::move(call));
}

bool RecordingDC::isPen(GdiObject object) const {
    if (object == kEntryPen) return true;
    auto it = created_.find(object);
    return it != created_.end() && it->second.isPen;
}

int RecordingDC::rectangle(GdiDC *dc, int left, int top, int right, int bottom) {
    self(dc).record({DrawCall::Kind::rectangle, {left, top, right, bottom}});
    return 1;
}

GdiObject RecordingDC::createPen(GdiDC *dc, int style, int width, GdiColor color) {
    auto &me = self(dc);
    // Handles count up and are not reused, so a deleted object keeps its own entry and stays
    // distinguishable from a later one.
    GdiObject handle = me.next_++;
    me.created_[handle] = {true, style, width, color, false};
    DrawCall call{DrawCall::Kind::createPen, {style, width, static_cast<int>(handle)}};
    call.color = color;
    me.record(call);
    return handle;
}

GdiObject RecordingDC::createSolidBrush(GdiDC *dc, GdiColor color) {
    auto &me = self(dc);
    GdiObject handle = me.next_++;
    me.created_[handle] = {false, 0, 0, color, false};
    DrawCall call{DrawCall::Kind::createBrush, {static_cast<int>(handle)}};
    call.color = color;
    me.record(call);
    return handle;
}

GdiObject RecordingDC::selectObject(GdiDC *dc, GdiObject obj) {
    auto &me = self(dc);
    auto it = me.created_.find(obj);
    bool known = obj == kEntryPen || obj == kEntryBrush || (it != me.created_.end() && !it->second.deleted);
    // Logged before the selection changes, so the call carries the old pen and brush. A refused
    // selection is logged too, then returns 0 and changes nothing.
    me.record({DrawCall::Kind::select, {static_cast<int>(obj)}});
    if (!known) return 0;
    GdiObject &slot = me.isPen(obj) ? me.pen_ : me.brush_;
    GdiObject previous = slot;
    slot = obj;
    return previous;
}

int RecordingDC::deleteObject(GdiDC *dc, GdiObject obj) {
    auto &me = self(dc);
    me.record({DrawCall::Kind::remove, {static_cast<int>(obj)}});
    auto it = me.created_.find(obj);
    // Deleting an object that is still selected, or twice, is a fault of the caller.
    if (it == me.created_.end() || it->second.deleted || obj == me.pen_ || obj == me.brush_) return 0;
    it->second.deleted = true;
    return 1;
}

void RecordingDC::moveTo(GdiDC *dc, int x, int y) {
    auto &me = self(dc);
    me.record({DrawCall::Kind::moveTo, {x, y}});
    me.x_ = x;
    me.y_ = y;
}

void RecordingDC::lineTo(GdiDC *dc, int x, int y) {
    auto &me = self(dc);
    // The start point is logged as well: moveTo(3, 4) followed by lineTo(10, 4) gives {3, 4, 10,
    // 4}.
    me.record({DrawCall::Kind::lineTo, {me.x_, me.y_, x, y}});
    me.x_ = x;
    me.y_ = y;
}

int RecordingDC::polygon(GdiDC *dc, const GdiPoint *points, int count) {
    auto &me = self(dc);
    DrawCall call{DrawCall::Kind::polygon, {count}};
    // The logged count is the one passed in; with zero or less, the points pointer is not touched.
    if (count > 0) call.points.assign(points, points + count);
    me.record(call);
    return 1;
}

}  // namespace velmora::test
