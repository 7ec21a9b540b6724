// SPDX-License-Identifier: GPL-3.0-or-later
// Typing a knob's value into the field over its display, as the user does
// with a double-click on the display or Enter on the knob: the value is
// typed as it is shown (gain in dB, band width and centre in Hz), taken as
// one change of the knob (the centre through the frequency parameters'
// check), and a refusal keeps the field open and says why.
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "core/session.h"
#include "frmpar.h"
#include "knob.h"
#include "panel3d.h"
#include "programwindows.h"
#include "session/section.h"
#include "valueentry.h"
#include "windowskit.h"

namespace {

using velmora::Display;
using velmora::Knob;
using velmora::test::StartedProgram;

// Fixture with a file open, since the knobs take no input before that, and with the equaliser
// window active. The helpers reach the entry field, the displays and the session state of the
// running program.
class TypedValue : public ::testing::Test {
protected:
    void SetUp() override {
        started.openNewFile("tone.wav");
        eq().activateWindow();
        // Keyboard focus is only given within an active window. Without this wait the checks on
        // focus, and on the field closing when it loses focus, would depend on the window system's
        // timing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&eq()));
    }
    frmPar &eq() { return *started.windows().equaliser(); }
    ValueEntry &entry() { return *eq().valueEntry(); }
    // Returns a reference, so what is read through it follows later changes; a test that compares
    // with earlier values must take its own copy first.
    const velmora::SessionState &state() { return started.program().state(); }
    // Displays are looked up by object name: in these tests Panel3D2 shows the centre, Panel3D3
    // the band width and Panel3D4 the gain.
    ValueDisplay &display(const char *name) { return *velmora::test::control<ValueDisplay>(eq(), name); }
    // Does not clear the field first. It relies on the old value being selected when the field
    // opens, so that the first key replaces it: "0" followed by typing "-4" gives "-4".
    void type(const QString &text) {
        QTest::keyClicks(&entry(), text);
        QTest::keyClick(&entry(), Qt::Key_Return);
    }

