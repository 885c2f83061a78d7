// Drawing helpers shared by the painter's files: theme fonts and the dotted pen.
#pragma once

#include "platform/gfx/gdi.h"
#include "util/settings_functions.h"

namespace tvpaint {

// A theme font, or none: a missing font leaves the DC's own.
inline HGDIOBJ SysFont(const char* name) {
    CFont* font = QV_GetSysFont(name);
    return font != nullptr ? font->GetSafeHandle() : nullptr;
}

// The dotted pen of the grid and the alert lines: one-pixel dots four pixels apart.
inline void MakeDottedPen(CPen& pen, COLORREF colour) {
    LOGBRUSH brush{BS_SOLID, colour, 0};
    const DWORD style[2] = {0, 4};
    pen.CreatePen(PS_GEOMETRIC | PS_USERSTYLE, 1, &brush, 2, style);
}

}  // namespace tvpaint
