// SPDX-License-Identifier: GPL-3.0-or-later
// The audition window and the sound output's refusal, headless and
// without a sound server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "audition/auditionstream.h"
#include "auditionoutput.h"
#include "auditiontest.h"
#include "frmaudition.h"
#include "peakmeter.h"

#include <QLayout>
#include "audition/timetext.h"
#include "pictures.h"

namespace velmora::test {
namespace {

namespace pictures = velmora::ui::pictures;

bool shows(const QLabel *label, const QPixmap &picture) {
    return label->pixmap().toImage() == picture.toImage();
}

class AuditionWindowTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        window.setLength(44100 * 75 + 22050, 44100, 2);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    template <class T>
    T *find(const char *name) {
        return window.findChild<T *>(QLatin1String(name));
    }
    frmAudition window;
};

TEST_F(AuditionWindowTest, SpaceHomeAndBAreTheWindowsOwnKeys) {
    QSignalSpy play(&window, &frmAudition::playRequested), pause(&window, &frmAudition::pauseRequested),
        back(&window, &frmAudition::backToStartRequested), bypass(&window, &frmAudition::bypassToggled);
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_EQ(play.count(), 1);
    window.setPlaying(true);
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_EQ(pause.count(), 1);
    QTest::keyClick(&window, Qt::Key_Home);
    EXPECT_EQ(back.count(), 1);
    QTest::keyClick(&window, Qt::Key_B);
    ASSERT_EQ(bypass.count(), 1);
    EXPECT_TRUE(bypass.at(0).at(0).toBool());
    EXPECT_TRUE(shows(find<QLabel>("bypassLamp"), pictures::lampGreen()));
    EXPECT_TRUE(find<QPushButton>("bypassButton")->isChecked());
    QTest::keyClick(&window, Qt::Key_B);
    EXPECT_FALSE(bypass.at(1).at(0).toBool());
    EXPECT_TRUE(shows(find<QLabel>("bypassLamp"), pictures::lampGrey()));
}

TEST_F(AuditionWindowTest, ShowsPositionAndLengthAsMinutesSecondsAndTenths) {
    EXPECT_EQ(find<QLabel>("timeLabel")->text(), QStringLiteral("00:00.0 / 01:15.5"));
    window.setPosition(44100 * 61 + 4409);
    EXPECT_EQ(find<QLabel>("timeLabel")->text(), QStringLiteral("01:01.0 / 01:15.5"));
    EXPECT_EQ(audition::timeText(44100 * 3600, 44100), "60:00.0");
    EXPECT_EQ(audition::timeText(-5, 44100), "00:00.0");
}

TEST_F(AuditionWindowTest, TheClipLampHoldsASecondAndTheMetersFollowEachChannel) {
    audition::Meters m;
    m.peak[0] = 0.5f;
    m.peak[1] = 0.25f;
    m.clipped[0] = true;
    window.setMeters(m);
    EXPECT_FLOAT_EQ(find<PeakMeter>("peakMeter0")->peak(), 0.5f);
    EXPECT_FLOAT_EQ(find<PeakMeter>("peakMeter1")->peak(), 0.25f);
    EXPECT_TRUE(shows(find<QLabel>("clipLamp0"), pictures::lampRed()));
    EXPECT_TRUE(shows(find<QLabel>("clipLamp1"), pictures::lampGrey())) << "the clip was on the left alone";
    // Held while no clip follows (the hold's length is ClipHold's own test), then grey.
    m.clipped[0] = false;
    window.setMeters(m);
    EXPECT_TRUE(shows(find<QLabel>("clipLamp0"), pictures::lampRed()));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            window.setMeters(m);
            return shows(find<QLabel>("clipLamp0"), pictures::lampGrey());
        },
        30000));
    window.setLength(1000, 44100, 1);
    EXPECT_FALSE(find<PeakMeter>("peakMeter1")->isVisible());
    EXPECT_FALSE(find<QLabel>("channelLabel1")->isVisible()) << "no R beside a mono file's one meter";
    EXPECT_EQ(find<QLabel>("channelLabel0")->text(), QStringLiteral("M"));
    window.setLength(1000, 44100, 2);
    EXPECT_TRUE(find<QLabel>("channelLabel1")->isVisible());
    EXPECT_EQ(find<QLabel>("channelLabel0")->text(), QStringLiteral("L"));
}

