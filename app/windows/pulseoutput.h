// SPDX-License-Identifier: GPL-3.0-or-later
// pulseoutput.h - the audition's sound output on a server that speaks
// PulseAudio's protocol (PulseAudio itself, or PipeWire's pulse server): a
// playback stream whose write callback renders the audition stream, right
// there, for as much as the server asks. The client library's loop thread
// ("audition output", real-time where the system allows) is the one that
// renders; nothing else in the program wakes while it plays.
//
// Contract:
//   - Threads: every member may be called from any thread but the loop's
//     own; the callbacks given run on the loop thread.
//   - start() connects to the default sink on the stream's format (16-bit,
//     its channels and rate) with a buffer of about `bufferMs`, and waits
//     until the server plays it or refuses; false, with nothing left open,
//     when no server or sink answers within a few seconds. The server asks
//     for half a buffer at a time, so the loop wakes some 65 times a second
//     at 30 ms, and a change is heard within about one buffer.
//   - Each time the server ran out of what was written (an underflow),
//     underruns() counts it and onUnderrun runs.
//   - A stream the server ends or drops once it played (the server went
//     away, or killed it) runs onLost once; running() is false from then on,
//     and start() may open the output again.
//   - Paused, the output rests: once all the server holds is silence the
//     stream is corked, and it stays so, taking in what is asked of the
//     audition stream (render() with no frames) until that is quiet(). Any
//     wake() takes that up again, and play uncorks it without the silence.
//   - suspend() holds the stream still with what it holds; resume() plays
//     on from there.
//   - stop(), and the destructor: once they return, no callback runs and the
//     audition stream's render() is not called.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

struct pa_operation;
struct pa_stream;
struct pa_time_event;
struct pa_mainloop_api;
struct timeval;

namespace velmora::audition {
class AuditionStream;
}

class PulseConnection;

class PulseOutput {
public:
    PulseOutput(velmora::audition::AuditionStream &stream, std::function<void()> onUnderrun,
                std::function<void()> onLost = {});
    ~PulseOutput();
    PulseOutput(const PulseOutput &) = delete;
    PulseOutput &operator=(const PulseOutput &) = delete;

    // Whether a server answers and has a default sink.
    [[nodiscard]] static bool serverHasSink();

    [[nodiscard]] bool start(int bufferMs);
    void stop();
    void suspend();
    void resume();
    // Something was asked of the audition stream: a resting output takes it in.
    void wake();
    // Keeps the output's thread from rendering for `duration`, as a machine
    // too busy to run it would: the server runs dry meanwhile.
    void stall(std::chrono::milliseconds duration);

    [[nodiscard]] bool running() const;
    // Corked while the stream is paused, with all that was asked taken in.
    [[nodiscard]] bool resting() const { return resting_.load() && !pending_.load(); }
    [[nodiscard]] int underruns() const { return underruns_.load(); }
    // The buffer the server granted.
    [[nodiscard]] int bufferMs() const { return bufferMs_.load(); }

private:
    // With the lifetime lock held: opens the stream on the connection made,
    // and closes it all again.
    [[nodiscard]] bool open(int bufferMs);
    void release();
    // Loop thread, from the server's callbacks.
    static void onWrite(pa_stream *s, std::size_t bytes, void *self);
    static void onUnderflow(pa_stream *s, void *self);
    static void onStateChanged(pa_stream *s, void *self);
    static void onTiming(pa_stream *s, int success, void *self);
    static void onStep(pa_mainloop_api *api, pa_time_event *e, const struct timeval *tv, void *self);
    void write(std::size_t bytes);
    void timed(bool answered);
    void step();
    void rest();
    void wakeFromRest();
    void cork(bool on);
    // Runs step() on the loop thread after `delayUs`; with the loop's lock held.
    void stepAfter(unsigned long long delayUs);

    velmora::audition::AuditionStream &stream_;
    std::function<void()> onUnderrun_;
    std::function<void()> onLost_;
    mutable std::mutex lifetime_;  // start() and stop() against the rest
    std::unique_ptr<PulseConnection> connection_;
    pa_stream *out_ = nullptr;
    pa_time_event *step_ = nullptr;
    pa_operation *timing_ = nullptr;  // asked whether the sound has played out
    std::size_t frameBytes_ = 2;
    std::size_t bufferBytes_ = 0;  // granted
    std::size_t silentBytes_ = 0;  // written since the stream last played (loop thread)
    std::atomic<bool> resting_{false};
    std::atomic<bool> pending_{false};  // a step is due
    std::atomic<bool> suspended_{false};
    std::atomic<bool> lost_{false};  // the server ended the stream after it played
    std::atomic<int> underruns_{0};
    std::atomic<int> bufferMs_{0};
};
