// SPDX-License-Identifier: GPL-3.0-or-later
// x87step.h - one output of the recursion as x87 code, for the engine's
// loops and the benchmark's floor (x86-64 only).
//
// With [y1, y2, ...] on top of the stack, C the address of a Section, and X,
// H0, H1 memory operands holding the input and the inputs one and two back,
// it leaves [y, y1, y2, ...] with
//   y = ((b2 x2 + b1 x1) - (a2 y2 + a1 y1)) + b0 x
// in extended precision, in exactly this grouping.
//
// Y2 and Y1 are stack positions as the code reaches them, not as on entry:
// Y2 is where y2 sits after one push (a2 loaded), Y1 where y1 sits after two
// (a2 y2 and a1 on the stack). For the mono stack [y1, y2] both are 2.
//
// The subtraction is written in AT&T syntax, whose register forms of fsub
// and fsubr are swapped against Intel's: `fsubp %st, %st(1)` assembles to
// DE E1, Intel's `fsubrp st(1), st`, which stores st(0) - st(1) into st(1)
// and pops. With F = b2 x2 + b1 x1 on top and S = a2 y2 + a1 y1 below it,
// that leaves F - S, the sign the recursion needs.
#pragma once

#include <cstddef>
#include <type_traits>

#include "filterkernel.h"

// The code reads the coefficients at these byte offsets of a Section.
static_assert(std::is_standard_layout_v<tessaro12::Section>);
static_assert(sizeof(double) == 8);
static_assert(offsetof(tessaro12::Section, b0) == 0);
static_assert(offsetof(tessaro12::Section, b1) == 8);
static_assert(offsetof(tessaro12::Section, b2) == 16);
static_assert(offsetof(tessaro12::Section, a1) == 24);
static_assert(offsetof(tessaro12::Section, a2) == 32);

// MULX multiplies the top by an input in memory: fimuls for the run's 16-bit
// samples, fmuls for float ones. Both widen the input exactly, so a float
// that holds a whole number gives the very products of its 16-bit value.
// clang-format off
#define TESSARO12_STEP_WITH(MULX, C, X, H0, H1, Y1, Y2)                 \
    "fldl 32(" C ")\n\t fmul %%st(" Y2 "), %%st\n\t"                    \
    "fldl 24(" C ")\n\t fmul %%st(" Y1 "), %%st\n\t"                    \
    "faddp\n\t"                                      /* a2 y2 + a1 y1 */ \
    "fldl 16(" C ")\n\t " MULX " " H1 "\n\t"                             \
    "fldl 8(" C ")\n\t " MULX " " H0 "\n\t"                              \
    "faddp\n\t"                                      /* b2 x2 + b1 x1 */ \
    "fsubp %%st, %%st(1)\n\t"                        /* F - S (fsubrp) */ \
    "fldl 0(" C ")\n\t " MULX " " X "\n\t"                               \
    "faddp\n\t"                                      /* + b0 x */
#define TESSARO12_STEP(C, X, H0, H1, Y1, Y2) TESSARO12_STEP_WITH("fimuls", C, X, H0, H1, Y1, Y2)
// clang-format on
