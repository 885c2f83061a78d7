// The tabbed page view's strip geometry, skin paths and block-type test.
#include "views/tabs/tabs_model.h"

#include <algorithm>

#include "util/install_paths.h"

namespace qvtabs {

namespace {

// Decides, from plain values and without touching a window, where the strip's pieces go, which
// skin file a name may reach and whether a block type is the user's own. Box clamps negative sizes
// to zero, so a piece with no room left becomes empty.
RECT Box(int left, int top, int width, int height) {
    return RECT{left, top, left + std::max(width, 0), top + std::max(height, 0)};
}

}  // namespace

// With a client of (0, 20, 800, 600), all three pieces visible and the default sizes, the tabs
// span x 0 to 600, the horizontal bar 600 to 786 and the vertical bar 786 to 800; the child ends
// at (786, 578).
StripLayout LayOutStrip(const StripInput& in) {
    const RECT& a = in.client;
    const int c = in.tabs || in.hbar ? in.tabHeight : 0;
    const int d = in.vbar ? in.vscrollWidth : 0;
    StripLayout out;
    if (in.tabs)
        out.tabs = Box(a.left, a.bottom - c, a.right - a.left - (in.hbar ? kHBarShare : 0), c);
    if (in.hbar) {
        // Beside the tabs it takes their last 200 pixels; alone it spans the strip up to the
        // vertical bar.
        out.hbar = in.tabs ? Box(a.right - kHBarShare, a.bottom - c, kHBarShare - d, c)
                           : Box(a.left, a.bottom - c, a.right - a.left - d, c);
    }
    if (in.vbar)
        out.vbar = Box(a.right - d, a.top, d, a.bottom - c - a.top);
    out.child = RECT{a.left, a.top, std::max(a.left, a.right - d), std::max(a.top, a.bottom - c)};
    out.upperCorner = RECT{a.right - d, a.top, a.right, a.top + c};
    out.lowerCorner = RECT{a.right - d, a.bottom - c, a.right, a.bottom};
    return out;
}

std::string SkinFilePath(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos)
        return {};
    std::string relative;
    size_t start = 0;
    // The <= lets a trailing separator show up as an empty last part, so "skins/" is refused,
    // while "skins\tab.bmp" becomes "skins/tab.bmp".
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return {};
        relative += (relative.empty() ? "" : "/") + part;
        start = end + 1;
    }
    return QV_SysFile(relative);
}

bool IsSelfBlockType(const std::string& type) {
    static const char kSelf[] = "自选";
    const size_t n = sizeof kSelf - 1;
    // A type shorter than the prefix cannot match, and this check keeps the loop inside the
    // string.
    if (type.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        auto fold = [](unsigned char ch) { return ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch; };
        if (fold(static_cast<unsigned char>(type[i])) != fold(static_cast<unsigned char>(kSelf[i])))
            return false;
    }
    return true;
}

}  // namespace qvtabs
