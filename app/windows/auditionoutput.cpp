// SPDX-License-Identifier: GPL-3.0-or-later
#include "auditionoutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "audition/auditionstream.h"

namespace {
// How often the output thread tops the sink's buffer up.
constexpr int kFeedMs = 5;
// Low among real-time priorities: below the sound server's own threads.
constexpr int kRealTimePriority = 5;
// Without real-time scheduling, the nice level a desktop's sound server takes.
constexpr int kRaisedNice = -11;
}  // namespace

// Owns the sink on the output thread and keeps its buffer full: Qt 6.4's
// PulseAudio sink stops pulling a sequential device after its first read,
// so the stream is rendered here on a precise timer and pushed.
class AuditionSinkHost : public QObject {
public:
    AuditionSinkHost(velmora::audition::AuditionStream &stream, AuditionOutput *owner)
        : stream_(stream), owner_(owner) {
        timer_->setTimerType(Qt::PreciseTimer);
        timer_->setInterval(kFeedMs);
        QObject::connect(timer_, &QTimer::timeout, this, [this] { feed(); });
    }

    bool start(int bufferMs) {
        stop();
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull() || !stream_.isOpen()) return false;
        QAudioFormat format;
        format.setSampleRate(stream_.sampleRate());
        format.setChannelCount(stream_.channels());
        format.setSampleFormat(QAudioFormat::Int16);
        sink_ = std::make_unique<QAudioSink>(device, format);
        sink_->setBufferSize(static_cast<qsizetype>(format.bytesForDuration(qint64{bufferMs} * 1000)));
        // Idle after playing means the sound server ran out of what was
        // written. The state alone tells it: this call is queued from the
        // sink's own thread, and by the time it runs Qt has often reset the
        // sink's error to none again.
        playing_ = false;
        QObject::connect(sink_.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
            const bool ranDry = state == QAudio::IdleState && playing_;
            playing_ = state == QAudio::ActiveState;
            if (!ranDry) return;
            feed();
            underruns_.fetch_add(1);
            QMetaObject::invokeMethod(owner_, &AuditionOutput::underrun, Qt::QueuedConnection);
        });
        frameBytes_ = format.bytesPerFrame();
        buffer_.assign(static_cast<std::size_t>(format.bytesForDuration(qint64{bufferMs} * 1000)), 0);
        device_ = sink_->start();
        if (device_ == nullptr || sink_->error() != QAudio::NoError ||
            sink_->state() == QAudio::StoppedState) {
            stop();
            return false;
        }
        bufferMs_ =
            static_cast<int>(format.durationForBytes(static_cast<qint32>(sink_->bufferSize())) / 1000);
        resting_ = suspended_ = false;
        silentBytes_ = 0;
        feed();
        timer_->start();
        return true;
    }
    void suspend() {
        suspended_ = true;
        timer_->stop();
        if (sink_) sink_->suspend();
    }
    void resume() {
        suspended_ = false;
        if (sink_ && !resting_) sink_->resume();
        wake();
    }
    void stop() {
        timer_->stop();
        if (sink_) sink_->stop();
        sink_.reset();
        device_ = nullptr;
        resting_ = false;
    }
    bool running() const { return sink_ != nullptr; }
    bool resting() const { return resting_ && !timer_->isActive(); }

    // Something was asked of the stream: feed again (and uncork) until it rests.
    void wake() {
        if (!sink_ || suspended_) return;  // resume() wakes it
        if (!timer_->isActive()) timer_->start();
        feed();
    }

    // Renders as much as the sink has room for, in whole frames. Paused,
    // the sink is corked once all it holds is silence, and the timer stops
    // once the stream has taken in all that was asked of it.
    void feed() {
        if (!sink_ || device_ == nullptr || suspended_) return;
        const bool playing = stream_.playing();
        if (playing && resting_) uncork();
        if (resting_) {
            stream_.render(nullptr, 0);  // takes what the reader has prepared meanwhile
            if (stream_.quiet()) timer_->stop();
            return;
        }
        const qsizetype room =
            std::min<qsizetype>(sink_->bytesFree(), static_cast<qsizetype>(buffer_.size()));
        const qsizetype frames = room / frameBytes_;
        if (frames > 0) {
            stream_.render(reinterpret_cast<int16_t *>(buffer_.data()), static_cast<std::size_t>(frames));
            device_->write(buffer_.data(), frames * frameBytes_);
        }
        // What was written after playing stopped is silence: a whole
        // buffer of it, and the sound server has played out the rest.
        silentBytes_ = playing ? 0 : silentBytes_ + std::max<qsizetype>(frames, 0) * frameBytes_;
        if (silentBytes_ >= static_cast<qsizetype>(buffer_.size())) cork();
    }

    std::atomic<int> underruns_{0};
    std::atomic<int> bufferMs_{0};

