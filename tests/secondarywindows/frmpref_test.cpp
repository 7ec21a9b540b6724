// SPDX-License-Identifier: GPL-3.0-or-later
// The preferences dialog: what it shows when it opens, the axis options that
// act at once, and what OK and CANCEL leave behind with the monitor open or
// closed.
#include <ostream>
#include <string>

#include <QCheckBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include "frmpref.h"
#include "panel3d.h"
#include "rowname.h"
#include "windowskit.h"

namespace velmora::test {
namespace {

// The tests show the dialog without blocking, drive it with simulated clicks and keys, and then
// examine the program's settings and the session's counters. An axis option changes the program's
// mode at once, whereas an open monitor is relabelled and redrawn only after OK. CANCEL and Escape
// must therefore put the old mode back. A table of cases covers the combinations, and separate
// tests cover the keyboard focus, Escape and the captions.
enum class Button { ok, cancel };

// One row holds the state before the dialog opens, the clicks made in it and the settings expected
// after it has closed.
struct PreferencesCase {
    const char *name;
    bool monitorOpen;
    bool logAtStart;
    bool saveAtStart;
    const char *optionClicked;  // "SSOption1" (Log.), "SSOption2" (Linear) or null
    bool toggleCheckBox;
    Button button;
    bool logAfter;
    bool saveAfter;
};

void PrintTo(const PreferencesCase &row, std::ostream *out) {
    *out << row.name;
}

// In open_log_cancel_restores, for example, the program starts linear with saving off; Log. is
// clicked and the box ticked, and CANCEL must bring both back to false. The last row has a null
// option, so its mode stays as it was and only the check box acts.
const PreferencesCase kPreferencesCases[] = {
    {"open_log_ok_relabels", true, false, false, "SSOption1", false, Button::ok, true, false},
    {"open_log_cancel_restores", true, false, false, "SSOption1", true, Button::cancel, false, false},
    {"open_linear_ok", true, true, true, "SSOption2", false, Button::ok, false, true},
    {"closed_log_ok", false, false, false, "SSOption1", true, Button::ok, true, true},
    {"closed_linear_cancel_restores", false, true, true, "SSOption2", true, Button::cancel, true, true},
    {"closed_untick_ok", false, true, true, nullptr, true, Button::ok, true, false},
};

class Preferences : public ::testing::TestWithParam<PreferencesCase> {};

TEST_P(Preferences, OkKeepsCancelRestoresAndOnlyAnOpenMonitorChanges) {
    const PreferencesCase &row = GetParam();
    Session session;
    session.program().setLogMode(row.logAtStart);
    session.program().setSavePositions(row.saveAtStart);
    // Stays null in the closed cases, so each later use of the monitor is guarded.
    frmMonitor *monitor = row.monitorOpen ? session.openMonitor() : nullptr;
    const QString firstLabelBefore = monitor ? monitor->label(1)->text() : QString();
    // Both counters are read after the monitor has opened, so that work done by the opening is not
    // credited to the dialog.
    const int redraws = session.ui.redraws;
    const int relabels = session.ui.relabels;

    frmPref dialog(session.program());
    // show() returns at once, where exec() would block the test before it could click anything.
    dialog.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(control<QRadioButton>(dialog, "SSOption1")->isChecked(), row.logAtStart);
    ASSERT_EQ(control<QRadioButton>(dialog, "SSOption2")->isChecked(), !row.logAtStart);
    ASSERT_EQ(control<QCheckBox>(dialog, "SSCheck1")->isChecked(), row.saveAtStart);

    if (row.optionClicked != nullptr) {
        auto *option = control<QRadioButton>(dialog, row.optionClicked);
        QTest::mouseClick(option, Qt::LeftButton);
        // The right side is true exactly when the Log. option was the one clicked, which is the
        // mode expected straight away.
        EXPECT_EQ(session.program().logMode(), std::string(row.optionClicked) == "SSOption1")
            << "the option acts at once";
        if (monitor) {
            EXPECT_EQ(monitor->label(1)->text(), firstLabelBefore) << "but the monitor waits for OK";
        }
    }
    if (row.toggleCheckBox) {
        QTest::mouseClick(control<QCheckBox>(dialog, "SSCheck1"), Qt::LeftButton);
    }
    QTest::mouseClick(control<QPushButton>(dialog, row.button == Button::ok ? "Command3D1" : "Command3D2"),
                      Qt::LeftButton);

    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), row.button == Button::ok ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_EQ(session.program().logMode(), row.logAfter);
    EXPECT_EQ(session.program().savePositions(), row.saveAfter);

