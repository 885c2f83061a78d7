// The rows of a list view as the user reads them: the first column's text of each row, in order,
// asked of the control through its own messages.
#pragma once

#include <string>
#include <vector>

#include "platform/controls/list_view.h"

namespace qvtest {

inline std::vector<std::string> ListViewRows(HWND list) {
    std::vector<std::string> rows;
    for (int i = 0; i < static_cast<int>(::SendMessage(list, LVM_GETITEMCOUNT, 0, 0)); ++i) {
        char text[128] = {};
        LVITEM item;
        item.iSubItem = 0;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        ::SendMessage(list, LVM_GETITEMTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        rows.push_back(text);
    }
    return rows;
}

}  // namespace qvtest
