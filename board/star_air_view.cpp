// The scatter view: its strips, settings, updates, painting, mouse and keys, and side panel.
#include "board/star_air_view.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "controls/grid/grid_cell_symbol.h"
#include "feed/dm_api.h"
#include "feed/dm_memory_api.h"
#include "feed/dms_api.h"
#include "include/qv_param.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/menu.h"
#include "platform/afx/win_app.h"
#include "platform/gfx/gdi.h"
#include "platform/sys/profile.h"
#include "util/install_paths.h"
#include "util/settings_functions.h"

namespace {

// Shows the members of a block as stars placed by two chosen items, with tabs for blocks and axes
// and a panel of details. A block or axis change goes to the field object, which holds positions,
// ranges and the selection, and then asks for a repaint. Live values are gathered and applied by
// two timers. Painting has two stages: the full picture is drawn to one surface, then copied to an
// overlay that takes the frame, the current star and the crosshair, so mouse moves redraw only the
// overlay. The panel's windows must exist before layout or painting does anything.
const char kStarGuestSection[] = "QVStarAirView";
const char kStarSelfBlock[] = "自选股";
constexpr COLORREF kStarPanelText = 0xA0A0A0, kStarPanelBack = 0x000000;
constexpr UINT kStarRightFormat = 0x826, kStarLeftFormat = 0x824;

struct StarAxisTab {
    const char* title;
    const char* tip;
    uint16_t x, y;
};
// The order is that of the axis tabs, and the last row is the custom one; its items here are
// replaced by the user's pair.
const StarAxisTab kStarAxisTabTable[CQVStarAirView::kAxisTabs] = {
    {"价盘", "价格/流通股本", 1469, 125}, {"涨量比", "涨幅/量比", 1502, 185}, {"涨盘", "涨幅/流通股本", 1469, 185},
    {"涨换", "涨幅/换手率", 190, 185},    {"自定义▲", "自定义", 1469, 125},
};
const char* const kStarInfoLabels[10] = {"星空类型", "当前集合", "品种数量", "画面星星", "当前品种",
                                     "品种代码", "现价",     "涨幅",     "X轴坐标",  "Y轴坐标"};
const char* const kStarRangeLabels[3] = {"X轴: ", "Y轴: ", "共筛选: "};

std::string StarGuestPath() {
    return QV_GetSysPath(0) + "/Guest.ini";
}

// The tab title of a block type: cut before "板块" when it follows the first character.
std::string StarCutBlockType(const std::string& type) {
    const size_t at = type.find("板块");
    // A type that begins with "板块" keeps its whole name, since cutting there would leave an empty
    // title.
    return at != std::string::npos && at > 0 ? type.substr(0, at) : type;
}

std::string StarTabName(const std::string& title) {
    const size_t at = title.find("▲");
    return at == std::string::npos ? title : title.substr(0, at);
}

bool IsNoStar(const CSymbolInfo& s) {
    return s.symbol_id.empty();
}

void SetupStarGrid(CGridCtrlSys& grid, CWnd* parent, UINT id) {
    grid.Create(CRect(0, 0, 0, 0), parent, id, 0x50010000);
    LOGFONTA font{};
    CFont* system = QV_GetSysFont("");
    const bool has_font = system && system->GetLogFont(&font);
    // The four combinations reach the default cells for the body, the fixed row, the fixed column
    // and their corner.
    for (BOOL fixed_row : {FALSE, TRUE})
        for (BOOL fixed_col : {FALSE, TRUE})
            if (CGridCellBase* cell = grid.GetDefaultCell(fixed_row, fixed_col)) {
                cell->SetBackClr(kStarPanelBack);
                cell->SetTextClr(kStarPanelText);
                if (has_font)
                    cell->SetFont(&font);
            }
    grid.SetGridBkColor(QV_GetSysColor("ViewBk", 0));
    grid.ShowGridLine(FALSE);
    grid.SetColumnResize(TRUE);
}

void SetStarDefaultFormat(CGridCtrlSys& grid, UINT format) {
    for (BOOL fixed_row : {FALSE, TRUE})
        for (BOOL fixed_col : {FALSE, TRUE})
            if (CGridCellBase* cell = grid.GetDefaultCell(fixed_row, fixed_col))
                cell->SetFormat(format);
}

void SetStarBorder(CGridCtrlSys& grid, int row, int col, UINT flag) {
    if (auto* cell = dynamic_cast<CGridCellSys*>(grid.GetCell(row, col)))
        cell->SetCellRectDrawFlag(flag);
}

// A signed price cell that shows no sign character.
void SetStarSignedCell(CGridCtrlSys& grid, int row, int col, const std::string& text, int mask) {
    // The type is set before the cell is fetched; a cell of another class would fail the cast
    // below and keep its own sign display.
    grid.SetCellType(row, col, RUNTIME_CLASS(CGridCellSymbol));
    if (auto* cell = dynamic_cast<CGridCellSymbol*>(grid.GetCell(row, col)))
        cell->SetShowSymbol(mask);
    grid.SetItemFormat(row, col, kStarRightFormat);
    grid.SetItemText(row, col, text.c_str());
}

}  // namespace

const uint16_t CQVStarAirView::kCustomChoices[13] = {125, 401, 420, 185, 172, 1501, 1502, 190, 1504, 1469, 1776, 1507, 1810};