    // The one combination that may touch the monitor: it is open and OK was pressed. It then gets
    // exactly one redraw and one relabelling, otherwise none.
    const bool monitorRefreshed = row.monitorOpen && row.button == Button::ok;
    EXPECT_EQ(session.ui.redraws, redraws + (monitorRefreshed ? 1 : 0));
    EXPECT_EQ(session.ui.relabels, relabels + (monitorRefreshed ? 1 : 0));
    if (monitor) {
        // After a refresh the label must match the text last handed to the session's front end;
        // otherwise it must still read as it did before the dialog opened.
        const QString expected =
            monitorRefreshed ? QString::fromStdString(session.ui.frequencyLabels[1]) : firstLabelBefore;
        EXPECT_EQ(monitor->label(1)->text(), expected);
        monitor->close();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Preferences, ::testing::ValuesIn(kPreferencesCases), RowName{});

TEST(PreferencesDialog, ModeChosenWithTheMonitorClosedShowsAtItsNextOpening) {
    Session session;
    session.program().setLogMode(false);
    frmPref dialog(session.program());
    dialog.show();
    QTest::mouseClick(control<QRadioButton>(dialog, "SSOption1"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(dialog, "Command3D1"), Qt::LeftButton);

    // No monitor existed while the dialog was up, so the labels can only come from the mode stored
    // in the program. A first label of " 39" with the unit "Hz" belongs to the log axis.
    frmMonitor *monitor = session.openMonitor();
    EXPECT_EQ(monitor->label(1)->text(), QStringLiteral(" 39"));
    EXPECT_EQ(monitor->label(10)->text(), QStringLiteral("Hz"));
    monitor->close();
}

// The keyboard starts on the chosen mode: Space there must keep it, not
// switch to the other one.
class PreferencesFocus : public ::testing::TestWithParam<bool> {};

TEST_P(PreferencesFocus, StartsOnTheSelectedModeAndSpaceKeepsIt) {
    const bool logMode = GetParam();
    Session session;
    session.program().setLogMode(logMode);
    frmPref dialog(session.program());
    dialog.show();
    QCoreApplication::processEvents();
    auto *selected = control<QRadioButton>(dialog, logMode ? "SSOption1" : "SSOption2");
    // QWidget::focusWidget() names the child that holds the focus within this dialog even when the
    // window is not the active one, so the check does not depend on activation. Being an
    // assertion, it also stops the test before a key is sent to the wrong widget.
    ASSERT_EQ(dialog.focusWidget(), selected);
    // Space clicks the focused radio button. On the selected one that changes nothing, while on
    // the other it would switch the mode.
    QTest::keyClick(dialog.focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(selected->isChecked());
    EXPECT_EQ(session.program().logMode(), logMode);
    QTest::keyClick(&dialog, Qt::Key_Escape);
}

// Names the two instances Log and Linear instead of numbering them.
INSTANTIATE_TEST_SUITE_P(Modes, PreferencesFocus, ::testing::Values(true, false),
                         [](const auto &mode) { return std::string(mode.param ? "Log" : "Linear"); });

TEST(PreferencesDialog, EscapeCancels) {
    Session session;
    session.program().setLogMode(false);
    frmPref dialog(session.program());
    dialog.show();
    QTest::mouseClick(control<QRadioButton>(dialog, "SSOption1"), Qt::LeftButton);
    // QDialog turns Escape into reject(), so the mode switched by the click before must be undone
    // just as with CANCEL.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(session.program().logMode());
}

TEST(PreferencesDialog, HasItsCaptionsAndFixedSize) {
    Session session;
    frmPref dialog(session.program());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Preferences"));
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.size(), QSize(193, 178));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_EQ(control<QRadioButton>(dialog, "SSOption1")->text(), QStringLiteral("Log."));
    EXPECT_EQ(control<QRadioButton>(dialog, "SSOption2")->text(), QStringLiteral("Linear"));
    EXPECT_EQ(control<QCheckBox>(dialog, "SSCheck1")->text(),
              QStringLiteral("Save windows position on exit"));
    // The leading blanks belong to the caption and are compared as well.
    EXPECT_EQ(control<QPushButton>(dialog, "Command3D1")->text(), QStringLiteral("         OK"));
    EXPECT_EQ(control<QPushButton>(dialog, "Command3D2")->text(), QStringLiteral("       CANCEL"));
}

}  // namespace
}  // namespace velmora::test
