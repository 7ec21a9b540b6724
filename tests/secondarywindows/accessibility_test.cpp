// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader finds in the monitor, information, preferences and
// frequency parameters windows, through Qt's accessibility interface.
#include <QTest>

#include <gtest/gtest.h>

#include "accessiblerows.h"
#include "freqpar.h"
#include "frminfo.h"
#include "frmmonitor.h"
#include "frmpref.h"
#include "windowskit.h"

namespace {

using velmora::test::accessibleOf;
using velmora::test::AccessibleRow;
using velmora::test::Session;
using Role = QAccessible::Role;

// The window is built on the session's program and shown before its displays are read. Fixed facts
// of the loaded sound, such as 44100 Hz, mono and 2000 samples, are written out as literals; texts
// that depend on the run are taken from the window or left open.
TEST(Accessibility, InformationDisplaysAreReadOnlyTextNamedByTheirCaptions) {
    Session session;
    auto *window = new frmInfo(session.program());  // the session deletes it
    session.ui.info = window;
    window->show();
    frmInfo &info = *window;
    // Kept in a named string because the first row stores only its c_str() pointer; a temporary
    // would be gone before the rows are checked.
    const std::string file = info.valueUnder("Input Soundfile").toStdString();
    // A nullptr stands where the row states no text to expect, as for the date. SSPanel2 and
    // SSPanel3 share one caption, so the caption alone does not tell them apart.
    const AccessibleRow rows[] = {
        {"SSPanel2", Role::StaticText, "Input Soundfile", file.c_str(), true},
        {"SSPanel7", Role::StaticText, "Sample Rate", "44100 Hz", true},
        {"SSPanel9", Role::StaticText, "Bit", "16", true},
        {"SSPanel8", Role::StaticText, "Channel", "mono", true},
        {"SSPanel10", Role::StaticText, "Lenght (sec.)", nullptr, true},
        {"SSPanel12", Role::StaticText, "Samples", "2000", true},
        {"SSPanel17", Role::StaticText, "Date", nullptr, true},
        {"SSPanel18", Role::StaticText, "Time", nullptr, true},
        {"SSPanel3", Role::StaticText, "Input Soundfile", nullptr, true},
    };
    velmora::test::expectAccessible(info, rows);
    // The time is not known beforehand, so the accessible value is compared with what the window
    // itself gives under that caption. This proves that the two agree, not that the time is right.
    EXPECT_EQ(accessibleOf(velmora::test::named(info, "SSPanel18"))->text(QAccessible::Value),
              info.valueUnder("Time"));
    velmora::test::expectEveryControlNamed(info);
}

TEST(Accessibility, MonitorShowsANamedPlotAndItsLabels) {
    Session session;
    frmMonitor *monitor = session.openMonitor();
    // Rows that end after the name leave the value and the read-only flag at their defaults.
    // SSPanel1 is listed with an empty name on purpose: it is expected as a bare pane.
    const AccessibleRow rows[] = {
        {"Picture1", Role::Graphic, "Response"},
        {"SSPanel2_10", Role::StaticText, "KHz", nullptr, true},
        {"SSPanel2_19", Role::StaticText, "+24", nullptr, true},
        {"SSPanel1", Role::Pane, ""},
    };
    velmora::test::expectAccessible(*monitor, rows);
    velmora::test::expectEveryControlNamed(*monitor);
}

TEST(Accessibility, PreferencesGroupTheirOptionsUnderTheFrameCaption) {
    Session session;
    // Declared after the session, so it is destroyed first, while the program it was given still
    // exists.
    frmPref preferences(session.program());
    preferences.show();
    const AccessibleRow rows[] = {
        {"SSFrame1", Role::Grouping, "Monitor mode"},
        {"SSOption1", Role::RadioButton, "Log."},
        {"SSOption2", Role::RadioButton, "Linear"},
        {"SSCheck1", Role::CheckBox, "Save windows position on exit"},
        {"Command3D1", Role::Button, "OK"},
        {"Command3D2", Role::Button, "CANCEL"},
    };
    velmora::test::expectAccessible(preferences, rows);
    velmora::test::expectEveryControlNamed(preferences);
}

TEST(Accessibility, FrequencyFieldsAreNamedByTheCaptionsAroundThem) {
    Session session;
    freqPar dialog(session.program());
    dialog.show();
    // The last text of the first three rows is what a newly opened dialog must hold, so a change
    // to the default range of 60 to 16000 or to the starting frequency has to be made here too.
    const AccessibleRow rows[] = {
        {"Text1", Role::EditableText, "Range min. hz", "60"},
        {"Text2", Role::EditableText, "Range max. hz", "16000"},
        {"Text3", Role::EditableText, "Freq. hz", "60"},
        {"Frame3D1", Role::Grouping, "Scale mode"},
        {"Option3D1", Role::RadioButton, "Log."},
        {"Command3D1", Role::Button, "OK"},
        {"Command3D2", Role::Button, "CANCEL"},
    };
    velmora::test::expectAccessible(dialog, rows);
    velmora::test::expectEveryControlNamed(dialog);
}

}  // namespace
