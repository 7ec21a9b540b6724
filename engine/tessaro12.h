// SPDX-License-Identifier: GPL-3.0-or-later
/* tessaro12.h - the filter engine: one parametric equaliser section.
 *
 * Contract:
 *   CALCOLO_COEF(f0, fs, G, B, &b0, &b1, &b2, &a1, &a2)
 *     Designs a band cut (G <= 0) or boost (G > 0) of |G| dB, centred at f0 Hz,
 *     about B Hz wide, for sample rate fs, as the set of
 *       H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
 *     Reads only its four values and always writes all five outputs, which must
 *     be valid; each is written once, at the end. The outputs are always
 *     finite:
 *       - fs <= 0, or f0 a multiple of fs/2 (f0 = 0 included, where sin(w0) = 0),
 *         or a zero radius whose radicand 1 - K*g/sin(w0) turns negative in any
 *         pass: the unity set b0 = 1, b1 = b2 = a1 = a2 = 0 (the signal passes
 *         unchanged);
 *       - a correction that has not settled after 64 passes: the set of the
 *         last pass (or the unity set, were it not finite).
 *     B = 0 gives the pass-through set b0 = 1, b1 = a1, b2 = a2 for any gain.
 *
 *   FILTRAMONO(hdc, input, output, length, offset, b0, b1, b2, a1, a2, volume)
 *   FILTRASTEREO(hdc, input, output, length, offset, left set, left volume,
 *                right set, right volume)
 *     Read `length` bytes of 16-bit little-endian samples (stereo: interleaved,
 *     left first) from byte `offset` of `input`, filter them with the set whose
 *     b0, b1, b2 are scaled by volume * 0.01, and append the result to `output`
 *     (created when absent). An odd last byte is dropped. Before each block of
 *     16384 bytes, on the caller's thread, the progress strip
 *     rectangle(-1, -1, right, 17) is drawn on hdc with the pen and brush
 *     selected in it, right = (int)(k * (133.0 / blocks) + 1) for block k; a
 *     null hdc draws nothing and changes nothing else. The surface's own
 *     floating-point work does not reach the run's flags or rounding. The
 *     file transfers run on a helper thread that ends before the call returns;
 *     memory use is fixed, whatever the length.
 *     Output values out of the 16-bit range, or not a number, are written as
 *     -32768 and raise the invalid flag; there is no saturation.
 *     Result: bits 0..5 the floating-point flags of the run (0x01 invalid,
 *     0x02 denormal, 0x04 division by zero, 0x08 overflow, 0x10 underflow,
 *     0x20 inexact, the last raised by nearly every run), bit 15 (0x8000)
 *     when the file work could not be done in full; bits 6..14 are 0.
 *       - null path, negative length or offset, an input that cannot be
 *         opened or positioned, an output that cannot be opened: 0x8000 alone;
 *         nothing is drawn and the output is neither created nor changed.
 *       - an input shorter than offset + length: the missing bytes are
 *         filtered as silence, the output still gains every sample, 0x8000 is
 *         added to the flags.
 *       - a failed write (or close) of the output: the run stops there and
 *         0x8000 is added to the flags.
 *     The floating-point environment is reset (flags cleared, round to
 *     nearest even, no traps, extended precision) at the start and the flags
 *     are cleared again before returning. Input and output may be one file
 *     only when the range lies wholly before its end. No state is kept
 *     between calls; runs on different threads do not interfere.
 *
 *   FILTRAMONO_COUNTED(..., &out_of_range)
 *   FILTRASTEREO_COUNTED(..., &out_of_range)
 *     The same runs, with the same output, drawing and result, that also
 *     store in *out_of_range (when not null) how many values they wrote as
 *     -32768 with the invalid flag: those out of the 16-bit range and those
 *     not a number, both channels together. 0 whenever the invalid flag is
 *     not in the result; 0 too when the run could not start (0x8000 alone).
 *
 *   FILTRAMONO_MEASURED(..., &out_of_range, &peak)
 *   FILTRASTEREO_MEASURED(..., &out_of_range, &peak)
 *     The counted runs, that also store in *peak (when not null) the largest
 *     magnitude among the values they wrote, both channels together: 0 to
 *     32768, a -32768 counting as 32768. 0 when the run could not start.
 *     Either pointer may be null; with both null these are the plain runs.
 */
#ifndef TESSARO12_H
#define TESSARO12_H

#include <stdint.h>

#include <velmora/gdi.h>

#if defined(__GNUC__)
#define TESSARO12_API __attribute__((visibility("default")))
#else
#define TESSARO12_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum {
    TESSARO12_FLAG_INVALID = 0x01,
    TESSARO12_FLAG_DENORMAL = 0x02,
    TESSARO12_FLAG_DIVBYZERO = 0x04,
    TESSARO12_FLAG_OVERFLOW = 0x08,
    TESSARO12_FLAG_UNDERFLOW = 0x10,
    TESSARO12_FLAG_INEXACT = 0x20,
    TESSARO12_FLAG_FILE_WORK = 0x8000
};

TESSARO12_API void CALCOLO_COEF(int32_t centre_freq, int32_t sample_rate, int16_t gain_db, int16_t band_width,
                                double *b0, double *b1, double *b2, double *a1, double *a2);

TESSARO12_API uint16_t FILTRAMONO(GdiDC *hdc, const char *input_path, const char *output_path,
                                  int32_t data_length, int32_t data_offset, double b0, double b1, double b2,
                                  double a1, double a2, int16_t volume);

TESSARO12_API uint16_t FILTRASTEREO(GdiDC *hdc, const char *input_path, const char *output_path,
                                    int32_t data_length, int32_t data_offset, double lb0, double lb1,
                                    double lb2, double la1, double la2, int16_t left_volume, double rb0,
                                    double rb1, double rb2, double ra1, double ra2, int16_t right_volume);

TESSARO12_API uint16_t FILTRAMONO_COUNTED(GdiDC *hdc, const char *input_path, const char *output_path,
                                          int32_t data_length, int32_t data_offset, double b0, double b1,
                                          double b2, double a1, double a2, int16_t volume,
                                          uint64_t *out_of_range);

TESSARO12_API uint16_t FILTRASTEREO_COUNTED(GdiDC *hdc, const char *input_path, const char *output_path,
                                            int32_t data_length, int32_t data_offset, double lb0, double lb1,
                                            double lb2, double la1, double la2, int16_t left_volume,
                                            double rb0, double rb1, double rb2, double ra1, double ra2,
                                            int16_t right_volume, uint64_t *out_of_range);

TESSARO12_API uint16_t FILTRAMONO_MEASURED(GdiDC *hdc, const char *input_path, const char *output_path,
                                           int32_t data_length, int32_t data_offset, double b0, double b1,
                                           double b2, double a1, double a2, int16_t volume,
                                           uint64_t *out_of_range, uint32_t *peak);

TESSARO12_API uint16_t FILTRASTEREO_MEASURED(GdiDC *hdc, const char *input_path, const char *output_path,
                                             int32_t data_length, int32_t data_offset, double lb0, double lb1,
                                             double lb2, double la1, double la2, int16_t left_volume,
                                             double rb0, double rb1, double rb2, double ra1, double ra2,
                                             int16_t right_volume, uint64_t *out_of_range, uint32_t *peak);

#ifdef __cplusplus
}
#endif

#endif /* TESSARO12_H */
