// SPDX-License-Identifier: GPL-3.0-or-later
// playerstrip.h - the tool window's media player: a strip of four buttons
// (back to start, play, pause, stop) that plays the version on show,
// unfiltered, through the audition's own sound output.
//
// The program binds it to one sound file at a time (open), makes it release
// the file (close) before the file is deleted or replaced, and stops it. The
// buttons act on the player by themselves and enable themselves by its
// state. Play is heard at once from where the player stands (the start, or
// where it was paused): the sound output opens on the press and is let go on
// stop and at the end, so nothing runs while the player stands. It shows
// playing only while the output plays. A machine without a sound device, or
// a file the output cannot play (other than 16-bit samples, mono or stereo),
// plays nothing and says nothing: no player errors reach the user.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include <memory>

class AuditionOutput;
class QPushButton;
class QTimer;

namespace velmora::audition {
class AuditionStream;
}

class PlayerStrip : public QWidget {
    Q_OBJECT
public:
    explicit PlayerStrip(QWidget *parent = nullptr);
    ~PlayerStrip() override;

    bool holdsFile() const { return !file_.isEmpty(); }
    QString file() const { return file_; }
    void open(const QString &path);  // "Open" on the file name
    void close();                    // "Close": release the file
    void stop();                     // "Stop"
    void rewind();                   // "Prev": back to the start
    bool playing() const { return state_ == State::playing; }

    QPushButton *backButton() const { return back_; }
    QPushButton *playButton() const { return play_; }
    QPushButton *pauseButton() const { return pause_; }
    QPushButton *stopButton() const { return stop_; }

private:
    enum class State { stopped, playing, paused };

    void play();
    void pause();
    void outputLost();
    void watchTheEnd();
    void releaseOutput();
    void updateButtons();

    QPushButton *back_ = nullptr;
    QPushButton *play_ = nullptr;
    QPushButton *pause_ = nullptr;
    QPushButton *stop_ = nullptr;
    QTimer *endWatch_ = nullptr;
    QElapsedTimer playedOut_;  // since the stream reached the end; invalid before
    std::unique_ptr<velmora::audition::AuditionStream> stream_;
    std::unique_ptr<AuditionOutput> output_;  // made on the first play, pulls stream_
    State state_ = State::stopped;
    QString file_;
};