IMPLEMENT_DYNCREATE(CQVStarAirView, CQVBaseView)

CQVStarAirView::CQVStarAirView() : CQVSession(1) {
    ShowCaption(FALSE);  // the strips and the side panel name what is shown
    m_custom.name = "自定义";
}

// The data subscription outlives a window, so it is released here by passing the registered set as
// the one to drop.
CQVStarAirView::~CQVStarAirView() {
    if (!m_registered.empty())
        DM_RegisterSymbol({}, m_registered);
    DelClientData(this);
}

// ---- set-up and settings ----

void CQVStarAirView::OnInitialUpdate() {
    // The order matters: the saved tab can be selected only once the strips exist, and
    // RecalcLayout places nothing until InitPanel has made the info grid.
    CQVBaseView::OnInitialUpdate();
    CreateStrips();
    LoadAxisSettings();
    InitPanel();
    RecalcLayout();
}

void CQVStarAirView::CreateStrips() {
    const CRect none(0, 0, 0, 0);
    const COLORREF back = QV_GetSysColor("ViewBk", 0);
    m_blockTabs.Create(WS_CHILD | WS_VISIBLE, none, this, kBlockStripId);
    m_blockTabs.SetBkGround(false, back, 0, 0);
    m_blockTabs.SetALingTabs(CGuiTabWnd::ALN_TOP);
    std::vector<std::string> types;
    DMS_GetBlockType(types);
    for (size_t i = 0; i < types.size(); ++i) {
        const std::string name = StarCutBlockType(types[i]);
        m_blockTabs.Addtab(name + "▲", name, name);
        // The full type is kept with the tab because the title may be cut; ChangeParam compares
        // against this value to find the tab.
        m_blockTabs.TabType(static_cast<int>(i)) = types[i];
    }

    m_axisTabs.Create(WS_CHILD | WS_VISIBLE, none, this, kAxisStripId);
    m_axisTabs.SetBkGround(false, back, 0, 0);
    m_axisTabs.SetUserCB(this);
    m_axisTabs.SetALingTabs(CGuiTabWnd::ALN_TOP);
    m_axisTypes.clear();
    for (const StarAxisTab& tab : kStarAxisTabTable) {
        m_axisTabs.Addtab(tab.title, StarTabName(tab.title), tab.tip);
        m_axisTypes.push_back({tab.x, tab.y, StarTabName(tab.title)});
    }
    // The custom slot starts as a copy of the first tab, name included; the user's own pair lives
    // in m_custom, which is used whenever that tab is chosen.
    m_axisTypes[kCustomTab] = m_axisTypes[0];
    m_field.SetAxis(m_axisTypes[0]);
    m_custom = {m_axisTypes[0].x, m_axisTypes[0].y, "自定义"};
}

void CQVStarAirView::LoadAxisSettings() {
    const std::string ini = StarGuestPath();
    // An item the menu cannot offer would leave the custom pair unchangeable from the menu.
    const auto offered = [&](const char* key, uint16_t fallback) {
        const UINT item = GetPrivateProfileInt(kStarGuestSection, key, fallback, ini.c_str());
        return std::find(std::begin(kCustomChoices), std::end(kCustomChoices), item) != std::end(kCustomChoices)
                   ? static_cast<uint16_t>(item)
                   : fallback;
    };
    m_custom.x = offered("X_TYPE", 1469);
    m_custom.y = offered("Y_TYPE", 125);
    // The cast lets a stored negative number show up as negative. A tab out of range leaves the
    // first tab's axes in place, though the custom pair has already been loaded.
    const int tab = static_cast<int>(GetPrivateProfileInt(kStarGuestSection, "CURTAB_IDX", 0, ini.c_str()));
    if (tab < 0 || tab >= kAxisTabs)
        return;
    m_axisTabs.SetCurtab(tab, true);
    const StarAxisType wanted = tab == kCustomTab ? m_custom : m_axisTypes[static_cast<size_t>(tab)];
    // Only the items decide whether the range must be computed again; a different name alone moves
    // no star.
    const bool changed = wanted.x != m_field.Axis().x || wanted.y != m_field.Axis().y;
    m_field.SetAxis(wanted);
    if (changed)
        RecomputeRange();
}

void CQVStarAirView::SaveAxisSettings() {
    const std::string ini = StarGuestPath();
    const auto write = [&](const char* key, int value) {
        WritePrivateProfileString(kStarGuestSection, key, std::to_string(value).c_str(), ini.c_str());
    };
    write("X_TYPE", m_custom.x);
    write("Y_TYPE", m_custom.y);
    write("CURTAB_IDX", m_axisTabs.GetCurtab());
}

void CQVStarAirView::OnDestroy() {
    KillViewTimer(m_rangeTimer);
    KillViewTimer(m_placeTimer);
    // Without this check, a view destroyed before its strips were made would write its initial
    // values over the saved ones.
    if (m_axisTabs.GetSafeHwnd())
        SaveAxisSettings();
    CQVBaseView::OnDestroy();
}

void CQVStarAirView::KillViewTimer(UINT_PTR& timer) {
    if (timer && GetSafeHwnd())
        KillTimer(timer);
    // Zero means that no timer is pending, which is what vRecvMemoryRecovery tests before it
    // starts one.
    timer = 0;
}

// ---- block and axes ----

void CQVStarAirView::ChangeSymbol(const CView*, const CSymbolInfo&) {}

