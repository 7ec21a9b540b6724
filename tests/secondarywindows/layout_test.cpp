// SPDX-License-Identifier: GPL-3.0-or-later
// The frequency parameters, preferences, information and monitor windows
// against their layout: every control in its container at its place with its
// caption, the tab order, and the window's caption, size and frame.
#include <algorithm>

#include <QImage>
#include <QPalette>

#include <gtest/gtest.h>

#include "freqpar.h"
#include "frminfo.h"
#include "frmmonitor.h"
#include "frmpref.h"
#include "layoutrows.h"
#include "panel3d.h"
#include "windowskit.h"

namespace velmora::test {
namespace {

// Tables list the expected controls of four windows, and the tests hand them to shared helpers
// that compare each row with the real widget. A row gives the object name, its container (empty
// for the window itself), its rectangle within that container and its caption, with null where
// none is stated. Other tests check alignment, inset text and text colours, the last by looking
// for tinted pixels in a grabbed picture. The windows are built directly and not shown by the
// tests, so the tables describe them as constructed.
const ControlRow kFrequencyControls[] = {
    {"Panel3D1", "", {0, 0, 233, 137}, nullptr},
    {"Panel3D3", "Panel3D1", {56, 8, 49, 16}, "min."},
    {"Panel3D4", "Panel3D1", {144, 8, 49, 17}, "max."},
    {"Panel3D2", "Panel3D1", {16, 24, 33, 17}, "Range"},
    {"Text1", "Panel3D1", {56, 24, 49, 21}, "60"},
    {"Panel3D5", "Panel3D1", {112, 24, 17, 17}, "hz"},
    {"Text2", "Panel3D1", {144, 24, 49, 19}, "16000"},
    {"Panel3D6", "Panel3D1", {200, 24, 17, 17}, "hz"},
    {"Frame3D1", "Panel3D1", {144, 48, 73, 73}, "Scale mode"},
    {"Option3D1", "Frame3D1", {8, 24, 49, 17}, "Log."},
    {"Option3D2", "Frame3D1", {8, 48, 57, 13}, "Linear"},
    {"panel3d7", "Panel3D1", {16, 72, 33, 17}, "Freq."},
    {"Text3", "Panel3D1", {56, 72, 49, 19}, "60"},  // the centre frequency, filled at the opening
    {"SSPanel1", "Panel3D1", {112, 72, 17, 17}, "hz"},
    {"Command3D1", "", {8, 144, 65, 33}, "         OK"},
    {"Command3D2", "", {160, 144, 65, 33}, "       CANCEL"},
};

// Rectangles count from the container's corner: SSOption1 at (8, 24) inside SSFrame1 at (16, 16)
// stands at (24, 40) in SSPanel1. The two buttons lie outside that panel, which ends at 129, above
// their top edge at 136.
const ControlRow kPreferencesControls[] = {
    {"SSPanel1", "", {0, 0, 193, 129}, nullptr},
    {"SSFrame1", "SSPanel1", {16, 16, 89, 65}, "Monitor mode"},
    {"SSOption1", "SSFrame1", {8, 24, 65, 17}, "Log."},
    {"SSOption2", "SSFrame1", {8, 40, 65, 17}, "Linear"},
    {"SSCheck1", "SSPanel1", {16, 96, 169, 17}, "Save windows position on exit"},
    {"Command3D1", "", {8, 136, 65, 33}, "         OK"},
    {"Command3D2", "", {120, 136, 65, 33}, "       CANCEL"},
};

// Each value panel touches the lower edge of its heading: "Sample Rate" starts at 48 and is 16
// high, so SSPanel7 starts at 64. The value panels have a null caption here because their text
// depends on the sound file and the clock. The numbers in the names do not follow the order on
// screen.
const ControlRow kInformationControls[] = {
    {"SSPanel1", "", {0, 0, 177, 129}, nullptr},
    {"SSPanel15", "", {0, 128, 177, 49}, nullptr},
    {"SSPanel3", "SSPanel1", {8, 8, 161, 16}, "Input Soundfile"},
    {"SSPanel2", "SSPanel1", {8, 24, 161, 17}, nullptr},
    {"SSPanel4", "SSPanel1", {8, 48, 65, 16}, "Sample Rate"},
    {"SSPanel7", "SSPanel1", {8, 64, 65, 17}, nullptr},
    {"SSPanel6", "SSPanel1", {88, 48, 25, 16}, "Bit"},
    {"SSPanel9", "SSPanel1", {88, 64, 25, 17}, nullptr},
    {"SSPanel5", "SSPanel1", {128, 48, 41, 16}, "Channel"},
    {"SSPanel8", "SSPanel1", {128, 64, 41, 17}, nullptr},
    {"SSPanel11", "SSPanel1", {8, 88, 65, 16}, "Lenght (sec.)"},
    {"SSPanel10", "SSPanel1", {8, 104, 65, 17}, nullptr},
    {"SSPanel13", "SSPanel1", {88, 88, 81, 16}, "Samples"},
    {"SSPanel12", "SSPanel1", {88, 104, 81, 17}, nullptr},
    {"SSPanel14", "SSPanel15", {8, 8, 73, 16}, "Date"},
    {"SSPanel17", "SSPanel15", {8, 24, 73, 17}, nullptr},
    {"SSPanel19", "SSPanel15", {96, 8, 73, 16}, "Time"},
    {"SSPanel18", "SSPanel15", {96, 24, 73, 17}, nullptr},
};

// The labels' stored captions, before the first activation rewrites them.
const ControlRow kMonitorControls[] = {
    {"SSPanel1", "", {0, 0, 386, 281}, nullptr},
    {"Picture1", "SSPanel1", {32, 16, 329, 233}, nullptr},
    {"SSPanel2_0", "SSPanel1", {16, 256, 34, 16}, "0"},
    {"SSPanel2_1", "SSPanel1", {49, 256, 34, 17}, "2"},
    {"SSPanel2_2", "SSPanel1", {83, 256, 33, 17}, "4"},
    {"SSPanel2_3", "SSPanel1", {112, 256, 40, 17}, "6"},
    {"SSPanel2_4", "SSPanel1", {146, 256, 37, 17}, "8"},
    {"SSPanel2_5", "SSPanel1", {177, 256, 39, 17}, "10"},
    {"SSPanel2_6", "SSPanel1", {208, 256, 41, 17}, "12"},
    {"SSPanel2_7", "SSPanel1", {249, 256, 25, 17}, "14"},
    {"SSPanel2_8", "SSPanel1", {283, 256, 25, 17}, "16"},
    {"SSPanel2_9", "SSPanel1", {314, 256, 25, 17}, "18"},
    {"SSPanel2_10", "SSPanel1", {344, 256, 25, 17}, "KHz"},
    {"SSPanel2_13", "SSPanel1", {8, 239, 17, 16}, "-24"},
    {"SSPanel2_14", "SSPanel1", {8, 182, 17, 17}, "-12"},
    {"SSPanel2_15", "SSPanel1", {8, 139, 17, 17}, "-3"},
    {"SSPanel2_16", "SSPanel1", {8, 125, 17, 17}, "0"},
    {"SSPanel2_17", "SSPanel1", {8, 110, 17, 17}, "+3"},
    {"SSPanel2_18", "SSPanel1", {8, 67, 17, 17}, "+12"},
    {"SSPanel2_19", "SSPanel1", {8, 10, 17, 17}, "+24"},
};

TEST(Layout, FrequencyParametersDialog) {
    Session session;
    freqPar dialog(session.program());
    expectLook(dialog, {"Freq. parameters", {233, 186}, false});
    expectControls(dialog, kFrequencyControls);
    // Tab reaches Option3D2 (Linear) before Option3D1 (Log.), although Linear stands below it; the
    // order is deliberate data here and not derived from the positions.
    const QStringList order = {
        "Text1", "Text2", "Option3D2", "Option3D1", "Text3", "Command3D1", "Command3D2"};
    EXPECT_EQ(tabOrder(dialog, order), order);
}

TEST(Layout, CaptionsStandWhereTheirTextIsPlaced) {
    constexpr Qt::Alignment kLeftMiddle = Qt::AlignLeft | Qt::AlignVCenter;
    constexpr Qt::Alignment kLeftBottom = Qt::AlignLeft | Qt::AlignBottom;
    constexpr Qt::Alignment kRightMiddle = Qt::AlignRight | Qt::AlignVCenter;
    // The three "hz" units sit at the bottom left of their panels, unlike the captions beside
    // them, which are centred vertically.
    const AlignmentRow frequency[] = {
        {"Panel3D3", Qt::AlignCenter},
        {"Panel3D4", Qt::AlignCenter},
        {"Panel3D2", kLeftMiddle},
        {"panel3d7", kLeftMiddle},
        {"Panel3D5", kLeftBottom},
        {"Panel3D6", kLeftBottom},
        {"SSPanel1", kLeftBottom},
    };
    // The first, middle and last label stand for each axis: frequency labels are centred under the
    // plot, and gain labels are set right, towards its left edge.
    const AlignmentRow monitor[] = {
        {"SSPanel2_0", Qt::AlignCenter},
        {"SSPanel2_5", Qt::AlignCenter},
        {"SSPanel2_10", Qt::AlignCenter},
        {"SSPanel2_13", kRightMiddle},
        {"SSPanel2_16", kRightMiddle},
        {"SSPanel2_19", kRightMiddle},
    };
    const AlignmentRow information[] = {
        {"SSPanel3", Qt::AlignCenter},
        {"SSPanel11", Qt::AlignCenter},
        {"SSPanel14", Qt::AlignCenter},
        {"SSPanel19", Qt::AlignCenter},
    };
    // One session serves all three windows, since nothing here changes the program's state between
    // them.
    Session session;
    freqPar dialog(session.program());
    expectAlignments(dialog, frequency);
    frmMonitor plot(session.program());
    expectAlignments(plot, monitor);
    frmInfo facts(session.program());
    expectAlignments(facts, information);
}

TEST(Layout, FrequencyParametersCaptionsInsetExceptTheUnits) {
    struct Row {
        const char *name;
        bool inset;
    };
    // Object names are compared with their case, so the lower-case "panel3d7" must be written just
    // like that.
    const Row rows[] = {{"Panel3D3", true},
                        {"Panel3D4", true},
                        {"Panel3D2", true},
                        {"panel3d7", true},
                        {"Panel3D5", false},
                        {"Panel3D6", false},
                        {"SSPanel1", false}};
    Session session;
    freqPar dialog(session.program());
    for (const Row &row : rows) {
        // findChild gives null for a missing name and also for a control of another type, so the
        // assertion below covers both before the pointer is used.
        auto *panel = dialog.findChild<CaptionPanel *>(QString::fromLatin1(row.name));
        ASSERT_NE(panel, nullptr) << row.name;
        EXPECT_EQ(panel->insetText(), row.inset) << row.name;
    }
}

TEST(Layout, PreferencesDialog) {
    Session session;
    frmPref dialog(session.program());
    expectLook(dialog, {"Preferences", {193, 178}, false});
    expectControls(dialog, kPreferencesControls);
    // Here the tab order does follow the screen, from the mode options through the check box to
    // the buttons.
    const QStringList order = {"SSOption1", "SSOption2", "SSCheck1", "Command3D1", "Command3D2"};
    EXPECT_EQ(tabOrder(dialog, order), order);
}

TEST(Layout, InformationWindow) {
    Session session;
    frmInfo window(session.program());
    expectLook(window, {"INFO", {177, 177}, true});
    expectControls(window, kInformationControls);
}

// Whether a grabbed control shows the pure red or blue `colour` anywhere, in
// full or smoothed into the grey panel (a narrowed caption's glyphs are never
// drawn at full strength).
bool shows(QWidget &control, QRgb colour) {
    // Grabbing renders the control without its window being shown, and the fixed 32-bit format
    // gives each pixel the same channel layout for the tests below.
    const QImage image = control.grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Anything other than 0xFF0000 is measured as blue, so a third colour would need a
            // branch of its own.
            const int strong = colour == 0xFF0000 ? qRed(pixel) : qBlue(pixel);
            const int others = colour == 0xFF0000 ? std::max(qGreen(pixel), qBlue(pixel))
                                                  : std::max(qRed(pixel), qGreen(pixel));
            // Grey has equal channels and gives a difference of 0. Red mixed half and half with a
            // grey of 192 gives about (224, 96, 96), a difference of 128, which passes the limit
            // of 96.
            if (strong - others > 0x60) {
                return true;
            }
        }
    }
    return false;
}

