// The control library as a module: when it loads it joins the program's resource search and
// registers its own bitmaps and icons under its module handle; when it unloads it leaves again.
// Its code loads those images inside a CQVAutoDllResource scope made with this handle.
#pragma once

#include "controls/controls_export.h"
#include "platform/gfx/types.h"

// Ids of the library's own images.
constexpr unsigned IDI_QVC_CONNECTED = 5002, IDI_QVC_CONNECTING = 5003, IDI_QVC_DISCONNECTED = 5004,
                   IDI_QVC_NOSERVER = 5005;
constexpr unsigned IDB_QVC_XSB_THUMB_COLOR = 5006, IDB_QVC_XSB_VERT = 5007, IDB_QVC_XSB_LEFT = 5008,
                   IDB_QVC_XSB_CHANNEL = 5009, IDB_QVC_XSB_RIGHT = 5010, IDB_QVC_XSB_THUMB = 5011,
                   IDB_QVC_DRAW_LAYER = 5012;

// The library's module handle; never null once the library is loaded.
QV_CONTROLS_API HINSTANCE QVControlsGetModuleHandle();
