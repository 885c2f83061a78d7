// The tabbed page view's decisions that need no window: where the bottom strip's pieces go, which
// skin file a setting may name, and the block-type test of the user's own blocks.
#pragma once

#include <optional>
#include <string>

#include "platform/gfx/types.h"
#include "views/tabs/tabs_export.h"

namespace qvtabs {

// What shares the client area below the caption.
struct StripInput {
    RECT client{};             // the client area below the caption (left, top, right, bottom)
    bool tabs = false;         // the tab panel is visible
    bool hbar = false;         // the horizontal scroll bar is visible
    bool vbar = false;         // the vertical scroll bar is visible
    int tabHeight = 22;
    int vscrollWidth = 14;
};

// The rectangles, each empty for a piece that is not visible.
struct StripLayout {
    RECT tabs{};
    RECT hbar{};
    RECT vbar{};
    RECT child{};
    RECT upperCorner{};
    RECT lowerCorner{};
};

// Width the horizontal bar takes from the tabs when both are visible.
constexpr int kHBarShare = 200;

QV_TABS_API StripLayout LayOutStrip(const StripInput& in);

// The full path of a skin file named by the settings, below the install root's Sys folder; empty
// when the name is not a plain relative path (absolute, a drive, a ".." part, empty parts).
QV_TABS_API std::string SkinFilePath(const std::string& name);

// Whether a block type is one of the user's own ("自选..."): the prefix compared with ASCII-only
// case folding, so that no byte of a GBK character is changed.
QV_TABS_API bool IsSelfBlockType(const std::string& type);

}  // namespace qvtabs
