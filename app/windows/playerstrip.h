// SPDX-License-Identifier: GPL-3.0-or-later
// playerstrip.h - the tool window's media player: a strip of four buttons
// (back to start, play, pause, stop) over QMediaPlayer and QAudioOutput.
//
// The program binds it to one sound file at a time (open), makes it release
// the file (close) before the file is deleted or replaced, and stops it. The
// buttons act on the player by themselves and enable themselves by its
// state. A machine without a sound device plays nothing and says nothing:
// no player errors reach the user.
#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QAudioOutput;
class QMediaPlayer;
class QPushButton;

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
    bool playing() const;

    QPushButton *backButton() const { return back_; }
    QPushButton *playButton() const { return play_; }
    QPushButton *pauseButton() const { return pause_; }
    QPushButton *stopButton() const { return stop_; }

private:
    void play();
    void pause();
    void ensurePlayer();
    void updateButtons();

    QPushButton *back_ = nullptr;
    QPushButton *play_ = nullptr;
    QPushButton *pause_ = nullptr;
    QPushButton *stop_ = nullptr;
    QMediaPlayer *player_ = nullptr;
    QAudioOutput *output_ = nullptr;
    QString file_;
};
