// SPDX-License-Identifier: GPL-3.0-or-later
// handover.h - what the audition's reader thread and its renderer share:
// the ring of frames read ahead, the queue of filter states the reader
// prepares for the renderer (the handovers), and the counters each side
// publishes for the other and for the user-interface thread.
//
// Contract: every member is either lock-free (the ring, the queue, the
// atomics) or written only before either thread starts (the ring's
// allocation). The generations count what the user interface asked for
// (seeks, settings), what the reader has posted and what render() has taken.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "audition/framering.h"
#include "audition/sectionfilter.h"

namespace velmora::audition {

// A filter state the reader made for render() to take at a block boundary.
struct Handover {
    // Exact: the state from frame 0 for a section already heard from a
    // quick state, with the quick one at the same frame to compare.
    enum Kind : uint8_t { Start, NewSection, Exact } kind = Start;
    uint32_t segment = 0;
    uint64_t seekGeneration = 0;
    uint64_t settingsGeneration = 0;
    int64_t frame = 0;     // where the state stands
    uint64_t counter = 0;  // Start: the ring frame number of `frame`
    SectionFilter filter;
    SectionFilter quick;        // Exact: the quick state at `frame`
    bool agreed = false;        // Exact: both gave the same samples since the quick one was handed over
    bool whilePlaying = false;  // Start: asked for while playing, so faded in over the old place
};

// A second state filtered beside another over the same frames, and
// whether the two gave the same samples all along.
struct Twin {
    SectionFilter filter;
    bool agreed = true;
};

struct StreamShared {
    FrameRing ring;
    SpscQueue<Handover, 16> handovers;

    std::atomic<bool> bypass{false}, levelMatch{false}, playing{false}, finished{false};
    std::atomic<uint64_t> seekAsked{0}, seekStarted{0}, seekTaken{0};
    std::atomic<int64_t> seekFrame{0};
    std::atomic<uint64_t> settingsAsked{0}, settingsPosted{0}, settingsTaken{0};
    // A state render() found out of reach, by the generation of its settings: made again.
    std::atomic<uint64_t> lateGeneration{0}, lateExact{0};
    std::atomic<uint32_t> renderSegment{0};
    std::atomic<int64_t> renderFrame{0};
    std::atomic<uint64_t> renderCounter{0};  // the ring frame number render() plays next
    std::atomic<double> levelDb{0};          // level match; one value, so what is shown is what plays
    std::atomic<uint32_t> peak[2]{};
    std::atomic<bool> clipped[2]{};
    std::atomic<uint64_t> starved{0}, late{0}, warmUps{0};
    std::atomic<double> warmUpMs{0};
    std::atomic<uint64_t> quickStates{0}, exactSwitches{0}, exactFades{0};
    std::atomic<double> quickMs{0};

    // Another seek was asked for since `seekGeneration`.
    [[nodiscard]] bool seekPending(uint64_t seekGeneration) const {
        return seekAsked.load() != seekGeneration;
    }
};

// Frames in `seconds` at `rate`, at least one.
inline std::size_t framesOf(double seconds, int32_t rate) {
    return static_cast<std::size_t>(std::max(1.0, std::ceil(seconds * rate)));
}

// Filters the same frames with two states: `values` in place with `a`, and a
// copy of them made in `copy` with `b`; whether both gave the same samples.
inline bool runBoth(SectionFilter &a, int16_t *values, SectionFilter &b, int16_t *copy, std::size_t frames,
                    int ch) {
    const std::size_t bytes = frames * static_cast<std::size_t>(ch) * sizeof(int16_t);
    std::memcpy(copy, values, bytes);
    a.run(values, frames, ch);
    b.run(copy, frames, ch);
    return std::memcmp(values, copy, bytes) == 0;
}

}  // namespace velmora::audition
