// SPDX-License-Identifier: GPL-3.0-or-later
// fpenv.h - the floating-point environment of a run.
#pragma once

#include <cfenv>
#include <cstdint>

namespace tessaro12 {

// Clears every flag, rounds to nearest even, masks every trap, extended precision.
void resetFloatingPoint();

// The x87 and SSE flags raised since the reset, in the x87 status word's
// bit values (0x01 invalid ... 0x20 inexact, denormal included); clears them.
uint16_t takeExceptionFlags();

// The run's environment for a scope, the caller's back afterwards with its
// own flags: for work that computes as a run does but reports nothing.
class RunEnvironment {
public:
    RunEnvironment();
    ~RunEnvironment();
    RunEnvironment(const RunEnvironment &) = delete;
    RunEnvironment &operator=(const RunEnvironment &) = delete;

private:
#if defined(__x86_64__) || defined(__i386__)
    // Both units as they were, the x87 denormal flag included, which the
    // standard environment calls leave alone.
    alignas(4) unsigned char x87_[28];
    unsigned mxcsr_ = 0;
#else
    std::fenv_t caller_;
#endif
};

}  // namespace tessaro12
