// SPDX-License-Identifier: GPL-3.0-or-later
// The tool, equaliser, logo and processing windows against their layout:
// every control in its container at its place, with its caption, tool tip
// and tab order, and the window's caption, size and frame.
#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include <set>

#include "frmlogo.h"
#include "frmpar.h"
#include "frmpct.h"
#include "frmtool.h"
#include "knob.h"
#include "layoutrows.h"
#include "look.h"
#include "playerstrip.h"
#include "programwindows.h"
#include "qtdc.h"
#include "windowskit.h"

namespace {

using velmora::test::ControlRow;
using velmora::test::StartedProgram;
using velmora::test::WindowLook;

// The place in a row counts from the left top corner of the control's own container, and an empty
// container name means the window itself. The panel is 35 high in a window checked at 34, so its
// last pixel row lies below the window's edge. Picture1 shares its corner with Picture2 and
// Picture3, which are hidden and only lend it their images.
const ControlRow kToolControls[] = {
    {"Panel3D1", "", {0, 0, 489, 35}, nullptr},
    {"SSCommand1", "Panel3D1", {8, 4, 25, 25}, ""},
    {"SSCommand2", "Panel3D1", {32, 4, 25, 25}, ""},
    {"SSCommand3", "Panel3D1", {56, 4, 25, 25}, ""},
    {"SSCommand10", "Panel3D1", {80, 5, 25, 25}, ""},
    {"SSCommand4", "Panel3D1", {104, 5, 25, 25}, ""},
    {"SSCommand6", "Panel3D1", {128, 5, 25, 25}, ""},
    {"SSCommand5", "Panel3D1", {168, 5, 25, 25}, ""},
    {"SSCommand9", "Panel3D1", {192, 5, 25, 25}, ""},
    {"MMControl1", "Panel3D1", {232, 5, 104, 25}, nullptr},
    {"SSCommand7", "Panel3D1", {352, 5, 57, 25}, "OK"},
    {"Picture1", "Panel3D1", {424, 8, 16, 16}, nullptr},
    {"Picture2", "Panel3D1", {424, 8, 18, 18}, nullptr},
    {"Picture3", "Panel3D1", {424, 8, 18, 18}, nullptr},
    {"SSCommand8", "Panel3D1", {456, 5, 25, 25}, ""},
};

// Two panels stand side by side: the first ends at 115, the second starts at 120 and is 56 wide,
// which gives the window's width of 176. Mixer4 at 16 in SSPanel3 is therefore at 136 in the
// window. Moving a panel needs no change in the rows of its children. The empty captions of the
// displays hold only until a file is open; the knob test checks them filled.
const ControlRow kEqualiserControls[] = {
    {"Panel3D1", "", {0, 0, 115, 281}, nullptr},
    {"Picture3", "Panel3D1", {0, 0, 18, 18}, nullptr},
    {"Picture2", "Panel3D1", {0, 0, 18, 18}, nullptr},
    {"Picture1", "Panel3D1", {72, 176, 16, 16}, nullptr},
    {"Knob3", "Panel3D1", {16, 128, 41, 41}, nullptr},
    {"Knob2", "Panel3D1", {16, 72, 41, 41}, nullptr},
    {"Knob1", "Panel3D1", {16, 16, 41, 41}, nullptr},
    {"Panel3D2", "Panel3D1", {57, 24, 41, 17}, ""},
    {"Panel3D3", "Panel3D1", {57, 80, 41, 17}, ""},
    {"Panel3D4", "Panel3D1", {57, 136, 41, 17}, ""},
    {"Panel3D6", "Panel3D1", {48, 184, 33, 33}, "Gain Range"},
    {"Panel3D7", "Panel3D1", {16, 56, 41, 17}, "Freq"},
    {"Panel3D8", "Panel3D1", {8, 112, 65, 17}, "Band Width"},
    {"Panel3D9", "Panel3D1", {16, 168, 41, 17}, "Gain"},
    {"SSPanel4", "Panel3D1", {48, 224, 33, 17}, "Set"},
    {"SSCommand3", "Panel3D1", {24, 224, 17, 17}, ""},
    {"Label1", "Panel3D1", {16, 256, 73, 17}, "EQ Section"},
    {"GRange", "Panel3D1", {24, 192, 17, 17}, ""},
    {"SSPanel3", "", {120, 0, 56, 281}, nullptr},
    {"Mixer4", "SSPanel3", {16, 32, 25, 132}, nullptr},
    {"Panel3D5", "SSPanel3", {8, 168, 41, 17}, ""},
    {"Panel3D10", "SSPanel3", {8, 192, 41, 17}, "Volume"},
    {"Label2", "SSPanel3", {8, 256, 41, 17}, "Master"},
};

// The two panels are stacked: 192 and 43 high make the 235 that the test expects of the window,
// both over the full width of 361.
const ControlRow kLogoControls[] = {
    {"SSPanel1", "", {0, 0, 361, 192}, nullptr},
    {"Image1", "SSPanel1", {5, 5, 350, 180}, nullptr},
    {"SSPanel2", "", {0, 192, 361, 43}, nullptr},
};

// The picture lies directly in the window, with 16 pixels free on its left and, as 16 + 133 = 149
// of 165, also 16 on its right.
const ControlRow kProcessingControls[] = {
    {"Picture1", "", {16, 8, 133, 20}, nullptr},
};

TEST(Layout, ToolWindowControlsCaptionAndFrame) {
    StartedProgram started;
    frmTool &tool = *started.windows().tool();
    velmora::test::expectLook(tool, {"Velmora Pro  v. 1.2", {489, 34}, true});
    velmora::test::expectControls(tool, kToolControls);
}

TEST(Layout, EqualiserWindowControlsCaptionAndFrame) {
    StartedProgram started;
    frmPar &eq = *started.windows().equaliser();
    velmora::test::expectLook(eq, {"Velmora", {176, 281}, false});
    velmora::test::expectControls(eq, kEqualiserControls);
}

// Both axes count in the comparison: a caption centred across but standing at the middle instead
// of the top fails. Label1 is fetched as a QLabel and compared apart from the table; its
// AlignCenter means centred both ways.
TEST(Layout, EqualiserCaptionsStandWhereTheirTextIsPlaced) {
    constexpr Qt::Alignment kLeftMiddle = Qt::AlignLeft | Qt::AlignVCenter;
    constexpr Qt::Alignment kCentreTop = Qt::AlignHCenter | Qt::AlignTop;
    const velmora::test::AlignmentRow rows[] = {
        {"Panel3D6", kLeftMiddle},
        {"Panel3D7", kCentreTop},
        {"Panel3D8", kCentreTop},
        {"Panel3D9", kCentreTop},
        {"SSPanel4", kLeftMiddle},
        {"Panel3D10", kCentreTop},
    };
    StartedProgram started;
    velmora::test::expectAlignments(*started.windows().equaliser(), rows);
    auto *label = started.windows().equaliser()->findChild<QLabel *>(QStringLiteral("Label1"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->alignment(), Qt::AlignCenter) << "EQ Section is centred";
}

// These two windows are built directly, without a started program. No event loop runs in this
// test, so the logo's timers, active since its construction, cannot end it before the checks.
TEST(Layout, LogoAndProcessingWindows) {
    frmLogo logo;
    EXPECT_TRUE(logo.windowFlags() & Qt::FramelessWindowHint) << "no caption bar, no border";
    EXPECT_EQ(logo.size(), QSize(361, 235));
    // Equal minimum and maximum sizes are what makes the window impossible to resize; the size
    // check above alone would not show that.
    EXPECT_EQ(logo.minimumSize(), logo.maximumSize());
    velmora::test::expectControls(logo, kLogoControls);

    frmPct processing;
    velmora::test::expectLook(processing, {"Processing....", {165, 33}, false});
    velmora::test::expectControls(processing, kProcessingControls);
}

struct ToolTipRow {
    const char *control;
    const char *tip;
};

// Only controls with a tip have a row. The panel and the lamp's pictures are left out, so a tip
// added to them would go unnoticed here.
const ToolTipRow kToolTips[] = {
    {"SSCommand1", "Open file"},
    {"SSCommand2", "Save"},
    {"SSCommand3", "Save As"},
    {"SSCommand10", "Preferences"},
    {"SSCommand4", "Undo"},
    {"SSCommand6", "Redo"},
    {"SSCommand5", "Info"},
    {"SSCommand9", "Monitor"},
    {"MMControl1", "Player"},
    {"SSCommand7", "Process"},
    {"SSCommand8", "Help"},
};

// The table checks the tip stored in each control; the second half checks that a tip really
// appears over a child of the player, which is a separate path through Qt's event handling.
TEST(Layout, ToolTipsOfTheToolWindowAlsoOverThePlayersOwnButtons) {
    StartedProgram started;
    frmTool &tool = *started.windows().tool();
    for (const ToolTipRow &row : kToolTips) {
        auto *control = tool.findChild<QWidget *>(QString::fromLatin1(row.control));
        ASSERT_NE(control, nullptr) << row.control;
        EXPECT_EQ(control->toolTip().toStdString(), row.tip) << row.control;
    }
    EXPECT_EQ(QToolTip::font().family(), velmora::ui::toolTipFont().family());
    // Resting on one of the player's buttons shows the player's tip.
    QPushButton *play = tool.player()->playButton();
    // The event takes the point twice, in the button's coordinates and in the screen's. It is sent
    // straight to the button, so no hover delay has to pass. Qt hands a tool tip event that a
    // widget leaves unanswered to its parent, so the player's tip can answer for the button.
    const QPoint middle = play->rect().center();
    QHelpEvent rest(QEvent::ToolTip, middle, play->mapToGlobal(middle));
    QApplication::sendEvent(play, &rest);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Player"));
    // The tip belongs to the whole application, not to this window, so it is dismissed here rather
    // than left up for the next test.
    QToolTip::hideText();
}

TEST(Layout, TabOrderOfTheToolWindowAndTheEqualiserWindow) {
    StartedProgram started;
    // The order follows the places in kToolControls from left to right, x = 8, 32, 56, 80 and so
    // on to 456, not the numbers in the names: SSCommand10 comes fourth. A button moved along the
    // bar needs its place changed in both lists.
    const QStringList tool = {"SSCommand1",
                              "SSCommand2",
                              "SSCommand3",
                              "SSCommand10",
                              "SSCommand4",
                              "SSCommand6",
                              "SSCommand5",
                              "SSCommand9",
                              "MMControl1",
                              "SSCommand7",
                              "SSCommand8"};
    EXPECT_EQ(velmora::test::tabOrder(*started.windows().tool(), tool), tool);
    // From top to bottom: GRange lies at y = 192, SSCommand3 at 224.
    const QStringList equaliser = {"GRange", "SSCommand3"};
    EXPECT_EQ(velmora::test::tabOrder(*started.windows().equaliser(), equaliser), equaliser);
}

// The position is the value the knob reports after its range has been applied, not the one in the
// settings.
struct KnobRow {
    const char *name;
    int minimum, maximum, position;
    bool tickCaptions;
};

TEST(Layout, KnobsRangesAndPositionsAtLoadAndWithTheFirstFile) {
    // At load the stored ranges (a stored position of 0 stays inside 1 ... 100);
    // the first file puts the gain knob to +-12.
    const KnobRow atLoad[] = {
        {"Knob1", 1, 100, 1, true}, {"Knob2", 1, 100, 1, false}, {"Knob3", -16, 16, 0, false}};
    const KnobRow withFile[] = {
        {"Knob1", 1, 100, 1, true}, {"Knob2", 1, 100, 1, false}, {"Knob3", -12, 12, 0, false}};
    StartedProgram started;
    // The parameter is a reference to an array of exactly three rows, so a table of another length
    // does not compile. A failed ASSERT leaves only this lambda: the test goes on to open the file
    // and check again.
    auto check = [&](const KnobRow(&rows)[3], const char *when) {
        for (const KnobRow &row : rows) {
            auto *k = started.windows().equaliser()->findChild<::Knob *>(QString::fromLatin1(row.name));
            ASSERT_NE(k, nullptr) << row.name;
            EXPECT_EQ(k->minimum(), row.minimum) << row.name << ' ' << when;
            EXPECT_EQ(k->maximum(), row.maximum) << row.name << ' ' << when;
            EXPECT_EQ(k->value(), row.position) << row.name << ' ' << when;
            EXPECT_EQ(k->tickCaptions(), row.tickCaptions) << row.name;
        }
    };
    check(atLoad, "at load");
    // Opening the file must stand between the two checks, as it is what narrows Knob3 from 16 to
    // 12 on either side; the rows of the other two knobs are the same in both tables.
    started.openNewFile("first.wav");
    check(withFile, "with the first file");
    // The displays the first file fills: the lower frequency, the band width
    // knob's position, no gain, and the level of a fader at its top.
    const ControlRow displays[] = {
        {"Panel3D2", "Panel3D1", {57, 24, 41, 17}, " 60"},
        {"Panel3D3", "Panel3D1", {57, 80, 41, 17}, " 1"},
        {"Panel3D4", "Panel3D1", {57, 136, 41, 17}, " 0"},
        {"Panel3D5", "SSPanel3", {8, 168, 41, 17}, " 100"},
    };
    // The places are those of kEqualiserControls, where these four captions are still empty. Each
    // number is expected with a blank before it, as in " 60".
    velmora::test::expectControls(*started.windows().equaliser(), displays);
}

// The colours present in a grabbed control.
std::set<QRgb> coloursOf(QWidget &control) {
    // The fixed format gives each pixel the same layout whatever the platform's pixmaps use.
    // grab() renders the control itself, so it need not be visible on a screen.
    const QImage image = control.grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y) & 0xFFFFFFu);
    // The mask above has removed the top byte, which is FF in this format: pure green reads as
    // FF00FF00 and is kept as 00FF00, the form in which the tables write their colours.
    return colours;
}

