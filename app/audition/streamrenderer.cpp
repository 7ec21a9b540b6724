// SPDX-License-Identifier: GPL-3.0-or-later
#include "audition/streamrenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "fpenv.h"

namespace velmora::audition {
namespace {

bool sameState(const SectionFilter &a, const SectionFilter &b) {
    for (int c = 0; c < 2; ++c) {
        const tessaro12::SectionState &s = a.state[c], &t = b.state[c];
        if (s.x1 != t.x1 || s.x2 != t.x2 || s.y1 != t.y1 || s.y2 != t.y2) return false;
    }
    return true;
}

int16_t toSample(double v) {
    const long r = std::lrint(v);
    return static_cast<int16_t>(std::clamp(r, -32768L, 32767L));
}

void raiseTo(std::atomic<uint32_t> &peak, uint32_t value) {
    uint32_t now = peak.load(std::memory_order_relaxed);
    while (value > now && !peak.compare_exchange_weak(now, value, std::memory_order_relaxed)) {}
}

}  // namespace

StreamRenderer::StreamRenderer(const Timing &timing, const SourceReader &source, StreamShared &shared)
    : timing_(timing), source_(source), shared_(shared) {}

void StreamRenderer::reset() {
    const auto ch = static_cast<std::size_t>(source_.channels());
    src_ = std::make_unique<int16_t[]>(timing_.blockFrames * ch);
    eq_ = std::make_unique<int16_t[]>(timing_.blockFrames * ch);
    other_ = std::make_unique<int16_t[]>(timing_.blockFrames * ch);
    leavingSrc_ = std::make_unique<int16_t[]>(timing_.blockFrames * ch);
    leavingEq_ = std::make_unique<int16_t[]>(timing_.blockFrames * ch);
    leavingOther_ = std::make_unique<int16_t[]>(timing_.blockFrames * ch);
    fadeFrames_ = framesOf(timing_.fadeMs / 1000.0, source_.sampleRate());
    Handover stale;
    while (shared_.handovers.pop(stale)) {}
    haveSegment_ = fading_ = havePending_ = starvedNow_ = seekFading_ = havePendingStart_ = false;
    position_ = 0;
    counter_ = 0;
    shared_.renderCounter.store(0);
    bypassMix_ = shared_.bypass.load() ? 1 : 0;
    gainNow_ = 1;
    matchDb_ = 0;
    matchGain_ = 1;
    shared_.renderFrame.store(0);
}

void StreamRenderer::close() {
    tap_.reset();
    haveSegment_ = false;
}

bool StreamRenderer::idle() const {
    return !shared_.playing.load() && shared_.handovers.empty() && !havePendingStart_;
}

// A new place waits, and what follows it in the queue with it, until
// startDue() lets it in.
void StreamRenderer::takeHandovers() {
    Handover h;
    for (;;) {
        if (havePendingStart_) {
            if (!startDue(pendingStart_)) return;
            havePendingStart_ = false;
            takeStart(pendingStart_);
        }
        if (!shared_.handovers.pop(h)) return;
        if (h.kind == Handover::Start) {
            pendingStart_ = h;
            havePendingStart_ = true;
        } else if (haveSegment_ && h.segment == playingSegment_ && (fading_ || seekFading_)) {
            keepPending(h);
        } else if (haveSegment_ && h.segment == playingSegment_) {
            take(h);
        }
    }
}

// Frames of the old place still read ahead to fade out under a seek asked
// for while playing, up to one fade's worth.
uint64_t StreamRenderer::oldPlaceLeft(const Handover &h) const {
    if (!h.whilePlaying || !shared_.playing.load(std::memory_order_relaxed) || !haveSegment_ ||
        h.counter < counter_)
        return 0;
    const auto left = static_cast<uint64_t>(std::max<int64_t>(0, source_.frames() - position_));
    return std::min<uint64_t>({h.counter - counter_, left, fadeFrames_});
}

// While playing, the old place goes on until the new one has its first
// frames to fade in.
bool StreamRenderer::startDue(const Handover &h) const {
    if (oldPlaceLeft(h) == 0) return true;
    const auto wanted = static_cast<uint64_t>(std::min<int64_t>(
        static_cast<int64_t>(fadeFrames_ + timing_.blockFrames), source_.frames() - h.frame));
    return shared_.ring.written() - h.counter >= wanted;
}

// Plays on from the place a seek asked for, with the state the reader made
// there; while playing, the old place fades out under it, with the section
// (or the two a fade joins) it had. A seek within a seek's fade replaces the
// place fading in; the one fading out goes on.
void StreamRenderer::takeStart(const Handover &h) {
    if (!shared_.playing.load(std::memory_order_relaxed)) seekFading_ = false;
    if (!seekFading_) {
        leavingFrames_ = oldPlaceLeft(h);
        seekFading_ = leavingFrames_ > 0;
        leaving_ = active_;
        leavingIncoming_ = incoming_;
        leavingFading_ = fading_;
        leavingFadePos_ = fadePos_;
        leavingCounter_ = counter_;
        seekFadePos_ = 0;
    }
    haveSegment_ = true;
    playingSegment_ = h.segment;
    segmentCounter_ = counter_ = h.counter;
    releaseRing();
    position_ = h.frame;
    active_ = h.filter;
    activeGeneration_ = h.settingsGeneration;
    fading_ = havePending_ = starvedNow_ = segmentFed_ = false;
    shared_.renderFrame.store(position_, std::memory_order_relaxed);
    shared_.renderSegment.store(h.segment, std::memory_order_release);
    shared_.seekTaken.store(h.seekGeneration);
    shared_.settingsTaken.store(h.settingsGeneration);
}

// Lets the reader reuse what was played; the old place's frames stay while it fades out.
void StreamRenderer::releaseRing() {
    shared_.renderCounter.store(counter_, std::memory_order_release);
    shared_.ring.advanceTo(seekFading_ ? leavingCounter_ : counter_);
}

// While a fade runs, the newest handover waits; the exact state of a setting
// stands in for its quick one.
void StreamRenderer::keepPending(const Handover &h) {
    if (havePending_ && h.settingsGeneration < pending_.settingsGeneration) return;
    pending_ = h;
    havePending_ = true;
}

void StreamRenderer::take(const Handover &h) {
    if (h.settingsGeneration > activeGeneration_)
        adoptSection(h);
    else if (h.kind == Handover::Exact && h.settingsGeneration == activeGeneration_)
        adoptExact(h);
}

// Whether a state made at `frame` can be brought forward through the ring's
// history to where playing is.
bool StreamRenderer::reachable(int64_t frame) const {
    const int64_t behind = position_ - frame;
    return behind >= 0 && static_cast<uint64_t>(behind) <= counter_ - segmentCounter_ &&
           shared_.ring.holds(counter_ - static_cast<uint64_t>(behind), static_cast<std::size_t>(behind));
}

// A state made too far back is counted late, and `lateGeneration` tells the
// reader to make it again.
bool StreamRenderer::inReach(const Handover &h, std::atomic<uint64_t> &lateGeneration) {
    if (reachable(h.frame)) return true;
    shared_.late.fetch_add(1);
    lateGeneration.store(h.settingsGeneration);
    return false;
}

// Runs `state` over the ring's history from `frame`, where it was made, up to
// where playing is; `twin`, when given, over the same frames beside it.
void StreamRenderer::bringForward(int64_t frame, SectionFilter &state, Twin *twin) {
    const int ch = source_.channels();
    const uint64_t end = counter_;
    for (uint64_t at = end - static_cast<uint64_t>(position_ - frame); at < end;) {
        const auto n = static_cast<std::size_t>(std::min<uint64_t>(timing_.blockFrames, end - at));
        shared_.ring.copy(at, n, other_.get());
        if (twin)
            twin->agreed = runBoth(state, other_.get(), twin->filter, eq_.get(), n, ch) && twin->agreed;
        else
            state.run(other_.get(), n, ch);
        at += n;
    }
}

void StreamRenderer::fadeTo(const SectionFilter &state, uint64_t settingsGeneration) {
    incoming_ = state;
    incomingGeneration_ = settingsGeneration;
    fading_ = true;
    fadePos_ = 0;
}

void StreamRenderer::adoptSection(const Handover &h) {
    if (!inReach(h, shared_.lateGeneration)) return;
    SectionFilter state = h.filter;
    bringForward(h.frame, state);
    fadeTo(state, h.settingsGeneration);
    shared_.settingsTaken.store(h.settingsGeneration);
}

// Brings the exact and the quick state forward side by side; when the quick
// one is the one playing and both gave the same samples all along, the exact
// one takes over without a step, else it fades in.
void StreamRenderer::adoptExact(const Handover &h) {
    if (!inReach(h, shared_.lateExact)) return;
    SectionFilter exact = h.filter;
    Twin quick{h.quick, h.agreed};
    bringForward(h.frame, exact, &quick);
    shared_.exactSwitches.fetch_add(1, std::memory_order_relaxed);
    if (quick.agreed && sameState(quick.filter, active_)) {
        active_ = exact;
        return;
    }
    shared_.exactFades.fetch_add(1, std::memory_order_relaxed);
    fadeTo(exact, h.settingsGeneration);
}

void StreamRenderer::render(int16_t *out, std::size_t frames) noexcept {
    const auto ch = static_cast<std::size_t>(std::max(1, source_.channels()));
    if (!source_.isOpen()) {
        std::memset(out, 0, frames * ch * sizeof(int16_t));
        return;
    }
    tessaro12::resetFloatingPoint();
    takeHandovers();
    std::size_t done = 0;
    while (done < frames && haveSegment_ && shared_.playing.load(std::memory_order_relaxed)) {
        if (position_ >= source_.frames()) {
            // The end of a place a seek has left is not the end of playing: the new place follows.
            if (!shared_.seekPending(shared_.seekTaken.load(std::memory_order_relaxed))) {
                shared_.finished.store(true);
                shared_.playing.store(false);
            }
            break;
        }
        if (!fading_ && !seekFading_ && havePending_) {
            havePending_ = false;
            take(pending_);
        }
        const uint64_t counter = counter_;
        const uint64_t available = shared_.ring.written() - counter;
        const auto n = static_cast<std::size_t>(
            std::min<uint64_t>({frames - done,
                                timing_.blockFrames,
                                available,
                                static_cast<uint64_t>(source_.frames() - position_)}));
        if (n == 0) {
            // Right after a new start the reader has had no time yet: not a shortfall.
            if (!starvedNow_ && segmentFed_) shared_.starved.fetch_add(1);
            starvedNow_ = true;
            break;
        }
        starvedNow_ = false;
        segmentFed_ = true;
        shared_.ring.copy(counter, n, src_.get());
        renderBlock(out + done * ch, n);
        counter_ = counter + n;
        releaseRing();
        position_ += static_cast<int64_t>(n);
        shared_.renderFrame.store(position_, std::memory_order_relaxed);
        done += n;
    }
    if (done < frames) std::memset(out + done * ch, 0, (frames - done) * ch * sizeof(int16_t));
    noteMeters(out, done);
    tap_.record(out, frames, source_.channels());
}

// The channels' highest and lowest values, in loops the compiler vectorises:
// this runs over every frame played.
void StreamRenderer::noteMeters(const int16_t *out, std::size_t frames) {
    const auto ch = static_cast<std::size_t>(source_.channels());
    int16_t high[2] = {0, 0}, low[2] = {0, 0};
    if (ch == 2) {
        for (std::size_t i = 0; i < frames; ++i) {
            high[0] = std::max(high[0], out[2 * i]);
            low[0] = std::min(low[0], out[2 * i]);
            high[1] = std::max(high[1], out[2 * i + 1]);
            low[1] = std::min(low[1], out[2 * i + 1]);
        }
    } else {
        for (std::size_t i = 0; i < frames * ch; ++i) {
            high[0] = std::max(high[0], out[i]);
            low[0] = std::min(low[0], out[i]);
        }
    }
    for (std::size_t c = 0; c < std::min<std::size_t>(ch, 2); ++c) {
        raiseTo(shared_.peak[c], static_cast<uint32_t>(std::max(int{high[c]}, -int{low[c]})));
        if (high[c] == INT16_MAX || low[c] == INT16_MIN) shared_.clipped[c].store(true);
    }
}

void StreamRenderer::renderBlock(int16_t *out, std::size_t frames) {
    const int ch = source_.channels();
    const std::size_t values = frames * static_cast<std::size_t>(ch);
    std::memcpy(eq_.get(), src_.get(), values * sizeof(int16_t));
    active_.run(eq_.get(), frames, ch);
    if (fading_) {
        std::memcpy(other_.get(), src_.get(), values * sizeof(int16_t));
        incoming_.run(other_.get(), frames, ch);
        for (std::size_t i = 0; i < frames; ++i) {
            const std::size_t step = fadePos_ + i;
            for (int c = 0; c < ch; ++c) {
                const std::size_t k = i * static_cast<std::size_t>(ch) + static_cast<std::size_t>(c);
                if (step >= fadeFrames_) {
                    eq_[k] = other_[k];
                } else {
                    const double w = static_cast<double>(step + 1) / static_cast<double>(fadeFrames_ + 1);
                    eq_[k] = toSample((1 - w) * eq_[k] + w * other_[k]);
                }
            }
        }
        fadePos_ += frames;
        if (fadePos_ >= fadeFrames_) {
            active_ = incoming_;
            activeGeneration_ = incomingGeneration_;
            fading_ = false;
        }
    }
    if (seekFading_) fadeFromOldPlace(frames);
    mix(eq_.get(), src_.get(), out, frames);
}

// The old place's next frames, with its own state, fade out under the new
// place's (in eq_ and src_, before the bypass mix); silence where it has
// nothing left.
void StreamRenderer::fadeFromOldPlace(std::size_t frames) {
    const auto ch = static_cast<std::size_t>(source_.channels());
    const std::size_t values = frames * ch;
    const auto left = static_cast<std::size_t>(
        std::min<uint64_t>(frames, leavingFrames_ > seekFadePos_ ? leavingFrames_ - seekFadePos_ : 0));
    std::memset(leavingSrc_.get(), 0, values * sizeof(int16_t));
    shared_.ring.copy(leavingCounter_ + seekFadePos_, left, leavingSrc_.get());
    renderOldPlace(frames, left);
    for (std::size_t i = 0; i < frames; ++i) {
        const std::size_t step = seekFadePos_ + i;
        if (step >= fadeFrames_) break;
        const double w = static_cast<double>(step + 1) / static_cast<double>(fadeFrames_ + 1);
        for (std::size_t c = 0; c < ch; ++c) {
            const std::size_t k = i * ch + c;
            eq_[k] = toSample((1 - w) * leavingEq_[k] + w * eq_[k]);
            src_[k] = toSample((1 - w) * leavingSrc_[k] + w * src_[k]);
        }
    }
    seekFadePos_ += frames;
    if (seekFadePos_ >= fadeFrames_) seekFading_ = false;
}

// The old place's section over its next `left` frames (in leavingSrc_) into
// leavingEq_, a fade between two sections going on where one ran.
void StreamRenderer::renderOldPlace(std::size_t frames, std::size_t left) {
    const auto ch = static_cast<std::size_t>(source_.channels());
    std::memcpy(leavingEq_.get(), leavingSrc_.get(), frames * ch * sizeof(int16_t));
    leaving_.run(leavingEq_.get(), left, source_.channels());
    if (!leavingFading_) return;
    std::memcpy(leavingOther_.get(), leavingSrc_.get(), frames * ch * sizeof(int16_t));
    leavingIncoming_.run(leavingOther_.get(), left, source_.channels());
    for (std::size_t i = 0; i < left; ++i) {
        const std::size_t step = leavingFadePos_ + i;
        const double w =
            step >= fadeFrames_ ? 1.0 : static_cast<double>(step + 1) / static_cast<double>(fadeFrames_ + 1);
        for (std::size_t c = 0; c < ch; ++c) {
            const std::size_t k = i * ch + c;
            leavingEq_[k] = toSample((1 - w) * leavingEq_[k] + w * leavingOther_[k]);
        }
    }
    leavingFadePos_ += left;
}

// The gain for the level shown: made here from the published dB, so that
// levelMatchDb() never shows a level that render() does not yet play.
double StreamRenderer::matchGain() {
    const double db = shared_.levelDb.load();
    if (db != matchDb_) {
        matchDb_ = db;
        matchGain_ = std::pow(10.0, db / 20.0);
    }
    return matchGain_;
}

void StreamRenderer::mix(const int16_t *eq, const int16_t *src, int16_t *out, std::size_t frames) {
    const int ch = source_.channels();
    const double target = shared_.bypass.load(std::memory_order_relaxed) ? 1.0 : 0.0;
    const double gainTarget = shared_.levelMatch.load(std::memory_order_relaxed) ? matchGain() : 1.0;
    const double bypassStep = 1.0 / static_cast<double>(fadeFrames_);
    const double gainStep = (gainTarget - gainNow_) / static_cast<double>(frames);
    const std::size_t values = frames * static_cast<std::size_t>(ch);
    if (bypassMix_ == 0 && target == 0) {
        std::memcpy(out, eq, values * sizeof(int16_t));
        gainNow_ = gainTarget;
        return;
    }
    for (std::size_t i = 0; i < frames; ++i) {
        if (bypassMix_ < target)
            bypassMix_ = std::min(target, bypassMix_ + bypassStep);
        else if (bypassMix_ > target)
            bypassMix_ = std::max(target, bypassMix_ - bypassStep);
        gainNow_ = i + 1 == frames ? gainTarget : gainNow_ + gainStep;
        for (int c = 0; c < ch; ++c) {
            const std::size_t k = i * static_cast<std::size_t>(ch) + static_cast<std::size_t>(c);
            out[k] = toSample((1 - bypassMix_) * eq[k] + bypassMix_ * gainNow_ * src[k]);
        }
    }
}

}  // namespace velmora::audition
