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
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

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

// Counts the paint events of a window and every widget in it.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget &window) {
        window.installEventFilter(this);
        for (QWidget *w : window.findChildren<QWidget *>()) w->installEventFilter(this);
    }
    [[nodiscard]] int of(const QObject *widget) const { return paints_.value(widget); }
    [[nodiscard]] int total() const {
        int sum = 0;
        for (int n : paints_) sum += n;
        return sum;
    }
    void reset() { paints_.clear(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) ++paints_[watched];
        return false;
    }

private:
    QHash<const QObject *, int> paints_;
};

// Every update asked for is painted before the next look.
void paintPending() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

float amplitudeOf(double decibels) {
    return static_cast<float>(std::pow(10.0, decibels / 20));
}

audition::Meters metersOf(float left, float right) {
    audition::Meters m;
    m.peak[0] = left;
    m.peak[1] = right;
    return m;
}

// While playing the window is told the position and the meters 25 times a
// second: what does not change on the screen paints nothing, what does
// paints where it shows. Each row starts from the same meters and place; a
// peak at or below the held one keeps its mark where it is, however long
// the row takes.
TEST_F(AuditionWindowTest, RepaintsOnlyWhatChangesOnTheScreen) {
    constexpr qint64 kPlace = 44100 * 10;
    struct Row {
        const char *name;
        std::function<void(frmAudition &)> change;
        std::vector<const char *> painted, still;  // still: every other widget too where painted is empty
    };
    const std::vector<Row> rows = {
        {"the same meters again", [](frmAudition &w) { w.setMeters(metersOf(0.5f, 0.25f)); }, {}, {}},
        {"peaks finer than a pixel",
         [](frmAudition &w) { w.setMeters(metersOf(0.50001f, 0.24999f)); },
         {},
         {}},
        {"a place within the same tenth", [](frmAudition &w) { w.setPosition(kPlace + 2000); }, {}, {}},
        {"the next tenth",
         [](frmAudition &w) { w.setPosition(kPlace + 4410); },
         {"timeLabel"},
         {"peakMeter0", "peakMeter1", "meterScale"}},
        {"the handle's next pixels",
         [](frmAudition &w) { w.setPosition(kPlace + 44100 * 20); },
         {"positionSlider", "timeLabel"},
         {"peakMeter0", "peakMeter1"}},
        {"the left channel louder",
         [](frmAudition &w) { w.setMeters(metersOf(amplitudeOf(-3), 0.25f)); },
         {"peakMeter0"},
         {"peakMeter1", "timeLabel", "positionSlider", "meterScale"}},
        {"the right channel at full scale",
         [](frmAudition &w) { w.setMeters(metersOf(0.5f, 1.0f)); },
         {"peakMeter1"},
         {"peakMeter0", "timeLabel", "positionSlider", "meterScale"}},
    };
    PaintCounter paints(window);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        window.setMeters(metersOf(0.5f, 0.25f));
        window.setPosition(kPlace);
        paintPending();
        paints.reset();
        row.change(window);
        paintPending();
        if (row.painted.empty()) {
            EXPECT_EQ(paints.total(), 0);
        }
        for (const char *name : row.painted) EXPECT_GT(paints.of(find<QWidget>(name)), 0) << name;
        for (const char *name : row.still) EXPECT_EQ(paints.of(find<QWidget>(name)), 0) << name;
    }
}

