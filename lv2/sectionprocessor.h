// SPDX-License-Identifier: GPL-3.0-or-later
// sectionprocessor.h - the equaliser section as a plugin plays it, with no
// host types in it: the engine's design at the host's rate, the engine's
// recursion on float blocks (1.0 stands for 32768), and a crossfade of about
// 10 ms from the old section to the new one when a setting or the bypass
// changes.
//
// Contract:
//   - Settings come as the host hands them and are brought into range: a
//     value not a number takes its default, any other the nearest value of
//     its range, rounded to a whole number; the centre frequency's top is
//     the rate's frequency limit, as the program has it. Gain 0, or a band
//     the batch would refuse to design, plays the input unchanged.
//   - run() never allocates, locks, waits or prints. It designs a new section
//     in place: the design is bounded (at most 64 correction passes of a few
//     library functions), far below a block's time.
//   - With the settings held, the output does not depend on how the frames
//     are cut into blocks: the state carries over. With exact16 on, a wet
//     output is the batch's sample over 32768, bit for bit.
//   - A change starts a fade of fadeFrames() frames from the section playing
//     to the new one (or to the input, for bypass), both running meanwhile;
//     a change during a fade waits for its end. exact16 changes at once.
//   - A frame with a sample not finite gives silence on every channel and
//     puts the section back at rest, so that the next finite frame plays on.
//   - A state at rest with outputs far below any sample's reach is set to
//     zero at the end of each block: the x87 never meets a denormal state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "filterkernel.h"
#include "floatkernel.h"

namespace velmora::lv2 {

inline constexpr double kLowestRate = 16000;
inline constexpr double kHighestRate = 768000;
inline constexpr double kFadeSeconds = 0.010;

// The ranges the plugin's description declares.
inline constexpr int32_t kLowestFrequency = 20, kDefaultFrequency = 1000;
inline constexpr int32_t kLowestWidth = 1, kHighestWidth = 32767, kDefaultWidth = 100;
inline constexpr int32_t kLowestGain = -24, kHighestGain = 24, kDefaultGain = 0;
inline constexpr int32_t kLowestLevel = 0, kHighestLevel = 100, kDefaultLevel = 100;

// Control values as a host hands them, unchecked.
struct Controls {
    float freq = kDefaultFrequency, width = kDefaultWidth, gain = kDefaultGain, level = kDefaultLevel;
    float exact16 = 0, enabled = 1;
};

// What the section plays, each value in its range.
struct Settings {
    int32_t freq = kDefaultFrequency;
    int16_t width = kDefaultWidth, gain = kDefaultGain, level = kDefaultLevel;
    bool enabled = true;

    [[nodiscard]] bool operator==(const Settings &) const = default;
};

[[nodiscard]] bool rateIsSupported(double rate);
// The program's highest centre frequency for a rate (18000 Hz at 48 kHz).
[[nodiscard]] int32_t frequencyLimitFor(int32_t rate);
[[nodiscard]] Settings checkedSettings(const Controls &controls, int32_t rate);
[[nodiscard]] bool exactOutput(const Controls &controls);

class SectionProcessor {
public:
    // rate must be supported; channels 1 or 2.
    SectionProcessor(double rate, int channels);

    // Back at rest, with no fade under way; the next run() starts at its
    // settings at once, without a fade.
    void reset();
    void run(const float *const in[], float *const out[], std::size_t frames, const Controls &controls);

    [[nodiscard]] std::size_t fadeFrames() const { return fadeFrames_; }
    // Whether a section plays (after a fade, the one faded to), not the input.
    [[nodiscard]] bool filters() const { return (fading_ ? next_ : current_).wet; }
    [[nodiscard]] bool fading() const { return fading_; }
    // The state of the section playing (of the one faded to, during a fade).
    [[nodiscard]] const tessaro12::FloatState &state(int channel) const;

private:
    // One way to play: the input as it is, or a section with its state. A dry
    // voice keeps its last inputs as state, the outputs it gave.
    struct Voice {
        bool wet = false;
        tessaro12::Section section{1, 0, 0, 0, 0};
        tessaro12::FloatState state[2];
    };

    static constexpr std::size_t kChunk = 256;

    [[nodiscard]] Voice voiceFor(const Settings &settings) const;
    void follow(const Settings &settings);
    void renderBlock(const float *const in[], float *const out[], std::size_t frames, bool exact);
    void renderSpan(const float *const in[], float *const out[], std::size_t frames, bool exact);
    void renderFade(const float *const in[], float *const out[], std::size_t frames, bool exact);
    void render(Voice &voice, const float *const in[], float *const out[], std::size_t frames,
                tessaro12::FloatOutput how);
    void advanceFade(std::size_t frames);
    void silenceFrame(float *const out[], std::size_t frame);
    void flushTinyStates();

    const int32_t rate_;
    const int channels_;
    const std::size_t fadeFrames_;
    Settings settings_;
    Voice current_, next_;
    bool fading_ = false, fresh_ = true;
    std::size_t fadePos_ = 0;
    // Both voices' outputs during a fade, channel by channel.
    std::array<std::array<std::array<float, kChunk>, 2>, 2> scratch_{};
};

}  // namespace velmora::lv2
