// SPDX-License-Identifier: GPL-3.0-or-later
// analysislayer.h - the sound's spectrum under the monitor's response: a
// layer over the plot area's canvas that lets the spectrum show through the
// plot's black background, and the "Show spectrum" switch of the window's
// context menu.
//
// The response stays as the plot library draws it: the canvas is never
// touched. The long-term spectrum is a translucent fill that only the black
// area above the curve lets through (the red area and the grid lie over it),
// with its outline as a thin line across the whole plot so that the part
// behind the red area stays readable; the short-term spectrum of live
// listening is a second line. Hidden, the layer paints nothing, so the plot
// looks exactly as without it. Passive: setters store and update().
#pragma once

#include <QColor>
#include <QWidget>

#include "frequencyanalysis.h"

class PictureBox;
class QAction;

class SpectrumLayer : public QWidget {
    Q_OBJECT
public:
    static inline const QColor kFillColour{70, 130, 180, 110};
    static inline const QColor kLongTermLine{255, 200, 0};
    static inline const QColor kShortTermLine{0, 230, 230};

    // A child of the plot area over its inner part; hidden until switched on.
    explicit SpectrumLayer(PictureBox &plot);

    // The whole file's spectrum; its peak sets the level of the 0 dB row.
    void setLongTerm(velmora::spectrum::Spectrum spectrum);
    // A block being played, drawn on the long-term spectrum's levels when
    // there is one, else on its own.
    void setShortTerm(velmora::spectrum::Spectrum spectrum);
    void clearShortTerm();
    void clear();  // both, as when another file opens
    void setLogarithmic(bool logarithmic);

    void setShown(bool shown);
    [[nodiscard]] bool isShown() const { return !isHidden(); }

signals:
    void shownChanged(bool shown);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followPlot();
    double reference(const velmora::spectrum::Spectrum &drawn) const;

    PictureBox &plot_;
    velmora::spectrum::Spectrum longTerm_;
    velmora::spectrum::Spectrum shortTerm_;
    bool logarithmic_ = true;
};

// Adds the checkable "Show spectrum" entry to the window's context menu
// (right-click anywhere on it), tied to the layer both ways.
QAction *addSpectrumSwitch(QWidget &window, SpectrumLayer &layer);
