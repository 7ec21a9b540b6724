// SPDX-License-Identifier: GPL-3.0-or-later
// sectionfilter.h - the equaliser section as the audition runs it: the
// engine's own kernel over whole frames, mono or stereo, with the same
// coefficient set on both channels, as a run applies it.
//
// Contract: a set that is not equalised (gain 0: no section designed) leaves
// the samples as they are. Filtering in pieces gives the samples of one
// uninterrupted pass: the state carries over. settleFrames() bounds how far a
// state started at rest lies behind the exact one: for any 16-bit signal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "core/session.h"
#include "filterkernel.h"

namespace velmora::audition {

// What the section is set to; immutable once handed to the audition.
struct Settings {
    bool equalised = false;  // false at gain 0: the file plays unchanged
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    int16_t volume = 100;  // output level in percent

    [[nodiscard]] bool operator==(const Settings &) const = default;
};

struct SectionFilter {
    bool equalised = false;
    tessaro12::Section section{1, 0, 0, 0, 0};
    tessaro12::SectionState state[2];

    [[nodiscard]] static SectionFilter from(const Settings &settings);

    // Frames after which a state started at rest gives unrounded outputs
    // within `tolerance` (of one LSB) of those of the state carried from the
    // start of the file, whatever the 16-bit samples were: the difference is
    // the ringing of the pole pair, which shrinks by the pole radius a frame.
    // 0 when not equalised; INT64_MAX when the section does not settle.
    [[nodiscard]] int64_t settleFrames(double tolerance) const;

    // Filters `frames` interleaved frames of `channels` in place.
    void run(int16_t *values, std::size_t frames, int channels);
};

}  // namespace velmora::audition

namespace velmora {

// The stream's settings for the section as the session has it.
[[nodiscard]] audition::Settings auditionSettings(const SessionState &s);

}  // namespace velmora
