// SPDX-License-Identifier: GPL-3.0-or-later
// section.cpp - band width, frequency scale and frequency limit, and the
// handlers that set the section.
#include "session/section.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "basics/numtext.h"
#include "session/sessionview.h"

namespace velmora {

// Turns knob, fader and dialog input into the equaliser section held in the session state, and
// computes the values derived from it. The free functions convert between settings, positions and
// Hz and return nothing when a result does not fit. Section's handlers store the new value, show
// it, refresh the band width where the centre or setting changed, and then design the
// coefficients. That order matters, because the engine is given the stored band width. The
// returned SectionChange tells the caller what to refresh.
std::optional<std::int16_t> computeBandWidth(std::int16_t setting, std::int32_t centreFrequency) {
    const double F = centreFrequency;
    const double r = std::pow(2.0, 2.0 / 3.0);
    // Edges of a two-thirds-octave band whose arithmetic centre is F.
    const double f1 = 2.0 * F / (1.0 + r);
    // The difference of the edges is about 0.454 F: at 1000 Hz they lie near 773 and 1227, so bMax
    // is 454.
    const double f2 = 2.0 * F * r / (1.0 + r);
    const std::optional<std::int16_t> bMax = roundHalfEvenToInt16(f2 - f1);
    if (!bMax) return std::nullopt;
    const std::optional<std::int16_t> bMin = roundHalfEvenToInt16(*bMax / 26.66667);
    if (!bMin) return std::nullopt;
    // Setting 1 gives bMax and setting 100 gives bMin, in 99 equal steps. At 1000 Hz that is 454
    // down to 17 Hz, about 4.41 Hz a step, so setting 50 gives 238.
    const double step = (*bMax - *bMin) / 99.0;
    return roundHalfEvenToInt16((1.0 - setting) * step + *bMax);
}

std::optional<std::int16_t> nearestBandWidthSetting(long hz, std::int32_t centreFrequency) {
    std::optional<std::int16_t> nearest;
    long nearestDistance = 0;
    // Settings run from the widest band (1) to the narrowest (100).
    for (std::int16_t setting = 100; setting >= 1; --setting) {
        const std::optional<std::int16_t> width = computeBandWidth(setting, centreFrequency);
        if (!width) return std::nullopt;
        const long distance = std::labs(hz - *width);
        // The strict comparison, with the loop starting at the narrowest band, keeps the higher
        // setting on a tie. At low centres several settings round to the same width, so ties are
        // common. For 100 Hz at centre 1000, setting 81 (101 Hz) beats 82 (96 Hz).
        if (!nearest || distance < nearestDistance) {
            nearest = setting;
            nearestDistance = distance;
        }
    }
    return nearest;
}

namespace {
constexpr int kBandWidthMirror = 101;
}  // namespace

std::int16_t bandWidthSettingAt(int knobPosition) {
    // The subtraction is done in long long so that an extreme position cannot overflow before the
    // clamp.
    return clampToInt16(kBandWidthMirror - static_cast<long long>(knobPosition));
}

int bandWidthKnobPosition(std::int16_t setting) {
    return kBandWidthMirror - setting;
}

std::optional<std::int32_t> positionToFrequency(int position, const KnobScale &scale) {
    const double fl = scale.lower;
    const double fu = scale.upper;
    const double v = position;
    // Both scales give the lower limit at position 1 and the upper at 100. The logarithmic one
    // climbs slowly and then steeply: on 60 ... 16000, position 91 gives log(10) / log(100) = 0.5,
    // the middle of the range, 8030 Hz. Position 101 would divide by zero there.
    const double f = scale.mode == ScaleMode::linear
                         ? fu + (v - 100.0) * (fu - fl) / 99.0
                         : fl + (fu - fl) * std::log(100.0 / (101.0 - v)) / std::log(100.0);
    return roundHalfEvenToInt32(f);
}

std::optional<int> frequencyToPosition(double frequency, const KnobScale &scale) {
    const double fl = scale.lower;
    const double fu = scale.upper;
    // The exact inverse of positionToFrequency before rounding: 8030 Hz on a logarithmic 60 ...
    // 16000 gives 101 - 100 / 10 = 91. The limits must differ, as both forms divide by their
    // distance. A frequency outside them gives a position outside 1 ... 100, which the caller has
    // to check.
    const double v = scale.mode == ScaleMode::linear
                         ? 100.0 + (frequency - fu) * 99.0 / (fu - fl)
                         : 101.0 - 100.0 / std::exp((frequency - fl) * std::log(100.0) / (fu - fl));
    const std::optional<std::int32_t> position = roundHalfEvenToInt32(v);
    if (!position) return std::nullopt;
    return static_cast<int>(*position);
}

std::optional<std::int32_t> frequencyLimitFor(std::int32_t sampleRate) {
    // The general rule would give only 17000 here: 17415 rounded down to a multiple of 500.
    if (sampleRate == 48000) return 18000;
    const std::optional<std::int32_t> x = roundHalfEvenToInt32(16.0 / 44.1 * sampleRate);
    if (!x) return std::nullopt;
    // Integer division truncates towards zero, so a negative value is rounded up in size to stay a
    // round down: -36 becomes -500. For a positive one, 32000 Hz gives 11610 and then 11500.
    const std::int32_t limit = *x >= 0 ? *x / 500 * 500 : -((-*x + 499) / 500 * 500);
    // A negative rate (a header's 0xFFFFFFFF and the like) keeps the 16-bit bound it always had.
    if (limit < INT16_MIN) return std::nullopt;
    return std::min(limit, kHighestFrequencyLimit);
}

Section::Section(SessionState &s, UserInterface &ui, EngineBinding &engine)
    : s_(s), ui_(ui), engine_(engine) {}

KnobScale Section::knobScale() const {
    return {double(s_.lowerFrequency), double(s_.upperFrequency), s_.scaleMode};
}

void Section::loadEqualiserWindow() {
    s_.firstFile = true;
    s_.scaleMode = ScaleMode::logarithmic;
    s_.lowerFrequency = 60;
    s_.centreFrequency = 60;
    s_.bandWidthSetting = 100;
    // The scroll, range and fader handlers test this flag, so they ignore events until abilita
    // sets it.
    s_.sectionControlsEnabled = false;
    ui_.setSectionControlsEnabled(false);
    for (const ToolButton b : {ToolButton::save,
                               ToolButton::saveAs,
                               ToolButton::undo,
                               ToolButton::redo,
                               ToolButton::info,
                               ToolButton::process,
                               ToolButton::monitor})
        setToolButton(s_, ui_, b, false);
    s_.monitorShown = false;
}

void Section::abilita() {
    s_.sectionControlsEnabled = true;
    ui_.setSectionControlsEnabled(true);
    // Save, undo and redo are left as they are; opening a file alone does not call for them.
    for (const ToolButton b :
         {ToolButton::saveAs, ToolButton::info, ToolButton::monitor, ToolButton::process})
        setToolButton(s_, ui_, b, true);
}

void Section::inizializza() {
    ui_.setKnobsVisible(false);
    setFrequencyKnobPosition(1);
    // Position 1 is the mirror of setting 100, stored below; the two must be changed together.
    ui_.setKnobPosition(Knob::bandWidth, 1);
    ui_.setDisplay(Display::bandWidth, blankNumber(1));
    ui_.setKnobRange(Knob::gain, -12, 12);
    ui_.setKnobPosition(Knob::gain, 0);
    ui_.setGainRangeToggle(false);
    ui_.setGainRangeLamp(false);
    s_.bandWidthSetting = 100;
    ui_.setDisplay(Display::gain, blankNumber(-12 + 12));
    // The fader is not moved: the level is taken from where it stands, so a fader at 20 gives
    // level 80.
    s_.outputLevel = clampToInt16(100 - ui_.faderPosition());
    ui_.setDisplay(Display::level, blankNumber(s_.outputLevel));
    ui_.setKnobsVisible(true);
}

SectionChange Section::frequencyKnobScrolled(int position) {
    if (!s_.sectionControlsEnabled) return SectionChange::none;
    // A typed centre survives one scroll event: that scroll keeps it and clears the flag, and the
    // next one computes the centre from the position again. A failed conversion also keeps the old
    // centre.
    if (!s_.typedFrequency)
        if (const auto f = positionToFrequency(position, knobScale())) s_.centreFrequency = *f;
    s_.typedFrequency = false;
    ui_.setDisplay(Display::frequency, blankNumber(s_.centreFrequency));
    bandWidthUpdate();
    coefficientUpdate();
    return SectionChange::centreOrWidth;
}

// Works from the stored centre, not from the knob's position, so a typed 1003 Hz is not replaced
// by the rounded value of its nearest position. It leaves the coefficients to the caller.
void Section::frequencyKnobChanged() {
    s_.typedFrequency = false;
    ui_.setDisplay(Display::frequency, blankNumber(s_.centreFrequency));
    bandWidthUpdate();
}

SectionChange Section::bandWidthKnobScrolled(int position) {
    if (!s_.sectionControlsEnabled) return SectionChange::none;
    s_.bandWidthSetting = bandWidthSettingAt(position);
    bandWidthUpdate();
    coefficientUpdate();
    return SectionChange::centreOrWidth;
}

SectionChange Section::gainKnobScrolled(int position) {
    if (!s_.sectionControlsEnabled) return SectionChange::none;
    s_.gain = clampToInt16(position);
    ui_.setDisplay(Display::gain, blankNumber(s_.gain));
    s_.lastGain = s_.gain;
    coefficientUpdate();
    return SectionChange::gainOrParameters;
}

SectionChange Section::gainRangeClicked(bool down) {
    if (!s_.sectionControlsEnabled) return SectionChange::none;
    const int range = down ? 24 : 12;
    // The range is set before the position, so that a doubled gain such as 24 already lies within
    // it.
    ui_.setKnobRange(Knob::gain, -range, range);
    // Scales the gain so that the knob keeps its relative place: 5 becomes 10 on the wide range.
    // Halving rounds to even, so 5 becomes 2 on the narrow one, and widening again gives 4, not 5.
    const double scaled = down ? s_.lastGain * 24.0 / 12.0 : s_.lastGain * 12.0 / 24.0;
    ui_.setGainRangeLamp(down);
    if (const auto gain = roundHalfEvenToInt16(scaled)) {
        s_.gain = *gain;
        ui_.setKnobPosition(Knob::gain, s_.gain);
        ui_.setDisplay(Display::gain, blankNumber(s_.gain));
        s_.lastGain = s_.gain;
    }
    coefficientUpdate();
    return SectionChange::gainOrParameters;
}

SectionChange Section::faderMoved(int position) {
    if (!s_.sectionControlsEnabled) return SectionChange::none;
    // Level and fader position run against each other; the long long constant keeps the
    // subtraction from overflowing before the clamp.
    s_.outputLevel = clampToInt16(100LL - position);
    ui_.setDisplay(Display::level, blankNumber(s_.outputLevel));
    return SectionChange::outputLevel;
}

SectionChange Section::moveFader(std::int16_t outputLevel) {
    const int position = 100 - outputLevel;
    ui_.setFaderPosition(position);
    return faderMoved(position);
}

FrequencyScale Section::frequencyScale() const {
    return {s_.lowerFrequency, s_.upperFrequency, static_cast<int>(s_.scaleMode)};
}

void Section::setScaleMode(int mode) {
    // Other numbers leave the scale as it is, so only the two listed modes reach the cast.
    if (mode == 1 || mode == 2) s_.scaleMode = static_cast<ScaleMode>(mode);
}

void Section::setTypedFrequency() {
    s_.typedFrequency = true;
}

FrequencyParametersCheck Section::confirmFrequencyParameters(long lower, long upper, long centre,
                                                             int scaleMode) {
    // Wide arithmetic: the fields hold any number of digits.
    const long double lo = lower, up = upper, mid = centre;
    // The range must span at least 100 Hz: with lower 60, an upper of 159 is refused and 160
    // passes. This also keeps the divisor in frequencyToPosition above zero.
    if (lo < 60 || lo > up - 100) return FrequencyParametersCheck::lowerRefused;
    if (up > s_.frequencyLimit) return FrequencyParametersCheck::upperRefused;
    setScaleMode(scaleMode);
    if (mid < lo || mid > up) {
        ui_.beep();
        showMessage(ui_, "Incompatible center frequency", kErrorTitle, MessageIcon::critical);
        return FrequencyParametersCheck::centreRefused;
    }
    // Both lie within 60 ... frequencyLimit here.
    s_.lowerFrequency = static_cast<std::int32_t>(lower);
    s_.upperFrequency = static_cast<std::int32_t>(upper);
    s_.centreFrequency = static_cast<std::int32_t>(centre);
    // Needs the limits, mode and centre stored first, since the position is computed from them. It
    // also refreshes the band width that the coefficients below are designed with.
    setFrequencyKnob();
    coefficientUpdate();
    return FrequencyParametersCheck::accepted;
}

void Section::setFrequencyKnob() {
    // When no position fits, the display, band width and typed flag stay untouched too, as they
    // are updated only through setFrequencyKnobPosition.
    if (const auto position = frequencyToPosition(s_.centreFrequency, knobScale());
        position && *position >= 1 && *position <= 100)
        setFrequencyKnobPosition(*position);
}

void Section::setFrequencyKnobPosition(int position) {
    ui_.setKnobPosition(Knob::frequency, position);
    frequencyKnobChanged();
}

void Section::coefficientUpdate() {
    // The gain is an input of the design, so a later move away from 0 designs the coefficients
    // anew with the centre and width of that moment.
    if (s_.gain == 0) return;
    if (const auto c = engine_.calcoloCoef(s_.centreFrequency, s_.sampleRate, s_.gain, s_.bandWidth))
        s_.coefficients = *c;
}

void Section::bandWidthUpdate() {
    if (const auto bw = computeBandWidth(s_.bandWidthSetting, s_.centreFrequency)) s_.bandWidth = *bw;
    // Shown even when the computation failed, so the display keeps matching the stored width that
    // the engine is given.
    ui_.setDisplay(Display::bandWidth, blankNumber(s_.bandWidth));
}

}  // namespace velmora
