// The drawing layer's cairo seams: device contexts on image surfaces and the surfaces behind
// DCs, bitmaps and icons. The window layer and the backends build on them; views never see them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gfx/gdi.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_region cairo_region_t;

namespace qvp {

// A DC drawing into an ARGB32 image surface whose logical (0,0) is `origin` in the surface,
// clipped to `clip` (surface co-ordinates). The surface is borrowed and must outlive the DC.
// The window layer builds its paint, window and client DCs on this.
HDC CreateSurfaceDC(cairo_surface_t* surface, POINT origin, const RECT& clip);
void DeleteSurfaceDC(HDC hdc);
// Narrows a surface DC to a region of its surface (surface co-ordinates) beneath any clip the
// caller selects: the window layer's visible area, with clipped children and siblings cut out.
// Null lifts it.
void SetSurfaceDCArea(HDC hdc, const cairo_region_t* area);
// Moves a surface DC onto another surface/origin/clip (a backing store that was resized).
void ResetSurfaceDC(HDC hdc, cairo_surface_t* surface, POINT origin, const RECT& clip);
// The image surface a DC draws into (a surface DC's surface or a memory DC's bitmap).
cairo_surface_t* GetDCSurface(HDC hdc);
// The image surface behind a bitmap (ARGB32; monochrome bitmaps hold only black and white).
cairo_surface_t* GetBitmapSurface(HBITMAP bitmap);

bool SaveSurfacePng(cairo_surface_t* surface, const std::string& path);

// What a DC answers about its device beyond the surface: a printer's resolution, its paper and
// where the printable area (device (0,0)) lies on it, in device pixels.
struct DeviceTraits {
    int dpi_x = 96, dpi_y = 96;
    bool printer = false;
    SIZE physical{0, 0};  // 0: the surface's size
    POINT physical_offset{0, 0};
};
void SetDCDeviceTraits(HDC hdc, const DeviceTraits& traits);
// Called as a surface DC is deleted (DeleteDC or DeleteSurfaceDC), before its record goes: the
// owner of the surface it draws into frees it there.
void SetSurfaceDCDeleteHook(HDC hdc, void (*hook)(HDC));

// The picture of an icon or cursor (ARGB32 with alpha), for the backend.
cairo_surface_t* GetIconSurface(HICON icon);

// Text measurement counter (for the benchmark): number of extent computations done by pango.
uint64_t TextMeasureCount();

// Replaces the face map (the fontconfig file read from Sys on first font use) with another
// file, for fonts created from then on, in every thread: benchmarks and review pictures compare
// maps with it. Call it while no other thread draws text. False when the file does not load.
bool UseFaceMap(const std::string& fonts_conf);

}  // namespace qvp
