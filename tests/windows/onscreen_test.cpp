// SPDX-License-Identifier: GPL-3.0-or-later
// Windows whose stored position lies off every screen come back onto the
// nearest one when they load; all other positions are kept as stored.
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>

#include "frmlogo.h"
#include "frmmonitor.h"
#include "frmpar.h"
#include "frmtool.h"
#include "onscreen.h"
#include "programwindows.h"
#include "qtuserinterface.h"
#include "windowskit.h"

namespace {

using velmora::ui::onScreenPosition;

// Two screens side by side: 1024 x 768 with a task bar of 32 at its foot,
// and 1920 x 1080 to its right, its top 100 pixels lower.
const QList<QRect> kScreens{QRect(0, 0, 1024, 736), QRect(1024, 100, 1920, 1080)};

struct Placement {
    const char *name;
    QRect frame;
    QPoint placed;
    friend void PrintTo(const Placement &row, std::ostream *out) { *out << row.name; }
};

class OnScreen : public ::testing::TestWithParam<Placement> {};

TEST_P(OnScreen, KeepsWhatCanBeGrabbedAndBringsBackTheRest) {
    EXPECT_EQ(onScreenPosition(GetParam().frame, kScreens), GetParam().placed);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, OnScreen,
    ::testing::Values(
        Placement{"WhollyOnTheFirstScreen", QRect(100, 200, 400, 300), QPoint(100, 200)},
        Placement{"OnTheSecondScreen", QRect(2000, 500, 400, 300), QPoint(2000, 500)},
        Placement{"HalfOffTheLeftEdgeStays", QRect(-200, 100, 400, 300), QPoint(-200, 100)},
        Placement{"AcrossBothScreensStays", QRect(900, 300, 400, 300), QPoint(900, 300)},
        Placement{"FarRightOfEveryScreen", QRect(9000, 500, 400, 300), QPoint(2944 - 400, 500)},
        Placement{"AboveTheFirstScreen", QRect(300, -2000, 400, 300), QPoint(300, 0)},
        Placement{"BelowTheSecondScreen", QRect(1500, 5000, 400, 300), QPoint(1500, 1180 - 300)},
        Placement{"LeftAndAbove", QRect(-5000, -5000, 400, 300), QPoint(0, 0)},
        Placement{"InTheGapAboveTheSecondScreen", QRect(1200, -400, 400, 300), QPoint(1200, 100)},
        Placement{"OverTheCornerOntoTheSecondScreenStays", QRect(1020, 730, 400, 300), QPoint(1020, 730)},
        Placement{"OnlyFivePixelsShowingComesIn", QRect(-395, 100, 400, 300), QPoint(0, 100)},
        Placement{"LargerThanTheScreenStartsAtItsCorner", QRect(-3000, 50, 1200, 900), QPoint(0, 0)}),
    [](const auto &row) { return std::string(row.param.name); });

// A new window beside a tool bar of 489 x 34 at (263, 96), else below an
// equaliser of 176 x 281 at (220, 169), on a screen of 1024 x 736 (or one
// wider), with a gap of 15.
struct Opening {
    const char *name;
    QSize size;
    QRect area;
    QPoint placed;
    friend void PrintTo(const Opening &row, std::ostream *out) { *out << row.name; }
};

class BesideOrBelow : public ::testing::TestWithParam<Opening> {};

TEST_P(BesideOrBelow, OpensWhollyOnTheScreen) {
    const QRect tool(263, 96, 489, 34), equaliser(220, 169, 176, 281);
    EXPECT_EQ(velmora::ui::besideOrBelow(tool, equaliser, GetParam().size, GetParam().area, 15),
              GetParam().placed);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, BesideOrBelow,
    ::testing::Values(
        Opening{"BesideWhereItFits", QSize(350, 150), QRect(0, 0, 1280, 1024), QPoint(767, 96)},
        Opening{"BesideToTheLastPixel", QSize(257, 150), QRect(0, 0, 1024, 736), QPoint(767, 96)},
        Opening{"BelowWhereBesideIsOnePixelShort", QSize(258, 150), QRect(0, 0, 1024, 736), QPoint(220, 465)},
        Opening{"BelowAndMovedLeftToTheEdge", QSize(900, 150), QRect(0, 0, 1024, 736), QPoint(124, 465)},
        Opening{"BelowAndUpToTheFoot", QSize(350, 700), QRect(0, 0, 1024, 736), QPoint(220, 36)},
        Opening{"LargerThanTheScreenAtItsCorner", QSize(1200, 900), QRect(0, 0, 1024, 736), QPoint(0, 0)}),
    [](const auto &row) { return std::string(row.param.name); });

struct ClearPlace {
    const char *name;
    QSize size;
    QRect area;
    bool clear;  // a place covering no window is expected
    friend void PrintTo(const ClearPlace &row, std::ostream *out) { *out << row.name; }
};

class ClearOf : public ::testing::TestWithParam<ClearPlace> {};

// The program's windows where they open by default on a large screen: the
// tool bar at the top, the equaliser below it, the monitor beside that.
TEST_P(ClearOf, CoversNoOtherWindowWhereTheScreenHasRoom) {
    const QList<QRect> taken{QRect(160, 105, 491, 60), QRect(160, 195, 178, 307), QRect(365, 195, 387, 307)};
    const QPoint fallback(-1, -1);
    const QPoint at = velmora::ui::clearOf(taken, GetParam().size, GetParam().area, 15, fallback);
    if (!GetParam().clear) {
        EXPECT_EQ(at, fallback);
        return;
    }
    const QRect placed(at, GetParam().size);
    EXPECT_TRUE(GetParam().area.contains(placed));
    for (const QRect &r : taken) EXPECT_FALSE(r.intersects(placed.adjusted(-15, -15, 15, 15)));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ClearOf,
    ::testing::Values(ClearPlace{"FullHdOrFourKAtScaleTwo", QSize(440, 260), QRect(0, 0, 1920, 1050), true},
                      ClearPlace{"SmallScreenBelowAll", QSize(440, 200), QRect(0, 0, 1024, 736), true},
                      ClearPlace{"NoRoomAnywhere", QSize(1000, 700), QRect(0, 0, 1024, 736), false}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(OnScreenWithoutScreens, KeepsThePosition) {
    EXPECT_EQ(onScreenPosition(QRect(-9000, 9000, 10, 10), {}), QPoint(-9000, 9000));
}

// A settings file that puts the tool window and the monitor far off the
// screen and the equaliser window at a place on it.
void writeOffScreenSettings(const std::filesystem::path &config) {
    std::filesystem::create_directories(config);
    std::ofstream ini(config / "TONARIA.INI");
    ini << "[Monitor mode]\nLog. mode=True\n[Save windows position]\nSave=True\n"
           "[Tool window position]\nTop=-45000\nLeft= 150000\n"
           "[Equalizer window position]\nTop= 1500\nLeft= 3000\n"
           "[Monitor window position]\nTop= 90000\nLeft=-90000\n";
}

TEST(OnScreenAtLoad, StoredPositionsOffEveryScreenComeBackOntoIt) {
    velmora::test::TempFolder folder;
    writeOffScreenSettings(folder.path() / "config");
    velmora::test::ScriptedDialogs dialogs;
    ProgramWindows windows(velmora::test::testEnvironment(folder.path().string()), dialogs, QString());
    windows.start();
    QTest::mouseClick(windows.logo()->picture(), Qt::LeftButton);
    ASSERT_NE(windows.tool(), nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(windows.tool()->pos())) << "the tool window";
    EXPECT_EQ(windows.equaliser()->pos(), QPoint(200, 100)) << "a position on the screen is kept";

    dialogs.openAnswers.push_back(folder.file("tone.wav"));
    velmora::test::writeWave(folder.file("tone.wav"), 1, 44100, velmora::test::sine(2000, 1, 3000.0));
    QTest::mouseClick(windows.tool()->openButton(), Qt::LeftButton);
    windows.ui().openMonitorWindow();
    ASSERT_NE(windows.ui().monitor(), nullptr);
    EXPECT_TRUE(screen.contains(windows.ui().monitor()->pos())) << "the monitor";
}

}  // namespace
