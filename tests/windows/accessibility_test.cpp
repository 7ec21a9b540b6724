// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader finds in the tool, equaliser, logo and processing
// windows, through Qt's accessibility interface, and what it can do there.
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

#include "accessiblerows.h"
#include "fader.h"
#include "frmlogo.h"
#include "frmpar.h"
#include "frmpct.h"
#include "frmtool.h"
#include "knob.h"
#include "playerstrip.h"
#include "programwindows.h"
#include "windowskit.h"

namespace {

using velmora::Display;
using velmora::test::accessibleOf;
using velmora::test::AccessibleRow;
using velmora::test::SliderRow;
using velmora::test::StartedProgram;
using Role = QAccessible::Role;

class Accessibility : public ::testing::Test {
protected:
    frmTool &tool() { return *started.windows().tool(); }
    frmPar &eq() { return *started.windows().equaliser(); }
    QAccessibleValueInterface &valueOf(QWidget *control) { return *accessibleOf(control)->valueInterface(); }
    QString valueText(QWidget *control) { return accessibleOf(control)->text(QAccessible::Value); }

    StartedProgram started;
};

// A screen reader lists the program's windows by their titles, as windows.
TEST_F(Accessibility, TheTopLevelWindowsAreWindowsNamedByTheirTitles) {
    for (QWidget *window : {static_cast<QWidget *>(&tool()), static_cast<QWidget *>(&eq())}) {
        QAccessibleInterface *iface = accessibleOf(window);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), Role::Window) << window->metaObject()->className();
        EXPECT_EQ(iface->text(QAccessible::Name), window->windowTitle());
    }
}

TEST_F(Accessibility, ToolWindowButtonsAreNamedByTheirToolTipsAndTheLampIsAStatusIndicator) {
    const AccessibleRow rows[] = {
        {"SSCommand1", Role::Button, "Open file"},
        {"SSCommand2", Role::Button, "Save"},
        {"SSCommand3", Role::Button, "Save As"},
        {"SSCommand10", Role::Button, "Preferences"},
        {"SSCommand4", Role::Button, "Undo"},
        {"SSCommand6", Role::Button, "Redo"},
        {"SSCommand5", Role::Button, "Info"},
        {"SSCommand9", Role::Button, "Monitor"},
        {"SSCommand7", Role::Button, "Process"},
        {"SSCommand8", Role::Button, "Help"},
        {"Picture1", Role::StatusBar, "Busy", "off"},
        {"Panel3D1", Role::Pane, ""},
    };
    velmora::test::expectAccessible(tool(), rows);
    velmora::test::expectEveryControlNamed(tool());

    PlayerStrip &player = *tool().player();
    EXPECT_EQ(accessibleOf(&player)->text(QAccessible::Name), "Player");
    const std::vector<std::pair<QPushButton *, QString>> buttons{{player.backButton(), "Back to start"},
                                                                 {player.playButton(), "Play"},
                                                                 {player.pauseButton(), "Pause"},
                                                                 {player.stopButton(), "Stop"}};
    for (const auto &[button, name] : buttons) {
        EXPECT_EQ(accessibleOf(button)->role(), Role::Button);
        EXPECT_EQ(accessibleOf(button)->text(QAccessible::Name), name);
    }
}

TEST_F(Accessibility, EqualiserWindowNamesItsControlsByTheirCaptions) {
    started.openNewFile("tone.wav");
    const QString bandWidth = eq().displayText(Display::bandWidth).trimmed() + " Hz";
    const AccessibleRow rows[] = {
        {"Panel3D2", Role::StaticText, "Freq", "60 Hz", true},
        {"Panel3D3", Role::StaticText, "Band Width", nullptr, true},
        {"Panel3D4", Role::StaticText, "Gain", "0 dB", true},
        {"Panel3D5", Role::StaticText, "Volume", "100%", true},
        {"Panel3D7", Role::StaticText, "Freq", nullptr, true},
        {"Panel3D6", Role::StaticText, "Gain Range", nullptr, true},
        {"GRange", Role::CheckBox, "Gain Range"},  // Qt's role for a toggle button
        {"SSCommand3", Role::Button, "Set"},
        {"Picture1", Role::StatusBar, "Gain Range \u00B124 dB", "off"},
        {"Label1", Role::StaticText, "EQ Section", nullptr, true},
    };
    velmora::test::expectAccessible(eq(), rows);
    const std::string bandWidthText = bandWidth.toStdString();
    const SliderRow sliders[] = {
        {"Knob1", "Freq", 1, 1, 100, "60 Hz"},
        {"Knob2", "Band Width", 1, 1, 100, bandWidthText.c_str()},
        {"Knob3", "Gain", 0, -12, 12, "0 dB"},
        {"Mixer4", "Volume", 100, 0, 100, "100%"},
    };
    velmora::test::expectSliders(eq(), sliders);
    EXPECT_EQ(accessibleOf(eq().findChild<QWidget *>("Panel3D3"))->text(QAccessible::Value), bandWidth);
    velmora::test::expectEveryControlNamed(eq());
}