// The meters, the slider and the time repaint only the pixels that change:
// after every step what the window holds on the screen is what painting it
// whole shows. The steps walk the bars by fractions of a decibel and by
// leaps, across the red end, to silence, and move the place along.
TEST_F(AuditionWindowTest, TheScreenHoldsWhatAWholePaintShows) {
    const auto onScreen = [this] { return window.screen()->grabWindow(window.winId()).toImage(); };
    const auto whole = [this] { return window.grab().toImage(); };
    paintPending();
    std::uint32_t seed = 7;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>(seed >> 24);  // 0 ... 255
    };
    double left = -20, right = -2;
    for (int step = 0; step < 120; ++step) {
        SCOPED_TRACE(step);
        left = std::clamp(left + (next() % 9 - 4) * 0.15, -70.0, 0.0);
        right = step % 10 == 9 ? -60 - next() % 20 : std::clamp(right + (next() % 9 - 4) * 0.4, -40.0, 0.0);
        if (step % 17 == 5) left = -1.0 + (next() % 10) * 0.1;  // into the red and out
        window.setMeters(metersOf(amplitudeOf(left), step % 10 == 9 ? 0.0f : amplitudeOf(right)));
        window.setPosition(44100 * 20 + qint64{step} * (step % 3 == 0 ? 44100 : 1764));
        paintPending();
        ASSERT_EQ(onScreen(), whole());
    }
    window.resize(window.width() + 90, window.height());
    paintPending();
    window.setMeters(metersOf(amplitudeOf(-6), amplitudeOf(-30)));
    paintPending();
    EXPECT_EQ(onScreen(), whole()) << "at the new width";
}

// A meter alone, on a clock of its own, so that its held peak falls as well
// as rises: 40 ms a step, the mark held 1.5 s.
TEST(PeakMeterOnScreen, HoldsWhatAWholePaintShowsAsTheMarkRisesAndFalls) {
    PeakMeter meter;
    meter.resize(333, 12);
    meter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&meter));
    paintPending();
    std::uint32_t seed = 11;
    double level = -30;
    for (int step = 0; step < 200; ++step) {
        SCOPED_TRACE(step);
        seed = seed * 1664525u + 1013904223u;
        level = std::clamp(level + static_cast<int>(seed >> 28) % 7 * 0.5 - 1.6, -65.0, 0.0);
        meter.setPeak(step % 50 > 45 ? 0.0f : amplitudeOf(level), qint64{step} * 40);
        paintPending();
        ASSERT_EQ(meter.screen()->grabWindow(meter.winId()).toImage(), meter.grab().toImage());
    }
}

// A time that needs more room (past 99 minutes) still gets it, and the
// window is laid out anew for it.
TEST_F(AuditionWindowTest, ALongerTimeTextStillGetsItsRoom) {
    window.setLength(44100LL * 6001, 44100, 2);
    window.setPosition(44100LL * 5999);
    window.layout()->activate();
    auto *time = find<QLabel>("timeLabel");
    const int before = time->width();
    window.setPosition(44100LL * 6000);
    paintPending();
    EXPECT_EQ(time->text(), QStringLiteral("100:00.0 / 100:01.0"));
    EXPECT_GT(time->width(), before);
    EXPECT_GE(time->width(), time->sizeHint().width()) << "the whole text shows";
}

// Every time keeps the whole of its text in view, in a font whose digits
// are all as wide (where a new time is not measured again) and in one whose
// digits may not be: each digit in each place, from 00:00.0 to 99:59.9.
TEST_F(AuditionWindowTest, EveryTimeShowsWholeWhateverItsDigits) {
    const struct {
        const char *name;
        QFont font;
    } fonts[] = {{"the window's font", window.font()},
                 {"a serif font", QFont(QStringLiteral("DejaVu Serif"), 15)},
                 {"a large italic font", QFont(QStringLiteral("Liberation Serif"), 23, -1, true)}};
    constexpr qint64 kTenth = 4410;
    auto *time = find<QLabel>("timeLabel");
    for (const auto &row : fonts) {
        time->setFont(row.font);
        window.setLength(59999 * kTenth, 44100, 2);  // 99:59.9
        for (qint64 d = 0; d <= 9; ++d) {
            const qint64 tenths = (d * 10 + d) * 600 + (std::min<qint64>(d, 5) * 10 + d) * 10 + d;  // dd:dd.d
            window.setPosition(tenths * kTenth);
            paintPending();
            EXPECT_GE(time->width(), time->sizeHint().width())
                << row.name << ", " << time->text().toStdString();
        }
    }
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
