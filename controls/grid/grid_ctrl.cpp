// The grid control's object: construction and window, options, default cells, the cells of a
// virtual grid, notifications to the owner, and the focus and selection state kept on cells.
#include "controls/grid/grid_ctrl.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "controls/grid/grid_cell_check.h"
#include "controls/layout/library_module.h"
#include "controls/layout/tip_wnd.h"
#include "controls/layout/xscroll_bar.h"
#include "platform/afx/exceptions.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/controls.h"
#include "platform/controls/system_parameters.h"

namespace {

// Sets up the grid's window and the values its cells start from, then serves single cells and
// their state. Four default cells, one normal and three for headings, take the system colours,
// which fields remember so that a later colour change can tell untouched defaults from chosen
// ones. GetCell reads the stored table through the column order or, in virtual mode, has the
// callback or the owner fill a record that is copied into one reused cell. Selection is held
// twice, as a state bit on cells and in a map, and both must change together.
constexpr const char* kGridCtrlClass = "MFCGridCtrl";
constexpr DWORD kGridCreateStyleBit = 0x100;

// The starting 3 is the answer when the system query fails, since a failed call leaves it
// untouched.
int GridWheelLines() {
    UINT lines = 3;
    SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    return static_cast<int>(lines);
}

}  // namespace

// Creation by run-time class needs a constructor callable without arguments, which works here
// because each parameter defaults to 0.
IMPLEMENT_DYNCREATE(CGridCtrl, CWnd)

BEGIN_MESSAGE_MAP(CGridCtrl, CWnd)
ON_MESSAGE(WM_SETFONT, OnSetFont)
ON_MESSAGE(WM_GETFONT, OnGetFont)
ON_MESSAGE(WM_GETDLGCODE, OnGetDlgCode)
ON_MESSAGE(WM_IME_CHAR, OnImeChar)
ON_MESSAGE(WM_SETTINGCHANGE, OnSettingChangeMessage)
ON_MESSAGE(WM_RBUTTONDOWN, OnRButtonDownMessage)
ON_COMMAND(ID_EDIT_COPY, OnEditCopy)
ON_COMMAND(ID_EDIT_CUT, OnEditCut)
ON_COMMAND(ID_EDIT_PASTE, OnEditPaste)
ON_COMMAND(ID_EDIT_SELECT_ALL, OnEditSelectAll)
ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, OnUpdateEditCopy)
ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, OnUpdateEditCut)
ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, OnUpdateEditPaste)
ON_UPDATE_COMMAND_UI(ID_EDIT_SELECT_ALL, OnUpdateEditSelectAll)
END_MESSAGE_MAP()

CGridCtrl::CGridCtrl(int rows, int cols, int fixed_rows, int fixed_cols)
    : m_crGridBkColour(GetSysColor(COLOR_3DSHADOW)),
      m_crWindowText(GetSysColor(COLOR_WINDOWTEXT)),
      m_crWindowColour(GetSysColor(COLOR_WINDOW)),
      m_cr3DFace(GetSysColor(COLOR_3DFACE)),
      m_crShadow(GetSysColor(COLOR_3DSHADOW)),
      m_pRtcDefault(RUNTIME_CLASS(CGridCell)),
      m_nRowsPerWheelNotch(GridWheelLines()) {
    // Create names this window class, so it must be registered before the window is made. A
    // failure leaves the constructor as an exception.
    RegisterWindowClass();
    SetupDefaultCells();
    SetRowCount(rows);
    SetColumnCount(cols);
    SetFixedRowCount(fixed_rows);
    SetFixedColumnCount(fixed_cols);
    m_SelectedCellMap.clear();
    m_PrevSelectedCellMap.clear();
    m_pTipWnd = std::make_unique<CXTipWnd>();
}

