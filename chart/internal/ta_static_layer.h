// The cached surface of a compact pane's background, grid and coordinate strip, and everything
// those depend on: drawn again only when the key differs. Owned by its pane; UI thread.
#pragma once

#include <vector>

#include "platform/gfx/gdi.h"

struct TAStaticKey {
    CRect window, study, coord;
    std::vector<float> grid;
    double max = 0, min = 0, base = 0;
    int orientation = 0, mainWindow = 0, activeWindow = 0, coordCommand = 0;
    COLORREF back = 0, gridColour = 0, pen = 0, text = 0;
    HGDIOBJ font = nullptr;
    bool operator==(const TAStaticKey&) const = default;
};

struct TAStaticLayer {
    CBitmap bitmap;  // selected into dc, so it outlives it
    CDC dc;
    CSize size;
    TAStaticKey key;
    bool drawn = false;
};
