// SPDX-License-Identifier: GPL-3.0-or-later
// frmaudition.h - the audition window: listen to the version on show with
// the section as it is set, before running it.
//
// Non-modal, like the monitor. Play/pause, back to start, a position slider
// with time and length (mm:ss.t), a "Bypass" toggle with its lamp, a
// "Level match" check box, a peak meter and a clip lamp per channel (the lamp
// holds a second after the last clip), and "No sound output" when there is
// none. Space plays or pauses, Home goes back to the start and B toggles
// bypass while the window is active. Below, what a run at the present
// settings would clip (red where it clips) and "Safe level". The window is told what to show through
// its setters and reports what the user asks for through its signals; it
// neither plays nor reads anything itself.
#pragma once

#include <QElapsedTimer>
#include <QWidget>

#include <array>

#include "audition/cliphold.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class PeakMeter;

namespace velmora::audition {
struct Meters;
}

class frmAudition : public QWidget {
    Q_OBJECT
public:
    explicit frmAudition(QWidget *parent = nullptr);

    void setLength(qint64 frames, int sampleRate, int channels);
    // The rate the sound output runs at, beside the file's: the samples are
    // the run's only where the two agree. 0: no output to tell of.
    void setOutputRate(int fileRate, int outputRate);
    [[nodiscard]] static QString outputRateText(int fileRate, int outputRate);
    void setPosition(qint64 frame);  // ignored while the user drags the slider
    void setPlaying(bool playing);
    void setBypass(bool on);
    void setLevelMatch(bool on);
    void setMeters(const velmora::audition::Meters &meters);
    void setSoundOutput(bool available);
    void setClipForecast(const QString &text, bool clips);
    void setSafeLevelEnabled(bool enabled);
    void setSpectrumShown(bool shown);  // the "Show spectrum" box, without a signal

    [[nodiscard]] bool playing() const { return playing_; }
    // A meter, a peak mark or a clip lamp still shows something that goes
    // out with time: the meters need refreshing though nothing plays.
    [[nodiscard]] bool metersMoving() const;
    [[nodiscard]] bool bypass() const { return bypass_; }

signals:
    void playRequested();
    void pauseRequested();
    void backToStartRequested();
    void seekRequested(qint64 frame);
    void bypassToggled(bool on);
    void levelMatchToggled(bool on);
    void safeLevelRequested();
    void spectrumToggled(bool shown);
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    class PositionSlider;
    class SteadyLayout;

    void createControls();
    void createClipForecast(QLayout *layout);
    void createShortcuts();
    void playOrPause();
    void pressFocusedOrPlay();
    void toggleBypass();
    void showTime(qint64 frame);
    void seekToSlider();
    [[nodiscard]] qint64 frameOfSlider() const;

    QPushButton *backButton_ = nullptr;
    QPushButton *playButton_ = nullptr;
    PositionSlider *positionSlider_ = nullptr;
    QLabel *timeLabel_ = nullptr;
    SteadyLayout *layout_ = nullptr;
    QPushButton *bypassButton_ = nullptr;
    QLabel *bypassLamp_ = nullptr;
    QCheckBox *levelMatchBox_ = nullptr;
    QCheckBox *spectrumBox_ = nullptr;
    std::array<PeakMeter *, 2> meters_{};
    std::array<QLabel *, 2> clipLamps_{};
    std::array<QLabel *, 2> channelLabels_{};
    QLabel *noOutputLabel_ = nullptr;
    QLabel *outputRateLabel_ = nullptr;
    QLabel *clipForecastLabel_ = nullptr;
    QPushButton *safeLevelButton_ = nullptr;

    qint64 frames_ = 0;
    QString lengthText_;       // " / mm:ss.t"
    qint64 shownTenths_ = -1;  // the time on show, in tenths of a second; -1: none
    int rate_ = 44100;
    int channels_ = 2;
    bool playing_ = false;
    bool bypass_ = false;
    std::array<velmora::audition::ClipHold, 2> clipHold_{};
    std::array<bool, 2> clipLit_{};
    QElapsedTimer clock_;
};