CGridCtrl::~CGridCtrl() {
    // From here on GetVirtualCell asks neither the callback nor the owner, so a virtual cell
    // fetched during teardown carries default values.
    m_InDestructor = true;
    if (m_pTipWnd && m_pTipWnd->GetSafeHwnd())
        m_pTipWnd->DestroyWindow();
    DeleteAllItems();
    if (m_bTitleTips && m_TitleTip.GetSafeHwnd())
        m_TitleTip.DestroyWindow();
    m_pTipWnd.reset();
    // Must happen while the object is still a CGridCtrl, because the base destructor can no longer
    // reach the OnDestroy override. OnDestroy finds m_pTipWnd null by now, which it tests for.
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CGridCtrl::RegisterWindowClass() {
    HINSTANCE module = QVControlsGetModuleHandle();
    WNDCLASS existing;
    // A second grid in the same module finds the class here. Registering the name twice would fail
    // and end in the exception below.
    if (GetClassInfo(module, kGridCtrlClass, &existing))
        return TRUE;
    WNDCLASS wc;
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ::DefWindowProc;
    wc.hInstance = module;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // Windows takes a system colour index plus one as a class brush, so that index 0 is not
    // mistaken for no brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_3DFACE + 1));
    wc.lpszClassName = kGridCtrlClass;
    if (!RegisterClass(&wc))
        AfxThrowResourceException();
    return TRUE;
}

// The three heading defaults differ from the normal one in their back colour alone.
// OnSysColorChange and OnSettingChange later compare against exactly these colours, so a new
// starting colour here needs the same change there.
void CGridCtrl::SetupDefaultCells() {
    CGridDefaultCell* cells[] = {&m_cellDefault, &m_cellFixedColDef, &m_cellFixedRowDef, &m_cellFixedRowColDef};
    for (CGridDefaultCell* cell : cells) {
        cell->SetGrid(this);
        cell->SetTextClr(m_crWindowText);
        cell->SetBackClr(cell == &m_cellDefault ? m_crWindowColour : m_cr3DFace);
    }
}

BOOL CGridCtrl::Create(const RECT& rect, CWnd* parent, UINT id, DWORD style) {
    if (!CWnd::Create(kGridCtrlClass, nullptr, style | kGridCreateStyleBit, rect, parent, id))
        return FALSE;
    // Created windows get no sunken edge, whatever subclassing added while the window was made.
    ::SetWindowLongPtr(m_hWnd, GWL_EXSTYLE, static_cast<LONG_PTR>(GetExStyle() & ~WS_EX_CLIENTEDGE));
    // Windows keeps the old frame until told that the style changed, which SWP_FRAMECHANGED does.
    // The zero position and size are ignored because of the no-move and no-size flags.
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    // Replaces heights and widths set before the window existed, so sizes of single rows and
    // columns belong after Create.
    m_arRowHeights.assign(static_cast<size_t>(m_nRows), m_cellDefault.GetHeight());
    m_arColWidths.assign(static_cast<size_t>(m_nCols), m_cellDefault.GetWidth());
    return TRUE;
}

// The flag is read once, at creation, so SetFullDragAble must come before Create to affect the
// style.
BOOL CGridCtrl::PreCreateWindow(CREATESTRUCT& cs) {
    if (m_bFullDrag)
        cs.style |= WS_CLIPSIBLINGS;
    return CWnd::PreCreateWindow(cs);
}

void CGridCtrl::PreSubclassWindow() {
    CWnd::PreSubclassWindow();
    Initialise();
}

BOOL CGridCtrl::Initialise() {
    // One flag serves all grids, which relies on their being made on the UI thread. A nested call
    // returns FALSE and changes nothing.
    static bool inside = false;
    if (inside)
        return FALSE;
    inside = true;
    m_TitleTip.SetParentWnd(this);
    if (GetSafeHwnd() && GetParent()) {
        ::SetWindowLongPtr(m_hWnd, GWL_EXSTYLE, static_cast<LONG_PTR>(GetExStyle() | WS_EX_CLIENTEDGE));
        CRect rect;
        GetWindowRect(&rect);
        // MoveWindow places a child window in its parent's client coordinates, while GetWindowRect
        // answers in screen coordinates.
        GetParent()->ScreenToClient(&rect);
        // A real size change makes Windows recompute the frame with the new edge. A window at
        // 10,10 to 110,60 goes to 9,9 to 111,61 and then back, so its place is unchanged in the
        // end.
        rect.InflateRect(1, 1);
        MoveWindow(rect);
        rect.DeflateRect(1, 1);
        MoveWindow(rect);
    }
    inside = false;
    return TRUE;
}

int CGridCtrl::OnCreate(CREATESTRUCT* cs) {
    int result = CWnd::OnCreate(cs);
    if (result == -1)
        return -1;
    // The tip starts hidden: a shown tip takes the grid's mouse moves (PreTranslateMessage), so
    // one shown empty at creation would keep every cell tip from ever appearing.
    if (m_pTipWnd && !m_pTipWnd->GetSafeHwnd())
        m_pTipWnd->Create(this);
    // Started even when blinking is off; m_bBlinkTimerRunning must follow the timer, as
    // EnableBlink starts a new one only when the flag is clear.
    SetTimer(GRID_TIMER_BLINK, GRID_BLINK_INTERVAL);
    m_bBlinkTimerRunning = TRUE;
    return result;
}

void CGridCtrl::OnDestroy() {
    KillTimer(GRID_TIMER_BLINK);
    m_bBlinkTimerRunning = FALSE;
    if (m_pTipWnd && m_pTipWnd->GetSafeHwnd())
        m_pTipWnd->DestroyWindow();
    m_pMemBitmap.reset();
    m_pMemDC.reset();
    // The recorded size has to go with the bitmap, or it would describe a buffer that no longer
    // exists.
    m_szMemBitmap = CSize(0, 0);
    // The window's handle goes: a window made again later registers afresh at its first size.
    m_DropTarget.Revoke();
    CWnd::OnDestroy();
}

void CGridCtrl::OnMove(int x, int y) {
    if (m_pUserCB)
        m_pUserCB->OnGridMove(x, y);
    CWnd::OnMove(x, y);
}

LRESULT CGridCtrl::OnSetFont(WPARAM wparam, LPARAM) {
    // The default handling runs first and its result is what the sender gets, whether or not the
    // font could be read. A null font leaves the default cells as they were.
    LRESULT result = Default();
    auto* font = CFont::FromHandle(reinterpret_cast<HFONT>(wparam));
    LOGFONT lf;
    if (font && font->GetSafeHandle() && font->GetLogFont(&lf)) {
        m_cellDefault.SetFont(&lf);
        m_cellFixedColDef.SetFont(&lf);
        m_cellFixedRowDef.SetFont(&lf);
        m_cellFixedRowColDef.SetFont(&lf);
        // Cells without a font of their own now draw in this one, so the grid repaints even when
        // the sender asked for no redraw.
        Refresh();
    }
    return result;
}

// Answers with the normal default cell's font only. Zero, by the WM_GETFONT convention, means the
// system font.
LRESULT CGridCtrl::OnGetFont(WPARAM, LPARAM) {
    CFont* font = m_cellDefault.GetFontObject();
    return font ? reinterpret_cast<LRESULT>(font->GetSafeHandle()) : 0;
}

// A default cell follows the system only while its colour equals the remembered one. With white
// remembered, a white normal cell takes the new window colour and a yellow one stays yellow; a
// colour chosen by the owner that happens to match follows too.
void CGridCtrl::OnSysColorChange() {
    CWnd::OnSysColorChange();
    const COLORREF text = GetSysColor(COLOR_WINDOWTEXT), window = GetSysColor(COLOR_WINDOW),
                   face = GetSysColor(COLOR_3DFACE);
    CGridDefaultCell* cells[] = {&m_cellDefault, &m_cellFixedColDef, &m_cellFixedRowDef, &m_cellFixedRowColDef};
    for (CGridDefaultCell* cell : cells) {
        if (cell->GetTextClr() == m_crWindowText)
            cell->SetTextClr(text);
        const bool normal = cell == &m_cellDefault;
        if (cell->GetBackClr() == (normal ? m_crWindowColour : m_cr3DFace))
            cell->SetBackClr(normal ? window : face);
    }
    m_crGridBkColour = GetSysColor(COLOR_3DSHADOW);
    // The remembered colours may change only after the loop, which compares against the old ones.
    m_crWindowText = text;
    m_crWindowColour = window;
    m_cr3DFace = face;
    m_crShadow = GetSysColor(COLOR_3DSHADOW);
}

void CGridCtrl::OnSettingChange(UINT flags, const char* section) {
    CWnd::OnSettingChange(flags, section);
    const COLORREF text = GetSysColor(COLOR_WINDOWTEXT), window = GetSysColor(COLOR_WINDOW),
                   face = GetSysColor(COLOR_3DFACE), shadow = GetSysColor(COLOR_3DSHADOW);
    CGridDefaultCell* cells[] = {&m_cellDefault, &m_cellFixedColDef, &m_cellFixedRowDef, &m_cellFixedRowColDef};
    for (CGridDefaultCell* cell : cells) {
        if (cell->GetTextClr() == m_crWindowText)
            cell->SetTextClr(text);
        const bool normal = cell == &m_cellDefault;
        if (cell->GetBackClr() == (normal ? m_crWindowColour : m_cr3DFace))
            cell->SetBackClr(normal ? window : face);
    }
    // Here a background chosen by the owner survives, as only one equal to the old shadow colour
    // follows the system. OnSysColorChange sets it in either case.
    if (m_crGridBkColour == m_crShadow)
        m_crGridBkColour = shadow;
    m_crWindowText = text;
    m_crWindowColour = window;
    m_cr3DFace = face;
    m_crShadow = shadow;
    // Besides the constructor, this is where the wheel setting is read, so a changed setting takes
    // effect once the owner calls this method.
    m_nRowsPerWheelNotch = GridWheelLines();
}

LRESULT CGridCtrl::OnSettingChangeMessage(WPARAM, LPARAM) {
    // OnSettingChange is the owner's to call; the message itself gets the default handling only.
    return Default();
}

// ---- Options ----

void CGridCtrl::SetTextColor(COLORREF color) {
    // Unlike SetGridLines, the colour setters call no Refresh; a caller wanting the change on
    // screen at once asks for it.
    m_cellDefault.SetTextClr(color);
}
COLORREF CGridCtrl::GetTextColor() const {
    return m_cellDefault.GetTextClr();
}
void CGridCtrl::SetTextBkColor(COLORREF color) {
    m_cellDefault.SetBackClr(color);
}
COLORREF CGridCtrl::GetTextBkColor() const {
    return m_cellDefault.GetBackClr();
}
void CGridCtrl::SetFixedTextColor(COLORREF color) {
    m_cellFixedRowDef.SetTextClr(color);
    m_cellFixedColDef.SetTextClr(color);
    m_cellFixedRowColDef.SetTextClr(color);
}
COLORREF CGridCtrl::GetFixedTextColor() const {
    // Stands for all three heading defaults, which SetFixedTextColor keeps alike. If one was
    // changed through GetDefaultCell, this still reports the fixed-row one.
    return m_cellFixedRowDef.GetTextClr();
}
void CGridCtrl::SetFixedBkColor(COLORREF color) {
    m_cellFixedRowDef.SetBackClr(color);
    m_cellFixedColDef.SetBackClr(color);
    m_cellFixedRowColDef.SetBackClr(color);
}
COLORREF CGridCtrl::GetFixedBkColor() const {
    return m_cellFixedRowDef.GetBackClr();
}
// The margin must not be negative: the cast would turn -1 into 4294967295.
void CGridCtrl::SetDefCellMargin(int margin) {
    for (CGridDefaultCell* cell : {&m_cellDefault, &m_cellFixedColDef, &m_cellFixedRowDef, &m_cellFixedRowColDef})
        cell->SetMargin(static_cast<UINT>(margin));
}
int CGridCtrl::GetDefCellMargin() const {
    return static_cast<int>(m_cellDefault.GetMargin());
}
// Writes the default cells and not m_arColWidths. Create later gives each column the normal
// default's width.
void CGridCtrl::SetDefCellWidth(int width) {
    for (CGridDefaultCell* cell : {&m_cellDefault, &m_cellFixedColDef, &m_cellFixedRowDef, &m_cellFixedRowColDef})
        cell->SetWidth(width);
}
int CGridCtrl::GetDefCellWidth() const {
    return m_cellDefault.GetWidth();
}
void CGridCtrl::SetDefCellHeight(int height) {
    for (CGridDefaultCell* cell : {&m_cellDefault, &m_cellFixedColDef, &m_cellFixedRowDef, &m_cellFixedRowColDef})
        cell->SetHeight(height);
}
int CGridCtrl::GetDefCellHeight() const {
    return m_cellDefault.GetHeight();
}

void CGridCtrl::SetGridLines(int which) {
    m_nGridLines = which;
    Refresh();
}

void CGridCtrl::ShowGridLine(BOOL show) {
    SetGridLines(show ? GVL_BOTH : GVL_NONE);
}

// Fixed-row selection goes off whether list mode is entered or left, so an owner who wants it must
// call SetFixedRowSelection(TRUE) afterwards. The sort mark is dropped as well.
void CGridCtrl::SetListMode(BOOL list_mode) {
    ResetSelectedRange();
    SetSortColumn(-1);
    m_bListMode = list_mode;
    SetFixedRowSelection(FALSE);
    Refresh();
}

// The selection is reset once under the old setting and once under the new one.
void CGridCtrl::EnableSelection(BOOL enable) {
    ResetSelectedRange();
    m_bEnableSelection = enable;
    ResetSelectedRange();
}

// Sorts nothing: it records the column and repaints the old and the new heading in row 0. A
// negative column means no sort mark.
void CGridCtrl::SetSortColumn(int col) {
    if (m_nSortColumn >= 0)
        InvalidateCellRect(0, m_nSortColumn);
    m_nSortColumn = col;
    if (col >= 0)
        InvalidateCellRect(0, col);
}

// Without a window no timer can be set, so only the flag changes and OnCreate starts the timer
// later.
void CGridCtrl::EnableBlink(BOOL enable) {
    m_bBlinkEnable = enable;
    // A tick that found blinking off killed the timer; turning it on again must restart it.
    if (enable && !m_bBlinkTimerRunning && GetSafeHwnd()) {
        SetTimer(GRID_TIMER_BLINK, GRID_BLINK_INTERVAL);
        m_bBlinkTimerRunning = TRUE;
    }
}

// A negative argument keeps the current value and zero is stored. A header of 3 with -1 for the
// rest changes the header height alone.
void CGridCtrl::SetPrintMarginInfo(int header, int footer, int left, int right, int top, int bottom, int gap) {
    auto store = [](int& field, int value) {
        if (value >= 0)
            field = value;
    };
    store(m_nHeaderHeight, header);
    store(m_nFooterHeight, footer);
    store(m_nLeftMargin, left);
    store(m_nRightMargin, right);
    store(m_nTopMargin, top);
    store(m_nBottomMargin, bottom);
    store(m_nGap, gap);
}

void CGridCtrl::GetPrintMarginInfo(int& header, int& footer, int& left, int& right, int& top, int& bottom,
                                   int& gap) const {
    header = m_nHeaderHeight, footer = m_nFooterHeight, left = m_nLeftMargin, right = m_nRightMargin;
    top = m_nTopMargin, bottom = m_nBottomMargin, gap = m_nGap;
}

// Turning the mode on also allows drag and drop; turning it off leaves drag and drop as it is.
void CGridCtrl::EnableDragRowMode(bool enable) {
    m_bDragRowMode = enable;
    if (enable)
        EnableDragAndDrop(TRUE);
}

// The grid keeps the bare pointers, so an owner destroying a bar before the grid must first call
// this again with null or another bar.
void CGridCtrl::SetScrollBar(CXScrollBar* horz, CXScrollBar* vert) {
    m_pHScrollBar = horz;
    m_pVScrollBar = vert;
    ResetScrollBars();
}

// Calls do not nest: one TRUE undoes any number of earlier FALSE calls. The window is invalidated
// only on the change from off to on, to show what was held back.
void CGridCtrl::SetRedraw(BOOL allow, BOOL reset_scroll_bars) {
    if (allow && !m_bAllowDraw && GetSafeHwnd())
        Invalidate();
    m_bAllowDraw = allow;
    if (reset_scroll_bars)
        ResetScrollBars();
}

// ---- Cells ----

CGridCellBase* CGridCtrl::GetDefaultCell(BOOL fixed_row, BOOL fixed_col) const {
    // The cast gives const callers a writable cell, so a change made through the result alters the
    // grid's default itself.
    auto* self = const_cast<CGridCtrl*>(this);
    if (fixed_row && fixed_col)
        return &self->m_cellFixedRowColDef;
    if (fixed_row)
        return &self->m_cellFixedRowDef;
    if (fixed_col)
        return &self->m_cellFixedColDef;
    return &self->m_cellDefault;
}

// Callers must expect null, for a position outside the grid or one without storage. In virtual
// mode the result is a shared cell that the next call overwrites.
CGridCellBase* CGridCtrl::GetCell(int row, int col) const {
    if (row < 0 || row >= m_nRows || col < 0 || col >= m_nCols)
        return nullptr;
    if (m_bVirtualMode)
        return GetVirtualCell(row, col);
    // Rows are stored in their original column order. With the order 0, 2, 1, display column 1
    // reads stored column 2.
    const int stored = StoredColumn(col);
    // The counts and the table are separate fields, so being inside the counts does not prove that
    // storage exists.
    if (static_cast<size_t>(row) >= m_RowData.size() || stored < 0 ||
        static_cast<size_t>(stored) >= m_RowData[static_cast<size_t>(row)].size())
        return nullptr;
    return m_RowData[static_cast<size_t>(row)][static_cast<size_t>(stored)];
}

// A column past the end of the order list, or any column when the list is empty, maps to itself.
int CGridCtrl::StoredColumn(int col) const {
    if (col >= 0 && static_cast<size_t>(col) < m_arColOrder.size())
        return m_arColOrder[static_cast<size_t>(col)];
    return col;
}

// Builds the cell afresh on each call. The record and the cell exist once per grid, so a caller
// must take what it needs before fetching another cell, and a callback must not fetch one from
// this grid while filling the record.
CGridCellBase* CGridCtrl::GetVirtualCell(int row, int col) const {
    const bool fixed_row = row < m_nFixedRows, fixed_col = col < m_nFixedCols;
    CGridCellBase* def = GetDefaultCell(fixed_row, fixed_col);
    GV_DISPINFO& info = m_dispInfo;
    info = GV_DISPINFO();
    GV_ITEM& item = info.item;
    item.row = row;
    item.col = col;
    // With each mask bit set, an owner that checks the mask before filling a field sees the field
    // as requested.
    item.mask = 0xFFFFFFFF;
    item.nState = 0;
    // A virtual cell keeps no state between calls, so its bits are worked out each time from the
    // selection, the fixed counts and the focus.
    if (IsCellSelected(row, col))
        item.nState |= GVIS_SELECTED;
    if (fixed_row)
        item.nState |= GVIS_FIXED | GVIS_FIXEDROW;
    if (fixed_col)
        item.nState |= GVIS_FIXED | GVIS_FIXEDCOL;
    if (CCellID(row, col) == m_idCurrentCell)
        item.nState |= GVIS_FOCUSED;
    // Filled in before the request, so an owner that supplies only text gets the default look for
    // the rest.
    item.nFormat = def->GetFormat();
    item.iImage = def->GetImage();
    item.crBkClr = def->GetBackClr();
    item.crFgClr = def->GetTextClr();
    item.lParam = def->GetData();
    if (const LOGFONT* lf = def->GetFont())
        item.lfFont = *lf;
    item.nMargin = def->GetMargin();
    item.drawMarkItem = def->GetDrawMarkItem();
    item.strTipText = def->GetTipText();
    item.strTipTitle = def->GetTipTitle();
    item.strText.clear();

    if (!m_InDestructor) {
        // The owner is asked by its own row and column numbers. With the row order 0, 3, 1,
        // display row 1 asks for row 3.
        if (static_cast<size_t>(row) < m_arRowOrder.size())
            item.row = m_arRowOrder[static_cast<size_t>(row)];
        item.col = StoredColumn(col);
        // A registered callback takes the place of the notification; the owner is not asked as
        // well.
        if (m_pfnCallback)
            m_pfnCallback(&info, m_lParam);
        else
            SendDisplayRequestToParent(&info);
        // Puts the display position back, as the rest of the grid counts in it and the callee
        // could have changed the record.
        item.row = row;
        item.col = col;
    }

    if (!m_pVirtualCell)
        m_pVirtualCell = std::make_unique<CGridCell>();
    CGridCell* cell = m_pVirtualCell.get();
    // The reused cell still holds the previous cell's values, so an attribute added to the record
    // must be set here too, or it would carry over.
    cell->SetState(item.nState);
    cell->SetFormat(item.nFormat);
    cell->SetImage(item.iImage);
    cell->SetBackClr(item.crBkClr);
    cell->SetTextClr(item.crFgClr);
    cell->SetData(item.lParam);
    cell->SetFont(&item.lfFont);
    cell->SetMargin(item.nMargin);
    cell->SetText(item.strText.c_str());
    cell->SetDrawMarkItem(item.drawMarkItem);
    cell->SetTipText(item.strTipText.c_str());
    cell->SetTipTitle(item.strTipTitle.c_str());
    cell->SetGrid(const_cast<CGridCtrl*>(this));
    return cell;
}

// ---- Notifications ----

LRESULT CGridCtrl::SendMessageToParent(int row, int col, int code, int extra1, int extra2) const {
    if (!::IsWindow(GetSafeHwnd()))
        return 0;
    NM_GRIDVIEW nm;
    nm.hdr.hwndFrom = GetSafeHwnd();
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    // The header's code field is unsigned, so -101 travels as 4294967195 and a receiver has to
    // compare it with the same conversion.
    nm.hdr.code = static_cast<UINT>(code);
    nm.iRow = row;
    nm.iColumn = col;
    nm.iExtra1 = extra1;
    nm.iExtra2 = extra2;
    CWnd* owner = GetOwner();
    if (!owner || !::IsWindow(owner->GetSafeHwnd()))
        return 0;
    return owner->SendMessage(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

// The owner writes its answer straight into the caller's record, which GetVirtualCell reads next.
LRESULT CGridCtrl::SendDisplayRequestToParent(GV_DISPINFO* info) const {
    if (!::IsWindow(GetSafeHwnd()))
        return 0;
    info->hdr.hwndFrom = GetSafeHwnd();
    info->hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    info->hdr.code = static_cast<UINT>(GVN_GETDISPINFO);
    CWnd* owner = GetOwner();
    if (!owner || !::IsWindow(owner->GetSafeHwnd()))
        return 0;
    return owner->SendMessage(WM_NOTIFY, info->hdr.idFrom, reinterpret_cast<LPARAM>(info));
}

LRESULT CGridCtrl::SendCacheHintToParent(const CCellRange& range) const {
    if (!::IsWindow(GetSafeHwnd()))
        return 0;
    GV_CACHEHINT hint;
    hint.hdr.hwndFrom = GetSafeHwnd();
    hint.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    hint.hdr.code = static_cast<UINT>(GVN_ODCACHEHINT);
    hint.range = range;
    CWnd* owner = GetOwner();
    if (!owner || !::IsWindow(owner->GetSafeHwnd()))
        return 0;
    return owner->SendMessage(WM_NOTIFY, hint.hdr.idFrom, reinterpret_cast<LPARAM>(&hint));
}

// ---- Focus and selection state ----

void CGridCtrl::ClearSelectionState() {
    m_PrevSelectedCellMap.clear();
    // Works on a copy, so the loop does not depend on the map staying unchanged while cell states
    // are being set.
    std::vector<CCellID> cells;
    for (const auto& [key, cell] : m_SelectedCellMap)
        cells.push_back(cell);
    for (const CCellID& cell : cells) {
        // A selected cell may lie in a row or column that has since gone; it is skipped here and
        // still leaves the map below.
        if (IsValid(cell)) {
            SetItemState(cell.row, cell.col, GetItemState(cell.row, cell.col) & ~GVIS_SELECTED);
            InvalidateCellRect(cell);
        }
    }
    m_SelectedCellMap.clear();
    m_listSelectedRows.clear();
}

void CGridCtrl::RemoveFromSelection(int row, int col) {
    // The key holds the row in its low 16 bits and the column in its high 16, so row 5, column 2
    // is 0x00020005. The cell's own selected bit is not touched; the caller has to clear it.
    m_SelectedCellMap.erase(static_cast<DWORD>(MAKELONG(row, col)));
}

// ---- Started by the input layer ----

void CGridCtrl::OnFixedColumnClick(CCellID& cell, CPoint point) {
    if (!IsValid(cell))
        return;
    CGridCellBase* clicked = GetCell(cell.row, cell.col);
    // A check cell in the heading gets the click even when selecting by heading is off.
    if (clicked && clicked->IsKindOf(RUNTIME_CLASS(CGridCellCheck)))
        clicked->OnClick(GetPointClicked(cell.row, cell.col, point));
    if (m_bFixedRowSelection) {
        // OnSelecting receives just the cell, so the mode has to be set first. With one fixed row,
        // a click in row 0 selects everything and one in row 4 selects that row.
        m_MouseMode = cell.row < m_nFixedRows ? MOUSE_SELECT_ALL : MOUSE_SELECT_ROW;
        OnSelecting(cell);
    }
}

// Asks only the focus cell to finish, which relies on the cell being edited having the focus.
// Without a valid focus cell nothing happens.
void CGridCtrl::EndEditing() {
    if (IsValid(m_idCurrentCell))
        if (CGridCellBase* cell = GetCell(m_idCurrentCell.row, m_idCurrentCell.col))
            cell->EndEdit();
}
