// The range dialog of the screening dialog.
#include "screener/sel_coverage_dlg.h"

#include "feed/dm_api.h"
#include "feed/dm_market_api.h"
#include "feed/dms_api.h"
#include "platform/afx/resource_scope.h"
#include "qv_block_info.h"
#include "qv_section_info.h"
#include "screener/internal/screener_module.h"
#include "screener/screening_range.h"
#include "screener/symbol_coverage_dlg.h"

namespace {

// Offers the feed's sections and blocks as list rows and returns the marked ones as new
// parameters. AddItem stores a parameter in m_Offered and ties its row to it through the item
// data; the row's image is the only record of whether it is chosen. OnInitDialog builds the rows
// and marks those matching m_InitParams, a click swaps the image, and OnOK reads the images back
// into m_ResultParams. The caller has to fill m_InitParams before DoModal.
constexpr int kRangeListId = 27035;

// These are image indexes in the strip that LoadRangeImages loads and also the indexes of
// kToggled, so the order has to agree with both.
enum RangeImage { kSection = 0, kChosenSection = 1, kBlock = 2, kChosenBlock = 3 };

}  // namespace

CQVSelCoverageDlg::CQVSelCoverageDlg(CWnd* parent) : CDialog(kSelCoverageTemplate, parent) {}

INT_PTR CQVSelCoverageDlg::DoModal() {
    qvp::ResourceScope resources(ScreenerModuleHandle());
    return CDialog::DoModal();
}

void CQVSelCoverageDlg::AddItem(const char* text, int image, CQVParam* param) {
    // Read before Add, so the count is the index the new parameter is about to get: 0 for the
    // first, 1 for the second.
    const int position = m_Offered.GetCount();
    m_Offered.Add(param);
    const int row = m_List.InsertItem(m_List.GetItemCount(), text, image);
    if (row >= 0)
        m_List.SetItemData(row, static_cast<uintptr_t>(position));
}

BOOL CQVSelCoverageDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_List.SubclassWindow(::GetDlgItem(m_hWnd, kRangeListId));
    LoadRangeImages(m_Images);
    m_List.SetImageList(&m_Images, LVSIL_SMALL);
    m_List.InsertColumn(0, "");
    m_List.DeleteAllItems();
    m_Offered.Clear();

    std::vector<unsigned char> services;
    DM_bGetAllServiceID(services);
    for (unsigned char service : services) {
        std::vector<unsigned char> ids;
        std::vector<std::string> names;
        if (!DM_bGetSection(ids, names, service))
            continue;
        // Ids and names are parallel lists; stopping at the shorter one keeps both subscripts
        // valid.
        for (size_t i = 0; i < ids.size() && i < names.size(); ++i)
            AddItem(names[i].c_str(), kSection,
                    new TQVParam<CSectionInfo, QVPT_SECTION>(CSectionInfo(service, ids[i], names[i])));
    }
    std::vector<std::string> types;
    if (DMS_GetBlockType(types) == DM_OK) {
        for (const std::string& type : types) {
            std::vector<std::string> names;
            if (DMS_GetBlockName(type, names) != DM_OK)
                continue;
            for (const std::string& name : names)
                AddItem(name.c_str(), kBlock, new TQVParam<CBlockInfo, QVPT_BLOCK>(CBlockInfo(type, name)));
        }
    }

    // Marking waits until the rows exist. A chosen parameter that matches no offered row gets no
    // mark, so it is not in the result after OK.
    for (int row = 0; row < m_List.GetItemCount(); ++row) {
        const CQVParam* offered = m_Offered.GetParam(static_cast<int>(m_List.GetItemData(row)));
        for (int k = 0; offered && k < m_InitParams.GetCount(); ++k) {
            const CQVParam* chosen = m_InitParams.GetParam(k);
            if (chosen && qvscreen::SameRangeParam(*offered, *chosen)) {
                LVITEM item{};
                item.mask = LVIF_IMAGE;
                item.iItem = row;
                item.iImage = offered->GetType() == QVPT_SECTION ? kChosenSection : kChosenBlock;
                m_List.SetItem(&item);
                break;
            }
        }
    }
    return TRUE;
}

void CQVSelCoverageDlg::ToggleSelected() {
    const int row = m_List.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0)
        return;
    LVITEM item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    m_List.GetItem(&item);
    // Indexed by the current image: 0 gives 1 and 1 gives 0, 2 gives 3 and 3 gives 2, so a section
    // keeps a section image and a block a block image. The range test below guards this subscript.
    static constexpr int kToggled[] = {kChosenSection, kSection, kChosenBlock, kBlock};
    if (item.iImage < 0 || item.iImage > 3)
        return;
    item.iImage = kToggled[item.iImage];
    m_List.SetItem(&item);
}

BOOL CQVSelCoverageDlg::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    if (header && header->idFrom == kRangeListId && header->code == NM_CLICK) {
        ToggleSelected();
        return TRUE;
    }
    return CDialog::OnNotify(wparam, lparam, result);
}

void CQVSelCoverageDlg::OnOK() {
    // Cleared first so that the result holds only the rows marked now; with no row marked it stays
    // empty.
    m_ResultParams.Clear();
    for (int row = 0; row < m_List.GetItemCount(); ++row) {
        LVITEM item{};
        item.mask = LVIF_IMAGE;
        item.iItem = row;
        m_List.GetItem(&item);
        if (item.iImage != kChosenSection && item.iImage != kChosenBlock)
            continue;
        const CQVParam* p = m_Offered.GetParam(static_cast<int>(m_List.GetItemData(row)));
        // The result gets newly made parameters instead of the pointers held in m_Offered, so the
        // two sets share no objects.
        if (p && p->GetType() == QVPT_SECTION)
            m_ResultParams.Add(new TQVParam<CSectionInfo, QVPT_SECTION>(
                static_cast<const TQVParam<CSectionInfo, QVPT_SECTION>*>(p)->m_value));
        else if (p && p->GetType() == QVPT_BLOCK)
            m_ResultParams.Add(
                new TQVParam<CBlockInfo, QVPT_BLOCK>(static_cast<const TQVParam<CBlockInfo, QVPT_BLOCK>*>(p)->m_value));
    }
    CDialog::OnOK();
}
