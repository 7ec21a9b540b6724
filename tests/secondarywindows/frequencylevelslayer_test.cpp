// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum under the monitor's response: switched off (the default) the
// plot is exactly as without it; switched on from the window's context menu
// it shows through the black background while the red area and the grid
// stay over it.
#include <QAction>
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include "frequencylevelslayer.h"
#include "qtdc.h"
#include "windowskit.h"

namespace velmora::test {
namespace {

// Falling from -10 dBFS at 0 Hz to -50 dBFS at the top: on the plot it
// starts above the top edge and ends well below the 0 dB row.
spectrum::Spectrum fallingSpectrum() {
    spectrum::Spectrum s{44100, 8192, std::vector<double>(4097)};
    for (std::size_t k = 0; k < s.levels.size(); ++k)
        s.levels[k] = 6.0 - 40.0 * static_cast<double>(k) / 4096.0;  // high on the dBFS scale
    return s;
}

class SpectrumLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        monitor = session.openMonitor();
        session.program().gainKnobScrolled(12);  // a boost: red rises above 0 dB somewhere
        layer = monitor->spectrumLayer();
        ASSERT_NE(layer, nullptr);
    }
    void TearDown() override { monitor->close(); }

    QImage picture() { return monitor->plotArea()->grab().toImage(); }
    QAction *showSpectrum() { return control<QAction>(*monitor, "showSpectrum"); }

    Session session;
    frmMonitor *monitor = nullptr;
    SpectrumLayer *layer = nullptr;
};

TEST_F(SpectrumLayerTest, SwitchedOffThePlotIsPixelForPixelAsWithoutTheLayer) {
    EXPECT_FALSE(layer->isShown()) << "off by default";
    ASSERT_NE(showSpectrum(), nullptr);
    EXPECT_FALSE(showSpectrum()->isChecked());
    layer->setLongTerm(fallingSpectrum());
    layer->setShortTerm(fallingSpectrum());
    const QImage withLayerOff = picture();

    delete layer;  // the plot area as it was before there was a layer
    EXPECT_EQ(withLayerOff, picture());
    EXPECT_EQ(withLayerOff
                  .copy(PictureBox::kBorder,
                        PictureBox::kBorder,
                        monitor->plotArea()->canvas().width(),
                        monitor->plotArea()->canvas().height())
                  .convertToFormat(QImage::Format_RGB32),
              monitor->plotArea()->canvas().convertToFormat(QImage::Format_RGB32));
}

TEST_F(SpectrumLayerTest, SwitchedOnItShowsThroughTheBlackAreaOnly) {
    const QImage off = picture();
    layer->setLongTerm(fallingSpectrum());
    showSpectrum()->trigger();  // the context menu's entry
    EXPECT_TRUE(layer->isShown());
    const QImage on = picture();
    ASSERT_EQ(on.size(), off.size());

    const QColor line = SpectrumLayer::kLongTermLine;
    int filled = 0;
    for (int y = 0; y < on.height(); ++y) {
        for (int x = 0; x < on.width(); ++x) {
            const QColor before = off.pixelColor(x, y), after = on.pixelColor(x, y);
            if (after == before || after == line) continue;
            // Only the black background lets the fill through: the red
            // area, its edge and the grid lines lie over it.
            ASSERT_EQ(before, QColor(Qt::black)) << x << "," << y;
            ++filled;
        }
    }
    EXPECT_GT(filled, on.width() * on.height() / 10);

    layer->setShown(false);  // as by the menu again
    EXPECT_FALSE(showSpectrum()->isChecked());
    EXPECT_EQ(picture(), off);
}

TEST_F(SpectrumLayerTest, TheSwitchLivesInTheWindowsContextMenu) {
    EXPECT_EQ(monitor->contextMenuPolicy(), Qt::ActionsContextMenu);
    ASSERT_NE(showSpectrum(), nullptr);
    EXPECT_TRUE(monitor->actions().contains(showSpectrum()));
    EXPECT_EQ(showSpectrum()->text(), QStringLiteral("Show spectrum"));
    EXPECT_TRUE(showSpectrum()->isCheckable());
    int told = 0;
    QObject::connect(layer, &SpectrumLayer::shownChanged, [&](bool shown) { told += shown ? 1 : -10; });
    showSpectrum()->setChecked(true);
    showSpectrum()->setChecked(true);
    EXPECT_EQ(told, 1) << "once per change, for the program to keep";
    EXPECT_EQ(layer->geometry(),
              QRect(QPoint(PictureBox::kBorder, PictureBox::kBorder), monitor->plotArea()->innerSize()));
}

bool showsLongTermLine(const QImage &picture) {
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixelColor(x, y) == SpectrumLayer::kLongTermLine) return true;
    return false;
}

// The program keeps the switch: a monitor opened with it on shows the layer
// with the file's spectrum (analysed in the background), and switching it off
// from the menu holds for the next monitor.
TEST(SpectrumSwitch, AMonitorOpensWithTheSwitchAsTheProgramKeepsIt) {
    Session session(44100, 20000);
    session.program().spectrumSwitched(true);
    frmMonitor *monitor = session.openMonitor();
    EXPECT_TRUE(monitor->spectrumLayer()->isShown());
    QAction *entry = control<QAction>(*monitor, "showSpectrum");
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isChecked());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return showsLongTermLine(monitor->plotArea()->grab().toImage()); }, 20000))
        << "the spectrum reaches the layer through the event loop";

    entry->trigger();
    EXPECT_FALSE(session.program().spectrumShown());
    monitor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    monitor = session.openMonitor();
    EXPECT_FALSE(monitor->spectrumLayer()->isShown());
    EXPECT_FALSE(control<QAction>(*monitor, "showSpectrum")->isChecked());
    monitor->close();
}

}  // namespace
}  // namespace velmora::test
