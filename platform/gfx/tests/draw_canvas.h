// Test canvas for the drawing tests: a white ARGB32 surface with a DC over it, pixel access and
// review PNGs under $QV_TEST_BUILD_DIR/artifacts.
#pragma once

#include <cairo.h>

#include <sys/stat.h>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gfx/gdi.h"
#include "platform/gfx/surface_internal.h"

// Pairs a cairo image surface with a DC made over it, so a test can draw through GDI calls and
// then read the result from the surface memory. The constructor makes the surface, then the DC
// over it, then paints the background; the destructor releases them in the reverse order. The fill
// colour goes to the surface through a short-lived cairo context, not through the DC.
struct Canvas {
    cairo_surface_t* surface;
    HDC dc;
    int w, h;
    explicit Canvas(int width = 64, int height = 64, COLORREF fill = RGB(255, 255, 255),
                    POINT origin = {0, 0})
        : w(width), h(height) {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        dc = qvp::CreateSurfaceDC(surface, origin, RECT{0, 0, width, height});
        Fill(fill);
    }
    ~Canvas() {
        qvp::DeleteSurfaceDC(dc);
        cairo_surface_destroy(surface);
    }
    void Fill(COLORREF c) {
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    // Surface pixel as COLORREF.
    COLORREF At(int x, int y) const {
        // cairo asks for a flush before its pixel memory is read directly, or drawing may still be
        // pending.
        cairo_surface_flush(surface);
        const auto* d = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface));
        // The stride is in bytes, so a quarter of it steps one row of 32-bit pixels. Neither
        // coordinate is range-checked.
        const uint32_t p = d[y * (cairo_image_surface_get_stride(surface) / 4) + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    std::vector<uint32_t> Pixels() const {
        cairo_surface_flush(surface);
        const auto* d = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface));
        const int stride = cairo_image_surface_get_stride(surface) / 4;
        std::vector<uint32_t> out;
        // Copies w pixels a row and leaves out stride padding, so pixel (x, y) is at y * w + x.
        for (int y = 0; y < h; ++y)
            out.insert(out.end(), d + y * stride, d + y * stride + w);
        return out;
    }
    // Bounding box of the pixels that differ from `bg`; empty when none.
    RECT Ink(COLORREF bg = RGB(255, 255, 255)) const {
        // Starts inside out so the first differing pixel sets all sides: one at (3, 5) gives {3,
        // 5, 4, 6}.
        RECT r = {w, h, 0, 0};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (At(x, y) != bg) {
                    r.left = std::min<LONG>(r.left, x), r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1), r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        if (r.right == 0)
            r = RECT{};
        return r;
    }
    void Save(const std::string& name) const {
        const char* dir = std::getenv("QV_TEST_BUILD_DIR");
        if (!dir)
            return;
        const std::string folder = std::string(dir) + "/artifacts";
        // The result is ignored because the folder may exist already; mkdir makes one level, so
        // the parent must exist.
        mkdir(folder.c_str(), 0755);
        qvp::SaveSurfacePng(surface, folder + "/" + name);
    }
};
