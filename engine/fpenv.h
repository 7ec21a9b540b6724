// fpenv.h - the floating-point environment of a run.
#pragma once

#include <cstdint>

namespace tessaro12 {

// Clears every flag, rounds to nearest even, masks every trap, extended precision.
void resetFloatingPoint();

// The x87 and SSE flags raised since the reset, in the x87 status word's
// bit values (0x01 invalid ... 0x20 inexact, denormal included); clears them.
uint16_t takeExceptionFlags();

}  // namespace tessaro12
