// SPDX-License-Identifier: GPL-3.0-or-later
// filterkernel.h - the per-sample recursion of the engine, over one block in
// memory. Linked statically into the library and into the program, so that
// what the program computes in memory is exactly what a run writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace tessaro12 {

// b0, b1, b2 already scaled by the volume.
struct Section {
    double b0, b1, b2, a1, a2;
};

// The set a run filters with: b0, b1, b2 scaled by the output level (percent).
Section scaledSection(double b0, double b1, double b2, double a1, double a2, int16_t volume);

// Direct form I: the inputs one and two samples back (always 16-bit values)
// and the unrounded outputs one and two samples back.
struct SectionState {
    int16_t x1 = 0, x2 = 0;
    long double y1 = 0, y2 = 0;
};

// The run's loops: x87 code on x86-64, the plain twin elsewhere.

// Filters count samples in place.
void filterMono(int16_t *samples, std::size_t count, const Section &c, SectionState &state);

// Filters count interleaved values in place: even positions with the left
// section, odd ones with the right.
void filterStereo(int16_t *values, std::size_t count, const Section &left, SectionState &leftState,
                  const Section &right, SectionState &rightState);

// The same recursion and conversion written plainly, compiled everywhere: the
// same samples, the same state and the same floating-point flags as the loops
// above, value for value.
void filterMonoPlain(int16_t *samples, std::size_t count, const Section &c, SectionState &state);
void filterStereoPlain(int16_t *values, std::size_t count, const Section &left, SectionState &leftState,
                       const Section &right, SectionState &rightState);

// The same loops that also keep each unrounded output in `outputs` (`count`
// of them), for a count of the values written out of range: the same
// samples, state and flags as the loops above.
void filterMonoKeepingOutputs(int16_t *samples, std::size_t count, const Section &c, SectionState &state,
                              long double *outputs);
void filterStereoKeepingOutputs(int16_t *values, std::size_t count, const Section &left,
                                SectionState &leftState, const Section &right, SectionState &rightState,
                                long double *outputs);
void filterMonoKeepingOutputsPlain(int16_t *samples, std::size_t count, const Section &c, SectionState &state,
                                   long double *outputs);
void filterStereoKeepingOutputsPlain(int16_t *values, std::size_t count, const Section &left,
                                     SectionState &leftState, const Section &right, SectionState &rightState,
                                     long double *outputs);

// The same loops keeping each output rounded to a 32-bit integer instead,
// as the 16-bit store rounds it (the lowest 32-bit value beyond that range
// or for not a number): an output was written out of range exactly when its
// rounded value lies outside -32768 ... 32767. The same samples and state;
// the same flags but for inexact, which they raise for an output out of the
// 16-bit range that is not whole: for a run that has raised it already.
void filterMonoKeepingRounded(int16_t *samples, std::size_t count, const Section &c, SectionState &state,
                              int32_t *rounded);
void filterStereoKeepingRounded(int16_t *values, std::size_t count, const Section &left,
                                SectionState &leftState, const Section &right, SectionState &rightState,
                                int32_t *rounded);
void filterMonoKeepingRoundedPlain(int16_t *samples, std::size_t count, const Section &c, SectionState &state,
                                   int32_t *rounded);
void filterStereoKeepingRoundedPlain(int16_t *values, std::size_t count, const Section &left,
                                     SectionState &leftState, const Section &right, SectionState &rightState,
                                     int32_t *rounded);

// Whether a kept output was written out of range (as -32768 with the invalid
// flag): it rounds out of -32768 ... 32767, or is not a number. Judged from
// its bits, so that nothing is raised.
[[nodiscard]] inline bool writtenOutOfRange(const long double &y) {
    // The value's own bits, read with no floating-point operation: nothing is raised.
    struct Extended {
        std::uint64_t significand;
        std::uint16_t signAndExponent;
    } bits{};
    std::memcpy(&bits, &y, 10);
    constexpr std::uint16_t kExponentBits = 0x7FFF, kBias = 0x3FFF;
    const auto negative = static_cast<unsigned>(bits.signAndExponent >> 15);
    const auto exponent = static_cast<unsigned>(bits.signAndExponent & kExponentBits);
    // Finite magnitudes ordered as (exponent, significand), infinity and not
    // a number above them all; compared without a branch.
    const auto atLeast = [&](unsigned e, std::uint64_t m) {
        return static_cast<unsigned>(exponent > e) |
               (static_cast<unsigned>(exponent == e) & static_cast<unsigned>(bits.significand >= m));
    };
    const unsigned fromPositiveLimit = atLeast(kBias + 14, 0xFFFF000000000000);    // 32767.5
    const unsigned beyondNegativeLimit = atLeast(kBias + 15, 0x8000800000000001);  // above 32768.5
    return ((negative ^ 1U) & fromPositiveLimit) | (negative & beyondNegativeLimit);
}

}  // namespace tessaro12
