// Drawing helpers shared by the cell classes.
#pragma once

#include <initializer_list>
#include <memory>

#include "platform/afx/wnd_dc.h"

class CGridCtrl;

// The size of `image` when the grid's image list holds it; false otherwise.
bool GridCellImageSize(CGridCtrl* grid, int image, CSize& size);

// Whether `dc` prints: a printing keeps the font its printer was given instead of the cell's.
bool GridCellPrinting(CDC* dc);

// A one-pixel solid polyline through `points` (at least one) in `color`.
void GridCellLine(CDC* dc, COLORREF color, std::initializer_list<POINT> points);

// A cell's own font: null drops it, otherwise `font` is copied into it.
void GridCellKeepFont(std::unique_ptr<LOGFONT>& own, const LOGFONT* font);
