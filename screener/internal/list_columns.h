// Column widths of the alert lists: the given widths are the least, and a column widens to show
// whole what its rows hold. A column never narrows, so a user's wider column stays. UI thread.
#pragma once

#include "platform/controls/afx_common_controls.h"

namespace qvscreen {

// Fits the texts of one row: cheap enough for every row that arrives.
void WidenColumnsForRow(CListCtrl& list, int row, int columns);
// Fits every row and the header texts, for a list filled at once.
void WidenColumns(CListCtrl& list, int columns);

}  // namespace qvscreen
