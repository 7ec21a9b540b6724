// SPDX-License-Identifier: GPL-3.0-or-later
/* gdi.h - the drawing surface the libraries draw on.
 *
 * A small C interface in the manner of a classic device context: a caller
 * lends a surface for the duration of one library call; the library draws
 * only through the operations below. The program implements it on a
 * QPainter, tests implement a recording one.
 *
 * Contract:
 *   - The surface owns a current pen and a current brush, each with a handle
 *     of its own, selected before the call; a library leaves them selected
 *     on return and deletes every object it created.
 *   - select_object returns the object it replaces (0 on failure).
 *   - line_to draws up to, not including, (x, y) and makes it current.
 *   - A null GdiDC pointer passed to a library means: draw nothing.
 */
#ifndef VELMORA_GDI_H
#define VELMORA_GDI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct GdiPoint {
    int16_t x, y;
} GdiPoint;                  /* handed to polygon unchanged */
typedef uint32_t GdiColor;   /* 0x00BBGGRR, as RGB(r, g, b) */
typedef uintptr_t GdiObject; /* a pen or brush; 0 = none, failure */

enum { GDI_PS_SOLID = 0, GDI_PS_DOT = 2 };

#define GDI_RGB(r, g, b) \
    ((GdiColor)(((uint32_t)(uint8_t)(r)) | ((uint32_t)(uint8_t)(g) << 8) | ((uint32_t)(uint8_t)(b) << 16)))

typedef struct GdiDC GdiDC;

typedef struct GdiOps {
    int (*rectangle)(GdiDC *dc, int left, int top, int right, int bottom);
    GdiObject (*create_pen)(GdiDC *dc, int style, int width, GdiColor color);
    GdiObject (*create_solid_brush)(GdiDC *dc, GdiColor color);
    GdiObject (*select_object)(GdiDC *dc, GdiObject obj); /* returns the one it replaces */
    int (*delete_object)(GdiDC *dc, GdiObject obj);
    void (*move_to)(GdiDC *dc, int x, int y);
    void (*line_to)(GdiDC *dc, int x, int y); /* up to, not including, (x, y) */
    int (*polygon)(GdiDC *dc, const GdiPoint *points, int count);
} GdiOps;

struct GdiDC {
    const GdiOps *ops;
}; /* an implementation embeds this as its first member */

#ifdef __cplusplus
}
#endif

#endif /* VELMORA_GDI_H */