void CQVStarAirView::ChangeParam(const CView* sender, const CQVParamSet& params) {
    // A change this view sent out itself must not come back and reload its block, which would drop
    // the selection.
    if (sender == this)
        return;
    for (int i = 0; i < params.GetCount(); ++i) {
        const CQVParam* p = params.GetParam(i);
        if (!p || p->GetType() != QVPT_BLOCK)
            continue;
        const CBlockInfo& block = static_cast<const TQVParam<CBlockInfo, QVPT_BLOCK>*>(p)->m_value;
        if (block.GetBlockType() != m_block.GetBlockType() || block.GetBlockName() != m_block.GetBlockName())
            SetBlock(block);
        // This runs even when the block is unchanged, so that the strip is brought to the tab of
        // the block shown.
        for (int tab = 0; tab < m_blockTabs.GetCount(); ++tab)
            if (m_blockTabs.GetTabType(tab) == m_block.GetBlockType())
                m_blockTabs.SetCurtab(tab, true);
    }
}

// Replaces the whole set: subscription, stars, self-chosen list, range and selection list follow
// each other in that order, since each later step reads what an earlier one stored.
void CQVStarAirView::SetBlock(const CBlockInfo& block) {
    m_block = block;
    std::vector<CSymbolInfo> members;
    DMS_GetBlockSymbol(block, members);
    // Registered before the first read, so that the answers to it move the stars.
    DM_RegisterSymbol(members, m_registered);
    // A copy is kept because the next line moves the members away; the copy is what the next block
    // change or the destructor releases.
    m_registered = members;
    m_field.SetSymbols(std::move(members));
    m_selfList.clear();
    DMS_GetBlockSymbol(CBlockInfo(kStarSelfBlock, kStarSelfBlock), m_selfList);
    // The selection and the zoom went with the old set; one computation of the range suffices:
    // a second would read the same values again.
    m_prevSelection = CRect(0, 0, 0, 0);
    RecomputeRange();
    FillSelectionList();
}

void CQVStarAirView::SetAxisItems(uint16_t x, uint16_t y) {
    // An unchanged pair returns without refreshing the panel, so a caller that has altered just
    // the name must refresh the header rows itself.
    if (x == m_field.Axis().x && y == m_field.Axis().y)
        return;
    StarAxisType axis = m_field.Axis();
    axis.x = x;
    axis.y = y;
    m_field.SetAxis(axis);
    RecomputeRange();
}

// The common end of block, axis and zoom changes: the field works out its range first, then the
// header and the picture follow.
void CQVStarAirView::RecomputeRange() {
    m_field.RecomputeRange();
    RefreshHeaderRows();
    Repaint();
}

bool CQVStarAirView::OnTabClick(int, int, int index) {
    if (index < 0 || index >= kAxisTabs)
        return false;
    if (index != kCustomTab) {
        const StarAxisType& tab = m_axisTypes[static_cast<size_t>(index)];
        StarAxisType axis = m_field.Axis();
        axis.name = tab.name;
        // The name goes in first, because SetAxisItems copies the current axis and replaces only
        // its two items.
        m_field.SetAxis(axis);
        SetAxisItems(tab.x, tab.y);
        RefreshHeaderRows();
        return false;
    }
    StarAxisType axis = m_field.Axis();
    axis.name = m_custom.name;
    m_field.SetAxis(axis);
    // The saved custom pair is applied before the menu opens, so dismissing the menu still leaves
    // the custom axes shown.
    SetAxisItems(m_custom.x, m_custom.y);
    CRect tab;
    m_axisTabs.GetTabRect(tab, index);
    // The menu is aligned by its bottom edge, so a point just above the tab makes it open upwards
    // without covering the tab.
    CPoint at(tab.left, tab.top - 1);
    m_axisTabs.ClientToScreen(&at);
    AxisMenu(at);
    // Picks up what the menu stored in m_custom; with nothing changed this returns at once.
    SetAxisItems(m_custom.x, m_custom.y);
    RefreshHeaderRows();
    return false;
}

void CQVStarAirView::OnTabRClick(int, int, int) {}

bool CQVStarAirView::OnTabRButtonDown(int) {
    return false;
}

void CQVStarAirView::AxisMenu(CPoint at) {
    std::vector<uint16_t> offered;
    // Items without a short name are left out, and the menu ids count positions in this filtered
    // list, not in the table of choices.
    for (uint16_t item : kCustomChoices)
        if (!QV_GetItemNoShortName(item).empty())
            offered.push_back(item);
    CMenu menu, xMenu, yMenu;
    menu.CreatePopupMenu();
    xMenu.CreatePopupMenu();
    yMenu.CreatePopupMenu();
    for (size_t i = 0; i < offered.size(); ++i) {
        const std::string name = QV_GetItemNoShortName(offered[i]);
        const UINT id = static_cast<UINT>(i + 1);
        xMenu.AppendMenu(MF_STRING | (offered[i] == m_custom.x ? MF_CHECKED : 0), id, name.c_str());
        // The offset of 1000 keeps the two submenus apart: id 3 sets the X item to the third
        // offered one, id 1003 sets the Y item to the same.
        yMenu.AppendMenu(MF_STRING | (offered[i] == m_custom.y ? MF_CHECKED : 0), 1000 + id, name.c_str());
    }
    // Detach hands the submenu to the parent menu, which destroys it; otherwise two objects would
    // destroy the same handle.
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(xMenu.Detach()), "设定X轴");
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(yMenu.Detach()), "设定Y轴");
    const int chosen = static_cast<int>(menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_RETURNCMD | TPM_NONOTIFY,
                                                            at.x, at.y, AfxGetMainWnd()));
    // With the flag for returning the command, a dismissed menu gives 0, which matches neither
    // range below and leaves the pair alone.
    const int n = static_cast<int>(offered.size());
    if (chosen >= 1 && chosen <= n)
        m_custom.x = offered[static_cast<size_t>(chosen - 1)];
    else if (chosen >= 1001 && chosen <= 1000 + n)
        m_custom.y = offered[static_cast<size_t>(chosen - 1001)];
}

