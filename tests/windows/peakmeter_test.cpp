// SPDX-License-Identifier: GPL-3.0-or-later
// The audition window's meters: the highest peak held for a moment, a dB
// scale under them that agrees with the bars, and bars that widen with the
// window; and the output's rate beside them.
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QTest>

#include <gtest/gtest.h>

#include "frmaudition.h"
#include "peakmeter.h"

namespace {

TEST(PeakMeter, HoldsTheHighestPeakForAMomentThenFollows) {
    PeakMeter meter;
    meter.setPeak(0.5f, 0);
    meter.setPeak(0.1f, 1000);
    EXPECT_FLOAT_EQ(meter.peak(), 0.1f);
    EXPECT_FLOAT_EQ(meter.heldPeak(), 0.5f) << "held within its moment";
    meter.setPeak(0.2f, PeakMeter::kHoldMs);
    EXPECT_FLOAT_EQ(meter.heldPeak(), 0.2f) << "the moment over: the mark falls to the peak";
    meter.setPeak(0.9f, PeakMeter::kHoldMs + 10);
    EXPECT_FLOAT_EQ(meter.heldPeak(), 0.9f) << "a higher peak takes the mark at once";
}

TEST(PeakMeter, TheScaleRunsFromMinus60ToFullScaleAcrossTheBar) {
    EXPECT_EQ(PeakMeter::xOfDecibels(-60.0, 240), 0);
    EXPECT_EQ(PeakMeter::xOfDecibels(-30.0, 240), 120);
    EXPECT_EQ(PeakMeter::xOfDecibels(0.0, 240), 240);
    EXPECT_EQ(PeakMeter::xOfDecibels(-90.0, 240), 0);
    EXPECT_EQ(PeakMeter::xOfDecibels(6.0, 240), 240);
}

TEST(PeakMeter, TheMetersAndTheirScaleWidenWithTheAuditionWindow) {
    frmAudition window;
    window.show();
    window.layout()->activate();
    auto *meter = window.findChild<PeakMeter *>(QStringLiteral("peakMeter0"));
    auto *scale = window.findChild<MeterScale *>(QStringLiteral("meterScale"));
    ASSERT_NE(meter, nullptr);
    ASSERT_NE(scale, nullptr);
    const int narrow = meter->width();
    window.resize(window.width() + 300, window.height());
    window.layout()->activate();
    EXPECT_GE(meter->width(), narrow + 250);
    EXPECT_EQ(scale->width(), meter->width()) << "the scale lies under the bar it reads";
    EXPECT_EQ(scale->x(), meter->x());
}

// The samples heard are the run's only where the output runs at the file's
// rate: the window says which rate it runs at, and when the server resamples.
TEST(AuditionOutputRate, SaysTheOutputsRateAndWhenTheServerResamples) {
    EXPECT_EQ(frmAudition::outputRateText(44100, 44100), QStringLiteral("Output 44100 Hz"));
    EXPECT_EQ(frmAudition::outputRateText(44100, 48000),
              QStringLiteral("Output 48000 Hz: the file's 44100 Hz resampled by the sound server"));
    EXPECT_TRUE(frmAudition::outputRateText(44100, 0).isEmpty()) << "no output, nothing to tell";

    frmAudition window;
    window.show();
    auto *label = window.findChild<QLabel *>(QStringLiteral("outputRateLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->isVisible());
    window.setOutputRate(44100, 48000);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), frmAudition::outputRateText(44100, 48000));
    window.setOutputRate(44100, 0);
    EXPECT_FALSE(label->isVisible());
}

}  // namespace
