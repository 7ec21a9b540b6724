// SPDX-License-Identifier: GPL-3.0-or-later
// section.h - the equaliser section: its derived values (the band width
// from the band width setting, the frequency knob's scale in both
// directions, the frequency limit of a sample rate), and Section, the
// equaliser window's handlers that set it and keep its coefficients designed.
//
// Every derived-value function returns nothing where its arithmetic fails (a
// value out of range, a division by zero); the caller then keeps the
// previous value.
#pragma once

#include <cstdint>
#include <optional>

#include "bindings/enginebinding.h"
#include "core/session.h"
#include "core/userinterface.h"

namespace velmora {

struct KnobScale {
    double lower = 60.0;
    double upper = 16000.0;
    ScaleMode mode = ScaleMode::logarithmic;
};

// setting 1 ... 100 at centre frequency F (Hz).
[[nodiscard]] std::optional<std::int16_t> computeBandWidth(std::int16_t setting,
                                                           std::int32_t centreFrequency);

// The setting 1 ... 100 whose band width at `centreFrequency` lies nearest to
// `hz` (the narrower of two equally near), for a band width typed in Hz;
// nothing when the centre gives no band widths.
[[nodiscard]] std::optional<std::int16_t> nearestBandWidthSetting(long hz, std::int32_t centreFrequency);

// The band width setting runs against the band width knob: the widest band
// (setting 1) at position 100, the narrowest (100) at position 1.
[[nodiscard]] std::int16_t bandWidthSettingAt(int knobPosition);  // held to 16 bits
[[nodiscard]] int bandWidthKnobPosition(std::int16_t setting);

// Knob position 1 ... 100 to Hz, and back, both rounded halves to even.
[[nodiscard]] std::optional<std::int32_t> positionToFrequency(int position, const KnobScale &scale);
[[nodiscard]] std::optional<int> frequencyToPosition(double frequency, const KnobScale &scale);

// 18000 at 48000 Hz, else the largest multiple of 500 not above
// 16 / 44.1 x rate (rounded), at most kHighestFrequencyLimit.
[[nodiscard]] std::optional<std::int32_t> frequencyLimitFor(std::int32_t sampleRate);
// The highest centre frequency whose widest band width (about 0.454 of it)
// still fits the engine's 16-bit band width: reached from about 198.5 kHz.
inline constexpr std::int32_t kHighestFrequencyLimit = 72000;

// Result of the frequency parameters dialog's OK.
enum class FrequencyParametersCheck { accepted, lowerRefused, upperRefused, centreRefused };

struct FrequencyScale {
    int lower = 60;     // Hz at knob position 1
    int upper = 16000;  // Hz at knob position 100
    int mode = 1;       // 1 logarithmic, 2 linear
};

// What a handler changed, for the program to tell those who follow the
// section (the monitor's plot, the clip forecast, the audition, the spectrum
// after the section).
enum class SectionChange {
    none,              // nothing they follow: the controls are disabled, a value was refused
    outputLevel,       // the fader: the plot stays
    centreOrWidth,     // the frequency or band width knob: a new plot unless the gain is 0
    gainOrParameters,  // the gain knob, the range toggle, the frequency parameters: a new plot
};

// The handlers of the equaliser window and of the frequency parameters
// dialog. The knobs' scrolls, the range toggle and the fader do nothing
// while the section controls are disabled (before the first file).
//
// A knob position the program sets reports nothing back: where the window's
// knob would answer with its Change event, the handler applies that event
// itself right after setting the position, so that the order of the updates
// is the one written here.
class Section {
public:
    Section(SessionState &s, UserInterface &ui, EngineBinding &engine);

    // The equaliser window's load: the default section, the section controls
    // and the document buttons disabled, the monitor closed.
    void loadEqualiserWindow();
    void abilita();      // the section controls and the save-as, info, monitor, process buttons
    void inizializza();  // the controls and parameters at their start values

    // Equaliser window events.
    [[nodiscard]] SectionChange frequencyKnobScrolled(int position);
    void frequencyKnobChanged();  // the frequency knob's Change event
    [[nodiscard]] SectionChange bandWidthKnobScrolled(int position);
    [[nodiscard]] SectionChange gainKnobScrolled(int position);
    [[nodiscard]] SectionChange gainRangeClicked(bool down);
    [[nodiscard]] SectionChange faderMoved(int position);
    // The program puts the fader at `outputLevel` and applies it as the fader's event.
    [[nodiscard]] SectionChange moveFader(std::int16_t outputLevel);

    // Frequency parameters dialog.
    [[nodiscard]] FrequencyScale frequencyScale() const;
    void setScaleMode(int mode);  // the option buttons, at once
    void setTypedFrequency();     // any change of the centre field
    // OK with the fields' values (an empty field reads as 0). On a refusal
    // nothing is stored except the scale mode when the centre check fails;
    // the centre refusal beeps and shows "Incompatible center frequency".
    [[nodiscard]] FrequencyParametersCheck confirmFrequencyParameters(long lower, long upper, long centre,
                                                                      int scaleMode);

    // The frequency knob at the centre frequency's position on the scale;
    // a position outside the knob's travel is not set.
    void setFrequencyKnob();
    // The coefficients designed for the section; kept as they are at gain 0
    // and where the engine cannot design them.
    void coefficientUpdate();

private:
    [[nodiscard]] KnobScale knobScale() const;
    void setFrequencyKnobPosition(int position);
    void bandWidthUpdate();

    SessionState &s_;
    UserInterface &ui_;
    EngineBinding &engine_;
};

}  // namespace velmora
