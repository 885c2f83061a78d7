// How the period chart runs its dialogs and menus: each function sets a dialog up from the view,
// runs it modally and hands back what the view applies. UI thread only.
#pragma once

#include <functional>
#include <string>

#include "base/xdate.h"
#include "chart/qv_chart.h"

namespace chartdlg {

// The study picker; true with the chosen name (empty when OK found no study) on OK.
bool RunStudyPicker(CQVChart& view, const std::string& groupFile, const std::string& rootNode, int placeMask,
                    std::string& name);
// The parameter dialog of the pane's study; true when the values went back into the study.
bool RunStudyParams(CQVChart& view, CTAWindow& pane);
void RunUsageNote(CQVChart& view, const std::string& study);
// The multi-cycle length for mode 11 (minutes) or 4 (days); true on OK with an accepted length.
bool RunMultiCycle(CQVChart& view, int mode);
// The fixed-date setting; true on OK with the date and mode (1 forward, 2 backward).
bool RunFixedDate(CQVChart& view, qvb::xdate& date, char& mode);
// The range statistics of the visible range, or of bars first to last when first is not -1.
void RunRegionDialog(CQVChart& view, int first, int last);
// The day detail of the cursor bar.
void RunDayDetail(CQVChart& view);

// Menu 5000 (main) or 5001 as a new menu whose first submenu pops up.
HMENU BuildContextMenu(bool main);
// Enables and marks every item of the menu (recursively) by its update handler's answer.
void ApplyMarks(HMENU menu, const std::function<CQVChart::ItemMarks(UINT)>& marks);

}  // namespace chartdlg
