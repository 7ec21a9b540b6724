// SPDX-License-Identifier: GPL-3.0-or-later
// frmmonitor.h - the monitor window: the section's response plot with its
// gain labels at the left and frequency labels below.
//
// The plot is drawn by the program (Program::updateMonitor) into the picture
// area Picture1, with the area's red pen and solid red brush selected; the
// window only supplies the surface, the labels and the moments of drawing:
// every repaint of the area draws it anew, every activation writes the gain
// labels and tells the program, which gives it the frequency labels, and
// closing tells the program where the window stood. The spectrum layer under
// the plot is filled and switched by the program; the window's "Show
// spectrum" entry tells the program when the user switches it.
#pragma once

#include <array>
#include <string>

#include <QWidget>

class CaptionPanel;
class Panel3D;
class PictureBox;
class SpectrumLayer;

namespace velmora {
class Program;
}

class frmMonitor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidthTwips = 5775;  // the client area
    static constexpr int kHeightTwips = 4215;
    explicit frmMonitor(velmora::Program &program, QWidget *parent = nullptr);

    void redraw();  // UpdateMonitor into the plot area now
    // SSPanel2(0) ... (10), from the plot's left edge to the unit.
    void showFrequencyLabels(const std::array<std::string, 11> &texts);

    // SSPanel2 of the control array, 0 to 10 (frequency) or 13 to 19 (gain);
    // null for the missing 11 and 12 and outside the array.
    CaptionPanel *label(int index) const;
    PictureBox *plotArea() const { return Picture1_; }
    SpectrumLayer *spectrumLayer() const { return spectrum_; }  // under the response, off by default

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    static constexpr int kFirstGainLabel = 13;
    void createFrequencyLabels();
    void createGainLabels();
    void writeGainLabels();

    velmora::Program &program_;
    Panel3D *SSPanel1_ = nullptr;
    PictureBox *Picture1_ = nullptr;
    SpectrumLayer *spectrum_ = nullptr;
    std::array<CaptionPanel *, 11> frequencyLabels_{};
    std::array<CaptionPanel *, 7> gainLabels_{};  // SSPanel2(13) at the bottom ... (19) at the top
};
