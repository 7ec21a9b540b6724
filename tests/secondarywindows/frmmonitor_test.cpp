// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor window: its labels for each sample rate and axis, the plot's
// colours and size, and when the plot is drawn anew.
#include <array>
#include <ostream>
#include <string>

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include "panel3d.h"
#include "qtdc.h"
#include "rowname.h"
#include "windowskit.h"

namespace velmora::test {
namespace {

using Labels = std::array<const char *, 11>;

// The tests open the monitor through a Session and compare its labels, geometry and canvas with
// expected values. The label cases are data rows run by one parameterised test, while the plot
// tests share a fixture and judge the curve by counting red pixels in two canvas rows. Label
// indices 0 to 10 belong to the frequency axis and 13 to 19 to the gain axis. Counters in
// session.ui tell whether a change of a knob led to a redraw.
struct LabelCase {
    const char *name;
    std::int32_t sampleRate;
    bool logAxis;
    Labels expected;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of LabelCase. Failures then show the row's name instead of its bytes.
void PrintTo(const LabelCase &row, std::ostream *out) {
    *out << row.name;
}

// On the linear axis label i stands for i tenths of the top frequency; on the log axis label 9 is
// half the top and each label before it halves again. The top is half the sample rate, limited to
// 20000 Hz. At 22050 the top is 11025, so log label 9 is 5512.5 ("5.5K"), log label 1 is 11025 /
// 512 = 21.5 (" 22"), and linear label 9 is 9922.5 ("9.9").
const LabelCase kLabelCases[] = {
    {"log_44100",
     44100,
     true,
     {"0", " 39", " 78", " 156", " 312", " 625", "1.3K", "2.5K", "5.0K", "10.0K", "Hz"}},
    {"linear_44100", 44100, false, {"0", "2", "4", "6", "8", "10", "12", "14", "16", "18", "KHz"}},
    {"log_22050",
     22050,
     true,
     {"0", " 22", " 43", " 86", " 172", " 345", " 689", "1.4K", "2.8K", "5.5K", "Hz"}},
    {"linear_22050",
     22050,
     false,
     {"0", "1.1", "2.2", "3.3", "4.4", "5.5", "6.6", "7.7", "8.8", "9.9", "KHz"}},
    // Half of 40000 is not above 20000: the computed branch of the linear axis.
    {"log_40000",
     40000,
     true,
     {"0", " 39", " 78", " 156", " 312", " 625", "1.3K", "2.5K", "5.0K", "10.0K", "Hz"}},
    {"linear_40000",
     40000,
     false,
     {"0", "2.0", "4.0", "6.0", "8.0", "10.0", "12.0", "14.0", "16.0", "18.0", "KHz"}},
    // A grid line at exactly 1000 Hz; 62.5 rounds to the even 62.
    {"log_32000",
     32000,
     true,
     {"0", " 31", " 62", " 125", " 250", " 500", "1.0K", "2.0K", "4.0K", "8.0K", "Hz"}},
    {"linear_32000",
     32000,
     false,
     {"0", "1.6", "3.2", "4.8", "6.4", "8.0", "9.6", "11.2", "12.8", "14.4", "KHz"}},
};

class MonitorLabels : public ::testing::TestWithParam<LabelCase> {};

TEST_P(MonitorLabels, ActivationWritesTheAxisLabels) {
    const LabelCase &row = GetParam();
    Session session(row.sampleRate);
    // The axis mode is set before the window opens, because activation writes the labels for the
    // mode then in force.
    session.program().setLogMode(row.logAxis);
    frmMonitor *monitor = session.openMonitor();

    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(monitor->label(i)->text().toStdString(), row.expected[static_cast<std::size_t>(i)])
            << "SSPanel2(" << i << ")";
    }
    // In index order, from label 13 at the bottom of the plot to label 19 at the top.
    const std::array<const char *, 7> gain{"-24", "-12", "-3", "0", "+3", "+12", "+24"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(monitor->label(13 + i)->text().toStdString(), gain[static_cast<std::size_t>(i)])
            << "SSPanel2(" << 13 + i << ")";
    }
    monitor->close();
}

// The last argument makes a test name from each row. GoogleTest needs these names to be unique and
// without blanks or punctuation, so new rows should be named like the present ones.
INSTANTIATE_TEST_SUITE_P(SampleRates, MonitorLabels, ::testing::ValuesIn(kLabelCases), RowName{});

TEST(MonitorWindow, LabelsStandAtTheirGridLinesAndDecibels) {
    Session session;
    frmMonitor *monitor = session.openMonitor();
    EXPECT_EQ(monitor->windowTitle(), QStringLiteral("Monitor"));
    EXPECT_EQ(monitor->size(), QSize(385, 281));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    EXPECT_EQ(monitor->minimumSize(), monitor->maximumSize());
    const QRect plot = monitor->plotArea()->geometry();
    EXPECT_EQ(plot, QRect(32, 16, 329, 233));
    // The label numbering has a gap here, and label() answers null for it, so loops must skip 11
    // and 12.
    EXPECT_EQ(monitor->label(11), nullptr);
    EXPECT_EQ(monitor->label(12), nullptr);

    // Labels 1 ... 9 centred under the vertical grid lines at tenths of the inner width.
    const int innerWidth = monitor->plotArea()->innerSize().width();
    for (int i = 1; i <= 9; ++i) {
        const QRect place = monitor->label(i)->geometry();
        const double centre = place.x() + place.width() / 2.0;
        // Plot and labels share one parent, so their coordinates compare directly. In the stored
        // layout label 5 has its centre at 177 + 39 / 2 = 196.5, and the plot's middle is 32 + 329
        // / 2 = 196.5.
        const int gridLine = plot.x() + PictureBox::kBorder + static_cast<int>(innerWidth * 0.1 * i);
        EXPECT_NEAR(centre, gridLine, 2.0) << "SSPanel2(" << i << ")";
        EXPECT_GT(place.top(), plot.bottom()) << "below the plot";
    }
    // Gain labels centred within 40 twips of their decibel value on the
    // plot's linear +24 (top edge) ... -24 dB (bottom edge) scale.
    const std::array<int, 7> decibels{-24, -12, -3, 0, 3, 12, 24};
    for (int i = 0; i < 7; ++i) {
        const QRect place = monitor->label(13 + i)->geometry();
        const double centreTwips = (place.y() + place.height() / 2.0) * 15;
        // At 15 twips a pixel, 0 dB lies at 16 * 15 + 233 * 15 * 24 / 48 = 1987.5. Its label, 17
        // high at y 125, has its centre at 133.5 * 15 = 2002.5, which is 15 twips off.
        const double wanted =
            plot.y() * 15 + plot.height() * 15 * (24 - decibels[static_cast<std::size_t>(i)]) / 48.0;
        EXPECT_NEAR(centreTwips, wanted, 40.0) << "SSPanel2(" << 13 + i << ")";
        EXPECT_LT(place.right(), plot.left()) << "left of the plot";
    }
    monitor->close();
}

// Rows of the canvas around the 0 dB row, clear of the grid lines.
struct PlotRows {
    int above;
    int below;
};

// On the 48 dB scale these rows lie at +4.8 and -4.8 dB, so a boost or cut of 12 dB can cross them
// while a flat response cannot.
PlotRows rowsBeside(const QImage &canvas) {
    return {canvas.height() * 40 / 100, canvas.height() * 60 / 100};
}

int redPixelsInRow(const QImage &canvas, int row) {
    int count = 0;
    for (int x = 0; x < canvas.width(); ++x) {
        // Only pure red counts; a pixel blended with another colour is left out.
        if (canvas.pixelColor(x, row) == QColor(Qt::red)) {
            ++count;
        }
    }
    return count;
}

class MonitorPlot : public ::testing::Test {
protected:
    Session session;

