// SPDX-License-Identifier: GPL-3.0-or-later
// The knob, the fader and the picture area's drawing surface on their own.
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>

#include <vector>

#include "fader.h"
#include "knob.h"
#include "look.h"
#include "qtdc.h"
#include "windowskit.h"

namespace {

// Each entry of the spy is one emission's argument list, and the position is its first argument.
// The list keeps the order of emission, so comparing it checks order and number as well as values.
// It serves the knob's `scrolled` and the fader's `moved` alike.
std::vector<int> scrolledPositions(const QSignalSpy &spy) {
    std::vector<int> positions;
    for (const auto &arguments : spy) positions.push_back(arguments.at(0).toInt());
    return positions;
}

// Both ends are included and the direction follows their order: range(-10, -12) gives -10, -11,
// -12. Equal ends give one value, so the result is never empty; a row that expects no report
// writes {} instead.
std::vector<int> range(int from, int to) {
    std::vector<int> values;
    for (int v = from; from <= to ? v <= to : v >= to; v += from <= to ? 1 : -1) values.push_back(v);
    return values;
}

// `delta` goes in as the vertical angle: 120 is one notch, positive away from the user. The pixel
// delta stays empty, so only the angle can turn the control.
void wheel(QWidget &widget, int delta) {
    QWheelEvent event(QPointF(widget.width() / 2.0, widget.height() / 2.0),
                      widget.mapToGlobal(QPointF(0, 0)),
                      QPoint(),
                      QPoint(0, delta),
                      Qt::NoButton,
                      Qt::NoModifier,
                      Qt::NoScrollPhase,
                      false);
    // sendEvent delivers before it returns, so whatever the control reports is already in the spy
    // when the next statement runs.
    QApplication::sendEvent(&widget, &event);
}

// A plain drag with QTest's own events, one pixel a move.
void qtestDrag(QWidget &widget, QPoint from, QPoint by) {
    QTest::mousePress(&widget, Qt::LeftButton, {}, from);
    // The longer axis sets the number of moves: a drag by (0, -12) makes 12, each a pixel further
    // up. The last one lands on from + by, where the release follows, so the release adds no
    // distance. A drag by (0, 0) skips the loop and with it the division by zero.
    const int steps = std::max(std::abs(by.x()), std::abs(by.y()));
    for (int i = 1; i <= steps; ++i) QTest::mouseMove(&widget, from + by * i / steps);
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, from + by);
}

// One case: where the knob starts, what the user does, and the positions it must report. `name`
// also becomes the test's name, so it has to be unique in the suite and made of letters, digits or
// underscores.
struct KnobTurn {
    const char *name;
    int start;
    std::function<void(Knob &)> turn;
    std::vector<int> scrolled;
    // Without this, gtest would print a failing parameter as raw bytes.
    friend void PrintTo(const KnobTurn &row, std::ostream *out) { *out << row.name; }
};

class KnobTurns : public ::testing::TestWithParam<KnobTurn> {};

TEST_P(KnobTurns, ReportEveryPositionPassedInOrder) {
    Knob knob;
    knob.resize(41, 41);
    knob.setRange(-12, 12);
    knob.setValue(GetParam().start);
    knob.show();
    // The spy starts after the range and the start value are set, so the list holds the user's
    // turn alone.
    QSignalSpy scrolled(&knob, &Knob::scrolled);
    GetParam().turn(knob);
    EXPECT_EQ(scrolledPositions(scrolled), GetParam().scrolled);
    // The value must end where the last report said; with no report it must still be the start
    // value.
    EXPECT_EQ(knob.value(), GetParam().scrolled.empty() ? GetParam().start : GetParam().scrolled.back());
}