// ---- live updates ----

void CQVStarAirView::vRecvMemoryRecovery(const CSymbolInfo& symbol) {
    if (!m_field.Star(symbol) || !GetSafeHwnd())
        return;
    StarRecord values;
    if (!m_field.ReadStarValues(symbol, values, false))
        return;
    // A value outside the axes cannot be shown by moving one star, so the whole range is due for
    // recomputing. The symbol need not be marked dirty for that.
    if (!m_field.InRange(values)) {
        if (!m_rangeTimer)
            m_rangeTimer = SetTimer(kRangeTimer, kRangeMs, nullptr);
        return;
    }
    std::vector<CSymbolInfo>& dirty = m_field.Dirty();
    // Each symbol is listed once, so many updates within one interval place its star a single
    // time.
    if (std::find(dirty.begin(), dirty.end(), symbol) == dirty.end())
        dirty.push_back(symbol);
    if (!m_placeTimer)
        m_placeTimer = SetTimer(kPlaceTimer, kPlaceMs, nullptr);
}

void CQVStarAirView::OnTimer(UINT_PTR id) {
    if (id == kRangeTimer) {
        // The timer is stopped before the work, which makes it fire once and lets the next update
        // start a new one.
        KillViewTimer(m_rangeTimer);
        // While the user is zoomed in, the chosen range stands; recomputing here would throw the
        // zoom away.
        if (!m_field.zoomed)
            RecomputeRange();
        return;
    }
    if (id == kPlaceTimer) {
        KillViewTimer(m_placeTimer);
        if (!m_field.Dirty().empty()) {
            m_field.PlaceStars(m_field.Dirty());
            m_field.Dirty().clear();
            Repaint();
        }
        return;
    }
    CQVBaseView::OnTimer(id);
}

// ---- layout and painting ----

void CQVStarAirView::RecalcLayout() {
    CQVBaseView::RecalcLayout();
    // The base class may ask for a layout before the panel has been created.
    if (!m_infoGrid.GetSafeHwnd())
        return;
    // A copy, not a reference, since SetLayout replaces the rectangle it is compared with further
    // down.
    const CRect oldPanel = m_field.Layout().panel;
    const StarLayout layout =
        LayoutStarField(m_rcClient, m_blockTabs.GetWindowWishSize(), m_axisTabs.GetWindowWishSize());
    m_field.SetLayout(layout);
    m_blockTabs.MoveWindow(layout.blockStrip);
    m_axisTabs.MoveWindow(layout.axisStrip);
    PlacePanel();
    if (layout.panel != oldPanel)
        m_field.PlaceStars(m_field.Symbols());
}

BOOL CQVStarAirView::OnEraseBkgnd(CDC*) {
    // Claiming the background as erased avoids flicker; painting copies the whole client area,
    // outside the strips and the panel, over the old picture.
    return TRUE;
}

