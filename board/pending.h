// Callees of the quote board that are not built yet: the row and header menus, the reordering
// and deletion of user-block members, and the signal blocks. Each stands in for one callee with
// its signature, logs "not built yet" once and answers as that callee's failure, so that the view
// calls its real place now and the later work replaces only these bodies. UI thread only.
#pragma once

#include <string>

#include "base/recordset.h"
#include "base/symbol_info.h"
#include "base/xdate.h"
#include "platform/gfx/types.h"

class CQVBoard;
class CUpdateMarketStatusEvent;

namespace board_pending {

// The row menu of row `row`, tracked at `point` (sheet client coordinates); false: no command ran.
bool TrackRowMenu(CQVBoard& view, int row, POINT point);
// The header menu of column `column`, tracked at `point`; false: no command ran.
bool TrackHeaderMenu(CQVBoard& view, int column, POINT point);
// Rewrites the current user block in row order after a row was dragged; false: nothing written.
bool WriteBlockOrder(CQVBoard& view);
// The Delete key on the selected row of a user block; false: nothing deleted.
bool DeleteSelectedMember(CQVBoard& view);
// The signal blocks at the view's first update, on a new day, on new signals and on a recovery.
void PrepareSignalBlocks(CQVBoard& view);
void RenewSignalBlocks(CQVBoard& view, const CUpdateMarketStatusEvent& event);
void AddSignalMembers(CQVBoard& view, const CSymbolInfo& signal, const qvb::recordset& records);
void RecoverSignalMembers(CQVBoard& view, const CSymbolInfo& signal, const qvb::xdate& date,
                          const qvb::recordset& records);

// How often a stand-in was reached, by its name above; for the tests.
int Calls(const std::string& name);

}  // namespace board_pending
