// x87step.h - one output of the recursion as x87 code, for the engine's
// loops and the benchmark's floor (x86-64 only).
//
// With [y1, y2, ...] on top of the stack (Y1 and Y2 give where y1 and y2 sit
// once one value has been pushed), C the address of a Section, and X, H0, H1
// memory operands holding the 16-bit input and the inputs one and two back,
// it leaves [y, y1, y2, ...] with
//   y = ((b2 x2 + b1 x1) - (a2 y2 + a1 y1)) + b0 x
// in extended precision, in exactly this grouping.
#pragma once

// clang-format off
#define TESSARO12_STEP(C, X, H0, H1, Y1, Y2)                            \
    "fldl 32(" C ")\n\t fmul %%st(" Y2 "), %%st\n\t"                    \
    "fldl 24(" C ")\n\t fmul %%st(" Y1 "), %%st\n\t"                    \
    "faddp\n\t"                                      /* a2 y2 + a1 y1 */ \
    "fldl 16(" C ")\n\t fimuls " H1 "\n\t"                               \
    "fldl 8(" C ")\n\t fimuls " H0 "\n\t"                                \
    "faddp\n\t"                                      /* b2 x2 + b1 x1 */ \
    "fsubp %%st, %%st(1)\n\t"                        /* F - S */         \
    "fldl 0(" C ")\n\t fimuls " X "\n\t"                                 \
    "faddp\n\t"                                      /* + b0 x */
// clang-format on
