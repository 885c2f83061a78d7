// The range panel of the screening dialog.
#include "screener/symbol_coverage_dlg.h"

#include "platform/afx/resource_scope.h"
#include "qv_block_info.h"
#include "qv_section_info.h"
#include "screener/internal/screener_module.h"
#include "screener/screening_range.h"
#include "screener/sel_coverage_dlg.h"

namespace {

// Shows the process-wide screening range as a list and lets the user replace it through the
// selection dialog. The panel keeps no copy: FillList rebuilds the rows from ScreeningRange, so it
// has to run after each change of the range. OnInitDialog attaches the list, puts in the default
// sections if the range is empty, then fills and lays out; later size messages go to Layout.
constexpr int kPanelStaticId = 27033;
constexpr int kPanelChangeId = 27034;
constexpr int kPanelListId = 27035;

}  // namespace

// The strip is cut into images 16 pixels wide with white as the mask colour. The selection dialog
// loads the same strip, so a change here affects both lists.
bool LoadRangeImages(CImageList& images) {
    qvp::ResourceScope resources(ScreenerModuleHandle());
    return images.Create(kRangeImages, 16, 1, RGB(255, 255, 255));
}

CQVSymbolCoverageDlg::CQVSymbolCoverageDlg(CWnd* parent) : CDialog(kSymbolCoverageTemplate, parent) {}

BOOL CQVSymbolCoverageDlg::Create(CWnd* parent) {
    qvp::ResourceScope resources(ScreenerModuleHandle());
    return CDialog::Create(kSymbolCoverageTemplate, parent);
}

BOOL CQVSymbolCoverageDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_List.SubclassWindow(::GetDlgItem(m_hWnd, kPanelListId));
    LoadRangeImages(m_Images);
    m_List.SetImageList(&m_Images, LVSIL_SMALL);
    m_List.InsertColumn(0, "", LVCFMT_LEFT, 10);
    CQVParamSet& range = qvscreen::ScreeningRange();
    // An empty range gets the defaults whatever the reason it is empty, so a range the user
    // emptied is filled again when the panel is next created. A range with entries is kept.
    if (range.GetCount() == 0) {
        range.Add(new TQVParam<CSectionInfo, QVPT_SECTION>(CSectionInfo(26, 1, "深证A股")));
        range.Add(new TQVParam<CSectionInfo, QVPT_SECTION>(CSectionInfo(26, 2, "中小企业板")));
        range.Add(new TQVParam<CSectionInfo, QVPT_SECTION>(CSectionInfo(27, 7, "上证A股")));
    }
    FillList();
    CRect client;
    GetClientRect(&client);
    // Sizes sent before the list was attached were ignored by Layout, so the layout is done once
    // here.
    Layout(client.Width(), client.Height());
    return TRUE;
}

void CQVSymbolCoverageDlg::FillList() {
    m_List.DeleteAllItems();
    const CQVParamSet& range = qvscreen::ScreeningRange();
    for (int i = 0; i < range.GetCount(); ++i) {
        const CQVParam* p = range.GetParam(i);
        if (p == nullptr)
            continue;
        // Stays -1 for a parameter that is neither a section nor a block, which then gets no row.
        // The images 0 and 2 are the unmarked ones.
        int row = -1;
        if (p->GetType() == QVPT_SECTION)
            row = m_List.InsertItem(m_List.GetItemCount(),
                                    static_cast<const TQVParam<CSectionInfo, QVPT_SECTION>*>(p)->m_value.name.c_str(), 0);
        else if (p->GetType() == QVPT_BLOCK)
            row = m_List.InsertItem(m_List.GetItemCount(),
                                    static_cast<const TQVParam<CBlockInfo, QVPT_BLOCK>*>(p)->m_value.GetBlockName().c_str(),
                                    2);
        // The position in the range is stored because skipped parameters make row numbers and
        // range positions differ.
        if (row >= 0)
            m_List.SetItemData(row, static_cast<uintptr_t>(i));
    }
}

void CQVSymbolCoverageDlg::Layout(int width, int height) {
    if (!m_List.GetSafeHwnd())
        return;
    if (CWnd* label = GetDlgItem(kPanelStaticId))
        label->MoveWindow(0, 0, 64, 20);
    if (CWnd* change = GetDlgItem(kPanelChangeId))
        change->MoveWindow(width - 64, 0, 64, 20);
    // The top 22 pixels belong to the label and the button. A client area of 200 by 150 gives a
    // list of 200 by 128 and a column of 184; below a height of 22 the list height is held at 0.
    m_List.MoveWindow(0, 22, width, height - 22 > 0 ? height - 22 : 0);
    m_List.SetColumnWidth(0, width - 16);
}

LRESULT CQVSymbolCoverageDlg::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_SIZE)
        Layout(LOWORD(lparam), HIWORD(lparam));
    return CDialog::WindowProc(message, wparam, lparam);
}

BOOL CQVSymbolCoverageDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
    if (LOWORD(wparam) == kPanelChangeId && HIWORD(wparam) == BN_CLICKED) {
        CQVSelCoverageDlg dlg(this);
        // The dialog works on its own copy, so leaving it by Cancel changes nothing; only IDOK
        // replaces the shared range as a whole.
        dlg.m_InitParams = qvscreen::ScreeningRange();
        if (dlg.DoModal() == IDOK) {
            qvscreen::ScreeningRange() = dlg.m_ResultParams;
            FillList();
        }
        return TRUE;
    }
    return CDialog::OnCommand(wparam, lparam);
}