TEST_F(Accessibility, LogoAndProcessingWindowsShowNamedPictures) {
    frmLogo logo;
    const AccessibleRow logoRows[] = {{"Image1", Role::Graphic, "Logo"}, {"SSPanel1", Role::Pane, ""}};
    velmora::test::expectAccessible(logo, logoRows);
    velmora::test::expectEveryControlNamed(logo);

    frmPct processing;
    const AccessibleRow processingRows[] = {{"Picture1", Role::Graphic, "Progress"}};
    velmora::test::expectAccessible(processing, processingRows);
}

// Setting a slider's value turns the control as the user's keys would: the
// program hears every step and the value text follows its display.
TEST_F(Accessibility, SettingASliderTurnsItAsTheUserWould) {
    started.openNewFile("tone.wav");
    ::Knob *gain = eq().knob(velmora::Knob::gain);
    valueOf(gain).setCurrentValue(-6);
    EXPECT_EQ(gain->value(), -6);
    EXPECT_EQ(eq().displayText(Display::gain), "-6");
    EXPECT_EQ(valueText(gain), QString::fromUtf8("\u22126 dB"));
    EXPECT_EQ(started.program().state().gain, -6);

    valueOf(gain).setCurrentValue(99);  // beyond the range: to its end
    EXPECT_EQ(gain->value(), 12);

    ::Knob *frequency = eq().knob(velmora::Knob::frequency);
    valueOf(frequency).setCurrentValue(100);
    EXPECT_EQ(valueText(frequency), eq().displayText(Display::frequency).trimmed() + " Hz");
    EXPECT_EQ(valueText(frequency), "16000 Hz");

    // The fader's value is its level: up is louder.
    Fader *fader = eq().fader();
    valueOf(fader).setCurrentValue(75);
    EXPECT_EQ(fader->value(), 25);
    EXPECT_EQ(eq().displayText(Display::level), " 75");
    EXPECT_EQ(valueText(fader), "75%");
}

TEST_F(Accessibility, SlidersOfADisabledWindowDoNotMove) {
    ::Knob *gain = eq().knob(velmora::Knob::gain);
    ASSERT_FALSE(gain->isEnabled());
    valueOf(gain).setCurrentValue(5);
    valueOf(eq().fader()).setCurrentValue(20);
    EXPECT_EQ(gain->value(), 0);
    EXPECT_EQ(eq().fader()->value(), 0);
}

TEST_F(Accessibility, TheRangeToggleShowsInItsKnobAndLamp) {
    started.openNewFile("tone.wav");
    ::Knob *gain = eq().knob(velmora::Knob::gain);
    valueOf(gain).setCurrentValue(5);
    QTest::mouseClick(eq().gainRangeToggle(), Qt::LeftButton);
    EXPECT_EQ(valueOf(gain).maximumValue().toInt(), 24);
    EXPECT_EQ(valueOf(gain).currentValue().toInt(), 10);
    EXPECT_EQ(valueText(gain), "10 dB");
    EXPECT_TRUE(accessibleOf(eq().gainRangeToggle())->state().checked);
    EXPECT_EQ(valueText(eq().lamp()), "on");
    EXPECT_EQ(accessibleOf(eq().lamp())->text(QAccessible::Description), "on");

    tool().setLamp(true);
    EXPECT_EQ(valueText(tool().lamp()), "on");
    tool().setLamp(false);
    EXPECT_EQ(valueText(tool().lamp()), "off");
}

}  // namespace
