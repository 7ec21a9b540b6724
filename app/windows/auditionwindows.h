// SPDX-License-Identifier: GPL-3.0-or-later
// auditionwindows.h - the live audition on the windows: the "Audition"
// window, its sound output and its refresh timers, the ways to open it
// (the tool window's context menu, Ctrl+L in every window of the program,
// the help page's link) and B for bypass in the equaliser window.
//
// The program's AuditionControl tells this object what to show; the
// window's signals go to it. While something moves in the window (playing,
// and after it until the meters' peak marks and clip lamps have gone out) a
// timer at about 25 Hz has the position, the playing state and the meters
// refreshed; while playing with the monitor's spectrum shown, a second one
// at the screen's rate the monitor's line of what is heard. Paused, the window shows its last state and no
// timer runs.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

#include "frmaudition.h"
#include "session/auditioncontrol.h"

class AuditionOutput;
class QAction;
class QWidget;
class QtUserInterface;

namespace velmora {
class Program;
}

class AuditionWindows : public QObject, public velmora::AuditionView {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 40;

    // `tool` carries the context menu entry and the program-wide Ctrl+L;
    // `equaliser` gets B. All outlive this object.
    AuditionWindows(velmora::Program &program, QtUserInterface &ui, QWidget &tool, QWidget &equaliser);
    ~AuditionWindows() override;

    void open();   // shows the window (at its saved place the first time), in front
    void close();  // at the end
    frmAudition *window() const { return window_; }  // null until first opened
    QAction *openAction() const { return openAction_; }

    // velmora::AuditionView
    bool startOutput(velmora::audition::AuditionStream &stream) override;
    void stopOutput() override;
    void showLength(std::int64_t frames, std::int32_t sampleRate, int channels) override;
    void showPosition(std::int64_t frame) override;
    void showPlaying(bool playing) override;
    void showMeters(const velmora::audition::Meters &meters) override;
    void showSoundOutput(bool available) override;
    void showBypass(bool on) override;
    void showSpectrumSwitch(bool shown) override;
    void showHeardSpectrum(const velmora::spectrum::Spectrum &spectrum) override;
    std::optional<velmora::TwipsPoint> auditionWindowPosition() override;

private:
    void createWindow();
    void placeWindow();
    QList<QRect> otherWindows() const;
    void windowClosed();
    void toggleBypass();
    void refreshWhileMoving();
    void startRefreshing();
    void startHeardSpectrum();

    velmora::Program &program_;
    QtUserInterface &ui_;
    QWidget &tool_;
    QWidget &equaliser_;  // the audition opens below it on a narrow screen
    QPointer<frmAudition> window_;
    std::unique_ptr<AuditionOutput> output_;
    QAction *openAction_ = nullptr;
    QTimer refresh_;
    QTimer heard_;
    bool shown_ = false;  // the window has been on the screen
};