void CQVStarAirView::Repaint() {
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CQVStarAirView::EnsureSurfaces() {
    if (m_surfaces)
        return;
    // Screen-sized once, so that a resize never reallocates them.
    const int w = std::max(GetSystemMetrics(SM_CXSCREEN), m_rcClient.right);
    const int h = std::max(GetSystemMetrics(SM_CYSCREEN), m_rcClient.bottom);
    CClientDC screen(this);
    m_picture.CreateCompatibleDC(&screen);
    m_overlay.CreateCompatibleDC(&screen);
    m_pictureBitmap.CreateCompatibleBitmap(&screen, w, h);
    m_overlayBitmap.CreateCompatibleBitmap(&screen, w, h);
    m_picture.SelectObject(&m_pictureBitmap);
    m_overlay.SelectObject(&m_overlayBitmap);
    m_surfaces = true;
}

void CQVStarAirView::PaintPicture() {
    EnsureSurfaces();
    ++m_paints;
    const COLORREF back = QV_GetSysColor("ViewBk", 0);
    m_picture.FillSolidRect(&m_rcClient, back);
    // Waiting updates are placed now, so the picture is current; the place timer then finds the
    // list empty and does not repaint.
    if (!m_field.Dirty().empty()) {
        m_field.PlaceStars(m_field.Dirty());
        m_field.Dirty().clear();
    }
    // Colours, fonts and item names are fetched for each picture, so a changed setting shows at
    // the next paint.
    m_painter.background = back;
    m_painter.text = QV_GetSysColor("Text", 0xFFFFFF);
    m_painter.labelFont = QV_GetSysFont("Song12_N");
    m_painter.valueFont = QV_GetSysFont("");
    m_painter.xName = QV_GetItemNoShortName(m_field.Axis().x);
    m_painter.yName = QV_GetItemNoShortName(m_field.Axis().y);
    m_painter.DrawXLabels(m_picture, m_field);
    m_painter.DrawYLabels(m_picture, m_field);
    m_painter.DrawPlot(m_picture, m_field, m_rcClient, m_selfList);
}

void CQVStarAirView::CopyToWindow(CDC& from) {
    CClientDC dc(this);
    // The clip exclusions belong to this one copy and end with the saved state of the device
    // context.
    ScopedSaveDC saver(dc);
    const StarLayout& layout = m_field.Layout();
    // The strips and the panel are child windows that paint themselves; copying over them would
    // wipe their contents until their next paint.
    for (const CRect* r : {&layout.blockStrip, &layout.axisStrip, &layout.panel})
        if (!r->IsRectEmpty())
            dc.ExcludeClipRect(r);
    dc.BitBlt(m_rcClient.left, m_rcClient.top, m_rcClient.Width(), m_rcClient.Height(), &from, m_rcClient.left,
              m_rcClient.top, SRCCOPY);
}

// The given device context is not used: the result reaches the window through CopyToWindow, the
// same way as for a mouse move.
void CQVStarAirView::OnDraw(CDC*) {
    if (!m_infoGrid.GetSafeHwnd())
        return;
    PaintPicture();
    // The overlay starts as a copy of the picture and reaches the window in its place.
    DrawCrosshairOverlay(m_lastMouse);
    m_infoGrid.SetItemTextFmt(3, 1, "%d", static_cast<int>(m_field.Stars().size()));
    m_infoGrid.Refresh();
}

// Rebuilds the overlay from the stored picture, so nothing of the last crosshair or frame remains.
// A negative coordinate in p means no mouse position: a finished selection keeps its frame, while
// a half-made one is dropped.
void CQVStarAirView::DrawCrosshairOverlay(CPoint p) {
    // Before the first paint there is no picture to copy.
    if (!m_surfaces)
        return;
    // Only the client area: the rest of the screen-sized surface is never shown.
    m_overlay.BitBlt(m_rcClient.left, m_rcClient.top, m_rcClient.Width(), m_rcClient.Height(), &m_picture,
                     m_rcClient.left, m_rcClient.top, SRCCOPY);
    const bool given = p.x >= 0 && p.y >= 0;
    if (!given) {
        if (m_field.InPlot(m_field.end))
            m_painter.DrawFrame(m_overlay, m_field.SelectionRect());
        else
            m_field.ClearSelection();
    } else {
        m_painter.DrawFrame(m_overlay, m_field.CurrentSelection(p));
    }
    // The current star is drawn again at twice the star size over the picture; if its symbol has
    // left the set, nothing is drawn.
    if (!IsNoStar(m_current))
        if (const StarRecord* star = m_field.Star(m_current))
            m_painter.DrawStar(m_overlay, *star, 2 * m_field.StarSize());
    if (given) {
        m_lastMouse = p;
        // Drawn last, so the crosshair lies above the frame and the enlarged star.
        m_painter.DrawCrosshair(m_overlay, m_field, p);
    }
    CopyToWindow(m_overlay);
    if (!given)
        m_lastMouse = CPoint(-1, -1);
}

// ---- side panel ----

void CQVStarAirView::InitPanel() {
    m_hovered = m_current = CSymbolInfo();
    m_prevSelection = CRect(0, 0, 0, 0);
    SetupStarGrid(m_infoGrid, this, kInfoGridId);
    m_infoGrid.EnableSelection(FALSE);
    SetStarDefaultFormat(m_infoGrid, kStarRightFormat);
    m_infoGrid.SetColumnCount(2);
    m_infoGrid.SetRowCount(10);
    for (int row = 0; row < 10; ++row) {
        m_infoGrid.SetItemText(row, 0, kStarInfoLabels[row]);
        if (row == 0 || row == 3 || row == 9)
            for (int col = 0; col < 2; ++col)
                SetStarBorder(m_infoGrid, row, col, GVCS_BOTTOM);
    }
    SetStarDefaultFormat(m_infoGrid, kStarRightFormat);

    SetupStarGrid(m_rangeGrid, this, kRangeGridId);
    m_rangeGrid.EnableSelection(FALSE);
    SetStarDefaultFormat(m_rangeGrid, kStarLeftFormat);
    m_rangeGrid.SetColumnCount(1);
    m_rangeGrid.SetRowCount(3);
    LOGFONTA song{};
    CFont* songFont = QV_GetSysFont("Song12_N");
    const bool hasSong = songFont && songFont->GetLogFont(&song);
    for (int row = 0; row < 3; ++row) {
        m_rangeGrid.SetItemText(row, 0, kStarRangeLabels[row]);
        if (hasSong)
            m_rangeGrid.SetItemFont(row, 0, &song);
    }
    SetStarBorder(m_rangeGrid, 0, 0, GVCS_TOP);

    SetupStarGrid(m_listGrid, this, kListGridId);
    m_listGrid.EnableSelection(TRUE);
    m_listGrid.SetListMode(TRUE);
    m_listGrid.SetSingleRowSelection(TRUE);
    SetStarDefaultFormat(m_listGrid, kStarRightFormat);
    m_listGrid.SetColumnCount(2);
    CRect bar(0, 0, 0, 0);
    m_listBar.Create(WS_CHILD | WS_VISIBLE | 0x1, this, &bar, kListBarId);
    m_listBar.SetOwner(&m_listGrid);
    m_listBar.AddMsgListener(m_hWnd);
    // The list gets a vertical bar but no horizontal one; its columns are fitted to the width left
    // beside the bar.
    m_listGrid.SetScrollBar(nullptr, &m_listBar);

    for (CGridCtrlSys* grid : {&m_infoGrid, &m_listGrid}) {
        grid->SetColumnWidth(0, 80);
        grid->SetColumnWidth(1, 80);
    }
    m_rangeGrid.SetColumnWidth(0, kStarPanelWidth);
    for (CGridCtrlSys* grid : {&m_infoGrid, &m_rangeGrid, &m_listGrid}) {
        grid->AutoSizeRows();
        grid->Refresh();
    }
    RefreshHeaderRows();
}

// Info goes at the top, ranges at the bottom and the list between. With rows of 200 and 65 in a
// panel from 0 to 500, the list takes 200 to 435. In a panel 240 high the range grid would start
// at 175, so it moves to 200 and the list gets no height.
void CQVStarAirView::PlacePanel() {
    const CRect& panel = m_field.Layout().panel;
    const auto rowsHeight = [](CGridCtrlSys& grid, int none) {
        int h = 0;
        for (int row = 0; row < grid.GetRowCount(); ++row)
            h += grid.GetRowHeight(row);
        return grid.GetRowCount() ? h : none;
    };
    const int infoH = rowsHeight(m_infoGrid, 200), rangeH = rowsHeight(m_rangeGrid, 65);
    const CRect info(panel.left, panel.top, panel.right, std::min(panel.bottom, panel.top + infoH));
    CRect range(panel.left, panel.bottom - rangeH, panel.right, panel.bottom);
    if (range.top < info.bottom)
        range = CRect(panel.left, info.bottom, panel.right, info.bottom + rangeH);
    // The bar is no wider than the panel, which keeps the list's width from turning negative.
    const int bar = std::min(m_listBar.GetFitHorW(), panel.Width());
    const CRect list(panel.left, info.bottom, panel.right - bar, std::max(info.bottom, range.top));
    m_infoGrid.MoveWindow(info);
    m_rangeGrid.MoveWindow(range);
    m_listGrid.MoveWindow(list);
    m_listBar.MoveWindow(CRect(list.right, list.top, panel.right, list.bottom));
    for (CGridCtrlSys* grid : {&m_infoGrid, &m_rangeGrid, &m_listGrid})
        grid->ExpandColumnsToFit();
}

void CQVStarAirView::RefreshHeaderRows() {
    if (!m_infoGrid.GetSafeHwnd())
        return;
    m_infoGrid.SetItemText(0, 1, m_field.Axis().name.c_str());
    m_infoGrid.SetItemText(1, 1, m_block.GetBlockName().c_str());
    m_infoGrid.SetItemFormat(1, 1, kStarLeftFormat);
    m_infoGrid.SetItemTextFmt(2, 1, "%d", static_cast<int>(m_field.Symbols().size()));
    m_infoGrid.Refresh();
}

// Fills rows 4 to 9 for the star under the point. Moving within the same star returns early, so
// the rows hold the values read when the mouse reached it.
void CQVStarAirView::ShowPointInfo(CPoint p) {
    const CSymbolInfo* found = m_field.StarAtPoint(p);
    const CSymbolInfo symbol = found ? *found : CSymbolInfo();
    if (symbol == m_hovered)
        return;
    m_hovered = symbol;
    // The texts start empty, so leaving a star, or failing to read its values, clears the rows
    // instead of showing the last star's numbers.
    std::string texts[6];
    if (!IsNoStar(symbol)) {
        StarRecord star;
        DM_GetSymbolName(symbol, texts[0]);
        texts[1] = symbol.symbol_id;
        if (m_field.ReadStarValues(symbol, star, true)) {
            texts[2] = FormatSignedValue(star.price, star.reference, true, false);
            // A price of 11 against a reference of 10 gives 10 percent. A reference of 0 or less
            // gives 0, which avoids the division.
            const double change = star.reference > 0 ? (star.price - star.reference) * 100 / star.reference : 0;
            texts[3] = star.price <= 0 ? "-" : FormatSignedValue(change, 0, false, true);
            texts[4] = FormatBoardValue(star.x, false);
            texts[5] = FormatBoardValue(star.y, false);
        }
    }
    const COLORREF value = QV_GetSysColor("Value", 0xFFFFFF);
    for (int i = 0; i < 6; ++i) {
        const int row = 4 + i;
        // Price and change need the signed cell type: the price shows no sign, the change shows
        // its minus.
        if (i == 2 || i == 3)
            SetStarSignedCell(m_infoGrid, row, 1, texts[i], i == 2 ? 0 : GVSS_SHOW_MINUS);
        else
            m_infoGrid.SetItemText(row, 1, texts[i].c_str());
        if (i < 2)
            m_infoGrid.SetItemFgColour(row, 1, value);
    }
    m_infoGrid.Refresh();
}

void CQVStarAirView::UpdateSelection(CPoint p) {
    const CRect rect = m_field.CurrentSelection(p);
    // The mouse moves far more often than the rectangle changes, so counting the stars inside is
    // skipped for an equal one.
    if (rect == m_prevSelection)
        return;
    // A selection with only its start set reaches to the mouse, so it counts only while the mouse
    // position is valid.
    const bool any = m_field.HasFixedSelection() || (m_field.HasStartOnly() && p.x >= 0 && p.y >= 0);
    const int count = any ? static_cast<int>(m_field.SymbolsInside(rect).size()) : 0;
    double x1 = 0, y2 = 0, x2 = 0, y1 = 0;
    char text[128];
    // Pixels grow downwards while values grow upwards: the top left corner gives the lowest X and
    // the highest Y, the bottom right corner the other two.
    if (m_field.PixelToValue(CPoint(rect.left, rect.top), x1, y2) &&
        m_field.PixelToValue(CPoint(rect.right, rect.bottom), x2, y1)) {
        std::snprintf(text, sizeof text, "X轴: %0.2f —— %0.2f", x1, x2);
        m_rangeGrid.SetItemText(0, 0, text);
        std::snprintf(text, sizeof text, "Y轴: %0.2f —— %0.2f", y1, y2);
        m_rangeGrid.SetItemText(1, 0, text);
    } else {
        m_rangeGrid.SetItemText(0, 0, kStarRangeLabels[0]);
        m_rangeGrid.SetItemText(1, 0, kStarRangeLabels[1]);
    }
    std::snprintf(text, sizeof text, "共筛选: %d 个商品", count);
    m_rangeGrid.SetItemText(2, 0, text);
    m_rangeGrid.Refresh();
    m_prevSelection = rect;
}

// Lists the stars of a finished selection, or empties the list when there is none. The stored
// symbols and the grid rows are rebuilt together, since OnNotify turns a row back into a symbol
// through them.
void CQVStarAirView::FillSelectionList() {
    m_selection = m_field.HasFixedSelection() ? m_field.SymbolsInside(m_field.SelectionRect())
                                              : std::vector<CSymbolInfo>{};
    m_current = CSymbolInfo();
    if (!m_listGrid.GetSafeHwnd())
        return;
    m_listGrid.DeleteAllItems();
    m_listGrid.SetColumnCount(2);
    m_listGrid.SetColumnWidth(0, 80);
    m_listGrid.SetColumnWidth(1, 80);
    m_listGrid.InsertRowBatchBegin();
    for (size_t i = 0; i < m_selection.size(); ++i) {
        std::string name;
        DM_GetSymbolName(m_selection[i], name);
        m_listGrid.InsertRowBatchForOne(name.c_str());
    }
    m_listGrid.InsertRowBatchEnd();
    for (size_t i = 0; i < m_selection.size(); ++i) {
        const int row = static_cast<int>(i);
        m_listGrid.SetItemFormat(row, 0, kStarLeftFormat);
        // The row remembers its index in m_selection, so the symbol is found from the item data
        // and not from the row's position.
        m_listGrid.SetItemData(row, 0, static_cast<LPARAM>(i));
        const StarRecord* star = m_field.Star(m_selection[i]);
        SetStarSignedCell(m_listGrid, row, 1, star ? FormatSignedValue(star->price, star->reference, true, false) : "", 0);
    }
    if (m_listGrid.GetRowCount() > 0)
        m_listGrid.EnsureVisible(0, 0);
    m_listGrid.AutoSizeRows();
    m_listGrid.ExpandColumnsToFit();  // the scroll bar takes its width from the 80 + 80
    m_listGrid.Refresh();
}

// ---- mouse and keys ----

void CQVStarAirView::SetSelectionEnd(CPoint p) {
    m_field.end = m_field.ClampToPlot(p);
    const CRect r = m_field.SelectionRect();
    // A rectangle of 2 pixels or less in either direction is taken as a click, not a selection: 40
    // by 2 is dropped, 3 by 3 is kept.
    if (m_field.HasFixedSelection() && r.Width() > 2 && r.Height() > 2)
        FillSelectionList();
    else
        m_field.ClearSelection();
    DrawCrosshairOverlay(p);
}

void CQVStarAirView::OnLButtonDown(UINT flags, CPoint point) {
    // The press has three meanings by state: with no start it sets one, with only a start it sets
    // the end, and with a finished selection it zooms when inside and clears when outside.
    if (!m_field.InPlot(m_field.start)) {
        m_field.start = m_field.ClampToPlot(point);
        m_field.end = CPoint(-1, -1);
    } else if (m_field.HasFixedSelection()) {
        if (m_field.InSelection(point)) {
            ApplyZoom();
        } else {
            m_field.ClearSelection();
            DrawCrosshairOverlay(point);
        }
    } else {
        SetSelectionEnd(point);
    }
    CQVBaseView::OnLButtonDown(flags, point);
}

void CQVStarAirView::OnLButtonUp(UINT flags, CPoint point) {
    // This completes a drag. A release outside the plot leaves the start standing, and the next
    // press then sets the end.
    if (m_field.HasStartOnly() && m_field.InPlot(point))
        SetSelectionEnd(point);
    CQVBaseView::OnLButtonUp(flags, point);
}

void CQVStarAirView::ApplyZoom() {
    m_field.zoomed = m_field.HasFixedSelection();
    double xl = 0, yt = 0, xr = 0, yb = 0;
    const CRect r = m_field.SelectionRect();
    // The corners are turned into values while the old ranges still hold; after SetAxisRanges the
    // same pixels would mean other values.
    if (m_field.zoomed && m_field.PixelToValue(CPoint(r.left, r.top), xl, yt) &&
        m_field.PixelToValue(CPoint(r.right, r.bottom), xr, yb)) {
        m_field.ClearSelection();
        m_field.SetAxisRanges(xl, xr, yb, yt);
        RefreshHeaderRows();
        Repaint();
        return;
    }
    // Reached when there is no finished selection or a corner has no value: the view returns to
    // the full range instead of keeping a half-set zoom.
    m_field.ClearSelection();
    m_field.zoomed = false;
    RecomputeRange();
}

void CQVStarAirView::ResetZoom() {
    m_field.ClearSelection();
    m_field.zoomed = false;
    RecomputeRange();
}

void CQVStarAirView::OnMouseMove(UINT flags, CPoint point) {
    ShowPointInfo(point);
    UpdateSelection(point);
    // The overlay also stores the point as the last mouse position, which OnSetCursor and the key
    // handling rely on.
    DrawCrosshairOverlay(point);
    m_ownCursor = false;
    if (m_field.InSelection(point)) {
        m_cursor = LoadCursor(nullptr, IDC_HAND);
        m_ownCursor = true;
    } else if (m_field.InPlot(point)) {
        // A null cursor hides the pointer inside the plot, where the crosshair marks the position.
        m_cursor = nullptr;
        m_ownCursor = true;
    }
    if (m_ownCursor)
        SetCursor(m_cursor);
    CQVBaseView::OnMouseMove(flags, point);
}

BOOL CQVStarAirView::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
    const bool inSelection = m_field.InSelection(m_lastMouse);
    // Without this answer the base class handling could put its own cursor back over the plot
    // after OnMouseMove has set one.
    if (m_ownCursor && (inSelection || m_field.InPlot(m_lastMouse))) {
        SetCursor(m_cursor);
        return TRUE;
    }
    return CQVBaseView::OnSetCursor(wnd, hit, message);
}

