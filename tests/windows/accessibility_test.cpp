// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader finds in the tool, equaliser, logo and processing
// windows, through Qt's accessibility interface, and what it can do there.
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "accessibility.h"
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

// What assistive technology is told while the test listens: the sliders'
// value changes, each with the value it carried, and the notifications that
// came into sight (which Qt tells as shown), each with the name it had then.
class HeardEvents : public QObject {
public:
    struct Notification {
        QWidget *widget;
        QAccessible::Role role;
        QString name;
    };

    HeardEvents() {
        velmora::ui::listenToAccessibleValueChanges([this](const QAccessibleValueChangeEvent &event) {
            values_.emplace_back(event.object(), event.value().toInt());
        });
        qApp->installEventFilter(this);
    }
    ~HeardEvents() override {
        qApp->removeEventFilter(this);
        velmora::ui::listenToAccessibleValueChanges({});
    }

    std::vector<int> valuesOf(QObject *control) const {
        std::vector<int> values;
        for (const auto &[object, value] : values_)
            if (object == control) values.push_back(value);
        return values;
    }
    const std::vector<Notification> &notificationsShown() const { return notifications_; }
    void clear() { values_.clear(), notifications_.clear(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        auto *widget = static_cast<QWidget *>(watched);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
        if (iface && iface->role() == QAccessible::Notification)
            notifications_.push_back({widget, iface->role(), iface->text(QAccessible::Name)});
        return false;
    }

private:
    std::vector<std::pair<QObject *, int>> values_;
    std::vector<Notification> notifications_;
};

class Accessibility : public ::testing::Test {
protected:
    frmTool &tool() { return *started.windows().tool(); }
    frmPar &eq() { return *started.windows().equaliser(); }
    QAccessibleValueInterface &valueOf(QWidget *control) { return *accessibleOf(control)->valueInterface(); }
    QString valueText(QWidget *control) { return accessibleOf(control)->text(QAccessible::Value); }
    int shownNumber(Display display) { return eq().displayText(display).trimmed().toInt(); }

