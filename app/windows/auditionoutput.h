// SPDX-License-Identifier: GPL-3.0-or-later
// auditionoutput.h - the sound output of live listening: a QAudioSink on the
// desktop's default output that pulls the audition stream.
//
// The sink runs on a thread of its own, so that a busy window thread never
// starves it; the stream's render() is called there, every few milliseconds,
// for as much as the sink's buffer has room for. start() opens the
// output on the stream's format (16-bit, its channels and rate) with a short
// buffer, so that a change is heard soon. Without a device or sound server,
// start() returns false and noSoundOutput() is emitted; nothing else
// reaches the user. Underruns are counted from the sink's state changes and
// the stream's own shortfalls.
//
// Paused, the output rests: once the sink holds only silence it is corked
// and the timer stops, as soon as the stream has taken in what was asked of
// it. Whatever is asked of the stream (play, a seek, a new section) wakes it.
#pragma once

#include <QObject>

#include <atomic>
#include <memory>

class QThread;

namespace velmora::audition {
class AuditionStream;
}

class AuditionSinkHost;

class AuditionOutput : public QObject {
    Q_OBJECT
public:
    explicit AuditionOutput(velmora::audition::AuditionStream &stream, QObject *parent = nullptr);
    ~AuditionOutput() override;

    // Whether the desktop offers a default output device now.
    [[nodiscard]] static bool hasDevice();

    // Opens the default output for the stream as it is now open and starts
    // pulling; false when there is no sound output.
    [[nodiscard]] bool start(int bufferMs = 40);
    void suspend();
    void resume();
    void stop();  // releases the device; the stream may be opened anew after

    [[nodiscard]] bool running() const;
    // The sink corked and the timer stopped, while the stream is paused.
    [[nodiscard]] bool resting() const;
    [[nodiscard]] int underruns() const;
    // The sink's buffer, as the output granted it.
    [[nodiscard]] int bufferMs() const;

signals:
    void noSoundOutput();
    void underrun();

private:
    velmora::audition::AuditionStream &stream_;
    std::unique_ptr<QThread> thread_;
    AuditionSinkHost *host_ = nullptr;  // lives on thread_
};