// The colour is written as red, green and blue with a zero top byte; a value from qRgb(), which
// sets that byte, would never match.
struct ColourRow {
    const char *control;
    QRgb colour;
};

// One pixel of exactly the given colour is enough, and a blend at a smoothed edge does not count.
// A control may have several rows, one for each colour it must show.
TEST(Layout, EqualiserColoursOfDisplaysLabelsAndKnobs) {
    const ColourRow rows[] = {
        {"Panel3D2", 0x00FF00},
        {"Panel3D2", 0x000000},
        {"Panel3D5", 0x00FF00},
        {"Label1", 0x0000C0},
        {"Label2", 0x0000C0},
        {"Knob1", 0xFF0000},
        {"Knob1", 0x404040},
        {"Knob1", 0x0000C0},
        {"Knob3", 0xFF0000},
        {"Knob3", 0x404040},
    };
    StartedProgram started;
    // The displays have no text before a file is open, so their green could not be found without
    // this step.
    started.openNewFile("tone.wav");
    frmPar &eq = *started.windows().equaliser();
    for (const ColourRow &row : rows) {
        auto *control = eq.findChild<QWidget *>(QString::fromLatin1(row.control));
        ASSERT_NE(control, nullptr) << row.control;
        EXPECT_TRUE(coloursOf(*control).count(row.colour))
            << row.control << " shows " << std::hex << row.colour;
    }
}

