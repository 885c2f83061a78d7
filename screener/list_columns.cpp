// Column widths of the alert lists.
#include "screener/internal/list_columns.h"

#include <string>

#include "platform/gfx/gdi.h"

namespace qvscreen {
namespace {

// The list's cell margins on both sides, and a pixel of slack against rounding.
constexpr int kCellPadding = 2 * 6 + 2;

}  // namespace

// Measures with the list's own font selected, since the DC's default font would give other widths.
// A text 50 pixels wide needs 64: a column of 60 grows to 64, one of 80 stays.
void WidenColumnsForRow(CListCtrl& list, int row, int columns) {
    HDC dc = ::GetDC(list.m_hWnd);
    if (dc == nullptr)
        return;
    const auto font = reinterpret_cast<HGDIOBJ>(list.SendMessage(WM_GETFONT));
    HGDIOBJ old = font != nullptr ? ::SelectObject(dc, font) : nullptr;
    for (int column = 0; column < columns; ++column) {
        const std::string text = list.GetItemText(row, column);
        SIZE size{};
        ::GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
        if (size.cx + kCellPadding > list.GetColumnWidth(column))
            list.SetColumnWidth(column, size.cx + kCellPadding);
    }
    // The list's font must be out of the DC before the DC is released.
    if (old != nullptr)
        ::SelectObject(dc, old);
    ::ReleaseDC(list.m_hWnd, dc);
}

void WidenColumns(CListCtrl& list, int columns) {
    for (int column = 0; column < columns; ++column) {
        // Automatic sizing can also narrow a column, so the width before it is kept as the lower
        // bound and put back if the fitted one is smaller.
        const int least = list.GetColumnWidth(column);
        list.SetColumnWidth(column, LVSCW_AUTOSIZE_USEHEADER);
        if (list.GetColumnWidth(column) < least)
            list.SetColumnWidth(column, least);
    }
}

}  // namespace qvscreen