// The drag rows rest on three pixels a position, up or right being more: 12 pixels up pass 4
// positions, 9 to the right pass 3, and 2 pass none. Eight pixels down from 2 pass two positions,
// 1 and 0, with two pixels left over. With Shift a position takes 12 pixels, so 24 pass 2. A
// change to the knob's drag step changes these expected lists too.
INSTANTIATE_TEST_SUITE_P(
    Knob, KnobTurns,
    ::testing::Values(
        KnobTurn{"ArrowUp", 0, [](Knob &k) { QTest::keyClick(&k, Qt::Key_Up); }, {1}},
        KnobTurn{"ArrowLeft", 0, [](Knob &k) { QTest::keyClick(&k, Qt::Key_Left); }, {-1}},
        KnobTurn{"ArrowRight", 0, [](Knob &k) { QTest::keyClick(&k, Qt::Key_Right); }, {1}},
        KnobTurn{"ArrowDown", 0, [](Knob &k) { QTest::keyClick(&k, Qt::Key_Down); }, {-1}},
        KnobTurn{"HomeRunsToTheMinimum", -9, [](Knob &k) { QTest::keyClick(&k, Qt::Key_Home); }, range(-10, -12)},
        KnobTurn{"PageUpPassesTenPositions",
                 0,
                 [](Knob &k) { QTest::keyClick(&k, Qt::Key_PageUp); },
                 range(1, 10)},
        KnobTurn{"PageDownStopsAtTheMinimum",
                 -8,
                 [](Knob &k) { QTest::keyClick(&k, Qt::Key_PageDown); },
                 range(-9, -12)},
        KnobTurn{"EndRunsToTheMaximum", 9, [](Knob &k) { QTest::keyClick(&k, Qt::Key_End); }, range(10, 12)},
        KnobTurn{"UpAtTheMaximumReportsNothing", 12, [](Knob &k) { QTest::keyClick(&k, Qt::Key_Up); }, {}},
        KnobTurn{"WheelNotchAway", 0, [](Knob &k) { wheel(k, 120); }, {1}},
        KnobTurn{"TwoHalfNotchesMakeOne",
                 0,
                 [](Knob &k) {
                     // Half a notch must be kept until the next event completes it. Rounding each
                     // event by itself would report either nothing or two positions.
                     wheel(k, 60);
                     wheel(k, 60);
                 },
                 {1}},
        KnobTurn{"WheelThreeNotchesBack", 0, [](Knob &k) { wheel(k, -360); }, range(-1, -3)},
        KnobTurn{"PressAloneTurnsNothing",
                 0,
                 [](Knob &k) { QTest::mouseClick(&k, Qt::LeftButton, {}, QPoint(5, 35)); },
                 {}},
        KnobTurn{"DragUpTwelvePixelsPassesFourPositions",
                 0,
                 [](Knob &k) { qtestDrag(k, QPoint(20, 30), QPoint(0, -12)); },
                 range(1, 4)},
        KnobTurn{"DragRightTurnsUpToo",
                 0,
                 [](Knob &k) { qtestDrag(k, QPoint(5, 20), QPoint(9, 0)); },
                 range(1, 3)},
        KnobTurn{
            "DragDownTurnsDown", 2, [](Knob &k) { qtestDrag(k, QPoint(20, 5), QPoint(0, 8)); }, range(1, 0)},
        KnobTurn{
            "PartOfAStepTurnsNothing", 0, [](Knob &k) { qtestDrag(k, QPoint(20, 20), QPoint(0, -2)); }, {}},
        KnobTurn{"ShiftDragIsFourTimesFiner",
                 0,
                 [](Knob &k) { velmora::test::drag(k, QPoint(20, 30), QPoint(0, -24), Qt::ShiftModifier); },
                 range(1, 2)},
        KnobTurn{"DragPastTheEndStopsThereAndTurnsBackAtOnce",
                 10,
                 [](Knob &k) {
                     // Going from y 40 to y 0 is 40 pixels, enough for 13 positions, but the knob
                     // stands at 10 and ends at 12. The way back of 3 pixels must count from that
                     // end at once and give 11. If the overshoot were stored, the net 37 pixels up
                     // would still hold the knob at 12.
                     QTest::mousePress(&k, Qt::LeftButton, {}, QPoint(20, 40));
                     QTest::mouseMove(&k, QPoint(20, 0));
                     QTest::mouseMove(&k, QPoint(20, 3));
                     QTest::mouseRelease(&k, Qt::LeftButton, {}, QPoint(20, 3));
                 },
                 {11, 12, 11}},
        KnobTurn{"ReleasedKnobIgnoresFurtherMoves",
                 0,
                 [](Knob &k) {
                     // The drag of three pixels gives the single 1. The later move lies 27 pixels
                     // higher, so a knob that still followed the mouse after the release would
                     // report more.
                     qtestDrag(k, QPoint(20, 30), QPoint(0, -3));
                     QTest::mouseMove(&k, QPoint(20, 0));
                 },
                 {1}}),
    [](const auto &row) { return std::string(row.param.name); });

