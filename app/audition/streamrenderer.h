// SPDX-License-Identifier: GPL-3.0-or-later
// streamrenderer.h - the audition's renderer: on the sound output's thread,
// the frames the reader thread read ahead, filtered with the states it
// handed over, faded across changes and mixed with the untouched source for
// bypass and the level match.
//
// Contract:
//   - render() never allocates, takes a lock, reads a file or logs. The
//     handovers are taken at the start of a call (also of 0 frames).
//   - reset() and close() run only while no render() runs (the output
//     stopped), reset() after the source was opened and the ring allocated.
//   - A new section crossfades from the old one over the fade time, both
//     running meanwhile; bypass crossfades to the untouched source at the
//     same frame; a seek while playing fades the old place out under the new
//     one. The exact state replaces a quick one without a fade where both
//     gave the same samples since the quick one was handed over.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "audition/handover.h"
#include "audition/rendertap.h"
#include "audition/sectionfilter.h"
#include "audition/sourcereader.h"
#include "audition/streamtiming.h"

namespace velmora::audition {

class StreamRenderer {
public:
    StreamRenderer(const Timing &timing, const SourceReader &source, StreamShared &shared);

    // A source newly open: every state of the last one forgotten.
    void reset();
    void close();

    // Fills `frames` interleaved frames; silence where there is nothing to
    // play (paused, not prepared yet, the end, an empty ring).
    void render(int16_t *out, std::size_t frames) noexcept;
    // Paused, with nothing handed over left to take.
    [[nodiscard]] bool idle() const;

    // Any thread: up to `frames` of the frames render() handed out last.
    [[nodiscard]] std::size_t latestRendered(int16_t *out, std::size_t frames) const {
        return tap_.latest(out, frames, source_.channels());
    }

private:
    void takeHandovers();
    [[nodiscard]] bool startDue(const Handover &h) const;
    [[nodiscard]] uint64_t oldPlaceLeft(const Handover &h) const;
    void takeStart(const Handover &h);
    void releaseRing();
    void take(const Handover &h);
    void keepPending(const Handover &h);
    [[nodiscard]] bool reachable(int64_t frame) const;
    [[nodiscard]] bool inReach(const Handover &h, std::atomic<uint64_t> &lateGeneration);
    void bringForward(int64_t frame, SectionFilter &state, Twin *twin = nullptr);
    void fadeTo(const SectionFilter &state, uint64_t settingsGeneration);
    void adoptSection(const Handover &h);
    void adoptExact(const Handover &h);
    void renderBlock(int16_t *out, std::size_t frames);
    void fadeFromOldPlace(std::size_t frames);
    void renderOldPlace(std::size_t frames, std::size_t left);
    void noteMeters(const int16_t *out, std::size_t frames);  // the peaks and clips of what was played
    void mix(const int16_t *eq, const int16_t *src, int16_t *out, std::size_t frames);
    [[nodiscard]] double matchGain();

    const Timing &timing_;
    const SourceReader &source_;
    StreamShared &shared_;

    bool haveSegment_ = false;
    uint32_t playingSegment_ = 0;
    uint64_t activeGeneration_ = 0, incomingGeneration_ = 0;  // the settings active_ and incoming_ stand for
    uint64_t segmentCounter_ = 0;
    uint64_t counter_ = 0;  // the ring frame number of position_
    int64_t position_ = 0;
    // A seek while playing: the old place, from ring frame leavingCounter_,
    // fades out under the new one with its own state.
    // A new section fading in there goes on fading in under it.
    bool seekFading_ = false, havePendingStart_ = false, leavingFading_ = false;
    Handover pendingStart_;
    SectionFilter leaving_, leavingIncoming_;
    uint64_t leavingCounter_ = 0, leavingFrames_ = 0;  // leavingFrames_: what the old place has left to fade
    std::size_t seekFadePos_ = 0, leavingFadePos_ = 0;
    SectionFilter active_, incoming_;
    bool fading_ = false, starvedNow_ = false, havePending_ = false, segmentFed_ = false;
    Handover pending_;
    std::size_t fadePos_ = 0, fadeFrames_ = 1;
    double bypassMix_ = 0, gainNow_ = 1;
    double matchDb_ = 0, matchGain_ = 1;  // the gain made from levelDb, and the dB it was made from
    std::unique_ptr<int16_t[]> src_, eq_, other_, leavingSrc_, leavingEq_, leavingOther_;
    RenderTap tap_;  // written by render(), read by latestRendered()
};

}  // namespace velmora::audition