    // The knob stands where its display shows the value nearest to `wanted`:
    // a step either way shows one no nearer.
    void expectNearestPosition(::Knob &knob, Display display, int wanted) {
        const int reached = shownNumber(display);
        QTest::keyClick(&knob, Qt::Key_Up);
        const int above = shownNumber(display);
        QTest::keyClick(&knob, Qt::Key_Down);
        QTest::keyClick(&knob, Qt::Key_Down);
        const int below = shownNumber(display);
        QTest::keyClick(&knob, Qt::Key_Up);
        EXPECT_LE(std::abs(reached - wanted), std::abs(above - wanted)) << reached << " and " << above;
        EXPECT_LE(std::abs(reached - wanted), std::abs(below - wanted)) << reached << " and " << below;
    }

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
    // The values as their displays show them, not the controls' positions; the
    // band width's range is what its display shows at the knob's two ends.
    ::Knob *bandWidthKnob = eq().knob(velmora::Knob::bandWidth);
    QTest::keyClick(bandWidthKnob, Qt::Key_End);
    const int atLastPosition = shownNumber(Display::bandWidth);
    QTest::keyClick(bandWidthKnob, Qt::Key_Home);
    const int atFirstPosition = shownNumber(Display::bandWidth);
    ASSERT_NE(atFirstPosition, atLastPosition);
    const std::string bandWidthText = bandWidth.toStdString();
    const SliderRow sliders[] = {
        {"Knob1", "Freq", 60, 60, 16000, "60 Hz"},
        {"Knob2",
         "Band Width",
         atFirstPosition,
         std::min(atFirstPosition, atLastPosition),
         std::max(atFirstPosition, atLastPosition),
         bandWidthText.c_str()},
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

    // Hz: the position whose frequency lies nearest.
    ::Knob *frequency = eq().knob(velmora::Knob::frequency);
    valueOf(frequency).setCurrentValue(1000);
    EXPECT_GT(frequency->value(), 1);
    EXPECT_EQ(valueOf(frequency).currentValue().toInt(), shownNumber(Display::frequency));
    EXPECT_EQ(valueText(frequency), eq().displayText(Display::frequency).trimmed() + " Hz");
    expectNearestPosition(*frequency, Display::frequency, 1000);
    valueOf(frequency).setCurrentValue(99999);
    EXPECT_EQ(valueText(frequency), "16000 Hz");
    EXPECT_EQ(frequency->value(), 100);

    // Hz too: the setting whose band width at this centre lies nearest.
    ::Knob *bandWidth = eq().knob(velmora::Knob::bandWidth);
    const int wanted =
        (valueOf(bandWidth).minimumValue().toInt() + valueOf(bandWidth).maximumValue().toInt()) / 2;
    valueOf(bandWidth).setCurrentValue(wanted);
    EXPECT_EQ(valueOf(bandWidth).currentValue().toInt(), shownNumber(Display::bandWidth));
    EXPECT_EQ(started.program().state().bandWidth, shownNumber(Display::bandWidth));
    expectNearestPosition(*bandWidth, Display::bandWidth, wanted);

    // The fader's value is its level: up is louder.
    Fader *fader = eq().fader();
    valueOf(fader).setCurrentValue(75);
    EXPECT_EQ(fader->value(), 25);
    EXPECT_EQ(eq().displayText(Display::level), " 75");
    EXPECT_EQ(valueText(fader), "75%");
    EXPECT_EQ(valueOf(fader).currentValue().toInt(), 75);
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

// A screen reader hears a slider's value change whenever the number its
// display shows changes, by the user's turn or the program's setting, and
// hears the number as shown.
TEST_F(Accessibility, AValueShownAnewIsAnnouncedAsShown) {
    started.openNewFile("tone.wav");
    ::Knob *gain = eq().knob(velmora::Knob::gain);
    ::Knob *frequency = eq().knob(velmora::Knob::frequency);
    ::Knob *bandWidth = eq().knob(velmora::Knob::bandWidth);
    HeardEvents heard;

    QTest::keyClick(gain, Qt::Key_PageUp);
    EXPECT_EQ(heard.valuesOf(gain), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    heard.clear();
    QTest::keyClick(frequency, Qt::Key_Up);
    EXPECT_EQ(heard.valuesOf(frequency), std::vector<int>{shownNumber(Display::frequency)});
    EXPECT_GT(shownNumber(Display::frequency), 60);
    // The band width in Hz follows the centre: a change of its own.
    EXPECT_EQ(heard.valuesOf(bandWidth), std::vector<int>{shownNumber(Display::bandWidth)});

    heard.clear();
    QTest::mouseClick(eq().gainRangeToggle(), Qt::LeftButton);  // the program sets 10 dB to 20
    EXPECT_EQ(heard.valuesOf(gain), std::vector<int>{20});

    heard.clear();
    QTest::keyClick(eq().fader(), Qt::Key_Down);
    EXPECT_EQ(heard.valuesOf(eq().fader()), std::vector<int>{99});

    heard.clear();
    QTest::keyClick(gain, Qt::Key_Left);  // 19
    QTest::keyClick(gain, Qt::Key_Right);
    EXPECT_EQ(heard.valuesOf(gain), (std::vector<int>{19, 20}));
    EXPECT_TRUE(heard.valuesOf(frequency).empty()) << "nothing shown anew, nothing told";
}

// The end of a run is told as a notification on the tool window, with the
// title that now shows the new version, once the run's handler is over; what
// is not the end of a run that made a version is not.
TEST_F(Accessibility, TheEndOfARunIsAnnouncedOnTheToolWindow) {
    started.openNewFile("tone.wav");
    QPushButton *process = tool().button(velmora::ToolButton::process);
    HeardEvents heard;
    auto runAndSettle = [&] {
        QTest::mouseClick(process, Qt::LeftButton);
        QCoreApplication::processEvents();  // what the handler left for the event loop
    };
    runAndSettle();
    ASSERT_EQ(started.dialogs.messages.size(), 1u) << "a gain of 0 is refused";
    EXPECT_TRUE(heard.notificationsShown().empty()) << "a refused run is no run";

    QTest::keyClick(eq().knob(velmora::Knob::gain), Qt::Key_Up);
    runAndSettle();
    ASSERT_EQ(tool().windowTitle(), QStringLiteral("tone.wav [modified]"));
    auto told = heard.notificationsShown();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].name, QStringLiteral("Equalisation done, tone.wav [modified]"));
    QWidget *notice = told[0].widget;
    EXPECT_EQ(notice->window(), &tool());
    EXPECT_TRUE(notice->size().isEmpty()) << "nothing a sighted user sees";
    EXPECT_EQ(notice->focusPolicy(), Qt::NoFocus);

    // A second run leaves the title as it was: it is announced all the same.
    runAndSettle();
    told = heard.notificationsShown();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].name, QStringLiteral("Equalisation done, tone.wav [modified]"));

    // Undo changes the title, but is no run.
    QTest::mouseClick(tool().button(velmora::ToolButton::undo), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(heard.notificationsShown().size(), 2u);
}

// A run whose output cannot be written ends in a message and with the same
// version on show: nothing is announced as done.
TEST_F(Accessibility, ARunThatWroteNothingIsNotAnnouncedAsDone) {
    started.openNewFile("tone.wav");
    QTest::keyClick(eq().knob(velmora::Knob::gain), Qt::Key_Up);
    HeardEvents heard;
    {
        frmPct processing;  // shown and gone again, as for a run that failed
        processing.show();
        processing.hide();
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(heard.notificationsShown().empty());
}

}  // namespace