// Only the user's turns are reported; a program that sets the knob from its own state gets no
// signal back. The three calls cover a new value, the same value again and one beyond the range.
TEST(Knob, ProgramSettingReportsNothing) {
    Knob knob;
    knob.setRange(1, 100);
    QSignalSpy scrolled(&knob, &Knob::scrolled);
    knob.setValue(40);
    knob.setValue(40);
    knob.setValue(500);
    EXPECT_EQ(scrolled.count(), 0);
    EXPECT_EQ(knob.value(), 100) << "a position beyond the range stops at its end";
    knob.setRange(-12, 12);
    EXPECT_EQ(knob.value(), 12) << "a narrower range keeps the position inside";
}

// The range leaves room on both sides of the starting position, so silence here comes from the
// disabled state and not from standing at an end. On an enabled knob, 20 pixels would pass six
// positions.
TEST(Knob, DisabledKnobIgnoresTheUser) {
    Knob knob;
    knob.resize(41, 41);
    knob.setRange(-12, 12);
    knob.setEnabled(false);
    knob.show();
    QSignalSpy scrolled(&knob, &Knob::scrolled);
    QTest::keyClick(&knob, Qt::Key_Up);
    velmora::test::drag(knob, QPoint(20, 30), QPoint(0, -20));
    EXPECT_EQ(scrolled.count(), 0);
}

// Positions count downwards: 0 is the top of the track and 100 the bottom, so raising the cap
// lowers the number. `moved` holds the expected reports, and a jump is a single one: Page Up from
// 50 gives {40}, where the knob would list all ten positions passed.
struct FaderMove {
    const char *name;
    int start;
    std::function<void(Fader &)> move;
    std::vector<int> moved;
    friend void PrintTo(const FaderMove &row, std::ostream *out) { *out << row.name; }
};

class FaderMoves : public ::testing::TestWithParam<FaderMove> {};

TEST_P(FaderMoves, ReportTheNewPosition) {
    Fader fader;
    // The mouse rows take their points from this size: with a height of 132 the lowest pixel is at
    // y 131.
    fader.resize(25, 132);
    fader.setValue(GetParam().start);
    fader.show();
    QSignalSpy moved(&fader, &Fader::moved);
    GetParam().move(fader);
    EXPECT_EQ(scrolledPositions(moved), GetParam().moved);
}

INSTANTIATE_TEST_SUITE_P(
    Fader, FaderMoves,
    ::testing::Values(
        FaderMove{"ArrowDownLowers", 0, [](Fader &f) { QTest::keyClick(&f, Qt::Key_Down); }, {1}},
        FaderMove{"ArrowUpAtTheTopReportsNothing", 0, [](Fader &f) { QTest::keyClick(&f, Qt::Key_Up); }, {}},
        FaderMove{"ArrowUpRaises", 50, [](Fader &f) { QTest::keyClick(&f, Qt::Key_Up); }, {49}},
        FaderMove{"ArrowsAcrossLeaveIt",
                  50,
                  [](Fader &f) {
                      // Neither key may move the cap. That they go on to the window instead is
                      // checked in KeysTheyDoNotTakeGoOnToTheWindow.
                      QTest::keyClick(&f, Qt::Key_Left);
                      QTest::keyClick(&f, Qt::Key_Right);
                  },
                  {}},
        FaderMove{"PageUpRaisesTenAtOnce", 50, [](Fader &f) { QTest::keyClick(&f, Qt::Key_PageUp); }, {40}},
        FaderMove{"WheelNotchBackLowers", 50, [](Fader &f) { wheel(f, -120); }, {51}},
        FaderMove{"TwoHalfNotchesMakeOne",
                  50,
                  [](Fader &f) {
                      // The first half notch reports nothing and the second completes the notch,
                      // so there is one report, 51, and not two.
                      wheel(f, -60);
                      wheel(f, -60);
                  },
                  {51}},
        FaderMove{"PageDown", 50, [](Fader &f) { QTest::keyClick(&f, Qt::Key_PageDown); }, {60}},
        FaderMove{"EndIsTheBottom", 50, [](Fader &f) { QTest::keyClick(&f, Qt::Key_End); }, {100}},
        FaderMove{"HomeIsTheTop", 50, [](Fader &f) { QTest::keyClick(&f, Qt::Key_Home); }, {0}},
        FaderMove{"TwoWheelNotchesAwayRaiseTheCapAtOnce", 50, [](Fader &f) { wheel(f, 240); }, {48}},
        FaderMove{"ClickAtTheBottomOfTheTrack",
                  0,
                  [](Fader &f) { QTest::mouseClick(&f, Qt::LeftButton, {}, QPoint(12, f.height() - 1)); },
                  {100}},
        FaderMove{"DragTheCapToTheTop",
                  100,
                  [](Fader &f) {
                      // At position 100 the cap is at the bottom, so a point 8 pixels above the
                      // lower edge (y 124) grabs it. The move goes to y -40, outside the widget,
                      // and the position must stop at 0. One move makes one report.
                      const QPoint cap(12, f.height() - 8);
                      QTest::mousePress(&f, Qt::LeftButton, {}, cap);
                      QTest::mouseMove(&f, QPoint(12, -40));
                      QTest::mouseRelease(&f, Qt::LeftButton, {}, QPoint(12, -40));
                  },
                  {0}}),
    [](const auto &row) { return std::string(row.param.name); });