private:
    void cork() {
        resting_ = true;
        sink_->suspend();
    }
    void uncork() {
        resting_ = false;
        silentBytes_ = 0;
        sink_->resume();
    }

    velmora::audition::AuditionStream &stream_;
    AuditionOutput *owner_;
    std::unique_ptr<QAudioSink> sink_;
    QIODevice *device_ = nullptr;       // the sink's own
    QTimer *timer_ = new QTimer(this);  // a child, so that it moves to the output thread too
    std::vector<char> buffer_;
    int frameBytes_ = 2;
    bool playing_ = false;       // the sink was active since its last idle
    bool resting_ = false;       // corked while the stream is paused
    bool suspended_ = false;     // by suspend(): nothing is fed until resume()
    qsizetype silentBytes_ = 0;  // written since the stream last played
};

AuditionOutput::AuditionOutput(velmora::audition::AuditionStream &stream, QObject *parent)
    : QObject(parent), stream_(stream), thread_(std::make_unique<QThread>()) {
    thread_->setObjectName(QStringLiteral("audition output"));
    thread_->start(QThread::TimeCriticalPriority);
    host_ = new AuditionSinkHost(stream_, this);
    host_->moveToThread(thread_.get());
    stream_.setOnAsk([host = host_] { QMetaObject::invokeMethod(host, [host] { host->wake(); }); });
    // A real-time thread where the system allows one (root, or a real-time
    // limit), so that a busy machine does not delay the sink's top-ups;
    // otherwise it stays an ordinary thread. The program reaches Qt's sound
    // devices first from here, so the threads Qt's PulseAudio backend makes
    // for its connection (which carry what is written to the server) are
    // made by this thread and take its scheduling.
    QMetaObject::invokeMethod(
        host_,
        [] {
            sched_param param{};
            param.sched_priority = kRealTimePriority;
            if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0)
                (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kRaisedNice);
        },
        Qt::BlockingQueuedConnection);
}

AuditionOutput::~AuditionOutput() {
    stream_.setOnAsk({});
    stop();
    QMetaObject::invokeMethod(
        host_, [this] { delete host_; }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
}

bool AuditionOutput::hasDevice() {
    return !QMediaDevices::defaultAudioOutput().isNull();
}

bool AuditionOutput::start(int bufferMs) {
    bool started = false;
    QMetaObject::invokeMethod(
        host_, [&] { started = host_->start(bufferMs); }, Qt::BlockingQueuedConnection);
    if (!started) emit noSoundOutput();
    return started;
}

void AuditionOutput::suspend() {
    QMetaObject::invokeMethod(
        host_, [this] { host_->suspend(); }, Qt::BlockingQueuedConnection);
}

void AuditionOutput::resume() {
    QMetaObject::invokeMethod(
        host_, [this] { host_->resume(); }, Qt::BlockingQueuedConnection);
}

void AuditionOutput::stop() {
    QMetaObject::invokeMethod(
        host_, [this] { host_->stop(); }, Qt::BlockingQueuedConnection);
}

bool AuditionOutput::running() const {
    bool running = false;
    QMetaObject::invokeMethod(
        host_, [&] { running = host_->running(); }, Qt::BlockingQueuedConnection);
    return running;
}

bool AuditionOutput::resting() const {
    bool resting = false;
    QMetaObject::invokeMethod(
        host_, [&] { resting = host_->resting(); }, Qt::BlockingQueuedConnection);
    return resting;
}

int AuditionOutput::underruns() const {
    return host_->underruns_.load() + static_cast<int>(stream_.stats().starved);
}

int AuditionOutput::bufferMs() const {
    return host_->bufferMs_.load();
}