TEST(Layout, InformationCaptionsTakeTheSystemsTextColours) {
    struct Row {
        const char *name;
        QRgb colour;
    };
    constexpr QRgb kWindowText = 0xFF0000;
    constexpr QRgb kButtonText = 0x0000FF;
    // Only the Date and Time headings follow the window text colour; the other six follow the
    // button text colour.
    const Row rows[] = {{"SSPanel14", kWindowText},
                        {"SSPanel19", kWindowText},
                        {"SSPanel3", kButtonText},
                        {"SSPanel4", kButtonText},
                        {"SSPanel6", kButtonText},
                        {"SSPanel5", kButtonText},
                        {"SSPanel11", kButtonText},
                        {"SSPanel13", kButtonText}};
    Session session;
    frmInfo window(session.program());
    // A copy of the window's palette with just two roles changed. Setting it on the window passes
    // the roles down to the child panels, and pure red and pure blue make it plain which role a
    // caption used.
    QPalette system = window.palette();
    // The constants carry no alpha value. QColor::fromRgb ignores alpha and yields an opaque
    // colour, so the text is still drawn.
    system.setColor(QPalette::WindowText, QColor::fromRgb(kWindowText));
    system.setColor(QPalette::ButtonText, QColor::fromRgb(kButtonText));
    window.setPalette(system);
    for (const Row &row : rows) {
        auto *caption = window.findChild<CaptionPanel *>(QString::fromLatin1(row.name));
        ASSERT_NE(caption, nullptr) << row.name;
        EXPECT_TRUE(shows(*caption, row.colour)) << row.name;
        // The opposite colour must be absent too; otherwise a caption drawn in both colours would
        // pass the check above.
        EXPECT_FALSE(shows(*caption, row.colour == kWindowText ? kButtonText : kWindowText)) << row.name;
    }
}

TEST(Layout, MonitorWindow) {
    Session session;
    // Built directly instead of through openMonitor(), because activation would replace the stored
    // captions, such as "2" at label 1, with those for the current rate and axis.
    frmMonitor window(session.program());
    expectLook(window, {"Monitor", {385, 281}, true});
    expectControls(window, kMonitorControls);
}

}  // namespace
}  // namespace velmora::test