// A window that notes the keys its controls leave to it.
class KeyWitness : public QWidget {
public:
    std::vector<int> keys;

protected:
    // Qt hands a key press that a control ignores to its parent, so a key lands here only if the
    // control left it. Releases are not noted.
    void keyPressEvent(QKeyEvent *event) override { keys.push_back(event->key()); }
};

// Keys a control does not take go on to its window, which may answer them.
TEST(SteppedControls, KeysTheyDoNotTakeGoOnToTheWindow) {
    struct Row {
        const char *name;
        // Makes the control as a child of the given window. The window owns it and deletes it, so
        // the test does not.
        std::function<QWidget *(QWidget &)> make;
        Qt::Key key;
        bool passedOn;
    };
    // The two controls differ on purpose in this table: the knob takes Left and Return, the fader
    // passes both on.
    const Row rows[] = {
        {"FaderLeft", [](QWidget &w) { return new Fader(&w); }, Qt::Key_Left, true},
        {"FaderRight", [](QWidget &w) { return new Fader(&w); }, Qt::Key_Right, true},
        {"FaderEnter", [](QWidget &w) { return new Fader(&w); }, Qt::Key_Return, true},
        {"FaderDown", [](QWidget &w) { return new Fader(&w); }, Qt::Key_Down, false},
        {"KnobEscape", [](QWidget &w) { return new Knob(&w); }, Qt::Key_Escape, true},
        {"KnobLeft", [](QWidget &w) { return new Knob(&w); }, Qt::Key_Left, false},
        {"KnobEnter", [](QWidget &w) { return new Knob(&w); }, Qt::Key_Return, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new window for each row starts with an empty list, so a key from one row cannot count
        // in the next.
        KeyWitness window;
        QWidget *control = row.make(window);
        control->setGeometry(0, 0, 41, 120);
        QTest::keyClick(control, row.key);
        EXPECT_EQ(window.keys, row.passedOn ? std::vector<int>{row.key} : std::vector<int>{});
    }
}

// The picture area's surface, drawn on as the libraries draw.
class Surface : public ::testing::Test {
protected:
    void SetUp() override {
        // The border takes two pixels on each side: 24 - 4 = 20 and 14 - 4 = 10. The expected rows
        // and coordinates in the tests below depend on this size.
        box.resize(24, 14);  // 20 x 10 inside the border
        box.setColours(Qt::white, Qt::black, Qt::white);
        box.show();
        // The test that counts paints needs a window that is really on screen. A failed ASSERT in
        // SetUp keeps the test body from running, so `dc` is not used while null.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        dc = box.surface();
    }
    // The mask drops the alpha byte, so black compares as 0 and white as 0xFFFFFF.
    QRgb at(int x, int y) const { return box.canvas().pixel(x, y) & 0xFFFFFF; }
    // The canvas as rows of '#' (black), '.' (white) and 'o' (any other colour).
    std::vector<std::string> rows() const {
        // Indexed as rows()[y][x], top row first. Each call reads the canvas afresh, so a result
        // taken before a drawing does not show it.
        std::vector<std::string> out;
        for (int y = 0; y < box.canvas().height(); ++y) {
            std::string row;
            for (int x = 0; x < box.canvas().width(); ++x)
                row += at(x, y) == 0 ? '#' : at(x, y) == 0xFFFFFF ? '.' : 'o';
            out.push_back(row);
        }
        return out;
    }

    PictureBox box{nullptr};
    // Borrowed from `box`, which has to outlive it; nothing here frees it.
    GdiDC *dc = nullptr;
};

TEST_F(Surface, InnerSizeLeavesTheBorderOut) {
    EXPECT_EQ(box.innerSize(), QSize(20, 10));
    EXPECT_EQ(box.canvas().size(), QSize(20, 10));
}

TEST_F(Surface, RectangleOutlinesWithThePenAndFillsWithTheBrushRightAndBottomExcluded) {
    const GdiObject brush = dc->ops->create_solid_brush(dc, GDI_RGB(0, 0, 0xC0));
    dc->ops->select_object(dc, brush);
    // Right and bottom are excluded: (1, 1, 6, 5) covers columns 1 to 5 and rows 1 to 4. The black
    // outline takes the rim, which leaves columns 2 to 4 and rows 2 and 3 for the brush, shown as
    // 'o'.
    dc->ops->rectangle(dc, 1, 1, 6, 5);
    const std::vector<std::string> expected = {
        "....................",
        ".#####..............",
        ".#ooo#..............",
        ".#ooo#..............",
        ".#####..............",
        "....................",
    };
    const auto canvas = rows();
    for (std::size_t y = 0; y < expected.size(); ++y) EXPECT_EQ(canvas[y], expected[y]) << "row " << y;
}

TEST_F(Surface, LineToLeavesOutItsEndPointAndMovesThere) {
    dc->ops->move_to(dc, 2, 3);
    // From x 2 to 8 this draws 2 to 7, six pixels. The pen position is then (8, 3), the pixel just
    // left out, and the next line draws it as its first.
    dc->ops->line_to(dc, 8, 3);
    EXPECT_EQ(rows()[3], "..######............");
    dc->ops->line_to(dc, 8, 6);
    EXPECT_EQ(at(8, 3), 0u) << "the second line starts where the first ended";
    EXPECT_EQ(at(8, 6), 0xFFFFFFu) << "the last point stays undrawn";
    EXPECT_EQ(at(8, 5), 0u);
}

TEST_F(Surface, DottedPenLeavesEveryOtherPixel) {
    const GdiObject dotted = dc->ops->create_pen(dc, GDI_PS_DOT, 1, GDI_RGB(0, 0, 0));
    dc->ops->select_object(dc, dotted);
    dc->ops->move_to(dc, 0, 0);
    // The dots start with a drawn pixel at x 0 and fall on the even columns 0, 2, 4, 6 and 8.
    dc->ops->line_to(dc, 10, 0);
    EXPECT_EQ(rows()[0], "#.#.#.#.#...........");
}

TEST_F(Surface, PolygonFillsAlternately) {
    const GdiObject pen = dc->ops->create_pen(dc, GDI_PS_SOLID, 1, GDI_RGB(0, 0, 0xC0));
    const GdiObject brush = dc->ops->create_solid_brush(dc, GDI_RGB(0, 0, 0xC0));
    dc->ops->select_object(dc, pen);
    dc->ops->select_object(dc, brush);
    const GdiPoint square[] = {{2, 2}, {8, 2}, {8, 8}, {2, 8}};
    EXPECT_EQ(dc->ops->polygon(dc, square, 4), 1);
    EXPECT_NE(at(5, 5), 0xFFFFFFu);
    EXPECT_EQ(at(12, 5), 0xFFFFFFu);
    // The array is the same valid one; the count of 0 alone makes the call fail.
    EXPECT_EQ(dc->ops->polygon(dc, square, 0), 0) << "no points, no polygon";
}

TEST_F(Surface, ObjectSelectionAndDeletionFollowTheClassicRules) {
    const GdiObject pen = dc->ops->create_pen(dc, GDI_PS_SOLID, 1, GDI_RGB(255, 0, 0));
    const GdiObject brush = dc->ops->create_solid_brush(dc, GDI_RGB(0, 255, 0));
    EXPECT_NE(pen, 0u);
    EXPECT_NE(pen, brush);
    // select_object returns the object it displaces, of the same kind as the new one, or 0 when it
    // refuses. Callers need that return value to put the old object back.
    EXPECT_EQ(dc->ops->select_object(dc, pen), velmora::ui::QtDC::kOwnPen) << "a pen replaces the pen";
    EXPECT_EQ(dc->ops->select_object(dc, brush), velmora::ui::QtDC::kOwnBrush)
        << "a brush replaces the brush";
    EXPECT_EQ(dc->ops->delete_object(dc, pen), 0) << "a selected object stays";
    EXPECT_EQ(dc->ops->select_object(dc, 999), 0u) << "an unknown object is refused";
    // Selecting the area's own pen again releases the red one, and only then does delete_object
    // accept it. The order of these steps is the rule under test.
    EXPECT_EQ(dc->ops->select_object(dc, velmora::ui::QtDC::kOwnPen), pen);
    EXPECT_EQ(dc->ops->delete_object(dc, pen), 1);
    EXPECT_EQ(dc->ops->delete_object(dc, pen), 0) << "deleted twice";
    EXPECT_EQ(dc->ops->delete_object(dc, velmora::ui::QtDC::kOwnPen), 0) << "the area's own pen stays";
    EXPECT_EQ(dc->ops->select_object(dc, pen), 0u) << "a deleted object cannot be selected";
}

TEST_F(Surface, HugeCoordinatesDrawInsideTheCanvasOnly) {
    // The width from left to right is 4294967294, more than a 32-bit int holds, so a plain
    // subtraction would overflow. All four edges lie outside the canvas, so only the fill can show
    // and no outline.
    dc->ops->rectangle(dc, -2147483647, -5, 2147483647, 1000000000);
    dc->ops->move_to(dc, -2147483647, 4);
    dc->ops->line_to(dc, 2147483647, 4);
    EXPECT_EQ(at(0, 0), 0xFFFFFFu) << "the own brush is white";
    EXPECT_EQ(at(10, 4), 0u);
}

TEST_F(Surface, EachVisibleChangeReachesTheScreenAtOnceAndNoOther) {
    // The paint events that happen synchronously, while nothing runs the event loop.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override {
            // Returning false lets the paint go on to the box; the filter only counts.
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    box.installEventFilter(&counter);
    const GdiObject brush = dc->ops->create_solid_brush(dc, GDI_RGB(0, 0, 0xC0));
    dc->ops->select_object(dc, brush);
    // Left, top and bottom lie outside the canvas, so each call shows a blue strip with a black
    // line at its right end: for 3, blue columns 0 and 1 and black column 2. The repeated 3 and 6
    // change no pixel and must cause no paint, which leaves 3, 6 and 9.
    for (int right : {3, 3, 6, 6, 9}) dc->ops->rectangle(dc, -1, -1, right, 11);
    EXPECT_EQ(counter.paints, 3) << "three different strips, three paints";
    box.removeEventFilter(&counter);
}

TEST_F(Surface, BorderIsTheThinSunkenFrameAllRound) {
    const GdiObject brush = dc->ops->create_solid_brush(dc, GDI_RGB(0, 0, 0xC0));
    dc->ops->select_object(dc, brush);
    dc->ops->rectangle(dc, -1, -1, 30, 30);  // beyond the canvas on every side
    // The grab takes in the whole widget with its border, which canvas() leaves out, so the canvas
    // begins at (2, 2) here.
    const QImage shown = box.grab().toImage();
    const int w = shown.width(), h = shown.height();
    // The top row is checked without its right corner and the bottom row without its left one, the
    // two corners where the dark and the light edges meet.
    for (int x = 0; x < w - 1; ++x) {
        EXPECT_EQ(QColor(shown.pixel(x, 0)), velmora::ui::kBevelShadow) << "top, x " << x;
        EXPECT_EQ(QColor(shown.pixel(x + 1, h - 1)), velmora::ui::kBevelLight) << "bottom, x " << x;
    }
    for (int y = 1; y < h - 1; ++y)
        EXPECT_EQ(QColor(shown.pixel(w - 1, y)), velmora::ui::kBevelLight) << "right, y " << y;
    // Ends a row earlier than the loop above, because row h - 2 belongs to the inner bottom edge.
    for (int y = 1; y < h - 2; ++y)
        EXPECT_EQ(QColor(shown.pixel(1, y)), QColor(Qt::black)) << "inner left, y " << y;
    EXPECT_EQ(QColor(shown.pixel(w - 2, h / 2)), velmora::ui::panelColour()) << "inner right";
    EXPECT_EQ(QColor(shown.pixel(w / 2, h / 2)), QColor(0, 0, 0xC0)) << "the canvas inside";
}

TEST_F(Surface, DrawWithLeavesNothingBehindForTheNextDrawing) {
    box.drawWith([](GdiDC *d, int width, int height) {
        EXPECT_EQ(width, 20);
        EXPECT_EQ(height, 10);
        const GdiObject pen = d->ops->create_pen(d, GDI_PS_SOLID, 1, GDI_RGB(255, 0, 0));
        // If the selection outlived drawWith, the second drawing would come out red.
        d->ops->select_object(d, pen);  // left selected, as a faulty caller might
    });
    box.drawWith([](GdiDC *d, int, int) {
        d->ops->move_to(d, 0, 0);
        d->ops->line_to(d, 4, 0);
    });
    EXPECT_EQ(at(1, 0), 0u) << "the second drawing starts with the area's own black pen";
}

}  // namespace

