// CGuiTabWndSys: a tab strip whose tabs stand for block types. A left click on a tab selects it
// and opens a menu of the blocks of its type, in columns of 15; the block chosen becomes the
// current block and is posted to the main window as a parameter change, so that the views of the
// layout show it. The owner fills the tabs and their types. UI thread only.
#pragma once

#include <map>
#include <string>

#include "board/board_export.h"
#include "controls/layout/gui_tab_wnd.h"
#include "include/qv_block_info.h"

class QV_BOARD_API CGuiTabWndSys : public CGuiTabWnd {
public:
    static constexpr int kMenuColumn = 15;  // blocks per menu column

    CGuiTabWndSys() = default;
    ~CGuiTabWndSys() override;

    // The block type of a tab; empty when none is stored.
    std::string GetTabType(int index) const;
    // The type slot of a tab for the owner to write, made empty when missing.
    std::string& TabType(int index) { return m_types[index]; }
    // The block last chosen from a menu; empty at first.
    const CBlockInfo& CurrentBlock() const { return m_curBlock; }

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;

private:
    std::map<int, std::string> m_types;  // tab index -> block type
    CBlockInfo m_curBlock;
};
