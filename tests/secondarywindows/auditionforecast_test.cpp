// SPDX-License-Identifier: GPL-3.0-or-later
// The audition window's clip forecast inside the whole program: a window
// made later is told the last forecast at once, the window shows it
// red where the run would clip, and "Safe level" moves the equaliser's
// fader to where the forecast says nothing clips.
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "analysis/clipforecast.h"
#include "analysis/clipwatch.h"
#include "auditionwindows.h"
#include "basics/numtext.h"
#include "fader.h"
#include "frmaudition.h"
#include "frmpar.h"
#include "programwindows.h"
#include "qtuserinterface.h"
#include "windowskit.h"

namespace velmora::test {
namespace {

const QColor kClipRed(0xC0, 0, 0);

class AuditionForecastTest : public ::testing::Test {
protected:
    // A loud stereo 1010 Hz sine under a +12 dB boost there: it clips at full level.
    void SetUp() override {
        const std::string path = started.folder() + "/LOUD.WAV";
        writeWave(path, 2, 44100, sine(8820, 2, 20000.0, 202.0));
        started.openPath(path);
        Program &p = started.program();
        p.frequencyKnobScrolled(25);
        p.bandWidthKnobScrolled(100);
        p.gainKnobScrolled(12);
    }
    QLabel *label(frmAudition &w) { return w.findChild<QLabel *>(QStringLiteral("clipForecastLabel")); }
    QPushButton *button(frmAudition &w) {
        return w.findChild<QPushButton *>(QStringLiteral("safeLevelButton"));
    }
    // Waits, serving events, until the label shows a forecast's result.
    [[nodiscard]] bool waitForResult(frmAudition &w) {
        return QTest::qWaitFor([&] { return label(w)->text().startsWith(QStringLiteral("Peak after EQ ")); });
    }
    QString expectedText() {
        const SessionState &s = started.program().state();
        const ClipForecast f = forecastClipping(
            {versionOnShow(s), s.dataOffset, s.dataLength, s.channels}, s.coefficients, s.outputLevel);
        return QString::fromStdString(clipForecastText(f));
    }
    QtUserInterface &ui() { return started.windows().ui(); }

    StartedProgram started;
};

TEST_F(AuditionForecastTest, AWindowMadeLaterShowsTheLastForecastRedWhereItClips) {
    frmAudition first;
    ui().attachAuditionWindow(&first);
    ASSERT_TRUE(waitForResult(first));
    EXPECT_EQ(label(first)->text(), expectedText());
    EXPECT_TRUE(label(first)->text().contains(QStringLiteral(" samples out of range")));
    EXPECT_FALSE(label(first)->text().contains(QStringLiteral("\u00B7 0 samples")));
    EXPECT_EQ(label(first)->palette().color(QPalette::WindowText), kClipRed);

    frmAudition later;
    ui().attachAuditionWindow(&later);  // shows at once, without waiting for another forecast
    EXPECT_EQ(label(later)->text(), label(first)->text());
    EXPECT_EQ(label(later)->palette().color(QPalette::WindowText), kClipRed);
    EXPECT_TRUE(button(later)->isEnabled());
    later.layout()->activate();
    EXPECT_GE(label(later)->geometry().top(),
              later.findChild<QWidget *>(QStringLiteral("clipLamp0"))->geometry().bottom())
        << "below what the window had";
}

TEST_F(AuditionForecastTest, SafeLevelMovesTheFaderWhereTheForecastSaysNothingClips) {
    started.windows().audition()->open();  // the program's own window, wired as it is
    frmAudition &window = *started.windows().audition()->window();
    ASSERT_TRUE(waitForResult(window));
    QTest::mouseClick(button(window), Qt::LeftButton);
    EXPECT_FALSE(button(window)->isEnabled()) << "disabled while the level is searched";
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(window)->isEnabled(); }));

    const std::int16_t level = started.program().state().outputLevel;
    ASSERT_LT(level, 100);
    frmPar *equaliser = started.windows().equaliser();
    EXPECT_EQ(equaliser->fader()->value(), 100 - level);
    EXPECT_EQ(equaliser->displayText(Display::level), QString::fromStdString(blankNumber(level)));
    ASSERT_TRUE(waitForResult(window));
    EXPECT_EQ(label(window)->text(), expectedText());
    EXPECT_TRUE(label(window)->text().endsWith(QStringLiteral("\u00B7 0 samples out of range")));
    EXPECT_NE(label(window)->palette().color(QPalette::WindowText), kClipRed);

    started.program().gainKnobScrolled(0);
    EXPECT_EQ(label(window)->text(), QString::fromUtf8(kNoRunAtGainZero.data(), kNoRunAtGainZero.size()));
    EXPECT_FALSE(button(window)->isEnabled());
}

}  // namespace
}  // namespace velmora::test