// What the refresh goes on for after playing stops: a bar, a peak mark or a
// clip lamp that still goes out with time. Then the meters stand still.
TEST_F(AuditionWindowTest, TheMetersMoveUntilEveryPeakMarkAndClipLampHasGoneOut) {
    EXPECT_FALSE(window.metersMoving()) << "nothing shown yet";
    audition::Meters loud;
    loud.peak[1] = 0.5f;
    loud.clipped[1] = true;
    window.setMeters(loud);
    EXPECT_TRUE(window.metersMoving());
    const audition::Meters silence;
    window.setMeters(silence);
    EXPECT_FLOAT_EQ(find<PeakMeter>("peakMeter1")->peak(), 0.0f);
    EXPECT_TRUE(window.metersMoving()) << "the peak mark and the clip lamp still show";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            window.setMeters(silence);
            return !window.metersMoving();
        },
        30000));
    EXPECT_FLOAT_EQ(find<PeakMeter>("peakMeter1")->heldPeak(), 0.0f);
    EXPECT_TRUE(shows(find<QLabel>("clipLamp1"), pictures::lampGrey()));
    // Only a channel on show counts: a mono file's meter alone.
    window.setLength(1000, 44100, 1);
    window.setMeters(loud);
    EXPECT_FALSE(window.metersMoving());
}

TEST_F(AuditionWindowTest, AForecastOfAnyLengthLeavesTheWindowItsSize) {
    const auto widthWith = [this](const QString &text) {
        window.setClipForecast(text, false);
        window.layout()->activate();
        return window.sizeHint().width();
    };
    const int shortText = widthWith(QStringLiteral("No run at a gain of 0"));
    EXPECT_EQ(widthWith(QStringLiteral("Peak after EQ \u22120.0 dBFS \u00B7 731882916 samples out of range")),
              shortText);
}

TEST_F(AuditionWindowTest, LevelMatchAndNoSoundOutputAreShown) {
    QSignalSpy level(&window, &frmAudition::levelMatchToggled);
    find<QCheckBox>("levelMatchBox")->click();
    ASSERT_EQ(level.count(), 1);
    EXPECT_TRUE(level.at(0).at(0).toBool());
    EXPECT_FALSE(find<QLabel>("noOutputLabel")->isVisible());
    window.setSoundOutput(false);
    EXPECT_TRUE(find<QLabel>("noOutputLabel")->isVisible());
    EXPECT_EQ(find<QLabel>("noOutputLabel")->text(), QStringLiteral("No sound output"));
    EXPECT_FALSE(find<QPushButton>("playButton")->isEnabled());
}

TEST_F(AuditionWindowTest, WithoutASoundServerTheOutputSaysSo) {
    const std::vector<int16_t> values(44100, 0);
    audition::AuditionStream stream;
    ASSERT_TRUE(stream.open(writeSource(folder.file("quiet.wav"), values, 1, 44100), audition::Settings{}));
    AuditionOutput output(stream);
    QSignalSpy none(&output, &AuditionOutput::noSoundOutput);
    EXPECT_FALSE(AuditionOutput::hasDevice());
    EXPECT_FALSE(output.start());
    EXPECT_EQ(none.count(), 1);
    EXPECT_FALSE(output.running());
}

}  // namespace
}  // namespace velmora::test

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // No sound server: a path where none can be.
    qputenv("PULSE_SERVER", "unix:/nonexistent/velmora-audition-test");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
