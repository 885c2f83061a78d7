// The messages of the view framework besides QVUtil's seven view messages: the layout window's
// notice to its parent after a view was activated. QVPane registers it when it loads.
#pragma once

#include "pane/pane_export.h"
#include "platform/gfx/types.h"

// wParam 0, lParam the activated view.
extern QV_PANE_API const UINT REG_MSG_ACTIVE_SPLITTER_GRID;
