// SPDX-License-Identifier: GPL-3.0-or-later
// The logo window's animation: four lights pulsing between their turns, and
// the cross growing and shrinking with the third light; how it ends.
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>

#include "frmlogo.h"

namespace {

// The level is the light's index in levels(). Low and high are values the light must actually
// reach, not just limits it must stay within.
struct Swing {
    const char *name;
    std::size_t level;
    int low;
    int high;
    friend void PrintTo(const Swing &row, std::ostream *out) { *out << row.name; }
};

class LogoLights : public ::testing::TestWithParam<Swing> {};

// The extremes are collected over 400 ticks, enough for several full swings. The cross light rises
// from 180 by 8 a tick and meets 260 after 10 ticks; 22 steps of 8 down from there give its low of
// 84.
TEST_P(LogoLights, SwingBetweenTheirTurns) {
    frmLogo logo;
    // With the timer stopped, step() is the only thing that moves the lights, so the tick count is
    // exact.
    logo.animationTimer().stop();
    // Both seeds lie outside every light's range, so the first value read replaces them.
    int low = 1000, high = -1000;
    for (int tick = 0; tick < 400; ++tick) {
        logo.step();
        const int value = logo.levels()[GetParam().level].value;
        low = std::min(low, value);
        high = std::max(high, value);
    }
    EXPECT_EQ(low, GetParam().low);
    EXPECT_EQ(high, GetParam().high);
}

// The last argument names each test after its row. GoogleTest accepts only letters, digits and
// underscores there, and each name once.
INSTANTIATE_TEST_SUITE_P(Logo, LogoLights,
                         ::testing::Values(Swing{"GreyLight", 0, 90, 260}, Swing{"CyanLight", 1, 130, 260},
                                           Swing{"CrossLight", 2, 84, 260}, Swing{"RedLight", 3, 90, 260}),
                         [](const auto &row) { return std::string(row.param.name); });

// One unit of light moves each end of the cross by one twip. The first step takes the level from
// 180 to 188, so the width goes from 100 to 116.
TEST(Logo, CrossGrowsWhileItsLightBrightensAndShrinksWhileItDims) {
    frmLogo logo;
    logo.animationTimer().stop();
    EXPECT_EQ(logo.cross().x1, 5040);
    EXPECT_EQ(logo.cross().x2, 5140);
    EXPECT_EQ(logo.cross().y1, 1320);
    EXPECT_EQ(logo.cross().y2, 1420);
    logo.step();
    EXPECT_EQ(logo.cross().x1, 5032) << "8 twips at each end";
    EXPECT_EQ(logo.cross().y2, 1428);
    for (int tick = 0; tick < 300; ++tick) {
        logo.step();
        const auto &c = logo.cross();
        const int level = logo.levels()[2].value;
        // The difference is signed: at the light's low of 84 it is 100 + 2 * (84 - 180) = -92, so
        // x1 then lies to the right of x2.
        ASSERT_EQ(c.x2 - c.x1, 100 + 2 * (level - 180)) << "tick " << tick;
        ASSERT_EQ(c.y2 - c.y1, c.x2 - c.x1);
        ASSERT_EQ(c.x1 + c.x2, 2 * 5090) << "the cross stays centred on its light";
    }
}

// shown() stays one step behind levels() and cross(). The second tick shows what the first one
// computed: 90 + 10, 140 + 10, 180 + 8 and 230 + 5.
TEST(Logo, EachTickShowsTheLevelsAndCrossItFoundThenStepsThem) {
    frmLogo logo;
    logo.animationTimer().stop();
    const std::array<int, 4> start{90, 140, 180, 230};
    EXPECT_EQ(logo.shown().levels, start);
    logo.step();
    EXPECT_EQ(logo.shown().levels, start) << "the first tick colours from the start levels";
    EXPECT_EQ(logo.shown().cross.x1, 5040);
    EXPECT_EQ(logo.shown().cross.y2, 1420);
    logo.step();
    EXPECT_EQ(logo.shown().levels, (std::array<int, 4>{100, 150, 188, 235}));
    EXPECT_EQ(logo.shown().cross.x1, 5032);
    EXPECT_EQ(logo.shown().cross.x2, 5148);
    EXPECT_EQ(logo.shown().cross.y1, 1312);
    EXPECT_EQ(logo.shown().cross.y2, 1428);
}

TEST(Logo, EndsOnceWhateverComesFirst) {
    frmLogo logo;
    QSignalSpy done(&logo, &frmLogo::done);
    logo.show();
    // The timeout is raised by name, so the test need not wait out the timer. The second one
    // stands for an end that comes when the logo has already ended, and must not signal again.
    QMetaObject::invokeMethod(&logo.endTimer(), "timeout");
    QMetaObject::invokeMethod(&logo.endTimer(), "timeout");
    EXPECT_EQ(done.count(), 1);
    EXPECT_FALSE(logo.endTimer().isActive());
    EXPECT_FALSE(logo.animationTimer().isActive());
    EXPECT_FALSE(logo.isVisible());
}

// A key with ends set to false must leave the window visible and its end timer running.
struct LogoKey {
    const char *name;
    Qt::Key key;
    bool ends;
    friend void PrintTo(const LogoKey &row, std::ostream *out) { *out << row.name; }
};

class LogoKeys : public ::testing::TestWithParam<LogoKey> {};

// The keys that stand for the click end the logo as the click does; the
// others leave it to its timer.
TEST_P(LogoKeys, EndTheLogoAsAClickDoes) {
    frmLogo logo;
    QSignalSpy done(&logo, &frmLogo::done);
    logo.show();
    QTest::keyClick(&logo, GetParam().key);
    // The second press shows that a logo already ended does not report done again.
    QTest::keyClick(&logo, GetParam().key);
    EXPECT_EQ(done.count(), GetParam().ends ? 1 : 0);
    EXPECT_EQ(logo.endTimer().isActive(), !GetParam().ends);
    EXPECT_EQ(logo.isVisible(), !GetParam().ends);
}

INSTANTIATE_TEST_SUITE_P(
    Logo, LogoKeys,
    ::testing::Values(LogoKey{"Return", Qt::Key_Return, true}, LogoKey{"Enter", Qt::Key_Enter, true},
                      LogoKey{"Space", Qt::Key_Space, true}, LogoKey{"Escape", Qt::Key_Escape, true},
                      LogoKey{"Tab", Qt::Key_Tab, false}, LogoKey{"Letter", Qt::Key_A, false}),
    [](const auto &row) { return std::string(row.param.name); });

}  // namespace