BOOL CQVStarAirView::OnMouseWheel(UINT flags, short delta, CPoint point) {
    // Takes the crosshair off and forgets the mouse position until the next move; a half-made
    // selection goes with it.
    DrawCrosshairOverlay(CPoint(-1, -1));
    return CQVBaseView::OnMouseWheel(flags, delta, point);
}

void CQVStarAirView::OnLButtonDblClk(UINT flags, CPoint point) {
    if (m_field.InPlot(point))
        if (const CSymbolInfo* symbol = m_field.StarAtPoint(point))
            SendChangeSymbol(*symbol);
    CQVBaseView::OnLButtonDblClk(flags, point);
}

void CQVStarAirView::StepStarSize(bool larger) {
    // The field refuses a step it cannot take, and then nothing needs repainting.
    if (!m_field.StepStarSize(larger))
        return;
    Repaint();
}

// Only stores the symbol; the caller redraws the overlay to show the enlarged star.
void CQVStarAirView::SetCurrentSymbol(const CSymbolInfo& symbol) {
    m_current = symbol;
}

BOOL CQVStarAirView::PreTranslateMessage(MSG* msg) {
    if (msg && msg->message == WM_KEYDOWN) {
        const bool ctrl = GetKeyState(VK_CONTROL) < 0;
        switch (msg->wParam) {
            case VK_ADD:
            case VK_SUBTRACT:
                // Without Ctrl the plus and minus keys pass on to the base class.
                if (ctrl) {
                    StepStarSize(msg->wParam == VK_ADD);
                    return TRUE;
                }
                break;
            case VK_ESCAPE:
            case VK_SPACE:
                // One key press undoes one thing: the zoom goes first, and a started or finished
                // selection goes when there is no zoom.
                if (m_field.zoomed) {
                    ResetZoom();
                    return TRUE;
                }
                if (m_field.InPlot(m_field.start)) {
                    m_field.ClearSelection();
                    DrawCrosshairOverlay(m_lastMouse);
                    // Escape ends here, while Space clears the selection and still goes on to the
                    // base class.
                    if (msg->wParam == VK_ESCAPE)
                        return TRUE;
                }
                break;
            default:
                break;
        }
    }
    return CQVBaseView::PreTranslateMessage(msg);
}

