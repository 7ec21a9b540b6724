// SPDX-License-Identifier: GPL-3.0-or-later
// The equaliser window with a file open: knob turns, the gain-range toggle
// and the fader, as the user works them, and what the program makes of them.
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

#include "core/session.h"
#include "fader.h"
#include "frmpar.h"
#include "knob.h"
#include "programwindows.h"
#include "windowskit.h"

namespace {

using velmora::Display;
using velmora::test::StartedProgram;

// Exact comparison with no tolerance: the tests ask whether the section was designed again, not
// how near two designs lie.
bool same(const velmora::Coefficients &a, const velmora::Coefficients &b) {
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

// The fixture is built anew for each test, so a turned knob or a switched range does not carry
// over to the next one. Input goes in as key and mouse events on the widgets; results are read
// back both from the window's displays and from the program's state, which must agree.
class Equaliser : public ::testing::Test {
protected:
    void SetUp() override { started.openNewFile("tone.wav"); }
    frmPar &eq() { return *started.windows().equaliser(); }
    ::Knob &knob(velmora::Knob which) { return *eq().knob(which); }
    // This refers to the live state, so a test that wants to compare before and after has to copy
    // the coefficients first; a kept reference would be compared with itself.
    const velmora::SessionState &state() { return started.program().state(); }
    // Presses one key per step until the knob reads the wanted gain; at most one of the loops
    // runs. The gain must lie within the knob's present range, or the loop has no end: 24 needs
    // the +-24 range switched on first.
    void turnGainTo(int gain) {
        ::Knob &k = knob(velmora::Knob::gain);
        while (k.value() < gain) QTest::keyClick(&k, Qt::Key_Up);
        while (k.value() > gain) QTest::keyClick(&k, Qt::Key_Down);
    }
    void clickToggle() { QTest::mouseClick(eq().gainRangeToggle(), Qt::LeftButton); }

    StartedProgram started;
};

TEST_F(Equaliser, GainKnobTurnShowsTheGainAndDesignsTheSection) {
    const velmora::Coefficients flat = state().coefficients;
    turnGainTo(6);
    // A gain of zero or more carries a leading blank where a negative one has its minus sign.
    EXPECT_EQ(eq().displayText(Display::gain), QStringLiteral(" 6"));
    EXPECT_EQ(state().gain, 6);
    const velmora::Coefficients boosted = state().coefficients;
    EXPECT_FALSE(same(boosted, flat)) << "the section is designed at once";
    turnGainTo(-6);
    EXPECT_EQ(eq().displayText(Display::gain), QStringLiteral("-6"));
    EXPECT_FALSE(same(state().coefficients, boosted));
}

TEST_F(Equaliser, FrequencyKnobTurnShowsTheCentreAndBandWidth) {
    // Needs a gain other than 0, since at 0 a frequency turn leaves the coefficients as they were
    // and the comparison below would fail.
    turnGainTo(6);
    const velmora::Coefficients before = state().coefficients;
    ::Knob &k = knob(velmora::Knob::frequency);
    QTest::keyClick(&k, Qt::Key_End);
    EXPECT_EQ(k.value(), 100);
    EXPECT_EQ(eq().displayText(Display::frequency), QStringLiteral(" 16000"))
        << "the last position is the upper frequency";
    EXPECT_FALSE(eq().displayText(Display::bandWidth).isEmpty());
    EXPECT_FALSE(same(state().coefficients, before));
    QTest::keyClick(&k, Qt::Key_Home);
    EXPECT_EQ(eq().displayText(Display::frequency), QStringLiteral(" 60"))
        << "the first position is the lower frequency";
}

TEST_F(Equaliser, AtGainZeroTurnsChangeTheDisplaysButNotTheSection) {
    const velmora::Coefficients before = state().coefficients;
    QTest::keyClick(&knob(velmora::Knob::frequency), Qt::Key_PageUp);
    QTest::keyClick(&knob(velmora::Knob::bandWidth), Qt::Key_PageUp);
    EXPECT_NE(eq().displayText(Display::frequency), QStringLiteral(" 60"));
    // The setting follows the turn (101 - 11 = 90) even though the section stays as it was.
    EXPECT_EQ(state().bandWidthSetting, 101 - 11);
    EXPECT_TRUE(same(state().coefficients, before));
}

struct RangeCase {
    const char *name;
    bool startDown;  // the range before the gain is set: false +-12, true +-24
    int gain;
    int afterClick;
    bool lampAfter;
    int minimumAfter;
    friend void PrintTo(const RangeCase &row, std::ostream *out) { *out << row.name; }
};

// Equaliser already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class GainRange : public Equaliser, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(GainRange, ClickRescalesTheGainAndSwitchesTheLamp) {
    const RangeCase &c = GetParam();
    // The range comes before the gain: a click afterwards would rescale the gain just set, and 24
    // can't be reached in the +-12 range.
    if (c.startDown) clickToggle();
    turnGainTo(c.gain);
    clickToggle();
    EXPECT_EQ(knob(velmora::Knob::gain).value(), c.afterClick);
    EXPECT_EQ(eq().displayText(Display::gain),
              QString::number(c.afterClick).prepend(c.afterClick >= 0 ? " " : ""));
    EXPECT_EQ(eq().gainRangeLampOn(), c.lampAfter);
    EXPECT_EQ(eq().gainRangeToggle()->isChecked(), c.lampAfter);
    EXPECT_EQ(knob(velmora::Knob::gain).minimum(), c.minimumAfter);
    EXPECT_EQ(state().gain, c.afterClick);
}

// Going to +-24 doubles the gain, going back halves it: 7 gives 14, while 7 / 2 = 3.5 is rounded
// to the even 4. The row names become test names, so they must be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Equaliser, GainRange,
    ::testing::Values(RangeCase{"SevenAtTwelveBecomesFourteen", false, 7, 14, true, -24},
                      RangeCase{"SevenAtTwentyFourBecomesFourHalvesToEven", true, 7, 4, false, -12},
                      RangeCase{"MinusFiveBecomesMinusTen", false, -5, -10, true, -24},
                      RangeCase{"TwentyFourBecomesTwelve", true, 24, 12, false, -12}),
    [](const auto &row) { return std::string(row.param.name); });

