// SPDX-License-Identifier: GPL-3.0-or-later
#include "fpenv.h"

#include <cfenv>

namespace tessaro12 {

// Saves, resets and reads the floating-point state that filtering computes in. A RunEnvironment
// stores the caller's state before it resets, and loads it back at the end of its scope, so flags
// raised in between are lost unless takeExceptionFlags collects them first.
void resetFloatingPoint() {
    std::fesetenv(FE_DFL_ENV);
}

#if defined(__x86_64__) || defined(__i386__)

RunEnvironment::RunEnvironment() {
    asm volatile("fnstenv %0" : "=m"(x87_));
    asm volatile("stmxcsr %0" : "=m"(mxcsr_));
    resetFloatingPoint();
}

RunEnvironment::~RunEnvironment() {
    asm volatile("fldenv %0" : : "m"(x87_));
    asm volatile("ldmxcsr %0" : : "m"(mxcsr_));
}

#else

RunEnvironment::RunEnvironment() {
    std::fegetenv(&caller_);
    resetFloatingPoint();
}

RunEnvironment::~RunEnvironment() {
    std::fesetenv(&caller_);
}

#endif

uint16_t takeExceptionFlags() {
#if defined(__x86_64__) || defined(__i386__)
    // fetestexcept leaves out the denormal flag, so read both units directly.
    constexpr unsigned kFlagBits = 0x3F;
    uint16_t status = 0;
    unsigned mxcsr = 0;
    asm volatile("fnstsw %0" : "=m"(status));
    asm volatile("stmxcsr %0" : "=m"(mxcsr));
    // The mask drops the x87 condition bits and the MXCSR trap masks: status 0x3820 with mxcsr
    // 0x1FA1 gives 0x21, invalid and inexact.
    const auto flags = static_cast<uint16_t>((status | mxcsr) & kFlagBits);
    asm volatile("fnclex");
    mxcsr &= ~kFlagBits;
    asm volatile("ldmxcsr %0" : : "m"(mxcsr));
    return flags;
#else
    const int raised = std::fetestexcept(FE_ALL_EXCEPT);
    std::feclearexcept(FE_ALL_EXCEPT);
    // FE_ values differ between platforms, so each is mapped to its x87 bit. Bit 0x02 stays 0
    // here, since standard C++ has no denormal flag.
    return static_cast<uint16_t>(((raised & FE_INVALID) ? 0x01 : 0) | ((raised & FE_DIVBYZERO) ? 0x04 : 0) |
                                 ((raised & FE_OVERFLOW) ? 0x08 : 0) | ((raised & FE_UNDERFLOW) ? 0x10 : 0) |
                                 ((raised & FE_INEXACT) ? 0x20 : 0));
#endif
}

}  // namespace tessaro12
