// SPDX-License-Identifier: GPL-3.0-or-later
// auditionoutput.h - the sound output of live listening: a playback stream on
// the desktop's sound server (pulseoutput.h) that renders the audition stream
// when the server asks for more.
//
// The server's client library renders on a thread of its own, so that a busy
// window thread never starves it, and only as often as the server asks:
// half a buffer at a time. start() opens the output on the stream's format
// (16-bit, its channels and rate) with a short buffer, so that a change is
// heard soon. Without a sound server or an output on it, start() returns
// false and noSoundOutput() is emitted; nothing else reaches the user.
// Underruns are counted from the server's underflows and the stream's own
// shortfalls; underrun() reaches this object's thread queued. An output the
// server ends while it is open (the server went away, or dropped the stream)
// is lost: running() turns false and lost() reaches this object's thread
// queued; start() may open it again.
//
// Paused, the output rests: once the server holds only silence the stream is
// corked and nothing renders, as soon as the stream has taken in what was
// asked of it. Whatever is asked of the stream (play, a seek, a new section)
// wakes it.
#pragma once

#include <QObject>

#include <chrono>
#include <memory>

namespace velmora::audition {
class AuditionStream;
}

class PulseOutput;

class AuditionOutput : public QObject {
    Q_OBJECT
public:
    explicit AuditionOutput(velmora::audition::AuditionStream &stream, QObject *parent = nullptr);
    ~AuditionOutput() override;

    // Whether the desktop's sound server answers with a default output now.
    [[nodiscard]] static bool hasDevice();

    // Opens the default output for the stream as it is now open and starts
    // playing it; false when there is no sound output.
    [[nodiscard]] bool start(int bufferMs = 30);
    // Holds the output still with what it holds; resume() plays on from there.
    void suspend();
    void resume();
    void stop();  // releases the output; the stream may be opened anew after
    // Renders nothing for `duration`, as on a machine too busy to run the
    // output: what a sink that runs dry sounds like, and how it is counted.
    void stall(std::chrono::milliseconds duration);

    [[nodiscard]] bool running() const;
    // Corked, with all that was asked taken in, while the stream is paused.
    [[nodiscard]] bool resting() const;
    [[nodiscard]] int underruns() const;
    // The server's buffer, as the server granted it.
    [[nodiscard]] int bufferMs() const;

signals:
    void noSoundOutput();
    void underrun();
    void lost();

private:
    velmora::audition::AuditionStream &stream_;
    std::unique_ptr<PulseOutput> output_;
};