BOOL CQVStarAirView::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    const auto* nm = reinterpret_cast<const NM_GRIDVIEW*>(lparam);
    if (nm && nm->hdr.hwndFrom == m_listGrid.GetSafeHwnd() && m_listGrid.GetSafeHwnd()) {
        const int code = static_cast<int>(nm->hdr.code);
        if (code == GVN_SELCHANGED || code == NM_GRID_DBLCLK) {
            const int row = nm->iRow;
            // A negative row is mapped to the size of the selection, one past its end, so the
            // check below turns it into the empty symbol.
            const auto index = row >= 0 ? static_cast<size_t>(m_listGrid.GetItemData(row, 0)) : m_selection.size();
            const CSymbolInfo symbol = index < m_selection.size() ? m_selection[index] : CSymbolInfo();
            // A change of row marks the star in the plot only, while a double click sends the
            // symbol out; an empty symbol removes the mark and is not sent.
            if (code == GVN_SELCHANGED) {
                SetCurrentSymbol(symbol);
                DrawCrosshairOverlay(m_lastMouse);
            } else if (!IsNoStar(symbol)) {
                SendChangeSymbol(symbol);
            }
            if (result)
                *result = 1;
            return TRUE;
        }
    }
    return CQVBaseView::OnNotify(wparam, lparam, result);
}