// Images are compared by their pixels, so two labels match when they show the same picture, even
// though they hold separate pixmaps. The size of the label plays no part, which lets the lamp of
// 16 x 16 be compared with pictures in labels of 18 x 18.
QImage imageOf(const QLabel &label) {
    return label.pixmap().toImage();
}

// In both windows Picture1 is the lamp, Picture2 its lit image and Picture3 its dark one. The
// unlit state is checked first, because the click and setLamp() then change it.
TEST(Layout, LampsShowCopiesOfTheirHiddenPictures) {
    StartedProgram started;
    started.openNewFile("tone.wav");
    frmPar &eq = *started.windows().equaliser();
    frmTool &tool = *started.windows().tool();
    // The casts give both pointers one type; a braced list of two different window types could not
    // be looped over. isHidden() is asked because it tells a control hidden by itself from one
    // whose window is merely not shown.
    for (QWidget *window : {static_cast<QWidget *>(&eq), static_cast<QWidget *>(&tool)})
        for (const char *hidden : {"Picture2", "Picture3"})
            EXPECT_TRUE(window->findChild<QLabel *>(QString::fromLatin1(hidden))->isHidden()) << hidden;
    auto picture = [](QWidget &window, const char *name) {
        return imageOf(*window.findChild<QLabel *>(QString::fromLatin1(name)));
    };
    EXPECT_EQ(picture(eq, "Picture1"), picture(eq, "Picture3")) << "lamp off at start";
    EXPECT_EQ(picture(tool, "Picture1"), picture(tool, "Picture3")) << "not busy";
    QTest::mouseClick(eq.gainRangeToggle(), Qt::LeftButton);
    EXPECT_EQ(picture(eq, "Picture1"), picture(eq, "Picture2")) << "lit at +-24";
    tool.setLamp(true);
    EXPECT_EQ(picture(tool, "Picture1"), picture(tool, "Picture2")) << "busy";
    // If the lit and dark pictures were alike, the comparisons above would pass with a lamp that
    // never changes.
    EXPECT_NE(picture(tool, "Picture2"), picture(tool, "Picture3"));
}

// Pen and brush are set apart in the picture box, so both are checked: outline and filling of the
// bar must have the same blue.
TEST(Layout, ProcessingStripIsDarkBlueOnThePanelColour) {
    frmPct processing;
    PictureBox *strip = processing.picture();
    EXPECT_EQ(strip->penColour(), QColor(0x00, 0x00, 0xC0));
    EXPECT_EQ(strip->brushColour(), QColor(0x00, 0x00, 0xC0));
    EXPECT_EQ(strip->background(), velmora::ui::panelColour());
}

// Both timers already run after construction, without show(). The end timer is single shot, so it
// fires once after 7000 ms, that is 7 seconds.
TEST(Layout, LogoTimers) {
    frmLogo logo;
    EXPECT_EQ(logo.endTimer().interval(), 7000);
    EXPECT_TRUE(logo.endTimer().isSingleShot());
    EXPECT_TRUE(logo.endTimer().isActive());
    EXPECT_TRUE(logo.animationTimer().isActive());
}

}  // namespace