// Doubling first loses nothing, so 7, 14, 7 is exact. Begun in the +-24 range, 7 would go to 4 and
// come back as 8.
TEST_F(Equaliser, ToggleThereAndBackReturnsTheGain) {
    turnGainTo(7);
    clickToggle();
    EXPECT_EQ(knob(velmora::Knob::gain).value(), 14);
    clickToggle();
    EXPECT_EQ(knob(velmora::Knob::gain).value(), 7);
    EXPECT_FALSE(eq().gainRangeLampOn()) << "the lamp is out whenever the range is +-12";
}

struct FaderCase {
    const char *name;
    Qt::Key key;
    QString level;
    friend void PrintTo(const FaderCase &row, std::ostream *out) { *out << row.name; }
};

class FaderLevel : public Equaliser, public ::testing::WithParamInterface<FaderCase> {};

// Position 0 is the top of the fader, so the level falls as the position grows.
TEST_P(FaderLevel, ShowsOneHundredLessThePosition) {
    Fader &fader = *eq().fader();
    QTest::keyClick(&fader, GetParam().key);
    EXPECT_EQ(eq().displayText(Display::level), GetParam().level);
    EXPECT_EQ(state().outputLevel, GetParam().level.trimmed().toInt());
}

// Each row starts from the top: one step gives 100 - 1 = 99, the far end 100 - 100 = 0, a page of
// ten 100 - 10 = 90.
INSTANTIATE_TEST_SUITE_P(Equaliser, FaderLevel,
                         ::testing::Values(FaderCase{"OneStepDown", Qt::Key_Down, QStringLiteral(" 99")},
                                           FaderCase{"Bottom", Qt::Key_End, QStringLiteral(" 0")},
                                           FaderCase{"PageDown", Qt::Key_PageDown, QStringLiteral(" 90")}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(Equaliser, FaderDraggedToTheTopGivesFullLevel) {
    Fader &fader = *eq().fader();
    // Sent to the bottom first, because the fader starts at the top and the checks would otherwise
    // hold without a drag.
    QTest::keyClick(&fader, Qt::Key_End);
    QTest::mousePress(&fader, Qt::LeftButton, {}, QPoint(fader.width() / 2, fader.height() - 8));
    // The pointer ends above the widget's edge, so this also checks that the position stops at 0.
    QTest::mouseMove(&fader, QPoint(fader.width() / 2, -20));
    QTest::mouseRelease(&fader, Qt::LeftButton, {}, QPoint(fader.width() / 2, -20));
    EXPECT_EQ(fader.value(), 0);
    EXPECT_EQ(eq().displayText(Display::level), QStringLiteral(" 100"));
}

TEST_F(Equaliser, GainKnobDraggedWithTheMouseShowsEachGain) {
    ::Knob &k = knob(velmora::Knob::gain);
    QTest::mousePress(&k, Qt::LeftButton, {}, QPoint(20, 35));
    // Moves up one pixel at a time, as a hand would; nine positions' worth of pixels takes the
    // gain from 0 to 9, still inside the +-12 range.
    for (int y = 34; y >= 35 - 9 * ::Knob::kPixelsPerPosition; --y) QTest::mouseMove(&k, QPoint(20, y));
    QTest::mouseRelease(&k, Qt::LeftButton, {}, QPoint(20, 35 - 9 * ::Knob::kPixelsPerPosition));
    EXPECT_EQ(eq().displayText(Display::gain), QStringLiteral(" 9"));
    EXPECT_EQ(state().lastGain, 9);
}

}  // namespace
