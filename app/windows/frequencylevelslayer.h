// SPDX-License-Identifier: GPL-3.0-or-later
// frequencylevelslayer.h - the sound's spectrum under the monitor's response: a
// layer over the plot area's canvas that lets the spectrum show through the
// plot's black background, and the "Show spectrum" switch of the window's
// context menu.
//
// The response stays as the plot library draws it: the canvas is never
// touched. The long-term spectrum of the file is a translucent fill that only
// the black area above the curve lets through (the red area and the grid lie
// over it), with its outline as a thin line across the whole plot so that the
// part behind the red area stays readable; the long-term spectrum after the
// section (what a run would write) and the short-term spectrum of live
// listening are two more lines, a small legend names them, and a scale in
// dBFS beside the plot's right edge says what their rows mean. Hidden, the
// layer and its scale paint nothing, so the window looks exactly as without
// them. Passive: setters store and update().
#pragma once

#include <QColor>
#include <QPainter>
#include <QWidget>

#include "analysis/frequencylevels.h"

class PictureBox;
class QAction;

class SpectrumLayer : public QWidget {
    Q_OBJECT
public:
    static inline const QColor kFillColour{70, 130, 180, 110};
    static inline const QColor kLongTermLine{255, 200, 0};
    static inline const QColor kShortTermLine{0, 230, 230};
    static inline const QColor kAfterLine{255, 90, 255};

    // A child of the plot area over its inner part; hidden until switched on.
    explicit SpectrumLayer(PictureBox &plot);

    // The whole file's spectrum ("file"), and what a run at the settings
    // would write ("after"); both on the dBFS scale.
    void setLongTerm(velmora::spectrum::Spectrum spectrum);
    void setAfter(velmora::spectrum::Spectrum spectrum);
    // A block being played ("heard").
    void setShortTerm(velmora::spectrum::Spectrum spectrum);
    void clearShortTerm();
    void clear();  // all three, as when another file opens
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
    void drawLine(QPainter &painter, const velmora::spectrum::Spectrum &spectrum, const QColor &colour) const;
    void drawLegend(QPainter &painter) const;

    PictureBox &plot_;
    velmora::spectrum::Spectrum longTerm_;
    velmora::spectrum::Spectrum after_;
    velmora::spectrum::Spectrum shortTerm_;
    bool logarithmic_ = true;
};

// The spectrum's dBFS scale, in the window's margin right of the plot area,
// shown while the layer is.
class SpectrumScale : public QWidget {
    Q_OBJECT
public:
    // A child of `plot`'s parent, beside `plot` up to the parent's right edge.
    SpectrumScale(PictureBox &plot, SpectrumLayer &layer);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PictureBox &plot_;
};

// Adds the checkable "Show spectrum" entry to the window's context menu
// (right-click anywhere on it), tied to the layer both ways.
QAction *addSpectrumSwitch(QWidget &window, SpectrumLayer &layer);
