// SPDX-License-Identifier: GPL-3.0-or-later
#include "auditionoutput.h"

#include "audition/auditionstream.h"
#include "pulseoutput.h"

AuditionOutput::AuditionOutput(velmora::audition::AuditionStream &stream, QObject *parent)
    : QObject(parent),
      stream_(stream),
      // Called on the output's own thread: only a queued call reaches Qt.
      output_(std::make_unique<PulseOutput>(
          stream,
          [this] { QMetaObject::invokeMethod(this, &AuditionOutput::underrun, Qt::QueuedConnection); },
          [this] { QMetaObject::invokeMethod(this, &AuditionOutput::lost, Qt::QueuedConnection); })) {
    // The stream keeps a plain pointer to the output, not ownership, so this callback must be
    // removed before the output is destroyed.
    stream_.setOnAsk([output = output_.get()] { output->wake(); });
}

AuditionOutput::~AuditionOutput() {
    // The callback goes first, so that a later request to the stream cannot wake an output that is
    // stopping or gone.
    stream_.setOnAsk({});
    output_->stop();
}

bool AuditionOutput::hasDevice() {
    return PulseOutput::serverHasSink();
}

bool AuditionOutput::start(int bufferMs) {
    const bool started = output_->start(bufferMs);
    // A failed start is told twice, by the signal and by the result.
    if (!started) emit noSoundOutput();
    return started;
}

void AuditionOutput::suspend() {
    output_->suspend();
}

void AuditionOutput::resume() {
    output_->resume();
}

void AuditionOutput::stop() {
    output_->stop();
}

void AuditionOutput::stall(std::chrono::milliseconds duration) {
    output_->stall(duration);
}

bool AuditionOutput::running() const {
    return output_->running();
}

bool AuditionOutput::resting() const {
    return output_->resting();
}

int AuditionOutput::underruns() const {
    // Adds two separate counts: 2 underflows at the output and 3 shortfalls of the stream give 5.
    return output_->underruns() + static_cast<int>(stream_.stats().starved);
}

int AuditionOutput::bufferMs() const {
    return output_->bufferMs();
}
