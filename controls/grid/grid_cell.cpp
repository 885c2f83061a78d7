// The plain grid cell with its fall-backs to the default cell, and the default cells that the
// grid keeps one per cell kind.
#include "controls/grid/grid_cell.h"

#include "controls/grid/grid_cell_draw_internal.h"
#include "controls/grid/grid_ctrl.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/system_parameters.h"
#include "platform/ui/window.h"

// Cell values are resolved in two steps: a cell answers with its own value when one is set, and
// otherwise asks the default cell that its grid supplies. The default cell ends that chain,
// because its constructor gives it a real format, font and margin. Setting its font also measures
// the margin and the default size anew.
IMPLEMENT_DYNCREATE(CGridCell, CGridCellBase)
IMPLEMENT_DYNCREATE(CGridDefaultCell, CGridCell)

CGridCell::CGridCell() {
    CGridCell::Reset();
}

CGridCell::~CGridCell() = default;

DWORD CGridCell::GetFormat() const {
    if (m_nFormat != GV_FORMAT_DEFAULT)
        return m_nFormat;
    // A cell without a grid has no default cell, so the caller then gets the unset marker itself.
    CGridCellBase* def = GetDefaultCell();
    return def ? def->GetFormat() : m_nFormat;
}

LOGFONT* CGridCell::GetFont() const {
    if (m_plfFont)
        return m_plfFont.get();
    CGridCellBase* def = GetDefaultCell();
    return def ? def->GetFont() : nullptr;
}

CFont* CGridCell::GetFontObject() const {
    if (m_plfFont)
        return FontObjectFor(*m_plfFont);
    CGridCellBase* def = GetDefaultCell();
    return def ? def->GetFontObject() : nullptr;
}

UINT CGridCell::GetMargin() const {
    if (m_nMargin != GV_MARGIN_DEFAULT)
        return m_nMargin;
    CGridCellBase* def = GetDefaultCell();
    return def ? def->GetMargin() : 0;
}

void CGridCell::Reset() {
    ResetStored(GV_FORMAT_DEFAULT, GV_MARGIN_DEFAULT);
    m_plfFont.reset();
}

CGridDefaultCell::CGridDefaultCell() {
    m_nFormat = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    m_crFgClr = CLR_DEFAULT;
    m_crBkClr = CLR_DEFAULT;
    NONCLIENTMETRICS ncm;
    SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
    // This comes last because it also replaces the unset margin left by the base constructor with
    // a measured one.
    CGridDefaultCell::SetFont(&ncm.lfMessageFont);
}

CGridDefaultCell::~CGridDefaultCell() = default;

void CGridDefaultCell::SetFont(const LOGFONT* font) {
    if (!font)
        return;
    m_Font.DeleteObject();
    m_Font.CreateFontIndirect(font);
    CGridCell::SetFont(font);

    HDC screen = ::GetDC(nullptr);
    if (!screen) {
        MeasureDefaults(nullptr);
        return;
    }
    CDC dc;
    dc.Attach(screen);
    MeasureDefaults(&dc);
    // The screen DC is only borrowed: without the detach, the CDC destructor would delete a handle
    // that has to go back through ReleaseDC.
    dc.Detach();
    ::ReleaseDC(nullptr, screen);
}

void CGridDefaultCell::MeasureDefaults(CDC* dc) {
    if (!dc) {
        m_nMargin = 1;
        m_Size = CSize(40, 16);
        return;
    }
    ScopedSelectObject keep(*dc, m_Font);
    m_nMargin = static_cast<UINT>(dc->GetTextExtent(" ").cx);
    m_Size = dc->GetTextExtent(" XXXXXXXXXX高度 ");
    m_Size.cy += 12;
}

CFont* CGridDefaultCell::GetFontObject() const {
    return m_Font.GetSafeHandle() ? const_cast<CFont*>(&m_Font) : nullptr;
}