namespace {

// The fader drawn at `position`, with or without the keyboard focus.
QImage faderPicture(int position, bool focused) {
    QWidget window;
    window.resize(60, 160);
    // Declared after `window`, the fader and the button are destroyed before it and leave its list
    // of children, so the window does not delete them as well.
    Fader fader(&window);
    fader.setGeometry(10, 10, 25, 132);
    fader.setValue(position);
    // Gives the focus somewhere else to go, so that the fader surely lacks it in the unfocused
    // picture.
    QPushButton elsewhere(&window);
    elsewhere.setGeometry(40, 10, 10, 10);
    window.show();
    window.activateWindow();
    // A widget has the focus only while its window is active, so this wait comes before setFocus.
    // It is an EXPECT because gtest's ASSERT macros need a function that returns void.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    (focused ? static_cast<QWidget &>(fader) : elsewhere).setFocus();
    EXPECT_EQ(fader.hasFocus(), focused);
    return fader.grab().toImage();
}

}  // namespace

TEST(Fader, FocusFrameKeepsClearOfTheScaleMarks) {
    // Clear by a pixel at least: a dotted line touching a mark's end runs into it.
    const QColor mark(0x40, 0x40, 0x40);
    for (int position : {0, 50, 100}) {
        const QImage plain = faderPicture(position, false);
        const QImage focused = faderPicture(position, true);
        // The loops below read both pictures at the same coordinates, so unequal sizes must end
        // the test here.
        ASSERT_EQ(plain.size(), focused.size());
        // Looks at the pixel and its eight neighbours in the unfocused picture, where the focus
        // frame cannot hide a mark. valid() skips neighbours beyond the edge.
        auto markNear = [&](int x, int y) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (plain.valid(x + dx, y + dy) && plain.pixelColor(x + dx, y + dy) == mark) return true;
            return false;
        };
        int marks = 0, focusPixels = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x) {
                if (plain.pixelColor(x, y) == mark) ++marks;
                // The two pictures differ in the focus alone, so a pixel that differs belongs to
                // the focus frame.
                if (plain.pixelColor(x, y) == focused.pixelColor(x, y)) continue;
                ++focusPixels;
                EXPECT_FALSE(markNear(x, y)) << "the focus touches a scale mark at " << x << "," << y;
            }
        // Without these two counts the test could pass on nothing: with no mark found, or no focus
        // drawn, the check in the loop could never fail.
        EXPECT_GT(marks, 40) << "the scale marks are drawn";
        EXPECT_GT(focusPixels, 20) << "the focus shows";
    }
}
