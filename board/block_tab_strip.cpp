// The block tab strip.
#include "board/block_tab_strip.h"

#include <memory>
#include <vector>

#include "feed/dms_api.h"
#include "include/qv_param.h"
#include "platform/afx/win_app.h"
#include "platform/controls/menu.h"
#include "util/message_records.h"
#include "util/view_messages.h"

CGuiTabWndSys::~CGuiTabWndSys() = default;

// Looks the tab up with find, so asking about an unknown index adds nothing to the map, unlike
// TabType, which inserts an empty entry.
std::string CGuiTabWndSys::GetTabType(int index) const {
    auto it = m_types.find(index);
    return it == m_types.end() ? std::string() : it->second;
}

// The base strip's handling is left out: the click selects and opens the menu here.
void CGuiTabWndSys::OnLButtonDown(UINT, CPoint point) {
    int tab = -1;
    for (int i = 0; i < GetCount() && tab < 0; ++i) {
        CRect rect;
        if (GetTabRect(rect, i) && rect.PtInRect(point))
            tab = i;
    }
    if (tab < 0)
        return;
    CancelTip();
    // Selected before the type is looked at, so a tab without a type still becomes current and
    // merely opens no menu.
    SetCurtab(tab);
    const std::string type = GetTabType(tab);
    if (type.empty())
        return;
    std::vector<std::string> names;
    DMS_GetBlockName(type, names);
    CMenu menu;
    menu.CreatePopupMenu();
    const bool current_type = m_curBlock.GetBlockType() == type;
    for (size_t n = 0; n < names.size(); ++n) {
        // A break starts a new column at every multiple of 15 except 0: with 40 names, the entries
        // at 15 and 30 each begin one.
        UINT flags = MF_STRING;
        if (n > 0 && n % kMenuColumn == 0)
            flags |= MFT_MENUBARBREAK;
        if (current_type && names[n] == m_curBlock.GetBlockName())
            flags |= MF_CHECKED;
        // Ids are the name's index plus one, because TrackPopupMenu with TPM_RETURNCMD returns 0
        // when nothing is chosen; the check below and chosen - 1 depend on this.
        menu.AppendMenu(flags, static_cast<UINT_PTR>(n + 1), names[n].c_str());
    }
    CWnd* main = AfxGetMainWnd();
    const CPoint at = GetLeftTopPoint(tab);
    const int chosen = static_cast<int>(
        menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, main));
    if (chosen < 1 || chosen > static_cast<int>(names.size()))
        return;
    // The choice is stored even when there is no main window to post it to.
    m_curBlock = CBlockInfo(type, names[static_cast<size_t>(chosen - 1)]);
    auto record = std::make_unique<tagQVMessageStr>();
    record->params.Add(new TQVParam<CBlockInfo, QVPT_BLOCK>(m_curBlock));
    if (main && main->GetSafeHwnd())
        PostOwned(main->GetSafeHwnd(), QVRWM_CHANGE_PARAM, 0, std::move(record));
}
