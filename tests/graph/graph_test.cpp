// SPDX-License-Identifier: GPL-3.0-or-later
// GRAPH and POWER through the library's exports, drawn on a recording surface.
#include "graph.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graphtest.h"
#include "recordingdc.h"
#include "rowname.h"

namespace velmora::graph {
namespace {

using velmora::test::PrintTo;

using velmora::test::DrawCall;
using velmora::test::RecordingDC;
using Kind = DrawCall::Kind;

// A plot that draws without trouble. Each test changes just the fields it is about, so its outcome
// can be traced to them.
struct PlotArgs {
    int16_t width = 300;
    int16_t height = 150;
    int32_t sampleRate = 44100;
    int32_t centre = 1000;
    Coefficients c = test::kAllPass;
    int16_t logAxis = 1;
};

int16_t graph(RecordingDC &dc, const PlotArgs &a) {
    return GRAPH(dc.dc(),
                 a.width,
                 a.height,
                 a.sampleRate,
                 a.centre,
                 a.c.b0,
                 a.c.b1,
                 a.c.b2,
                 a.c.a1,
                 a.c.a2,
                 a.logAxis);
}

// Points are compared as text so that a failure prints both coordinates at once.
std::string pointText(GdiPoint p) {
    std::ostringstream text;
    text << '(' << p.x << ',' << p.y << ')';
    return text.str();
}

// One line per call of the area painting, with what was selected at a polygon.
std::vector<std::string> areaSteps(const RecordingDC &dc) {
    // Turns the recorded calls into readable steps and stops where the grid starts, so the
    // expected lists hold nothing but the painting of the two areas.
    std::vector<std::string> steps;
    for (const DrawCall &call : dc.calls()) {
        // Creation calls record the new handle as their last argument. A call without arguments
        // gets 0 here, and the handle is not used for it.
        const auto handle = static_cast<GdiObject>(call.args.empty() ? 0 : call.args.back());
        switch (call.kind) {
            case Kind::createPen:
                // The grey pen is the first one made for the grid and marks the end of the areas.
                // Any other pen, such as the black one, falls through and is listed like a brush.
                if (call.color == GDI_RGB(127, 127, 127)) return steps;  // the grid begins
                [[fallthrough]];
            case Kind::createBrush:
                steps.push_back("create " + dc.describe(handle));
                break;
            case Kind::select:
                steps.push_back("select " + dc.describe(static_cast<GdiObject>(call.args[0])));
                break;
            case Kind::remove:
                steps.push_back("delete " + dc.describe(static_cast<GdiObject>(call.args[0])));
                break;
            case Kind::polygon: {
                // The last two points are not part of the curve. They close the shape along an
                // edge of the plot, so they tell whether the area above or below the curve was
                // filled.
                const std::size_t n = call.points.size();
                steps.push_back("polygon with " + dc.describe(call.pen) + ", " + dc.describe(call.brush) +
                                " to " + pointText(call.points[n - 2]) + pointText(call.points[n - 1]));
                break;
            }
            default:
                // An unexpected kind of call still adds a step, so it breaks the comparison
                // instead of passing unnoticed.
                steps.push_back("other");
                break;
        }
    }
    return steps;
}

// The black area closes along row 0 and so covers what lies above the curve. Pen and brush are
// each replaced by the entry object before they are deleted, since an object must not be deleted
// while it is selected. Column 299 is the width of 300 less one.
const std::vector<std::string> kBlackArea = {
    "create pen 0 1 000000",
    "select pen 0 1 000000",
    "create brush 000000",
    "select brush 000000",
    "polygon with pen 0 1 000000, brush 000000 to (299,0)(0,0)",
    "select entry pen",
    "delete pen 0 1 000000",
    "select entry brush",
    "delete brush 000000",
};
// The other area closes along the bottom row, 149 for a height of 150, and uses whatever pen and
// brush the surface had on entry.
const std::string kOwnArea = "polygon with entry pen, entry brush to (299,149)(0,149)";

// The two areas share the curve, so the one painted last leaves its outline there. For a boost
// that is the area below the curve.
std::vector<std::string> boostOrder() {
    auto steps = kBlackArea;
    steps.push_back(kOwnArea);
    return steps;
}

// The same steps with the area below painted first, so that the black outline ends up on the
// curve.
std::vector<std::string> cutOrder() {
    std::vector<std::string> steps{kOwnArea};
    steps.insert(steps.end(), kBlackArea.begin(), kBlackArea.end());
    return steps;
}

struct OrderCase {
    std::string name;
    Coefficients c;
    int16_t logAxis;
    std::vector<std::string> steps;
};

class AreaOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(AreaOrder, FollowsTheSignOfTheCentreGain) {
    RecordingDC dc;
    PlotArgs args;
    // The centre frequency stays at its default of 1000 Hz, which is also where the peaking
    // sections of the rows have their gain.
    args.c = GetParam().c;
    args.logAxis = GetParam().logAxis;
    EXPECT_EQ(graph(dc, args), 0);
    EXPECT_EQ(areaSteps(dc), GetParam().steps);
}

// The sign alone decides, not the size. The cut of 0.5 dB moves the curve by only about 1.6 rows
// at this height, yet it must already give the order of a cut.
INSTANTIATE_TEST_SUITE_P(
    Responses, AreaOrder,
    ::testing::Values(
        OrderCase{"BoostLog", test::peakingSection(1000.0, 44100.0, 12.0, 1.0), 1, boostOrder()},
        OrderCase{"BoostLinear", test::peakingSection(1000.0, 44100.0, 6.0, 1.0), 0, boostOrder()},
        OrderCase{"CutLog", test::peakingSection(1000.0, 44100.0, -12.0, 1.0), 1, cutOrder()},
        OrderCase{"CutLinear", test::peakingSection(1000.0, 44100.0, -0.5, 1.0), 0, cutOrder()},
        // 0 dB at the centre counts as a boost.
        OrderCase{"FlatAllPass", test::kAllPass, 1, boostOrder()},
        OrderCase{"FlatAllZero", test::kAllZero, 0, boostOrder()},
        // A centre gain that is not a number is not below 0 dB either.
        OrderCase{"NotANumberCountsAsBoost", {std::nan(""), 0, 0, 0, 0}, 1, boostOrder()}),
    velmora::test::RowName());

TEST(Polygons, ShareTheCurveOfTheWorkedAxes) {
    for (int16_t logAxis : {int16_t{1}, int16_t{0}}) {
        RecordingDC dc;
        PlotArgs args;
        args.c = test::peakingSection(1000.0, 44100.0, 12.0, 1.0);
        args.logAxis = logAxis;
        graph(dc, args);
        const auto polygons = dc.callsOf(Kind::polygon);
        ASSERT_EQ(polygons.size(), 2u);
        // The log axis has a point for each column from -2 to 299, which makes 302. The linear
        // axis starts at column 0 and has 300 points. Two closing points are added to either.
        const std::size_t curve = logAxis ? 302 : 300;
        ASSERT_EQ(polygons[0].points.size(), curve + 2);
        ASSERT_EQ(polygons[0].args[0], static_cast<int>(curve + 2));
        ASSERT_EQ(polygons[1].points.size(), curve + 2);
        // Only the curve is compared. The closing points differ by design, as one area closes
        // along the top and the other along the bottom.
        for (std::size_t i = 0; i < curve; ++i) {
            EXPECT_EQ(polygons[0].points[i].x, polygons[1].points[i].x) << i;
            EXPECT_EQ(polygons[0].points[i].y, polygons[1].points[i].y) << i;
        }
        // The centre point: column 170 on the log axis, 15 on the linear one,
        // at +12 dB (row 37.5, truncated).
        const GdiPoint centre = polygons[0].points[logAxis ? 172 : 15];
        EXPECT_EQ(centre.x, logAxis ? 170 : 15);
        EXPECT_EQ(centre.y, 37);
        EXPECT_EQ(polygons[0].points[0].x, logAxis ? -2 : 0);
    }
}

// midRow is half the height with the fraction dropped: a height of 151 gives 75.5 and so row 75.
struct FlatCase {
    std::string name;
    Coefficients c;
    int16_t logAxis;
    int16_t height;
    int16_t midRow;
};

class FlatResponse : public ::testing::TestWithParam<FlatCase> {};

TEST_P(FlatResponse, LiesOnTheMidRow) {
    RecordingDC dc;
    PlotArgs args;
    args.c = GetParam().c;
    args.logAxis = GetParam().logAxis;
    args.height = GetParam().height;
    graph(dc, args);
    const auto polygons = dc.callsOf(Kind::polygon);
    // Both areas have to be there before the loop, which would otherwise pass without checking a
    // single point.
    ASSERT_EQ(polygons.size(), 2u);
    for (const auto &polygon : polygons)
        for (std::size_t i = 0; i + 2 < polygon.points.size(); ++i)
            ASSERT_EQ(polygon.points[i].y, GetParam().midRow) << i;
}

INSTANTIATE_TEST_SUITE_P(Sets, FlatResponse,
                         ::testing::Values(FlatCase{"AllPassLog", test::kAllPass, 1, 150, 75},
                                           FlatCase{"AllPassLinear", test::kAllPass, 0, 150, 75},
                                           FlatCase{"AllZeroLog", test::kAllZero, 1, 96, 48},
                                           FlatCase{"AllZeroLinear", test::kAllZero, 0, 151, 75}),
                         velmora::test::RowName());

// Rows are measured from the middle: 3 dB is a sixteenth of the height and 12 dB a quarter. For a
// height of 96 that gives 48, then 42 and 54, then 24 and 72.
struct GridCase {
    std::string name;
    int16_t width;
    int16_t height;
    std::vector<int> columns;
    int zeroRow, plus3, minus3, plus12, minus12;
};

class Grid : public ::testing::TestWithParam<GridCase> {};

// A line is recorded with its start as well as its end, so the text also shows where the preceding
// move went.
std::string lineText(const RecordingDC &dc, const DrawCall &call) {
    std::ostringstream text;
    text << '(' << call.args[0] << ',' << call.args[1] << ")-(" << call.args[2] << ',' << call.args[3] << ") "
         << dc.describe(call.pen);
    return text.str();
}

TEST_P(Grid, DrawsItsLinesWithTheirPens) {
    const GridCase &k = GetParam();
    RecordingDC dc;
    PlotArgs args;
    args.width = k.width;
    args.height = k.height;
    graph(dc, args);

    // The list is compared in drawing order: the nine columns from left to right, then the rows
    // for 0, +3, -3, +12 and -12 dB. Lines end at the full width and height, one past the last
    // pixel.
    std::vector<std::string> expected;
    for (int x : k.columns) {
        std::ostringstream text;
        text << '(' << x << ",0)-(" << x << ',' << k.height << ") pen 0 1 7F7F7F";
        expected.push_back(text.str());
    }
    auto row = [&](int y, const char *pen) {
        std::ostringstream text;
        text << "(0," << y << ")-(" << k.width << ',' << y << ") " << pen;
        expected.push_back(text.str());
    };
    row(k.zeroRow, "pen 0 1 7F7F7F");
    row(k.plus3, "pen 2 1 007F00");
    row(k.minus3, "pen 2 1 007F00");
    row(k.plus12, "pen 2 1 7F7F7F");
    row(k.minus12, "pen 2 1 7F7F7F");

    std::vector<std::string> drawn;
    for (const auto &call : dc.callsOf(Kind::lineTo)) drawn.push_back(lineText(dc, call));
    EXPECT_EQ(drawn, expected);
    // Each line starts with a move to its first point.
    EXPECT_EQ(dc.callsOf(Kind::moveTo).size(), expected.size());
    // The last line drawn is the one at -12 dB, and the surface's current position is left at its
    // right end.
    EXPECT_EQ(dc.currentX(), k.width);
    EXPECT_EQ(dc.currentY(), k.minus12);
}

// Rows are truncated once, at the end. For a height of 233 the -3 dB line is at 116.5 + 14.5625 =
// 131.06, so row 131. Starting from the already truncated 116 would give row 130.
INSTANTIATE_TEST_SUITE_P(
    Sizes, Grid,
    ::testing::Values(
        GridCase{
            "Width300Height150", 300, 150, {30, 60, 90, 120, 150, 180, 210, 240, 270}, 75, 65, 84, 37, 112},
        GridCase{"Width300Height96", 300, 96, {30, 60, 90, 120, 150, 180, 210, 240, 270}, 48, 42, 54, 24, 72},
        // Tenths of the width in real arithmetic, not W / 10 in integers.
        GridCase{"Width327Height233",
                 327,
                 233,
                 {32, 65, 98, 130, 163, 196, 228, 261, 294},
                 116,
                 101,
                 131,
                 58,
                 174}),
    velmora::test::RowName());

struct ObjectCase {
    std::string name;
    PlotArgs args;
};

// Default plot size and frequencies with another set of coefficients and another axis.
PlotArgs withSet(Coefficients c, int16_t logAxis) {
    PlotArgs a;
    a.c = c;
    a.logAxis = logAxis;
    return a;
}

class DrawingObjects : public ::testing::TestWithParam<ObjectCase> {};

TEST_P(DrawingObjects, AreAllDeletedAndTheEntryOnesSelectedAgain) {
    RecordingDC dc;
    graph(dc, GetParam().args);
    // One black pen for the area and three for the grid: solid grey, green, and the second grey
    // style used at 12 dB. The black area needs the only brush.
    EXPECT_EQ(dc.callsOf(Kind::createPen).size(), 4u);
    EXPECT_EQ(dc.callsOf(Kind::createBrush).size(), 1u);
    // The surface refuses to delete an object that is still selected.
    EXPECT_TRUE(dc.liveObjects().empty());
    EXPECT_EQ(dc.currentPen(), RecordingDC::kEntryPen);
    EXPECT_EQ(dc.currentBrush(), RecordingDC::kEntryBrush);
    // The drawing is made of polygons and lines alone.
    EXPECT_TRUE(dc.callsOf(Kind::rectangle).empty());
}

// The rows cover both painting orders, a flat curve and a denominator that is zero at 0 Hz, where
// 1 - 2 + 1 = 0. Cleanup must not depend on which path the drawing takes.
INSTANTIATE_TEST_SUITE_P(
    Calls, DrawingObjects,
    ::testing::Values(ObjectCase{"Boost", withSet(test::peakingSection(2000.0, 44100.0, 9.0, 2.0), 1)},
                      ObjectCase{"Cut", withSet(test::peakingSection(2000.0, 44100.0, -9.0, 2.0), 0)},
                      ObjectCase{"Flat", withSet(test::kAllZero, 1)},
                      ObjectCase{"VanishingDenominator", withSet({1.0, 0.0, 0.0, -2.0, 1.0}, 0)}),
    velmora::test::RowName());

// A surface that cannot create pens or brushes: handle 0 each time.
GdiObject failCreatePen(GdiDC *, int, int, GdiColor) {
    return 0;
}
GdiObject failCreateBrush(GdiDC *, GdiColor) {
    return 0;
}

TEST(FailingSurface, DrawsWithItsOwnObjectsAndNeverSelectsOrDeletesNone) {
    RecordingDC dc;
    // The surface's function table is copied and just two entries are replaced, so the other
    // operations still record their calls.
    GdiOps failing = *dc.dc()->ops;
    failing.create_pen = failCreatePen;
    failing.create_solid_brush = failCreateBrush;
    dc.dc()->ops = &failing;
    graph(dc, {});
    // A handle of 0 stands for no object, so it must be neither selected nor deleted. Drawing goes
    // on all the same with the entry pen and brush: both areas and all 14 lines, nine columns and
    // five rows.
    EXPECT_TRUE(dc.callsOf(Kind::select).empty());
    EXPECT_TRUE(dc.callsOf(Kind::remove).empty());
    EXPECT_EQ(dc.callsOf(Kind::polygon).size(), 2u);
    EXPECT_EQ(dc.callsOf(Kind::lineTo).size(), 14u);
    EXPECT_EQ(dc.currentPen(), RecordingDC::kEntryPen);
    EXPECT_EQ(dc.currentBrush(), RecordingDC::kEntryBrush);
}

struct NothingCase {
    std::string name;
    int16_t width, height;
    int32_t sampleRate;
};

class DrawsNothing : public ::testing::TestWithParam<NothingCase> {};

// Sizes of one, zero or less and rates of zero or less return 0 before the surface is used at all.
// Both axes run on the same surface, so the empty record at the end covers the two calls together.
TEST_P(DrawsNothing, ForAPlotThatCannotBeDrawn) {
    RecordingDC dc;
    PlotArgs args;
    args.width = GetParam().width;
    args.height = GetParam().height;
    args.sampleRate = GetParam().sampleRate;
    for (int16_t logAxis : {int16_t{1}, int16_t{0}}) {
        args.logAxis = logAxis;
        EXPECT_EQ(graph(dc, args), 0);
    }
    EXPECT_TRUE(dc.calls().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, DrawsNothing,
    ::testing::Values(NothingCase{"WidthOne", 1, 150, 44100}, NothingCase{"WidthZero", 0, 150, 44100},
                      NothingCase{"WidthNegative", -300, 150, 44100}, NothingCase{"HeightOne", 300, 1, 44100},
                      NothingCase{"HeightZero", 300, 0, 44100},
                      NothingCase{"HeightNegative", 300, -150, 44100}, NothingCase{"RateZero", 300, 150, 0},
                      NothingCase{"RateNegative", 300, 150, -44100}),
    velmora::test::RowName());

// Calls the export directly, since the helper takes a RecordingDC by reference and cannot pass a
// null surface.
TEST(DrawsNothing, OnANullSurface) {
    EXPECT_EQ(GRAPH(nullptr, 300, 150, 44100, 1000, 1.0, 0.0, 0.0, 0.0, 0.0, 1), 0);
}

// Describes the curve by its length and its two ends. polygonCount includes the two closing
// points, so 304 stands for a curve of 302 points.
struct HarmlessCase {
    std::string name;
    PlotArgs args;
    int polygonCount;     // points per polygon
    GdiPoint firstPoint;  // the curve's first point
    GdiPoint lastPoint;   // the curve's last point
};

class HarmlessDrawing : public ::testing::TestWithParam<HarmlessCase> {};

TEST_P(HarmlessDrawing, ClampsAndBoundsThePoints) {
    const HarmlessCase &k = GetParam();
    RecordingDC dc;
    EXPECT_EQ(graph(dc, k.args), 0);
    const auto polygons = dc.callsOf(Kind::polygon);
    ASSERT_EQ(polygons.size(), 2u);
    for (const auto &polygon : polygons) {
        ASSERT_EQ(polygon.args[0], k.polygonCount);
        ASSERT_EQ(polygon.points.size(), static_cast<std::size_t>(k.polygonCount));
        // n is the length of the curve alone, which makes n - 1 its last point. The closing points
        // after it are left out of the comparison.
        const auto n = polygon.points.size() - 2;
        EXPECT_EQ(pointText(polygon.points.front()), pointText(k.firstPoint));
        EXPECT_EQ(pointText(polygon.points[n - 1]), pointText(k.lastPoint));
    }
    // Even with extreme input the grid must be complete and all created objects deleted.
    EXPECT_EQ(dc.callsOf(Kind::lineTo).size(), 14u);
    EXPECT_TRUE(dc.liveObjects().empty());
}

// Lets a row give all its arguments on one line, in the order of the fields of PlotArgs.
PlotArgs plot(int16_t width, int16_t height, int32_t rate, int32_t centre, Coefficients c, int16_t logAxis) {
    return {width, height, rate, centre, c, logAxis};
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Coordinates are limited to 16 bits and a curve to 32768 points, or 32770 with the closing ones.
// LogCentreFarAboveFmax reaches that limit: columns -2 to 32765 are exactly 32768 points.
// PoleAtZeroHz shows that the clamp touches only the points that need it: its last point is at
// about -11.9 dB, and 75 + 11.9 * 3.125 gives row 112. HugeCoefficient squares 1e200, which is
// more than a double can hold.
INSTANTIATE_TEST_SUITE_P(
    Inputs, HarmlessDrawing,
    ::testing::Values(
        // 1 / 0 at 0 Hz: an infinite gain, clamped to the top of the row range.
        HarmlessCase{"PoleAtZeroHz",
                     plot(300, 150, 44100, 1000, {1, 0, 0, -2, 1}, 1),
                     304,
                     {-2, INT16_MIN},
                     {299, 112}},
        // Numerator equals denominator: 0 / 0 at 0 Hz, not a number, lies at 0 dB.
        HarmlessCase{
            "ZeroOverZero", plot(300, 150, 44100, 1000, {1, -2, 1, -2, 1}, 0), 302, {0, 75}, {298, 75}},
        HarmlessCase{"CoefficientNotANumber",
                     plot(300, 150, 44100, 1000, {kNaN, 0, 0, 0, 0}, 1),
                     304,
                     {-2, 75},
                     {299, 75}},
        HarmlessCase{"CoefficientInfinite",
                     plot(300, 150, 44100, 1000, {kInf, 0, 0, 0, 0}, 0),
                     302,
                     {0, INT16_MIN},
                     {298, INT16_MIN}},
        // The power ratio overflows to infinity.
        HarmlessCase{"HugeCoefficient",
                     plot(300, 150, 44100, 1000, {1e200, 0, 0, 0, 0}, 1),
                     304,
                     {-2, INT16_MIN},
                     {299, INT16_MIN}},
        // -2000 dB on a tall plot: row 1.38 million, clamped to the bottom.
        HarmlessCase{"DeepCutTallPlot",
                     plot(300, 32767, 44100, 1000, {1e-100, 0, 0, 0, 0}, 0),
                     302,
                     {0, INT16_MAX},
                     {298, INT16_MAX}},
        // The linear axis would need ten million points; the centre point
        // comes last, its column clamped.
        HarmlessCase{"LinearCentreFarAboveFmax",
                     plot(330, 150, 16000, INT32_MAX, test::kAllPass, 0),
                     32770,
                     {0, 75},
                     {INT16_MAX, 75}},
        HarmlessCase{"LogCentreFarAboveFmax",
                     plot(20000, 150, 1, INT32_MAX, test::kAllPass, 1),
                     32770,
                     {-2, 75},
                     {32765, 75}}),
    velmora::test::RowName());

// The results are compared exactly, with the C library's rules for the special cases: 0 to the
// power -1 is infinity, and a negative base with a fractional exponent is not a number.
TEST(Power, IsTheStandardPowerFunction) {
    const struct {
        const char *name;
        double base, exponent, expected;
    } cases[] = {
        {"two to the tenth", 2.0, 10.0, 1024.0},
        {"anything to the zeroth", 10.0, 0.0, 1.0},
        {"a log-axis label step", 2.0, 0.5, std::sqrt(2.0)},
        {"negative base, integer exponent", -2.0, 3.0, -8.0},
        {"pole", 0.0, -1.0, kInf},
        {"negative base, fractional exponent", -8.0, 1.0 / 3.0, kNaN},
    };
    for (const auto &k : cases) {
        const double result = POWER(k.base, k.exponent);
        // Not a number never equals itself, so that case needs its own check. Infinity compares
        // equal and goes through the ordinary one.
        if (std::isnan(k.expected))
            EXPECT_TRUE(std::isnan(result)) << k.name;
        else
            EXPECT_EQ(result, k.expected) << k.name;
    }
}

}  // namespace
}  // namespace velmora::graph