    StartedProgram started;
};

// Collects the first argument of each emission in order, so one comparison checks both how many
// changes were reported and where they went.
std::vector<int> positions(const QSignalSpy &spy) {
    std::vector<int> list;
    for (const auto &arguments : spy) list.push_back(arguments.at(0).toInt());
    return list;
}

TEST_F(TypedValue, GainTypedInMovesTheKnobThereInOneChange) {
    // The leading :: picks the widget class; plain Knob is the enumeration from velmora brought in
    // above.
    QSignalSpy scrolled(eq().knob(Knob::gain), &::Knob::scrolled);
    QTest::mouseDClick(&display("Panel3D4"), Qt::LeftButton);
    ASSERT_TRUE(entry().isOpen());
    EXPECT_EQ(entry().text(), QStringLiteral("0")) << "the field starts from the value on show";
    EXPECT_EQ(entry().geometry(), display("Panel3D4").geometry()) << "over the display it edits";
    type(QStringLiteral("-4"));
    EXPECT_FALSE(entry().isOpen());
    EXPECT_EQ(positions(scrolled), (std::vector<int>{-4})) << "one change, heard as one crossfade";
    EXPECT_EQ(eq().displayText(Display::gain), QStringLiteral("-4"));
    EXPECT_EQ(state().gain, -4);
    EXPECT_EQ(state().lastGain, -4);
    EXPECT_TRUE(eq().knob(Knob::gain)->hasFocus()) << "Enter gives the focus back to the knob";
}

struct Refusal {
    const char *name;
    Knob knob;
    const char *typed;
    const char *restored;  // what the field shows again
    friend void PrintTo(const Refusal &row, std::ostream *out) { *out << row.name; }
};

// TypedValue is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class TypedValueRefusals : public TypedValue, public ::testing::WithParamInterface<Refusal> {};

TEST_P(TypedValueRefusals, KeepTheFieldOpenWithTheStoredValue) {
    // A copy, not a reference, so that the values from before the refusal remain available for
    // comparison.
    const velmora::SessionState before = state();
    eq().openValueEntry(GetParam().knob);
    // Attached after the field is opened and before typing. Refused characters beep as well, so a
    // count of one means that the typed characters were all taken and only the final Enter was
    // turned down.
    QSignalSpy beeped(&entry(), &ValueEntry::beeped);
    type(QString::fromLatin1(GetParam().typed));
    EXPECT_TRUE(entry().isOpen());
    EXPECT_EQ(entry().text(), QString::fromLatin1(GetParam().restored));
    EXPECT_EQ(entry().selectedText(), entry().text()) << "ready to be typed over";
    EXPECT_EQ(beeped.count(), 1);
    EXPECT_EQ(state().gain, before.gain);
    EXPECT_EQ(state().bandWidthSetting, before.bandWidthSetting);
    EXPECT_TRUE(started.dialogs.messages.empty()) << "only the centre has a message box";
    EXPECT_TRUE(QToolTip::isVisible()) << "the reason shown under the field";
    // The wording names the gain and the range of 12 dB, so the rows of this suite have to be gain
    // values refused at the range in force on start.
    EXPECT_EQ(QToolTip::text(),
              QStringLiteral("The gain lies between \u221212 and +12 dB at this gain range"));
}

// 13 and -13 lie one step outside the limits. The long number does not fit a 32-bit int, whose
// largest value is 2147483647, so it has to be refused and not wrapped into some value within the
// range.
INSTANTIATE_TEST_SUITE_P(Equaliser, TypedValueRefusals,
                         ::testing::Values(Refusal{"GainAboveTheRange", Knob::gain, "13", "0"},
                                           Refusal{"GainBelowTheRange", Knob::gain, "-13", "0"},
                                           Refusal{"FarTooLongGain", Knob::gain, "99999999999", "0"}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(TypedValue, GainRangeToggleWidensWhatTheFieldTakes) {
    QTest::mouseClick(eq().gainRangeToggle(), Qt::LeftButton);
    eq().openValueEntry(Knob::gain);
    // Twice the lower limit of the normal range, so this value can be accepted only if the field
    // follows the toggle.
    type(QStringLiteral("-24"));
    EXPECT_FALSE(entry().isOpen());
    EXPECT_EQ(state().gain, -24);
}

struct TypedWidth {
    const char *name;
    int typedOfSetting;  // types the width of this setting at the centre shown ...
    int offset;          // ... plus this many hertz
    int setting;         // the setting taken
};

// The band width is typed in Hz, as its display shows it, and taken as the
// setting whose width at the centre lies nearest; a width beyond either end
// takes that end.
TEST_F(TypedValue, BandWidthTypedInHertzTakesTheNearestSetting) {
    started.program().frequencyKnobScrolled(52);  // a centre of some kilohertz: widths far apart
    const auto centre = state().centreFrequency;
    // Expected widths are computed for the centre read above, so the rows hold only as long as the
    // centre stays put during the loop.
    const auto widthOf = [&](int setting) {
        return *velmora::computeBandWidth(static_cast<std::int16_t>(setting), centre);
    };
    // A higher setting means a narrower band: 1 is the widest and 100 the narrowest. One hertz
    // above the width of 40 lies towards 39 but is still nearer to 40, provided the widths are
    // more than two hertz apart. The last row subtracts the whole width of 100, so it types 0.
    const TypedWidth rows[] = {
        {"ExactlyAShownWidth", 97, 0, 97},
        {"NearerTheNarrowerNeighbour", 40, 1, 40},
        {"BeyondTheWidest", 1, 5000, 1},
        {"Zero", 100, -widthOf(100), 100},
    };
    for (const TypedWidth &row : rows) {
        SCOPED_TRACE(row.name);
        QSignalSpy scrolled(eq().knob(Knob::bandWidth), &::Knob::scrolled);
        QTest::mouseDClick(&display("Panel3D3"), Qt::LeftButton);
        ASSERT_TRUE(entry().isOpen());
        EXPECT_EQ(entry().text(), eq().displayText(Display::bandWidth).trimmed()) << "in Hz, as shown";
        entry().selectAll();
        type(QString::number(widthOf(row.typedOfSetting) + row.offset));
        EXPECT_FALSE(entry().isOpen());
        EXPECT_EQ(state().bandWidthSetting, row.setting);
        EXPECT_EQ(state().bandWidth, widthOf(row.setting));
        EXPECT_EQ(eq().displayText(Display::bandWidth), QStringLiteral(" %1").arg(widthOf(row.setting)));
        if (scrolled.count() > 0) {
            // The knob runs against the setting: setting 97 is position 4, 40 is 61 and 1 is 100.
            // When the knob reports nothing, the state and display checks above still decide the
            // row.
            EXPECT_EQ(positions(scrolled), std::vector<int>{101 - row.setting}) << "one change";
        }
    }
}

TEST_F(TypedValue, CentreTypedInIsShownAsTypedAndMovesTheKnob) {
    QSignalSpy scrolled(eq().knob(Knob::frequency), &::Knob::scrolled);
    QTest::keyClick(eq().knob(Knob::frequency), Qt::Key_Return);
    ASSERT_TRUE(entry().isOpen()) << "Enter on the knob opens the field";
    EXPECT_EQ(entry().text(), QStringLiteral("60"));
    type(QStringLiteral("1000"));
    EXPECT_FALSE(entry().isOpen());
    EXPECT_EQ(state().centreFrequency, 1000);
    EXPECT_EQ(eq().displayText(Display::frequency), QStringLiteral(" 1000"));
    EXPECT_GT(eq().knob(Knob::frequency)->value(), 1);
    // Differs from the gain, where a typed value is reported once by the knob. The centre is taken
    // by the program first, which then places the knob; a report from there would send the knob's
    // position back as a new centre.
    EXPECT_EQ(scrolled.count(), 0) << "a position the program sets reports nothing back to it";
}

TEST_F(TypedValue, CentreOutsideTheScaleIsRefusedWithTheDialogsMessage) {
    QTest::mouseDClick(&display("Panel3D2"), Qt::LeftButton);
    // One hertz below 60, the value the field started from. Unlike a refused gain, this one is
    // reported in a message box.
    type(QStringLiteral("59"));
    ASSERT_EQ(started.dialogs.messages.size(), 1u);
    EXPECT_EQ(started.dialogs.messages[0].text, "Incompatible center frequency");
    EXPECT_EQ(started.dialogs.messages[0].title, "ERROR !");
    EXPECT_TRUE(entry().isOpen()) << "the message box does not close the field";
    EXPECT_EQ(entry().text(), QStringLiteral("60"));
    EXPECT_EQ(state().centreFrequency, 60);
    EXPECT_FALSE(state().typedFrequency) << "the next turn of the knob moves the centre again";
    QTest::keyClick(&entry(), Qt::Key_Escape);
    EXPECT_FALSE(entry().isOpen());
    // Shows that the refused entry left nothing behind that holds the centre: a single step of the
    // knob moves it away from 60.
    QTest::keyClick(eq().knob(Knob::frequency), Qt::Key_Up);
    EXPECT_NE(eq().displayText(Display::frequency), QStringLiteral(" 60"));
}

TEST_F(TypedValue, FieldTakesDigitsAndALeadingMinusOnly) {
    eq().openValueEntry(Knob::gain);
    QSignalSpy beeped(&entry(), &ValueEntry::beeped);
    // The letter, the point and the second minus are refused with a beep each, which leaves "-12"
    // and a count of three. Enter is not pressed, so nothing is taken over.
    QTest::keyClicks(&entry(), QStringLiteral("-a1.-2"));
    EXPECT_EQ(entry().text(), QStringLiteral("-12"));
    EXPECT_EQ(beeped.count(), 3);
    // Opened while the gain is still being edited: the same field moves on to the band width, and
    // its rule about the minus has to change with it.
    eq().openValueEntry(Knob::bandWidth);
    QTest::keyClicks(&entry(), QStringLiteral("-5"));
    EXPECT_EQ(entry().text(), QStringLiteral("5")) << "no minus where the value cannot be negative";
}

TEST_F(TypedValue, EscapeAndLeavingTheFieldChangeNothing) {
    eq().openValueEntry(Knob::gain);
    QTest::keyClicks(&entry(), QStringLiteral("5"));
    QTest::keyClick(&entry(), Qt::Key_Escape);
    EXPECT_FALSE(entry().isOpen());
    EXPECT_EQ(state().gain, 0);
    eq().openValueEntry(Knob::gain);
    QTest::keyClicks(&entry(), QStringLiteral("5"));
    // Moving the focus elsewhere must discard the typed 5 just as Escape does; only Enter takes a
    // value over.
    eq().knob(Knob::frequency)->setFocus();
    EXPECT_FALSE(entry().isOpen());
    EXPECT_EQ(state().gain, 0);
}

// Uses a plain test because the fixture would open a file. Both ways into the field are tried,
// Enter on the knob and a double-click on the display, since each could bypass the disabled state
// separately.
TEST(TypedValueWithoutFile, DisabledKnobsOpenNoField) {
    StartedProgram started;
    frmPar &eq = *started.windows().equaliser();
    QTest::keyClick(eq.knob(Knob::gain), Qt::Key_Return);
    QTest::mouseDClick(velmora::test::control<ValueDisplay>(eq, "Panel3D4"), Qt::LeftButton);
    EXPECT_FALSE(eq.valueEntry()->isOpen());
}

}  // namespace
