// SPDX-License-Identifier: GPL-3.0-or-later
// plot.h - painting the curve's two areas and the grid on a surface.
// Internal to the library.
#pragma once

#include <cstdint>

#include <velmora/gdi.h>

#include "points.h"

namespace velmora::graph {

// Paints the area above the curve black and the area below with the
// surface's own pen and brush; a cut paints the black area last. Uses the
// two spare entries of the list for the closing corners.
void paintAreas(GdiDC *dc, CurvePoints &curve, int16_t width, int16_t height);

// Nine vertical lines, the 0 dB, +-3 dB and +-12 dB lines, the -12 dB line
// last, so the current position is left at its end.
void drawGrid(GdiDC *dc, int16_t width, int16_t height);

}  // namespace velmora::graph
