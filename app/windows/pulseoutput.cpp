// SPDX-License-Identifier: GPL-3.0-or-later
#include "pulseoutput.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <utility>

#include "audition/auditionstream.h"

namespace {
// How long start() waits for the server to answer each step.
constexpr pa_usec_t kAnswerUs = 5 * PA_USEC_PER_SEC;
// While resting, how often what was asked of the stream is taken in until it is quiet.
constexpr pa_usec_t kRestStepUs = 5 * PA_USEC_PER_MSEC;
// Low among real-time priorities: below the sound server's own threads.
constexpr int kRealTimePriority = 5;
// Without real-time scheduling, the nice level a desktop's sound server takes.
constexpr int kRaisedNice = -11;

// The loop's lock, held by a thread other than the loop's own.
class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop *loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock &) = delete;
    LoopLock &operator=(const LoopLock &) = delete;

private:
    pa_threaded_mainloop *loop_;
};

void signalLoop(void *loop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(loop), 0);
}
void contextChanged(pa_context *, void *loop) {
    signalLoop(loop);
}
void streamChanged(pa_stream *, void *loop) {
    signalLoop(loop);
}

void releaseOperation(pa_operation *operation) {
    if (operation != nullptr) pa_operation_unref(operation);
}

// A real-time thread where the system allows one (root, or a real-time
// limit), so that a busy machine does not delay the renders; otherwise a
// raised one, or an ordinary one.
void raisePriority(pa_mainloop_api *, void *) {
    sched_param param{};
    param.sched_priority = kRealTimePriority;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0)
        (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kRaisedNice);
}
}  // namespace

