// The caption bitmaps embedded into QVPane by the build (res/resources.txt) and the library's
// module handle they are registered under.
#pragma once

#include "platform/gfx/types.h"

struct PaneImage {
    unsigned id;
    const char* kind;  // "BITMAP"
    const unsigned char* bytes;
    int size;
};

extern const PaneImage kPaneImages[];
extern const int kPaneImageCount;

// Ids of the caption bitmaps: normal, pressed and hover of each button.
constexpr UINT IDB_QVP_SCREEN_OPS = 7012, IDB_QVP_SCREEN_OPS_DOWN = 7010, IDB_QVP_SCREEN_OPS_HOVER = 7011;
constexpr UINT IDB_QVP_REFRESH = 7008, IDB_QVP_REFRESH_DOWN = 7009, IDB_QVP_REFRESH_HOVER = 7007;
constexpr UINT IDB_QVP_ZOOM = 7003, IDB_QVP_ZOOM_DOWN = 7006, IDB_QVP_ZOOM_HOVER = 7005;
constexpr UINT IDB_QVP_ZOOM_FULL = 7015, IDB_QVP_ZOOM_FULL_DOWN = 7014, IDB_QVP_ZOOM_FULL_HOVER = 7016;

// QVPane's module handle; never null once the library is loaded. Images load inside a
// CQVAutoDllResource scope made with it, so that ids of other libraries cannot shadow them.
HINSTANCE PaneModuleHandle();

// The pictures of an empty grid cell (86 x 81): at rest and under the mouse.
constexpr UINT IDB_QVP_EMPTY_CELL = 7020, IDB_QVP_EMPTY_CELL_HOVER = 7021;
