// SPDX-License-Identifier: GPL-3.0-or-later
#include "audition/auditionstream.h"

#include <algorithm>

namespace velmora::audition {

// Turns the user interface's calls into requests for a reader thread and an output-side renderer,
// which meet in one shared state holding atomics and a frame ring. Progress comes back as pairs of
// asked and reached counters, so a query compares two numbers instead of waiting. The source is
// opened and the ring allocated before the reader starts, and the reader stops before the source
// closes.
AuditionStream::AuditionStream(const Timing &timing) : timing_(timing) {}

AuditionStream::~AuditionStream() {
    close();
}

bool AuditionStream::open(const SourceFile &source, const Settings &settings) {
    close();
    if (!source_.open(source)) return false;
    const int32_t rate = source_.sampleRate();
    // Room for two read-aheads: a seek's new place is read in while the old
    // one still plays and fades out.
    shared_.ring.allocate(framesOf(2 * timing_.readAheadSeconds + timing_.historySeconds, rate),
                          framesOf(timing_.historySeconds, rate),
                          source_.channels());
    // Nothing renders now: the output side starts afresh.
    renderer_.reset();
    shared_.playing.store(false);
    shared_.finished.store(false);
    shared_.levelDb.store(0);
    reader_.start(settings);
    return true;
}

// Also runs first in open() and from the destructor, so it has to work on a stream that is already
// closed.
void AuditionStream::close() {
    reader_.stop();
    source_.close();
    renderer_.close();
    shared_.playing.store(false);
}

void AuditionStream::setSettings(const Settings &settings) {
    reader_.setSettings(settings);
    asked();
}

void AuditionStream::asked() const {
    if (onAsk_) onAsk_();
}

void AuditionStream::setLevelMatch(bool on) {
    shared_.levelMatch.store(on);
    reader_.setLevelMatch(on);
}

void AuditionStream::seek(int64_t frame) {
    // The upper bound is the frame count itself: with 1000 frames, 1200 becomes 1000, a place from
    // which play() starts again at 0.
    reader_.seek(std::clamp<int64_t>(frame, 0, source_.frames()), shared_.playing.load());
    shared_.finished.store(false);
    asked();
}

void AuditionStream::play() {
    if (!isOpen()) return;
    if (shared_.finished.load() || position() >= frames()) seek(0);
    shared_.playing.store(true);
    reader_.playingChanged();
    asked();
}

void AuditionStream::pause() {
    shared_.playing.store(false);
    reader_.playingChanged();
}

int64_t AuditionStream::position() const {
    // Until render() takes a pending seek, renderFrame still tells the old place, so the requested
    // frame is reported instead.
    if (shared_.seekTaken.load() != shared_.seekAsked.load()) return shared_.seekFrame.load();
    return shared_.renderFrame.load();
}

bool AuditionStream::ready() const {
    // Compares what the reader has started and posted, whereas settled() and placeTaken() compare
    // what has been taken.
    return shared_.seekStarted.load() == shared_.seekAsked.load() &&
           shared_.settingsPosted.load() == shared_.settingsAsked.load();
}

bool AuditionStream::settled() const {
    return shared_.settingsTaken.load() == shared_.settingsAsked.load();
}

bool AuditionStream::placeTaken() const {
    return shared_.seekTaken.load() == shared_.seekAsked.load();
}

Meters AuditionStream::takeMeters() {
    Meters m;
    // The exchange reads and clears in one step, so no peak stored in between is lost; 16384 gives
    // 0.5.
    for (int c = 0; c < 2; ++c) m.peak[c] = static_cast<float>(shared_.peak[c].exchange(0)) / 32768.0f;
    for (int c = 0; c < 2; ++c) m.clipped[c] = shared_.clipped[c].exchange(false);
    return m;
}

Stats AuditionStream::stats() const {
    Stats s;
    s.starved = shared_.starved.load();
    s.lateStates = shared_.late.load();
    s.warmUps = shared_.warmUps.load();
    s.lastWarmUpMs = shared_.warmUpMs.load();
    s.quickStates = shared_.quickStates.load();
    s.exactSwitches = shared_.exactSwitches.load();
    s.exactFades = shared_.exactFades.load();
    s.lastQuickMs = shared_.quickMs.load();
    return s;
}

}  // namespace velmora::audition