// A connection to the server on a loop thread of its own: made by connect(),
// and on destruction disconnected with the loop thread ended.
class PulseConnection {
public:
    PulseConnection() = default;
    ~PulseConnection() {
        if (loop_ == nullptr) return;
        if (context_ != nullptr) {
            LoopLock lock(loop_);
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
    }
    PulseConnection(const PulseConnection &) = delete;
    PulseConnection &operator=(const PulseConnection &) = delete;

    // Starts the loop thread, named `threadName` and real-time if asked,
    // and connects (never starting a server); false when none answers.
    [[nodiscard]] bool connect(const char *threadName, bool realTime) {
        loop_ = pa_threaded_mainloop_new();
        if (loop_ == nullptr) return false;
        pa_threaded_mainloop_set_name(loop_, threadName);
        if (pa_threaded_mainloop_start(loop_) < 0) return false;
        LoopLock lock(loop_);
        if (realTime) pa_mainloop_api_once(api(), raisePriority, nullptr);
        context_ = pa_context_new(api(), "velmora12");
        if (context_ == nullptr) return false;
        pa_context_set_state_callback(context_, contextChanged, loop_);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
        waitUntil([this] {
            const pa_context_state_t state = pa_context_get_state(context_);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        });
        return pa_context_get_state(context_) == PA_CONTEXT_READY;
    }

    // With the loop's lock held: waits (the lock given up meanwhile) until
    // `done` holds or the server took too long to answer.
    template <typename Done>
    void waitUntil(const Done &done) {
        bool late = false;
        pa_time_event *deadline =
            pa_context_rttime_new(context_, pa_rtclock_now() + kAnswerUs, lateAnswer, &late);
        while (!done() && !late) pa_threaded_mainloop_wait(loop_);
        api()->time_free(deadline);
    }
    void signal() const { signalLoop(loop_); }

    [[nodiscard]] pa_threaded_mainloop *loop() const { return loop_; }
    [[nodiscard]] pa_context *context() const { return context_; }
    [[nodiscard]] pa_mainloop_api *api() const { return pa_threaded_mainloop_get_api(loop_); }

private:
    static void lateAnswer(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *late) {
        *static_cast<bool *>(late) = true;
    }

    pa_threaded_mainloop *loop_ = nullptr;
    pa_context *context_ = nullptr;
};

PulseOutput::PulseOutput(velmora::audition::AuditionStream &stream, std::function<void()> onUnderrun,
                         std::function<void()> onLost)
    : stream_(stream), onUnderrun_(std::move(onUnderrun)), onLost_(std::move(onLost)) {}

PulseOutput::~PulseOutput() {
    stop();
}

bool PulseOutput::serverHasSink() {
    PulseConnection connection;
    if (!connection.connect("audition probe", false)) return false;
    struct Answer {
        PulseConnection *connection;
        bool done = false, found = false;
    } answer{&connection};
    LoopLock lock(connection.loop());
    const auto got = [](pa_context *, const pa_sink_info *info, int eol, void *to) {
        auto *reply = static_cast<Answer *>(to);
        if (eol == 0 && info != nullptr) reply->found = true;
        if (eol == 0) return;
        reply->done = true;
        reply->connection->signal();
    };
    pa_operation *asked =
        pa_context_get_sink_info_by_name(connection.context(), "@DEFAULT_SINK@", got, &answer);
    if (asked == nullptr) return false;
    connection.waitUntil([&] { return answer.done; });
    // Not answered in time: no callback may reach `answer` once this returns.
    pa_operation_cancel(asked);
    pa_operation_unref(asked);
    return answer.found;
}

bool PulseOutput::start(int bufferMs) {
    const std::lock_guard life(lifetime_);
    release();
    if (!stream_.isOpen()) return false;
    auto connection = std::make_unique<PulseConnection>();
    if (!connection->connect("audition output", true)) return false;
    connection_ = std::move(connection);
    const bool playing = open(bufferMs);
    if (!playing) release();
    return playing;
}

bool PulseOutput::open(int bufferMs) {
    LoopLock lock(connection_->loop());
    pa_sample_spec format{};
    format.format = PA_SAMPLE_S16NE;
    format.rate = static_cast<uint32_t>(stream_.sampleRate());
    format.channels = static_cast<uint8_t>(stream_.channels());
    if (pa_sample_spec_valid(&format) == 0) return false;
    frameBytes_ = pa_frame_size(&format);
    // The server asks for half the buffer at a time: a wake every 15 ms at
    // 30 ms, with as much again held meanwhile against a late wake. Without
    // the latency adjusted, the sink's own buffer stays as short as it can
    // be, so that a change is heard within about the buffer (20 to 30 ms
    // measured at 30 ms, through PulseAudio and through PipeWire, which at a
    // 40 ms buffer grants 60 and is heard after 55 to 75 ms).
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.tlength =
        static_cast<uint32_t>(pa_usec_to_bytes(pa_usec_t(bufferMs) * PA_USEC_PER_MSEC, &format));
    attributes.prebuf = static_cast<uint32_t>(-1);
    attributes.minreq = attributes.tlength / 2;
    attributes.fragsize = static_cast<uint32_t>(-1);
    bufferBytes_ = attributes.tlength;
    silentBytes_ = 0;
    resting_ = pending_ = suspended_ = lost_ = false;

    out_ = pa_stream_new(connection_->context(), "Audition", &format, nullptr);
    if (out_ == nullptr) return false;
    step_ = pa_context_rttime_new(connection_->context(), PA_USEC_INVALID, onStep, this);
    pa_stream_set_state_callback(out_, streamChanged, connection_->loop());
    pa_stream_set_write_callback(out_, onWrite, this);
    pa_stream_set_underflow_callback(out_, onUnderflow, this);
    if (pa_stream_connect_playback(out_, nullptr, &attributes, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0)
        return false;
    connection_->waitUntil([this] {
        const pa_stream_state_t state = pa_stream_get_state(out_);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (pa_stream_get_state(out_) != PA_STREAM_READY) return false;
    // From now on an end of the stream is the output lost.
    pa_stream_set_state_callback(out_, onStateChanged, this);
    if (const pa_buffer_attr *granted = pa_stream_get_buffer_attr(out_)) bufferBytes_ = granted->tlength;
    bufferMs_ = static_cast<int>(pa_bytes_to_usec(bufferBytes_, &format) / PA_USEC_PER_MSEC);
    return true;
}

// With the lifetime lock held.
void PulseOutput::release() {
    if (!connection_) return;
    {
        LoopLock lock(connection_->loop());
        if (timing_ != nullptr) pa_operation_cancel(timing_);
        releaseOperation(std::exchange(timing_, nullptr));
        if (step_ != nullptr) connection_->api()->time_free(step_);
        step_ = nullptr;
        if (out_ != nullptr) {
            pa_stream_set_write_callback(out_, nullptr, nullptr);
            pa_stream_set_underflow_callback(out_, nullptr, nullptr);
            pa_stream_set_state_callback(out_, nullptr, nullptr);
            pa_stream_disconnect(out_);
            pa_stream_unref(out_);
        }
        out_ = nullptr;
    }
    connection_.reset();  // the loop thread ended: no callback after this
    resting_ = pending_ = false;
}

void PulseOutput::stop() {
    const std::lock_guard life(lifetime_);
    release();
}

void PulseOutput::suspend() {
    const std::lock_guard life(lifetime_);
    if (out_ == nullptr) return;
    LoopLock lock(connection_->loop());
    suspended_ = true;
    pa_context_rttime_restart(connection_->context(), step_, PA_USEC_INVALID);
    pending_ = false;
    if (!resting_) cork(true);
}

void PulseOutput::resume() {
    const std::lock_guard life(lifetime_);
    if (out_ == nullptr) return;
    LoopLock lock(connection_->loop());
    suspended_ = false;
    if (!resting_) cork(false);
    stepAfter(0);  // writes what the server asked meanwhile
}

void PulseOutput::wake() {
    const std::lock_guard life(lifetime_);
    if (out_ == nullptr) return;
    LoopLock lock(connection_->loop());
    // Not resting, the server's next ask takes it in.
    if (resting_ && !suspended_) stepAfter(0);
}

void PulseOutput::stall(std::chrono::milliseconds duration) {
    const std::lock_guard life(lifetime_);
    if (!connection_) return;
    // The loop thread dispatches only with its lock held.
    LoopLock lock(connection_->loop());
    std::this_thread::sleep_for(duration);
}

bool PulseOutput::running() const {
    const std::lock_guard life(lifetime_);
    return out_ != nullptr && !lost_.load();
}

void PulseOutput::onWrite(pa_stream *, std::size_t bytes, void *self) {
    static_cast<PulseOutput *>(self)->write(bytes);
}

void PulseOutput::onUnderflow(pa_stream *, void *self) {
    auto *output = static_cast<PulseOutput *>(self);
    output->underruns_.fetch_add(1);
    if (output->onUnderrun_) output->onUnderrun_();
}

void PulseOutput::onStateChanged(pa_stream *s, void *self) {
    auto *output = static_cast<PulseOutput *>(self);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(s)) || output->lost_.exchange(true)) return;
    if (output->onLost_) output->onLost_();
}

void PulseOutput::onTiming(pa_stream *, int success, void *self) {
    static_cast<PulseOutput *>(self)->timed(success != 0);
}

void PulseOutput::onStep(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self) {
    static_cast<PulseOutput *>(self)->step();
}

// Renders as much as the server asks, in whole frames, straight into its
// buffer. Paused, what is written is silence: once a whole buffer of it went
// out, all the server holds is silence and the stream rests.
void PulseOutput::write(std::size_t bytes) {
    if (suspended_) return;  // asked again at resume()
    const bool playing = stream_.playing();
    std::size_t written = 0;
    while (bytes - written >= frameBytes_) {
        void *data = nullptr;
        std::size_t room = bytes - written;
        if (pa_stream_begin_write(out_, &data, &room) < 0 || data == nullptr) break;
        const std::size_t frames = std::min(room, bytes - written) / frameBytes_;
        if (frames == 0) {
            pa_stream_cancel_write(out_);
            break;
        }
        stream_.render(static_cast<int16_t *>(data), frames);
        if (pa_stream_write(out_, data, frames * frameBytes_, nullptr, 0, PA_SEEK_RELATIVE) < 0) break;
        written += frames * frameBytes_;
    }
    silentBytes_ = playing ? 0 : silentBytes_ + written;
    if (!resting_ && silentBytes_ >= bufferBytes_ && timing_ == nullptr)
        timing_ = pa_stream_update_timing_info(out_, onTiming, this);
}

// Rests once all the server holds, in the stream's queue and in the sink's
// own buffer, is the silence written since the sound stopped. A server may
// hold more than the buffer it granted (PipeWire's asks a whole buffer again
// after a cork), so what it holds is asked of it; while it still holds sound,
// its next ask asks again.
void PulseOutput::timed(bool answered) {
    releaseOperation(std::exchange(timing_, nullptr));
    if (!answered || resting_ || suspended_ || silentBytes_ == 0) return;
    const pa_timing_info *timing = pa_stream_get_timing_info(out_);
    if (timing == nullptr || timing->write_index_corrupt != 0 || timing->read_index_corrupt != 0) return;
    const int64_t queued = std::max<int64_t>(timing->write_index - timing->read_index, 0);
    const auto inSink =
        static_cast<int64_t>(pa_usec_to_bytes(timing->sink_usec, pa_stream_get_sample_spec(out_)));
    if (queued + inSink <= static_cast<int64_t>(silentBytes_)) rest();
}

// Resting, takes in what was asked of the stream until it is quiet, and
// wakes when it plays; otherwise writes what the server asked meanwhile.
void PulseOutput::step() {
    if (out_ == nullptr || suspended_) {
        pending_ = false;
        return;
    }
    if (resting_) {
        if (!stream_.playing()) {
            stream_.render(nullptr, 0);
            if (stream_.quiet()) {
                pending_ = false;
            } else {
                stepAfter(kRestStepUs);
            }
            return;
        }
        wakeFromRest();
    }
    pending_ = false;
    const std::size_t asked = pa_stream_writable_size(out_);
    if (asked != static_cast<std::size_t>(-1) && asked > 0) write(asked);
}

void PulseOutput::rest() {
    stepAfter(0);  // until the stream is quiet
    resting_ = true;
    cork(true);
}

// The silence the server holds is dropped: the sound starts at once.
void PulseOutput::wakeFromRest() {
    resting_ = false;
    silentBytes_ = 0;
    releaseOperation(pa_stream_flush(out_, nullptr, nullptr));
    cork(false);
}

void PulseOutput::cork(bool on) {
    releaseOperation(pa_stream_cork(out_, on ? 1 : 0, nullptr, nullptr));
}

void PulseOutput::stepAfter(unsigned long long delayUs) {
    pending_ = true;
    pa_context_rttime_restart(connection_->context(), step_, pa_rtclock_now() + delayUs);
}
