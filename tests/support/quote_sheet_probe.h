// What a quote sheet below a window shows, read through the sheet's own cell texts: whether a row
// of a visible sheet holds a last price (a cell of digits, not the "-" of no quote); the sheet.
#pragma once

#include <cctype>
#include <string>

#include "controls/grid/sheet_wnd.h"
#include "platform/afx/wnd.h"
#include "platform/ui/window.h"

namespace qvtest {

// The last price follows the row number, the code and the name.
constexpr int kQuoteSheetLastPriceColumn = 3;

inline bool RowShowsLastPrice(HWND window, int row = 0) {
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child))
            continue;
        auto* sheet = dynamic_cast<CSSheetWnd*>(CWnd::FromHandlePermanent(child));
        if (sheet && sheet->GetItemCount() > row && sheet->GetColumnCount() > kQuoteSheetLastPriceColumn) {
            const std::string text = sheet->GetItemText(row, kQuoteSheetLastPriceColumn);
            for (char c : text)
                if (std::isdigit(static_cast<unsigned char>(c)))
                    return true;
        }
        if (RowShowsLastPrice(child, row))
            return true;
    }
    return false;
}

// The first visible sheet below a window, depth first, or null.
inline CSSheetWnd* VisibleSheet(HWND window) {
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child))
            continue;
        if (auto* sheet = dynamic_cast<CSSheetWnd*>(CWnd::FromHandlePermanent(child)))
            return sheet;
        if (CSSheetWnd* below = VisibleSheet(child))
            return below;
    }
    return nullptr;
}

}  // namespace qvtest
