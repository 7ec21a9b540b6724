// SPDX-License-Identifier: GPL-3.0-or-later
// Typing a knob's value into the field over its display, as the user does
// with a double-click on the display or Enter on the knob: the value goes
// through the knob's own turn (gain, band width setting) or the frequency
// parameters' check (centre), and a refusal keeps the field open.
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "frmpar.h"
#include "knob.h"
#include "panel3d.h"
#include "programwindows.h"
#include "session.h"
#include "valueentry.h"
#include "windowskit.h"

namespace {

using velmora::Display;
using velmora::Knob;
using velmora::test::StartedProgram;

class TypedValue : public ::testing::Test {
protected:
    void SetUp() override {
        started.openNewFile("tone.wav");
        eq().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&eq()));
    }
    frmPar &eq() { return *started.windows().equaliser(); }
    ValueEntry &entry() { return *eq().valueEntry(); }
    const velmora::SessionState &state() { return started.program().state(); }
    ValueDisplay &display(const char *name) { return *velmora::test::control<ValueDisplay>(eq(), name); }
    void type(const QString &text) {
        QTest::keyClicks(&entry(), text);
        QTest::keyClick(&entry(), Qt::Key_Return);
    }

    StartedProgram started;
};

std::vector<int> positions(const QSignalSpy &spy) {
    std::vector<int> list;
    for (const auto &arguments : spy) list.push_back(arguments.at(0).toInt());
    return list;
}

TEST_F(TypedValue, GainTypedInTurnsTheKnobThereThroughEveryPosition) {
    QSignalSpy scrolled(eq().knob(Knob::gain), &::Knob::scrolled);
    QTest::mouseDClick(&display("Panel3D4"), Qt::LeftButton);
    ASSERT_TRUE(entry().isOpen());
    EXPECT_EQ(entry().text(), QStringLiteral("0")) << "the field starts from the value on show";
    EXPECT_EQ(entry().geometry(), display("Panel3D4").geometry()) << "over the display it edits";
    type(QStringLiteral("-4"));
    EXPECT_FALSE(entry().isOpen());
    EXPECT_EQ(positions(scrolled), (std::vector<int>{-1, -2, -3, -4})) << "as a turn of the knob";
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

class TypedValueRefusals : public TypedValue, public ::testing::WithParamInterface<Refusal> {};

TEST_P(TypedValueRefusals, KeepTheFieldOpenWithTheStoredValue) {
    const velmora::SessionState before = state();
    eq().openValueEntry(GetParam().knob);
    QSignalSpy beeped(&entry(), &ValueEntry::beeped);
    type(QString::fromLatin1(GetParam().typed));
    EXPECT_TRUE(entry().isOpen());
    EXPECT_EQ(entry().text(), QString::fromLatin1(GetParam().restored));
    EXPECT_EQ(entry().selectedText(), entry().text()) << "ready to be typed over";
    EXPECT_EQ(beeped.count(), 1);
    EXPECT_EQ(state().gain, before.gain);
    EXPECT_EQ(state().bandWidthSetting, before.bandWidthSetting);
    EXPECT_TRUE(started.dialogs.messages.empty()) << "only the centre has a message";
}

INSTANTIATE_TEST_SUITE_P(Equaliser, TypedValueRefusals,
                         ::testing::Values(Refusal{"GainAboveTheRange", Knob::gain, "13", "0"},
                                           Refusal{"GainBelowTheRange", Knob::gain, "-13", "0"},
                                           Refusal{"FarTooLongGain", Knob::gain, "99999999999", "0"},
                                           Refusal{"BandWidthSettingZero", Knob::bandWidth, "0", "100"},
                                           Refusal{
                                               "BandWidthSettingAbove100", Knob::bandWidth, "101", "100"}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(TypedValue, GainRangeToggleWidensWhatTheFieldTakes) {
    QTest::mouseClick(eq().gainRangeToggle(), Qt::LeftButton);
    eq().openValueEntry(Knob::gain);
    type(QStringLiteral("-24"));
    EXPECT_FALSE(entry().isOpen());
    EXPECT_EQ(state().gain, -24);
}

TEST_F(TypedValue, BandWidthSettingTypedInPutsTheKnobAtItsMirrorPosition) {
    QSignalSpy scrolled(eq().knob(Knob::bandWidth), &::Knob::scrolled);
    QTest::mouseDClick(&display("Panel3D3"), Qt::LeftButton);
    ASSERT_TRUE(entry().isOpen());
    EXPECT_EQ(entry().text(), QStringLiteral("100")) << "the setting, not the width in hertz";
    type(QStringLiteral("97"));
    EXPECT_EQ(positions(scrolled), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(state().bandWidthSetting, 97);
    EXPECT_EQ(eq().displayText(Display::bandWidth), QStringLiteral(" %1").arg(state().bandWidth));
}

TEST_F(TypedValue, CentreTypedInIsShownAsTypedAndMovesTheKnob) {
    QSignalSpy changed(eq().knob(Knob::frequency), &::Knob::changed);
    QTest::keyClick(eq().knob(Knob::frequency), Qt::Key_Return);
    ASSERT_TRUE(entry().isOpen()) << "Enter on the knob opens the field";
    EXPECT_EQ(entry().text(), QStringLiteral("60"));
    type(QStringLiteral("1000"));
    EXPECT_FALSE(entry().isOpen());
    EXPECT_EQ(state().centreFrequency, 1000);
    EXPECT_EQ(eq().displayText(Display::frequency), QStringLiteral(" 1000"));
    EXPECT_GT(eq().knob(Knob::frequency)->value(), 1);
    EXPECT_EQ(changed.count(), 0) << "a position the program sets reports nothing back to it";
}

TEST_F(TypedValue, CentreOutsideTheScaleIsRefusedWithTheDialogsMessage) {
    QTest::mouseDClick(&display("Panel3D2"), Qt::LeftButton);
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
    QTest::keyClick(eq().knob(Knob::frequency), Qt::Key_Up);
    EXPECT_NE(eq().displayText(Display::frequency), QStringLiteral(" 60"));
}

TEST_F(TypedValue, FieldTakesDigitsAndALeadingMinusOnly) {
    eq().openValueEntry(Knob::gain);
    QSignalSpy beeped(&entry(), &ValueEntry::beeped);
    QTest::keyClicks(&entry(), QStringLiteral("-a1.-2"));
    EXPECT_EQ(entry().text(), QStringLiteral("-12"));
    EXPECT_EQ(beeped.count(), 3);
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
    eq().knob(Knob::frequency)->setFocus();
    EXPECT_FALSE(entry().isOpen());
    EXPECT_EQ(state().gain, 0);
}

TEST(TypedValueWithoutFile, DisabledKnobsOpenNoField) {
    StartedProgram started;
    frmPar &eq = *started.windows().equaliser();
    QTest::keyClick(eq.knob(Knob::gain), Qt::Key_Return);
    QTest::mouseDClick(velmora::test::control<ValueDisplay>(eq, "Panel3D4"), Qt::LeftButton);
    EXPECT_FALSE(eq.valueEntry()->isOpen());
}

}  // namespace