    // Needs an open monitor, as session.ui.monitor is null after closing. The reference follows
    // the live canvas, so a test that wants an earlier picture must copy it.
    const QImage &canvas() { return session.ui.monitor->plotArea()->canvas(); }
};

TEST_F(MonitorPlot, FirstShowDrawsAFlatResponseRedBelowBlackAbove) {
    frmMonitor *monitor = session.openMonitor();
    EXPECT_EQ(canvas().size(), monitor->plotArea()->innerSize());
    const PlotRows rows = rowsBeside(canvas());
    EXPECT_EQ(redPixelsInRow(canvas(), rows.above), 0);
    // Red everywhere below except the nine vertical grid lines.
    EXPECT_EQ(redPixelsInRow(canvas(), rows.below), canvas().width() - 9);
    monitor->close();
}

TEST_F(MonitorPlot, GainChangeRedrawsFrequencyChangeAtGainZeroDoesNot) {
    session.openMonitor();
    // A copy, because the canvas behind the reference changes with the next redraw.
    const QImage flat = canvas().copy();
    const int redrawsBefore = session.ui.redraws;

    // At gain 0 the response is flat whatever the frequency and band width, so neither knob gives
    // the plot anything new to show.
    session.program().frequencyKnobScrolled(60);
    session.program().bandWidthKnobScrolled(40);
    EXPECT_EQ(session.ui.redraws, redrawsBefore);
    EXPECT_EQ(canvas(), flat);

    session.program().gainKnobScrolled(12);
    EXPECT_EQ(session.ui.redraws, redrawsBefore + 1);
    const PlotRows rows = rowsBeside(canvas());
    EXPECT_GT(redPixelsInRow(canvas(), rows.above), 0) << "a boost rises above 0 dB";

    session.program().gainKnobScrolled(-12);
    EXPECT_EQ(session.ui.redraws, redrawsBefore + 2);
    EXPECT_EQ(redPixelsInRow(canvas(), rows.above), 0);
    EXPECT_LT(redPixelsInRow(canvas(), rows.below), canvas().width() - 9) << "a cut dips below 0 dB";
    session.ui.monitor->close();
}

TEST_F(MonitorPlot, ClosedMonitorDrawsNothingAndReopensWhereItWasWithTheCurrentResponse) {
    frmMonitor *first = session.openMonitor();
    first->move(150, 90);
    QCoreApplication::processEvents();
    // Read back instead of assuming 150 and 90, since a window system may place the window
    // elsewhere.
    const QPoint where = first->pos();
    first->close();
    QCoreApplication::processEvents();

    EXPECT_TRUE(session.ui.monitor.isNull()) << "the window is deleted when closed";
    const TwipsPoint kept = session.program().savedPosition(WindowId::monitor);
    // Positions are kept in twips, 15 to a pixel: a left edge at 150 is stored as 2250.
    EXPECT_EQ(kept.left, where.x() * 15);
    EXPECT_EQ(kept.top, where.y() * 15);

    const int redraws = session.ui.redraws;
    session.program().frequencyKnobScrolled(60);  // a wide band at a few kHz shows clearly
    session.program().bandWidthKnobScrolled(40);
    session.program().gainKnobScrolled(12);
    EXPECT_EQ(session.ui.redraws, redraws);

    frmMonitor *second = session.openMonitor();
    EXPECT_EQ(second->pos(), where);
    EXPECT_GT(redPixelsInRow(canvas(), rowsBeside(canvas()).above), 0) << "the boost, drawn at once";
    second->close();
}

}  // namespace
}  // namespace velmora::test
