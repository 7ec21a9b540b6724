// SPDX-License-Identifier: GPL-3.0-or-later
/* graph.h - the response plot: one equaliser section's magnitude response
 * drawn as two filled areas with a fixed grid.
 *
 * Contract:
 *   GRAPH(hdc, W, H, fs, fc, b0, b1, b2, a1, a2, log_axis)
 *     Draws the response of
 *       H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2)
 *     at sample rate fs into columns 0..W-1, rows 0..H-1 of hdc, +24 dB at
 *     the top, 0 dB on row H/2, -24 dB at the bottom; the frequency axis runs
 *     up to fmax = min(fs/2, 20000 Hz), logarithmic over ten octaves when
 *     log_axis is nonzero, linear from 0 Hz otherwise, with the centre
 *     frequency fc in a point of its own.
 *     The area above the curve is painted with a black pen and brush, the
 *     area below with the pen and brush selected in hdc on entry: for a
 *     centre gain of 0 dB or more the black area first, for a cut last.
 *     Then a grid: nine vertical lines at tenths of W and the 0 dB line
 *     (solid grey), the +-3 dB lines (dotted green), the +-12 dB lines
 *     (dotted grey). Returns with the entry pen and brush selected, every
 *     object it created deleted, and the current position at the end of the
 *     last grid line (W, row of -12 dB). Nothing is clipped: points outside
 *     the plot are left to the surface. Keeps no state; always returns 0.
 *       - hdc null, W <= 1, H <= 1 or fs <= 0: draws nothing, calls nothing
 *         on hdc.
 *       - A power ratio of exactly 0 (all coefficients 0, a zero on the unit
 *         circle) is drawn at 0 dB.
 *       - Gains that are not a number (a vanishing denominator over a
 *         vanishing numerator, non-finite coefficients) are drawn at 0 dB;
 *         rows and columns beyond the 16-bit range, infinite gains included,
 *         are clamped to -32768 ... 32767. A NaN centre gain counts as a
 *         boost.
 *       - The point list is sized from W and from fc's excess over fmax and
 *         holds at most 32768 curve points; a curve that would need more
 *         (fc far above fmax, or W above 32765) ends there. The centre point
 *         always keeps its place: the rising part stops one point early.
 *       - A pen or brush that the surface fails to create (handle 0) is not
 *         selected or deleted; that area is drawn with what is selected.
 *
 *   POWER(base, exponent)
 *     std::pow(base, exponent): POWER(2, 10) = 1024, POWER(10, 0) = 1; NaN
 *     for a negative finite base with a finite non-integer exponent (no real
 *     result), infinities and zeros as std::pow gives them. Uses no state.
 */
#ifndef VELMORA_GRAPH_H
#define VELMORA_GRAPH_H

#include <stdint.h>

#include <velmora/gdi.h>

#if defined(__GNUC__)
#define GRAPH_API __attribute__((visibility("default")))
#else
#define GRAPH_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

GRAPH_API int16_t GRAPH(GdiDC *hdc, int16_t plot_width, int16_t plot_height, int32_t sample_rate,
                        int32_t centre_freq, double b0, double b1, double b2, double a1, double a2,
                        int16_t log_axis);

GRAPH_API double POWER(double base, double exponent);

#ifdef __cplusplus
}
#endif

#endif /* VELMORA_GRAPH_H */
