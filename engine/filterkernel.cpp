// SPDX-License-Identifier: GPL-3.0-or-later
#include "filterkernel.h"
#include "recursion.h"

#include <cfenv>
#include <cmath>
#include <limits>

#if defined(__x86_64__)
#include "x87step.h"
#endif

namespace tessaro12 {

Section scaledSection(double b0, double b1, double b2, double a1, double a2, int16_t volume) {
    const double v = volume * 0.01;
    return {b0 * v, b1 * v, b2 * v, a1, a2};
}

#if defined(__x86_64__)

// The loops keep the outputs as x87 extended values and step through the y
// arrays below 16 bytes at a time (fldt/fstpt at 0, 16, 32, 48).
static_assert(std::numeric_limits<long double>::digits == 64, "x87 extended precision");
static_assert(sizeof(long double) == 16 && alignof(long double) == 16);

// The recursion in x87 code of its own: compiled code spills the extended
// state and the widened coefficients to memory inside the loop, which costs
// more than the arithmetic. The coefficients stay doubles in memory, the
// 16-bit inputs are multiplied in directly (fimul widens them exactly), and
// fist rounds to nearest even and stores -32768 with invalid for a value out
// of range or not a number, which is the conversion wanted. The past inputs
// live in a small history in memory, so the stack holds only the unrounded
// outputs: two per channel. The oldest output is freed in place (ffree)
// rather than moved, so that no register move lies on the recursion's path;
// the stack rotates through the eight registers, and its layout repeats.

void filterMono(int16_t *samples, std::size_t count, const Section &c, SectionState &state) {
    alignas(16) long double y[2] = {state.y1, state.y2};
    alignas(4) int16_t history[2] = {state.x1, state.x2};
    int16_t *p = samples;
    int16_t *const end = samples + count;
    asm volatile(
        "fldt 16(%[y])\n\t fldt 0(%[y])\n\t"
        "cmpq %[p], %[end]\n\t je 2f\n"
        "1:\n\t"
        "movw (%[p]), %%ax\n\t"
        TESSARO12_STEP("%[c]", "(%[p])", "0(%[h])", "2(%[h])", "2", "2")
        "fists (%[p])\n\t"
        "ffree %%st(2)\n\t"                           // [y, y1]
        "movw 0(%[h]), %%dx\n\t movw %%dx, 2(%[h])\n\t movw %%ax, 0(%[h])\n\t"
        "addq $2, %[p]\n\t"
        "cmpq %[p], %[end]\n\t jne 1b\n"
        "2:\n\t"
        "fstpt 0(%[y])\n\t fstpt 16(%[y])\n\t"
        : [p] "+r"(p)
        : [end] "r"(end), [c] "r"(&c), [y] "r"(y), [h] "r"(history)
        : "rax", "rdx", "memory", "cc", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
    state = {history[0], history[1], y[0], y[1]};
}

void filterStereo(int16_t *values, std::size_t count, const Section &left, SectionState &leftState,
                  const Section &right, SectionState &rightState) {
    // The channels are independent, so running both recursions in one pass
    // gives the samples of two separate passes, with twice the parallelism.
    alignas(16) long double y[4] = {leftState.y1, leftState.y2, rightState.y1, rightState.y2};
    alignas(4) int16_t history[4] = {leftState.x1, rightState.x1, leftState.x2, rightState.x2};
    int16_t *p = values;
    int16_t *const end = values + (count & ~std::size_t{1});
    asm volatile(
        "fldt 16(%[y])\n\t fldt 48(%[y])\n\t fldt 0(%[y])\n\t fldt 32(%[y])\n\t"
        "cmpq %[p], %[end]\n\t je 2f\n"
        "1:\n\t"
        "movl (%[p]), %%eax\n\t"                        // [R1, L1, R2, L2]
        TESSARO12_STEP("%[l]", "0(%[p])", "0(%[h])", "4(%[h])", "3", "4")
        "fists 0(%[p])\n\t"
        "ffree %%st(4)\n\t"                           // [L, R1, L1, R2]
        TESSARO12_STEP("%[r]", "2(%[p])", "2(%[h])", "6(%[h])", "3", "4")
        "fists 2(%[p])\n\t"
        "ffree %%st(4)\n\t"                           // [R, L, R1, L1]
        "movw 0(%[h]), %%dx\n\t movw %%dx, 4(%[h])\n\t movw 2(%[h]), %%dx\n\t movw %%dx, 6(%[h])\n\t"
        "movw %%ax, 0(%[h])\n\t shrl $16, %%eax\n\t movw %%ax, 2(%[h])\n\t"
        "addq $4, %[p]\n\t"
        "cmpq %[p], %[end]\n\t jne 1b\n"
        "2:\n\t"
        "fstpt 32(%[y])\n\t fstpt 0(%[y])\n\t fstpt 48(%[y])\n\t fstpt 16(%[y])\n\t"
        : [p] "+r"(p)
        : [end] "r"(end), [l] "r"(&left), [r] "r"(&right), [y] "r"(y), [h] "r"(history)
        : "rax", "rdx", "memory", "cc", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
    leftState = {history[0], history[2], y[0], y[1]};
    rightState = {history[1], history[3], y[2], y[3]};
    // An odd count ends with a left value whose right partner is not in range.
    if (count % 2 != 0) filterMono(p, 1, left, leftState);
}

// The same loops that also store each unrounded output, exactly and with no
// flag of its own: a copy on the stack (fld) stored as an extended value
// (fstpt), neither of which can raise a flag here.
void filterMonoKeepingOutputs(int16_t *samples, std::size_t count, const Section &c, SectionState &state,
                              long double *outputs) {
    alignas(16) long double y[2] = {state.y1, state.y2};
    alignas(4) int16_t history[2] = {state.x1, state.x2};
    int16_t *p = samples;
    int16_t *const end = samples + count;
    long double *kept = outputs;
    asm volatile(
        "fldt 16(%[y])\n\t fldt 0(%[y])\n\t"
        "cmpq %[p], %[end]\n\t je 2f\n"
        "1:\n\t"
        "movw (%[p]), %%ax\n\t"
        TESSARO12_STEP("%[c]", "(%[p])", "0(%[h])", "2(%[h])", "2", "2")
        "fists (%[p])\n\t"
        "fld %%st(0)\n\t fstpt (%[k])\n\t"
        "ffree %%st(2)\n\t"                           // [y, y1]
        "movw 0(%[h]), %%dx\n\t movw %%dx, 2(%[h])\n\t movw %%ax, 0(%[h])\n\t"
        "addq $2, %[p]\n\t addq $16, %[k]\n\t"
        "cmpq %[p], %[end]\n\t jne 1b\n"
        "2:\n\t"
        "fstpt 0(%[y])\n\t fstpt 16(%[y])\n\t"
        : [p] "+r"(p), [k] "+r"(kept)
        : [end] "r"(end), [c] "r"(&c), [y] "r"(y), [h] "r"(history)
        : "rax", "rdx", "memory", "cc", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
    state = {history[0], history[1], y[0], y[1]};
}

void filterStereoKeepingOutputs(int16_t *values, std::size_t count, const Section &left,
                                SectionState &leftState, const Section &right, SectionState &rightState,
                                long double *outputs) {
    alignas(16) long double y[4] = {leftState.y1, leftState.y2, rightState.y1, rightState.y2};
    alignas(4) int16_t history[4] = {leftState.x1, rightState.x1, leftState.x2, rightState.x2};
    int16_t *p = values;
    int16_t *const end = values + (count & ~std::size_t{1});
    long double *kept = outputs;
    asm volatile(
        "fldt 16(%[y])\n\t fldt 48(%[y])\n\t fldt 0(%[y])\n\t fldt 32(%[y])\n\t"
        "cmpq %[p], %[end]\n\t je 2f\n"
        "1:\n\t"
        "movl (%[p]), %%eax\n\t"                        // [R1, L1, R2, L2]
        TESSARO12_STEP("%[l]", "0(%[p])", "0(%[h])", "4(%[h])", "3", "4")
        "fists 0(%[p])\n\t"
        "fld %%st(0)\n\t fstpt 0(%[k])\n\t"
        "ffree %%st(4)\n\t"                           // [L, R1, L1, R2]
        TESSARO12_STEP("%[r]", "2(%[p])", "2(%[h])", "6(%[h])", "3", "4")
        "fists 2(%[p])\n\t"
        "fld %%st(0)\n\t fstpt 16(%[k])\n\t"
        "ffree %%st(4)\n\t"                           // [R, L, R1, L1]
        "movw 0(%[h]), %%dx\n\t movw %%dx, 4(%[h])\n\t movw 2(%[h]), %%dx\n\t movw %%dx, 6(%[h])\n\t"
        "movw %%ax, 0(%[h])\n\t shrl $16, %%eax\n\t movw %%ax, 2(%[h])\n\t"
        "addq $4, %[p]\n\t addq $32, %[k]\n\t"
        "cmpq %[p], %[end]\n\t jne 1b\n"
        "2:\n\t"
        "fstpt 32(%[y])\n\t fstpt 0(%[y])\n\t fstpt 48(%[y])\n\t fstpt 16(%[y])\n\t"
        : [p] "+r"(p), [k] "+r"(kept)
        : [end] "r"(end), [l] "r"(&left), [r] "r"(&right), [y] "r"(y), [h] "r"(history)
        : "rax", "rdx", "memory", "cc", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
    leftState = {history[0], history[2], y[0], y[1]};
    rightState = {history[1], history[3], y[2], y[3]};
    if (count % 2 != 0) filterMonoKeepingOutputs(p, 1, left, leftState, kept);
}

// The same again, with each output also stored as a 32-bit integer (fistl),
// rounded as the 16-bit store rounds it: cheaper than the extended store,
// but it raises inexact for a value out of the 16-bit range that is not
// whole, which the run's own store does not. For a run that has raised
// inexact already.
void filterMonoKeepingRounded(int16_t *samples, std::size_t count, const Section &c, SectionState &state,
                              int32_t *rounded) {
    alignas(16) long double y[2] = {state.y1, state.y2};
    alignas(4) int16_t history[2] = {state.x1, state.x2};
    int16_t *p = samples;
    int16_t *const end = samples + count;
    int32_t *kept = rounded;
    asm volatile(
        "fldt 16(%[y])\n\t fldt 0(%[y])\n\t"
        "cmpq %[p], %[end]\n\t je 2f\n"
        "1:\n\t"
        "movw (%[p]), %%ax\n\t"
        TESSARO12_STEP("%[c]", "(%[p])", "0(%[h])", "2(%[h])", "2", "2")
        "fists (%[p])\n\t"
        "fistl (%[k])\n\t"
        "ffree %%st(2)\n\t"                           // [y, y1]
        "movw 0(%[h]), %%dx\n\t movw %%dx, 2(%[h])\n\t movw %%ax, 0(%[h])\n\t"
        "addq $2, %[p]\n\t addq $4, %[k]\n\t"
        "cmpq %[p], %[end]\n\t jne 1b\n"
        "2:\n\t"
        "fstpt 0(%[y])\n\t fstpt 16(%[y])\n\t"
        : [p] "+r"(p), [k] "+r"(kept)
        : [end] "r"(end), [c] "r"(&c), [y] "r"(y), [h] "r"(history)
        : "rax", "rdx", "memory", "cc", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
    state = {history[0], history[1], y[0], y[1]};
}

void filterStereoKeepingRounded(int16_t *values, std::size_t count, const Section &left,
                                SectionState &leftState, const Section &right, SectionState &rightState,
                                int32_t *rounded) {
    alignas(16) long double y[4] = {leftState.y1, leftState.y2, rightState.y1, rightState.y2};
    alignas(4) int16_t history[4] = {leftState.x1, rightState.x1, leftState.x2, rightState.x2};
    int16_t *p = values;
    int16_t *const end = values + (count & ~std::size_t{1});
    int32_t *kept = rounded;
    asm volatile(
        "fldt 16(%[y])\n\t fldt 48(%[y])\n\t fldt 0(%[y])\n\t fldt 32(%[y])\n\t"
        "cmpq %[p], %[end]\n\t je 2f\n"
        "1:\n\t"
        "movl (%[p]), %%eax\n\t"                        // [R1, L1, R2, L2]
        TESSARO12_STEP("%[l]", "0(%[p])", "0(%[h])", "4(%[h])", "3", "4")
        "fists 0(%[p])\n\t"
        "fistl 0(%[k])\n\t"
        "ffree %%st(4)\n\t"                           // [L, R1, L1, R2]
        TESSARO12_STEP("%[r]", "2(%[p])", "2(%[h])", "6(%[h])", "3", "4")
        "fists 2(%[p])\n\t"
        "fistl 4(%[k])\n\t"
        "ffree %%st(4)\n\t"                           // [R, L, R1, L1]
        "movw 0(%[h]), %%dx\n\t movw %%dx, 4(%[h])\n\t movw 2(%[h]), %%dx\n\t movw %%dx, 6(%[h])\n\t"
        "movw %%ax, 0(%[h])\n\t shrl $16, %%eax\n\t movw %%ax, 2(%[h])\n\t"
        "addq $4, %[p]\n\t addq $8, %[k]\n\t"
        "cmpq %[p], %[end]\n\t jne 1b\n"
        "2:\n\t"
        "fstpt 32(%[y])\n\t fstpt 0(%[y])\n\t fstpt 48(%[y])\n\t fstpt 16(%[y])\n\t"
        : [p] "+r"(p), [k] "+r"(kept)
        : [end] "r"(end), [l] "r"(&left), [r] "r"(&right), [y] "r"(y), [h] "r"(history)
        : "rax", "rdx", "memory", "cc", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
    leftState = {history[0], history[2], y[0], y[1]};
    rightState = {history[1], history[3], y[2], y[3]};
    if (count % 2 != 0) filterMonoKeepingRounded(p, 1, left, leftState, kept);
}

#endif

namespace {

// As the x87 integer store converts: rounded to nearest even, inexact raised
// only for a value in range that is not whole; a value out of range or not a
// number becomes -32768 with invalid and nothing else. The range is judged
// before converting, which would report inexact for a value out of range.
// Judging y may report a denormal operand where the store would not, but a
// denormal y only ever comes from an operation on a denormal operand in the
// same step, which has reported it already.
inline int16_t toSample(long double y) {
    if (convertsInRange(y)) return static_cast<int16_t>(std::lrint(y));
    std::feraiseexcept(FE_INVALID);
    return INT16_MIN;
}

inline void stepInPlace(int16_t *p, const Section &c, SectionState &s) {
    const int16_t x = *p;
    const long double y = nextOutput(c, s, x);
    *p = toSample(y);
    advance(s, x, y);
}

}  // namespace

void filterMonoPlain(int16_t *samples, std::size_t count, const Section &c, SectionState &state) {
    SectionState s = state;
    for (int16_t *p = samples, *end = samples + count; p != end; ++p) stepInPlace(p, c, s);
    state = s;
}

void filterStereoPlain(int16_t *values, std::size_t count, const Section &left, SectionState &leftState,
                       const Section &right, SectionState &rightState) {
    SectionState l = leftState, r = rightState;
    std::size_t i = 0;
    for (; i + 1 < count; i += 2) {
        stepInPlace(values + i, left, l);
        stepInPlace(values + i + 1, right, r);
    }
    if (i < count) stepInPlace(values + i, left, l);
    leftState = l;
    rightState = r;
}

namespace {

inline void stepKeeping(int16_t *p, const Section &c, SectionState &s, long double &kept) {
    const int16_t x = *p;
    kept = nextOutput(c, s, x);
    *p = toSample(kept);
    advance(s, x, kept);
}

}  // namespace

void filterMonoKeepingOutputsPlain(int16_t *samples, std::size_t count, const Section &c, SectionState &state,
                                   long double *outputs) {
    SectionState s = state;
    for (std::size_t i = 0; i < count; ++i) stepKeeping(samples + i, c, s, outputs[i]);
    state = s;
}

void filterStereoKeepingOutputsPlain(int16_t *values, std::size_t count, const Section &left,
                                     SectionState &leftState, const Section &right, SectionState &rightState,
                                     long double *outputs) {
    SectionState l = leftState, r = rightState;
    std::size_t i = 0;
    for (; i + 1 < count; i += 2) {
        stepKeeping(values + i, left, l, outputs[i]);
        stepKeeping(values + i + 1, right, r, outputs[i + 1]);
    }
    if (i < count) stepKeeping(values + i, left, l, outputs[i]);
    leftState = l;
    rightState = r;
}

namespace {

// As fistl stores: rounded to nearest even, the lowest 32-bit value (with
// invalid) beyond its range or for not a number; out of the 16-bit range
// without raising anything more than the run's own store does.
inline void stepRounding(int16_t *p, const Section &c, SectionState &s, int32_t &kept) {
    const int16_t x = *p;
    const long double y = nextOutput(c, s, x);
    *p = toSample(y);
    kept = convertsInRange(y) ? *p : (y >= -2147483648.5L && y < 2147483647.5L ? 32768 : INT32_MIN);
    advance(s, x, y);
}

}  // namespace

void filterMonoKeepingRoundedPlain(int16_t *samples, std::size_t count, const Section &c, SectionState &state,
                                   int32_t *rounded) {
    SectionState s = state;
    for (std::size_t i = 0; i < count; ++i) stepRounding(samples + i, c, s, rounded[i]);
    state = s;
}

void filterStereoKeepingRoundedPlain(int16_t *values, std::size_t count, const Section &left,
                                     SectionState &leftState, const Section &right, SectionState &rightState,
                                     int32_t *rounded) {
    SectionState l = leftState, r = rightState;
    std::size_t i = 0;
    for (; i + 1 < count; i += 2) {
        stepRounding(values + i, left, l, rounded[i]);
        stepRounding(values + i + 1, right, r, rounded[i + 1]);
    }
    if (i < count) stepRounding(values + i, left, l, rounded[i]);
    leftState = l;
    rightState = r;
}

#if !defined(__x86_64__)

void filterMonoKeepingRounded(int16_t *samples, std::size_t count, const Section &c, SectionState &state,
                              int32_t *rounded) {
    filterMonoKeepingRoundedPlain(samples, count, c, state, rounded);
}

void filterStereoKeepingRounded(int16_t *values, std::size_t count, const Section &left,
                                SectionState &leftState, const Section &right, SectionState &rightState,
                                int32_t *rounded) {
    filterStereoKeepingRoundedPlain(values, count, left, leftState, right, rightState, rounded);
}

void filterMonoKeepingOutputs(int16_t *samples, std::size_t count, const Section &c, SectionState &state,
                              long double *outputs) {
    filterMonoKeepingOutputsPlain(samples, count, c, state, outputs);
}

void filterStereoKeepingOutputs(int16_t *values, std::size_t count, const Section &left,
                                SectionState &leftState, const Section &right, SectionState &rightState,
                                long double *outputs) {
    filterStereoKeepingOutputsPlain(values, count, left, leftState, right, rightState, outputs);
}

void filterMono(int16_t *samples, std::size_t count, const Section &c, SectionState &state) {
    filterMonoPlain(samples, count, c, state);
}

void filterStereo(int16_t *values, std::size_t count, const Section &left, SectionState &leftState,
                  const Section &right, SectionState &rightState) {
    filterStereoPlain(values, count, left, leftState, right, rightState);
}

#endif

}  // namespace tessaro12
