// SPDX-License-Identifier: GPL-3.0-or-later
// An engine of the first three exports alone, each passed on to the built
// engine: what the batch meets in an engine that neither counts nor measures
// what its runs write.
#include <dlfcn.h>

#include "tessaro12.h"

namespace {

// The caller names the pointer type with decltype of its own export, so the cast follows the
// declared signature and the two can't drift apart.
template <class Function>
Function built(const char *name) {
    // Opened on first use and kept open to the end. Each Function type has its own static, so the
    // library may be opened once per signature, which gives the same handle again. RTLD_LOCAL
    // keeps its symbols, which have the same names as the ones here, out of the global scope.
    static void *const engine = ::dlopen(VELMORA_BUILT_ENGINE, RTLD_NOW | RTLD_LOCAL);
    // Looked up through the handle and not by a global search, which could find the function of
    // the same name in this library and call it without end.
    return reinterpret_cast<Function>(::dlsym(engine, name));
}

}  // namespace

// C linkage leaves the names unmangled, so they can be found by the plain strings that built()
// uses.
extern "C" void CALCOLO_COEF(int32_t centre_freq, int32_t sample_rate, int16_t gain_db, int16_t band_width,
                             double *b0, double *b1, double *b2, double *a1, double *a2) {
    built<decltype(&CALCOLO_COEF)>("CALCOLO_COEF")(
        centre_freq, sample_rate, gain_db, band_width, b0, b1, b2, a1, a2);
}

// The surface and the result go through untouched, so the caller sees the built engine's own
// drawing calls and return code.
extern "C" uint16_t FILTRAMONO(GdiDC *hdc, const char *input_path, const char *output_path,
                               int32_t data_length, int32_t data_offset, double b0, double b1, double b2,
                               double a1, double a2, int16_t volume) {
    return built<decltype(&FILTRAMONO)>("FILTRAMONO")(
        hdc, input_path, output_path, data_length, data_offset, b0, b1, b2, a1, a2, volume);
}

// The left channel's five coefficients and volume come before the right's. Neighbouring doubles
// swapped by mistake would still compile, so the order must be kept by hand.
extern "C" uint16_t FILTRASTEREO(GdiDC *hdc, const char *input_path, const char *output_path,
                                 int32_t data_length, int32_t data_offset, double lb0, double lb1, double lb2,
                                 double la1, double la2, int16_t left_volume, double rb0, double rb1,
                                 double rb2, double ra1, double ra2, int16_t right_volume) {
    return built<decltype(&FILTRASTEREO)>("FILTRASTEREO")(hdc,
                                                          input_path,
                                                          output_path,
                                                          data_length,
                                                          data_offset,
                                                          lb0,
                                                          lb1,
                                                          lb2,
                                                          la1,
                                                          la2,
                                                          left_volume,
                                                          rb0,
                                                          rb1,
                                                          rb2,
                                                          ra1,
                                                          ra2,
                                                          right_volume);
}
