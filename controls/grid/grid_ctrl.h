// CGridCtrl: the general table control: a child window showing a rectangle of cells whose first
// rows and columns may be fixed headings, in normal mode (the grid owns one cell object per
// cell) or virtual mode (cells are asked of the owner on demand), with blinking cells, cell tips,
// two external bitmap scroll bars, batch row insertion and an optional one-pixel border. The
// quote board, the formula editor and the screener build their tables on it. UI thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <list>
#include <string>
#include <vector>

#include "controls/controls_export.h"
#include "controls/grid/grid_cell.h"
#include "controls/grid/grid_cell_base.h"
#include "controls/grid/grid_cell_range.h"
#include "controls/grid/grid_drop_target.h"
#include "controls/grid/title_tip.h"
#include "platform/afx/wnd.h"
#include "platform/controls/afx_common_controls.h"
#include "platform/controls/clipboard.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/messages.h"

class CXScrollBar;
class CXTipWnd;
class CPrintInfo;
class CPrintDialog;

// Item mask bits of _GV_ITEM.
constexpr UINT GVIF_TEXT = 0x01, GVIF_IMAGE = 0x02, GVIF_PARAM = 0x04, GVIF_STATE = 0x08, GVIF_BKCLR = 0x10,
               GVIF_FGCLR = 0x20, GVIF_FORMAT = 0x40, GVIF_FONT = 0x80, GVIF_MARGIN = 0x100;

// Grid line modes.
constexpr int GVL_NONE = 0, GVL_HORZ = 1, GVL_VERT = 2, GVL_BOTH = 3;

// Auto-size style bits: measure the fixed rows, measure the other rows.
constexpr UINT GVS_HEADER = 0x1, GVS_DATA = 0x2, GVS_BOTH = 0x3;

// GetNextItem: state flags, then directions.
constexpr int GVNI_FOCUSED = 0x01, GVNI_SELECTED = 0x02, GVNI_DROPHILITED = 0x04, GVNI_READONLY = 0x08,
              GVNI_FIXED = 0x10, GVNI_MODIFIED = 0x20;
constexpr int GVNI_ABOVE = 0x100, GVNI_BELOW = 0x200, GVNI_TOLEFT = 0x400, GVNI_TORIGHT = 0x800,
              GVNI_AREA = GVNI_BELOW | GVNI_TORIGHT, GVNI_ALL = GVNI_BELOW | GVNI_TORIGHT | GVNI_TOLEFT;

// Notification codes sent to the owner (WM_NOTIFY, wParam the control id).
constexpr int GVN_BEGINDRAG = -109, GVN_BEGINLABELEDIT = -105, GVN_ENDLABELEDIT = -106, GVN_SELCHANGING = -100,
              GVN_SELCHANGED = -101, GVN_GETDISPINFO = -150, GVN_ODCACHEHINT = -113, NM_GRID_CLICK = -2,
              NM_GRID_DBLCLK = -3, NM_GRID_RCLICK = -5, GVN_COLUMNWIDTHCHANGED = -612, GVN_DOWNATLAST = -613,
              GVN_UPATFIRST = -614;

// The timers of the grid: auto-scroll while dragging a selection, and the blink tick.
constexpr UINT_PTR GRID_TIMER_AUTOSCROLL = 1, GRID_TIMER_BLINK = 2;
constexpr UINT GRID_BLINK_INTERVAL = 500;

// The border colour that means no border.
constexpr COLORREF GRID_NO_BORDER = 0x123456;

// The mark that opens a layer record.
constexpr int GRID_LAYER_MAGIC = 0x05FD4E64;

// A cell's contents between the grid and its users. Tip text, tip title and draw mark have no
// mask bit: only the display request carries them.
struct QV_CONTROLS_API _GV_ITEM {
    int row = 0;
    int col = 0;
    UINT mask = 0;
    UINT nState = 0;
    DWORD nFormat = 0;
    int iImage = -1;
    COLORREF crBkClr = CLR_DEFAULT;
    COLORREF crFgClr = CLR_DEFAULT;
    LPARAM lParam = 0;
    LOGFONT lfFont;
    UINT nMargin = 0;
    std::string strText;
    std::string strTipText;
    std::string strTipTitle;
    _GV_DRAWMARK_ITEM drawMarkItem;
};
using GV_ITEM = _GV_ITEM;

// The display request of a virtual grid (code -150).
struct QV_CONTROLS_API tagGV_DISPINFO {
    NMHDR hdr;
    _GV_ITEM item;
};
using GV_DISPINFO = tagGV_DISPINFO;

// The cache hint of a virtual grid (code -113): the range about to be asked for, or empty after.
struct QV_CONTROLS_API tagGV_CACHEHINT {
    NMHDR hdr;
    CCellRange range;
};
using GV_CACHEHINT = tagGV_CACHEHINT;

// The general notification record.
struct QV_CONTROLS_API tagNM_GRIDVIEW {
    NMHDR hdr;
    int iRow = 0;
    int iColumn = 0;
    int iExtra1 = 0;
    int iExtra2 = 0;
};
using NM_GRIDVIEW = tagNM_GRIDVIEW;

using GRIDCALLBACK = int (*)(tagGV_DISPINFO*, LPARAM);
using GRIDCOMPARE = int (*)(LPARAM, LPARAM, LPARAM);
using GRIDVIRTUALCOMPARE = bool (*)(int, int);

// Call-backs a user may register with SetUserCB; the grid calls them instead of (or besides)
// its own handling. Not owned by the grid.
class QV_CONTROLS_API CGridCtrlCB {
public:
    virtual void OnGridFixedRowClick(CCellID& cell) = 0;
    virtual void OnGridFixedColumnClick(CCellID& cell) = 0;
    virtual void OnGridHScroll() = 0;
    virtual void OnGridVScroll() = 0;
    virtual void OnGridMove(int x, int y) = 0;
    // false drops the edit: the old text stays.
    virtual bool OnGridEndEdit(int row, int col, std::string old_text, std::string new_text) = 0;

protected:
    ~CGridCtrlCB() = default;
};

class QV_CONTROLS_API CGridCtrl : public CWnd {
    DECLARE_DYNCREATE(CGridCtrl)
public:
    // Mouse modes of the mouse state machine.
    enum eMouseModes {
        MOUSE_NOTHING = 0, MOUSE_SELECT_ALL, MOUSE_SELECT_COL, MOUSE_SELECT_ROW, MOUSE_SELECT_CELLS,
        MOUSE_SCROLLING_CELLS, MOUSE_OVER_ROW_DIVIDE, MOUSE_SIZING_ROW, MOUSE_OVER_COL_DIVIDE,
        MOUSE_SIZING_COL, MOUSE_PREPARE_EDIT, MOUSE_PREPARE_DRAG, MOUSE_DRAGGING
    };

    explicit CGridCtrl(int rows = 0, int cols = 0, int fixed_rows = 0, int fixed_cols = 0);
    ~CGridCtrl() override;

    BOOL Create(const RECT& rect, CWnd* parent, UINT id, DWORD style = WS_CHILD | WS_BORDER | WS_TABSTOP | WS_VISIBLE);
    static BOOL RegisterWindowClass();

    // ---- Counts and structure ----
    int GetRowCount() const { return m_nRows; }
    int GetColumnCount() const { return m_nCols; }
    int GetFixedRowCount() const { return m_nFixedRows; }
    int GetFixedColumnCount() const { return m_nFixedCols; }
    BOOL SetRowCount(int rows = 10);
    BOOL SetColumnCount(int cols = 10);
    BOOL SetFixedRowCount(int fixed_rows = 1);
    BOOL SetFixedColumnCount(int fixed_cols = 1);

    int InsertRow(const char* heading, int row = -1);
    void InsertRowBatchBegin();
    int InsertRowBatchForOne(const char* heading, int row = -1);
    void InsertRowBatchEnd();
    int InsertColumn(const char* heading, UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE, int col = -1);
    // Appends a column per heading in one step: the scroll bars and the modified mark once, not per column.
    void InsertColumnBatch(const std::vector<std::string>& headings,
                           UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    BOOL DeleteRow(int row);
    BOOL DeleteColumn(int col);
    BOOL DeleteNonFixedRows();
    BOOL DeleteAllItems();
    void AutoFill();

    // ---- Cells and items ----
    virtual CGridCellBase* GetCell(int row, int col) const;
    CGridCellBase* GetDefaultCell(BOOL fixed_row, BOOL fixed_col) const;
    BOOL SetCellType(int row, int col, CRuntimeClass* cell_class);
    BOOL SetDefaultCellType(CRuntimeClass* cell_class);
    CRuntimeClass* GetDefaultCellType() const { return m_pRtcDefault; }

    BOOL SetItem(const GV_ITEM* item);
    BOOL GetItem(GV_ITEM* item);
    BOOL SetItemText(int row, int col, const char* text);
    BOOL SetItemTextFmt(int row, int col, const char* format, ...) __attribute__((format(printf, 4, 5)));
    BOOL SetItemTextFmtID(int row, int col, UINT string_id, ...);
    std::string GetItemText(int row, int col) const;
    BOOL SetItemData(int row, int col, LPARAM data);
    LPARAM GetItemData(int row, int col) const;
    BOOL SetItemImage(int row, int col, int image);
    int GetItemImage(int row, int col) const;
    BOOL SetItemState(int row, int col, UINT state);
    UINT GetItemState(int row, int col) const;
    BOOL SetItemFormat(int row, int col, UINT format);
    UINT GetItemFormat(int row, int col) const;
    BOOL SetItemBkColour(int row, int col, COLORREF color = CLR_DEFAULT);
    COLORREF GetItemBkColour(int row, int col) const;
    BOOL SetItemFgColour(int row, int col, COLORREF color = CLR_DEFAULT);
    COLORREF GetItemFgColour(int row, int col) const;
    BOOL SetItemFont(int row, int col, const LOGFONT* font);
    const LOGFONT* GetItemFont(int row, int col);
    BOOL IsItemEditing(int row, int col);
    BOOL IsCellFixed(int row, int col) const;
    BOOL IsCellSelected(int row, int col) const;
    BOOL IsCellSelected(const CCellID& cell) const { return IsCellSelected(cell.row, cell.col); }

    BOOL IsValid(int row, int col) const;
    BOOL IsValid(const CCellID& cell) const { return IsValid(cell.row, cell.col); }
    BOOL IsValid(const CCellRange& range) const;
    CCellRange GetCellRange() const;
    CCellID GetNextItem(CCellID& start, int flags) const;

    // ---- Sizes ----
    int GetRowHeight(int row) const;
    int GetColumnWidth(int col) const;
    BOOL SetRowHeight(int row, int height);
    BOOL SetColumnWidth(int col, int width);
    int GetFixedRowHeight() const;
    int GetFixedColumnWidth() const;
    long GetVirtualHeight() const;
    long GetVirtualWidth() const;
    CSize GetTextExtent(int row, int col, const char* text);
    CSize GetCellTextExtent(int row, int col);
    BOOL AutoSizeColumn(int col, UINT style = 0, BOOL reset_scroll_bars = TRUE);
    BOOL AutoSizeRow(int row, BOOL reset_scroll_bars = TRUE);
    void AutoSizeColumns(UINT style = 0);
    void AutoSizeRows();
    void AutoSize(UINT style = 0);
    virtual void ExpandColumnsToFit(BOOL expand_fixed = TRUE);
    virtual void ExpandRowsToFit(BOOL expand_fixed = TRUE);
    void ExpandLastColumn();
    void ExpandToFit(BOOL expand_fixed = TRUE);

    // ---- Virtual mode and orders ----
    void SetVirtualMode(BOOL virtual_mode);
    BOOL GetVirtualMode() const { return m_bVirtualMode; }
    void Reorder(int from, int to);
    virtual void AddSubVirtualRow(int row, int delta);
    // A new[] array of 2n + 2 ints for the caller to delete[]; answers its length.
    int GetLayer(int** out);
    void SetLayer(int* layer);
    const std::vector<int>& GetColumnOrder() const { return m_arColOrder; }
    const std::vector<int>& GetRowOrder() const { return m_arRowOrder; }

    void SetModified(BOOL modified = TRUE, int row = -1, int col = -1);
    BOOL GetModified(int row = -1, int col = -1);

    // ---- Options ----
    void SetGridBkColor(COLORREF color) { m_crGridBkColour = color; }
    void SetBkColor(COLORREF color) { SetGridBkColor(color); }
    virtual COLORREF GetGridBkColor() const { return m_crGridBkColour; }
    COLORREF GetBkColor() const { return GetGridBkColor(); }
    void SetGridLineColor(COLORREF color) { m_crGridLineColour = color; }
    void SetGridColor(COLORREF color) { SetGridLineColor(color); }
    virtual COLORREF GetGridLineColor() const { return m_crGridLineColour; }
    COLORREF GetGridColor() const { return GetGridLineColor(); }
    void SetTextColor(COLORREF color);
    COLORREF GetTextColor() const;
    void SetTextBkColor(COLORREF color);
    COLORREF GetTextBkColor() const;
    void SetFixedTextColor(COLORREF color);
    COLORREF GetFixedTextColor() const;
    void SetFixedBkColor(COLORREF color);
    COLORREF GetFixedBkColor() const;
    void SetDefCellMargin(int margin);
    int GetDefCellMargin() const;
    void SetDefCellWidth(int width);
    int GetDefCellWidth() const;
    void SetDefCellHeight(int height);
    int GetDefCellHeight() const;
    void SetTitleTipBackClr(COLORREF color = CLR_DEFAULT) { m_crTTipBackClr = color; }
    COLORREF GetTitleTipBackClr() const { return m_crTTipBackClr; }
    void SetTitleTipTextClr(COLORREF color = CLR_DEFAULT) { m_crTTipTextClr = color; }
    COLORREF GetTitleTipTextClr() const { return m_crTTipTextClr; }
    void SetImageList(CImageList* list) { m_pImageList = list; }
    CImageList* GetImageList() const { return m_pImageList; }
    void SetGridLines(int which = GVL_BOTH);
    int GetGridLines() const { return m_nGridLines; }
    void ShowGridLine(BOOL show);
    void SetEditable(BOOL editable = TRUE) { m_bEditable = editable; }
    BOOL IsEditable() const { return m_bEditable; }
    void SetListMode(BOOL list_mode = TRUE);
    BOOL GetListMode() const { return m_bListMode; }
    void SetSingleRowSelection(BOOL single = TRUE) { m_bSingleRowSelection = single; }
    BOOL GetSingleRowSelection() const { return m_bSingleRowSelection && m_bListMode; }
    void SetSingleColSelection(BOOL single = TRUE) { m_bSingleColSelection = single; }
    BOOL GetSingleColSelection() const { return m_bSingleColSelection; }
    void EnableSelection(BOOL enable = TRUE);
    BOOL IsSelectable() const { return m_bEnableSelection; }
    void SetFixedRowSelection(BOOL select) { m_bFixedRowSelection = select; }
    BOOL GetFixedRowSelection() const { return m_bFixedRowSelection; }
    void SetFixedColumnSelection(BOOL select) { m_bFixedColumnSelection = select; }
    BOOL GetFixedColumnSelection() const { return m_bFixedColumnSelection; }
    void EnableDragAndDrop(BOOL allow = TRUE) { m_bAllowDragAndDrop = allow; }
    BOOL GetDragAndDrop() const { return m_bAllowDragAndDrop; }
    void SetRowResize(BOOL resize = TRUE) { m_bAllowRowResize = resize; }
    BOOL GetRowResize() const { return m_bAllowRowResize; }
    void SetColumnResize(BOOL resize = TRUE) { m_bAllowColumnResize = resize; }
    BOOL GetColumnResize() const { return m_bAllowColumnResize; }
    void SetHeaderSort(BOOL sort = TRUE) { m_bSortOnClick = sort; }
    BOOL GetHeaderSort() const { return m_bSortOnClick; }
    void SetHandleTabKey(BOOL handle = TRUE) { m_bHandleTabKey = handle; }
    BOOL GetHandleTabKey() const { return m_bHandleTabKey; }
    void SetDoubleBuffering(BOOL buffer = TRUE) { m_bDoubleBuffer = buffer; }
    BOOL GetDoubleBuffering() const { return m_bDoubleBuffer; }
    void EnableTitleTips(BOOL enable = TRUE) { m_bTitleTips = enable; }
    BOOL GetTitleTips() const { return m_bTitleTips; }
    void SetSortColumn(int col);
    int GetSortColumn() const { return m_nSortColumn; }
    void SetSortAscending(BOOL ascending) { m_bAscending = ascending; }
    BOOL GetSortAscending() const { return m_bAscending; }
    void SetTrackFocusCell(BOOL track) { m_bTrackFocusCell = track; }
    BOOL GetTrackFocusCell() const { return m_bTrackFocusCell; }
    void SetFrameFocusCell(BOOL frame) { m_bFrameFocus = frame; }
    BOOL GetFrameFocusCell() const { return m_bFrameFocus; }
    void SetAutoSizeStyle(UINT style = GVS_BOTH) { m_nAutoSizeColumnStyle = style; }
    UINT GetAutoSizeStyle() const { return m_nAutoSizeColumnStyle; }
    void EnableHiddenColUnhide(BOOL enable = TRUE) { m_bHiddenColUnhide = enable; }
    BOOL GetHiddenColUnhide() const { return m_bHiddenColUnhide; }
    void EnableHiddenRowUnhide(BOOL enable = TRUE) { m_bHiddenRowUnhide = enable; }
    BOOL GetHiddenRowUnhide() const { return m_bHiddenRowUnhide; }
    void EnableColumnHide(BOOL enable = TRUE) { m_bAllowColHide = enable; }
    BOOL GetColumnHide() const { return m_bAllowColHide; }
    void EnableRowHide(BOOL enable = TRUE) { m_bAllowRowHide = enable; }
    BOOL GetRowHide() const { return m_bAllowRowHide; }
    BOOL BeDrawSortArrow() const { return m_bHeadingClicked; }
    void SetHideTextFlag(bool hide) { m_bHideText = hide; }
    bool GetHideTextFlag() const { return m_bHideText; }
    void SetColsEditableFlag(bool on) { m_bColsEditableFlag = on; }
    void SetEditableCols(const std::vector<int>& cols) { m_arEditableCols = cols; }
    void SetAutoHideFragmentaryCell(BOOL hide) { m_bAutoHideFragmentaryCell = hide; }
    BOOL IsAutoHideFragmentaryCell() const { return m_bAutoHideFragmentaryCell; }
    void SetShowSelectWhenLoseFocus(BOOL show) { m_bShowSelectWhenLoseFocus = show; }
    BOOL IsShowSelectWhenLoseFocus() const { return m_bShowSelectWhenLoseFocus; }
    void SetDrawFixedCellGridLineAsNormal(BOOL normal) { m_bDrawFixedCellGridLineAsNormal = normal; }
    BOOL IsDrawFixedCellGridLineAsNormal() const { return m_bDrawFixedCellGridLineAsNormal; }
    void SetDonotScrollToNonExistCell(DWORD bits) { m_dwDonotScrollToNonExistCell = bits; }
    DWORD GetDonotScrollToNonExistCell() const { return m_dwDonotScrollToNonExistCell; }
    void SetInitSortAscending(BOOL ascending) { m_bInitSortAscending = ascending; }
    BOOL GetInitSortAscending() const { return m_bInitSortAscending; }
    void SetRowHeightFixed(BOOL fixed) { m_bRowHeightFixed = fixed; }
    BOOL IsRowHeightFixed() const { return m_bRowHeightFixed; }
    void SetDrawSelectedCellStyle(DWORD style) { m_dwDrawSelectedCellStyle = style; }
    DWORD GetDrawSelectedCellStyle() const { return m_dwDrawSelectedCellStyle; }
    // Turning blinking on re-arms the blink timer that a disabled tick stopped.
    void EnableBlink(BOOL enable);
    BOOL IsBlinkEnable() const { return m_bBlinkEnable; }
    void EnableWysiwygPrinting(BOOL enable = TRUE) { m_bWysiwygPrinting = enable; }
    BOOL GetWysiwygPrinting() const { return m_bWysiwygPrinting; }
    void SetShadedPrintOut(BOOL shaded = TRUE) { m_bShadedPrintOut = shaded; }
    BOOL GetShadedPrintOut() const { return m_bShadedPrintOut; }
    void SetPrintMarginInfo(int header, int footer, int left, int right, int top, int bottom, int gap);
    void GetPrintMarginInfo(int& header, int& footer, int& left, int& right, int& top, int& bottom, int& gap) const;
    void SetCallbackFunc(GRIDCALLBACK fn, LPARAM data) { m_pfnCallback = fn, m_lParam = data; }
    GRIDCALLBACK GetCallbackFunc() const { return m_pfnCallback; }
    void SetCompareFunction(GRIDCOMPARE fn) { m_pfnCompare = fn; }
    void SetVirtualCompare(GRIDVIRTUALCOMPARE fn) { m_pfnVirtualCompare = fn; }
    void SetUserCB(CGridCtrlCB* cb) { m_pUserCB = cb; }
    void AllowReorderColumn(bool allow = true) { m_bAllowReorderColumn = allow; }
    void EnableDragRowMode(bool enable = true);
    void ForceQuitFocusOnTab(bool force = true) { m_bQuitFocusOnTab = force; }
    void AllowSelectRowInFixedCol(bool allow = true) { m_bAllowSelectRowInFixedCol = allow; }
    void SetFullDragAble(BOOL drag) { m_bFullDrag = drag; }
    void SetBorderColor(COLORREF color) { m_crBorder = color; }
    COLORREF GetBorderColor() const { return m_crBorder; }
    // Borrowed: the owner keeps owning both bars (null allowed).
    void SetScrollBar(CXScrollBar* horz, CXScrollBar* vert);
    void SetRedraw(BOOL allow, BOOL reset_scroll_bars = FALSE);
    // For the owner to call: WM_SETTINGCHANGE itself gets only the default handling.
    void OnSettingChange(UINT flags, const char* section) override;

    // ---- Selection and focus (the keyboard and mouse build on these) ----
    CCellID GetFocusCell() const { return m_idCurrentCell; }
    CCellID SetFocusCell(CCellID cell);
    CCellID SetFocusCell(int row, int col) { return SetFocusCell(CCellID(row, col)); }
    CCellRange GetSelectedCellRange() const;
    int GetSelectedCount() const { return static_cast<int>(m_SelectedCellMap.size()); }
    void ResetSelectedRange();

    // ---- Drawing and geometry ----
    BOOL RedrawCell(int row, int col, CDC* dc = nullptr);
    BOOL RedrawCell(const CCellID& cell, CDC* dc = nullptr) { return RedrawCell(cell.row, cell.col, dc); }
    BOOL RedrawRow(int row);
    BOOL RedrawColumn(int col);
    void Refresh();
    BOOL GetCellOrigin(int row, int col, POINT* point);
    BOOL GetCellOrigin(const CCellID& cell, POINT* point) { return GetCellOrigin(cell.row, cell.col, point); }
    BOOL GetCellRect(int row, int col, RECT* rect);
    BOOL GetCellRect(const CCellID& cell, RECT* rect) { return GetCellRect(cell.row, cell.col, rect); }
    BOOL GetTextRect(int row, int col, RECT* rect);
    BOOL GetTextRect(const CCellID& cell, RECT* rect) { return GetTextRect(cell.row, cell.col, rect); }
    CCellID GetCellFromPt(CPoint point, BOOL allow_fixed = TRUE);
    CCellID GetTopleftNonFixedCell(BOOL force = FALSE);
    BOOL IsCellVisible(int row, int col);
    BOOL IsCellVisible(CCellID cell) { return IsCellVisible(cell.row, cell.col); }
    virtual void OnDraw(CDC* dc);
    // The tip margins of the cell under `point` for the current client rectangle.
    CSize GetTipMargins(CPoint point);

    // ---- Editing, clipboard, drag and drop, printing (started by the input layer) ----
    virtual void CutSelectedText();
    virtual COleDataSource* CopyTextFromGrid();
    virtual BOOL PasteTextToGrid(CCellID cell, COleDataObject* data, BOOL select_pasted = TRUE);
    virtual void OnBeginDrag();
    virtual DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keys, CPoint point);
    virtual DROPEFFECT OnDragOver(COleDataObject* data, DWORD keys, CPoint point);
    virtual void OnDragLeave();
    virtual BOOL OnDrop(COleDataObject* data, DROPEFFECT effect, CPoint point);
    virtual void OnEditCut();
    virtual void OnEditCopy();
    virtual void OnEditPaste();
    virtual void OnEditSelectAll();
    virtual void OnBeginPrinting(CDC* dc, CPrintInfo* info);
    virtual void OnPrint(CDC* dc, CPrintInfo* info);
    virtual void OnEndPrinting(CDC* dc, CPrintInfo* info);
    virtual void OnFixedRowClick(CCellID& cell, CPoint point);
    virtual void OnFixedColumnClick(CCellID& cell, CPoint point);
    virtual void OnEditCell(int row, int col, CPoint point, UINT first_char);
    virtual void OnEndEditCell(int row, int col, std::string text);
    virtual BOOL ValidateEdit(int row, int col, const char* text);
    virtual void EndEditing();

    // Sends the general notification to the owner (else the parent); 0 without a window.
    LRESULT SendMessageToParent(int row, int col, int code, int extra1 = 0, int extra2 = 0) const;
    // Sends a display request (code -150) for `item`; 0 without a window.
    LRESULT SendDisplayRequestToParent(GV_DISPINFO* info) const;
    LRESULT SendCacheHintToParent(const CCellRange& range) const;

    // While a cell tip shows, messages other than WM_LBUTTONDOWN go to the tip first.
    BOOL PreTranslateMessage(MSG* msg) override;

    // What a test or a caller inspects.
    CXTipWnd* GetTipWnd() const { return m_pTipWnd.get(); }
    int GetMouseMode() const { return m_MouseMode; }
    BOOL IsBlinkTimerRunning() const { return m_bBlinkTimerRunning; }

protected:
    // Window.
    void PreSubclassWindow() override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL Initialise();
    int OnCreate(CREATESTRUCT* cs) override;
    void OnDestroy() override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnTimer(UINT_PTR id) override;
    void OnSysColorChange() override;
    void OnSetFocus(CWnd* old) override;
    void OnKillFocus(CWnd* next) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMove(int x, int y) override;
    LRESULT OnSetFont(WPARAM wparam, LPARAM lparam);
    LRESULT OnGetFont(WPARAM wparam, LPARAM lparam);
    LRESULT OnSettingChangeMessage(WPARAM wparam, LPARAM lparam);

    // Cells.
    virtual CGridCellBase* CreateCell(int row, int col);
    virtual void DestroyCell(int row, int col);
    BOOL SetCell(int row, int col, CGridCellBase* cell);
    CGridCellBase* GetVirtualCell(int row, int col) const;

    // Drawing and geometry.
    void EraseBkgnd(CDC* dc);
    void DrawCells(CDC* dc, const CRect& clip, const CCellRange& visible);
    void DrawGridLines(CDC* dc, const CRect& visible_rect, const CCellRange& visible);
    void DrawBorder(CDC* dc);
    bool EnsureMemBitmap(CDC* dc, int cx, int cy);
    BOOL InvalidateCellRect(int row, int col);
    BOOL InvalidateCellRect(const CCellID& cell) { return InvalidateCellRect(cell.row, cell.col); }
    BOOL InvalidateCellRect(const CCellRange& range);
    BOOL GetCellRangeRect(const CCellRange& range, RECT* rect);
    CCellRange GetVisibleNonFixedCellRange(RECT* rect = nullptr, BOOL force = FALSE, BOOL include_partial = TRUE);
    CCellRange GetVisibleFixedCellRange(RECT* rect = nullptr, BOOL force = FALSE);
    CCellRange GetUnobstructedNonFixedCellRange(BOOL force = FALSE);
    CPoint GetPointClicked(int row, int col, const CPoint& point);
    BOOL MouseOverColumnResizeArea(CPoint& point);
    BOOL MouseOverRowResizeArea(CPoint& point);
    void OnTimerShowTextChange();
    void ShowCellTip(CPoint point);

    // Scrolling through the external bars.
    // The second argument is kept for callers that pass one; it changes nothing.
    int GetScrollPos32(int bar, BOOL = FALSE) const;
    void ResetScrollBars();
    BOOL IsVisibleHScroll() const { return (m_nBarState & 0x1) != 0; }
    BOOL IsVisibleVScroll() const { return (m_nBarState & 0x2) != 0; }
    int SetMouseMode(int mode) {
        int old = m_MouseMode;
        m_MouseMode = mode;
        return old;
    }

    // Selection state kept on cells and in the map.
    void ClearSelectionState();
    void ResetVirtualOrder();

private:
    // Redraws cells cell_at(0) .. cell_at(count - 1) through one DC.
    BOOL RedrawLine(int count, const std::function<CCellID(int)>& cell_at);
    // One axis (rows, else columns) of the code that is alike for both. The fixed band changes from
    // old_count to new_count lines: cells leaving it stay GVIS_FIXED only where the other axis
    // fixes them.
    void RefixCells(bool rows, int old_count, int new_count);
    // A new row (rows) or column count through `resize`, which changes the lines and the count: a
    // negative count is refused and the same count changes nothing; the fixed band and the focus
    // are fitted first, and the grid is marked modified and refreshed after, also when memory ran
    // out midway (then FALSE).
    BOOL ChangeCount(bool rows, int count, const std::function<void()>& resize);
    // After the row (rows) or column at index is gone: one line fewer, one fixed line fewer when it
    // was fixed, the focus off it or moved with the lines after it.
    void CountDeleted(bool rows, int index);
    // One insertion through `insert`, which answers the index made or -1: the selection is cleared
    // first, the scroll bars and the modified mark follow a success.
    int InsertWith(const std::function<int()>& insert);
    // ExpandRowsToFit (rows) or ExpandColumnsToFit: the lines share the client's spare or missing
    // size, the scroll bar along them switched off.
    void ExpandToFit(bool rows, BOOL expand_fixed);
    // Scrolls a line at a time while the cell's far edge lies past the client's.
    enum class ScrollIn { done, stuck, gone };
    ScrollIn ScrollCellInAlong(bool rows, int row, int col, const CRect& client, CRect& rect);
    // Whether the point lies on the edge of a row (of a column) inside the fixed band across it.
    BOOL MouseOverResizeArea(bool rows, const CPoint& point);
    void SetupDefaultCells();
    int InsertRowCore(const char* heading, int row);
    // InsertColumn without the selection, scroll-bar and modified-mark updates; -1 on failure.
    int InsertColumnCore(const char* heading, UINT format, int col);
    void ClearTopLeftColumn() { m_idTopLeftCell.col = -1; }
    void KeepColumnOrderAfterInsert(int col);
    void KeepColumnOrderAfterDelete(int col);
    int StoredColumn(int col) const;
    void AutoSizeCacheHint(int min_row, int min_col, int max_row, int max_col);
    void RemoveFromSelection(int row, int col);

public:
    // ---- Selection, keyboard, mouse and scrolling ----
    void SetSelectedRange(int min_row, int min_col, int max_row, int max_col, BOOL force_repaint = FALSE,
                          BOOL select = TRUE);
    void SetSelectedRange(const CCellRange& range, BOOL force_repaint = FALSE, BOOL select = TRUE);
    void SetSelectedSingleRow(int row);
    const std::map<DWORD, CCellID>& GetSelectedCellMap() const { return m_SelectedCellMap; }
    // Walks the rows of a list-mode selection in the order they were selected; fixed or vanished
    // rows come back as -1.
    POSITION GetFirstSelectedRowPosition() const;
    int GetNextSelectedRow(POSITION& pos) const;
    void SelectAllCells();
    void SelectColumns(CCellID cell, BOOL force_repaint = FALSE, BOOL select = TRUE);
    void SelectRows(CCellID cell, BOOL force_repaint = FALSE, BOOL select = TRUE);
    void SelectCells(CCellID cell, BOOL force_repaint = FALSE, BOOL select = TRUE);
    void EnsureVisible(int row, int col);
    void EnsureVisible(const CCellID& cell) { EnsureVisible(cell.row, cell.col); }
    // Not bound to the right press (which gets the default handling only); a caller may run it
    // to mark the right button down.
    void OnRButtonDown(UINT flags, CPoint point) override;

protected:
    void OnSelecting(const CCellID& cell);
    void UpdateSelectedRows() const;
    void BlindKeyFocusCell(bool blind) { m_byBlindKey = blind ? 1 : 0; }
    void EnableScrollBars(int bar, BOOL enable = TRUE);
    BOOL SetScrollPos32(int bar, int pos, BOOL redraw = TRUE);
    void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
    void OnChar(UINT ch, UINT repeat, UINT flags) override;
    LRESULT OnImeChar(WPARAM wparam, LPARAM lparam);
    LRESULT OnGetDlgCode(WPARAM wparam, LPARAM lparam);
    LRESULT OnRButtonDownMessage(WPARAM wparam, LPARAM lparam);
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message) override;
    void OnCaptureChanged(CWnd* wnd) override;
    LRESULT OnNcHitTest(CPoint point) override;
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnAutoScrollTimer();

private:
    void RedrawFocusHeadings(const CCellID& cell, bool row_changed, bool col_changed);
    void HideTipOnInput();
    bool StartDividerDrag(CPoint point, bool columns);
    void ScrollByCode(bool horizontal, UINT code, bool from_bar);

public:
    // ---- Fields, in the order of the record they came from ----
    COLORREF m_crGridBkColour;
    COLORREF m_crGridLineColour = 0xC0C0C0;
    COLORREF m_crWindowText, m_crWindowColour, m_cr3DFace, m_crShadow;
    COLORREF m_crTTipBackClr = CLR_DEFAULT;
    COLORREF m_crTTipTextClr = CLR_DEFAULT;

protected:
    BOOL m_bVirtualMode = FALSE;
    LPARAM m_lParam = 0;
    GRIDCALLBACK m_pfnCallback = nullptr;
    int m_nGridLines = GVL_BOTH;
    BOOL m_bEditable = TRUE;
    BOOL m_bModified = FALSE;
    BOOL m_bAllowDragAndDrop = FALSE;
    BOOL m_bListMode = FALSE;
    BOOL m_bSingleRowSelection = FALSE;
    BOOL m_bSingleColSelection = FALSE;
    BOOL m_bAllowDraw = TRUE;
    BOOL m_bEnableSelection = TRUE;
    BOOL m_bFixedRowSelection = TRUE;
    BOOL m_bFixedColumnSelection = TRUE;
    BOOL m_bSortOnClick = FALSE;
    BOOL m_bHeadingClicked = FALSE;
    BYTE m_byBlindKey = 0;
    BOOL m_bBlinkEnable = TRUE;
    BOOL m_bAutoHideFragmentaryCell = TRUE;
    BOOL m_bShowSelectWhenLoseFocus = TRUE;
    BOOL m_bDrawFixedCellGridLineAsNormal = FALSE;
    DWORD m_dwDonotScrollToNonExistCell = 0;
    BOOL m_bInitSortAscending = TRUE;
    BOOL m_bRowHeightFixed = FALSE;
    BOOL m_bHandleTabKey = TRUE;
    BOOL m_bDoubleBuffer = TRUE;
    BOOL m_bTitleTips = TRUE;
    int m_nBarState = 0;
    BOOL m_bWysiwygPrinting = FALSE;
    BOOL m_bHiddenColUnhide = TRUE, m_bHiddenRowUnhide = TRUE;
    BOOL m_bAllowColHide = TRUE, m_bAllowRowHide = TRUE;
    BOOL m_bTrackFocusCell = TRUE;
    BOOL m_bFrameFocus = TRUE;
    UINT m_nAutoSizeColumnStyle = GVS_BOTH;
    COLORREF m_crBorder = GRID_NO_BORDER;
    int m_nRows = 0, m_nFixedRows = 0, m_nCols = 0, m_nFixedCols = 0;
    std::vector<int> m_arRowHeights, m_arColWidths;
    int m_nVScrollMax = 0, m_nHScrollMax = 0;
    CRuntimeClass* m_pRtcDefault;
    CGridDefaultCell m_cellDefault, m_cellFixedColDef, m_cellFixedRowDef, m_cellFixedRowColDef;
    CFont m_PrinterFont;
    CImageList* m_pImageList = nullptr;  // borrowed
    std::vector<std::vector<CGridCellBase*>> m_RowData;  // owned cells, [row][stored column]
    int m_MouseMode = MOUSE_NOTHING;
    BOOL m_bLMouseButtonDown = FALSE, m_bRMouseButtonDown = FALSE;
    CPoint m_LeftClickDownPoint, m_LastMousePoint;
    CCellID m_LeftClickDownCell, m_SelectionStartCell, m_idCurrentCell, m_idTopLeftCell;
    UINT_PTR m_nTimerID = 0;
    int m_nTimerInterval = 25;
    int m_nResizeCaptureRange = 3;
    BOOL m_bAllowRowResize = TRUE, m_bAllowColumnResize = TRUE;
    int m_nRowsPerWheelNotch = 3;
    std::map<DWORD, CCellID> m_SelectedCellMap, m_PrevSelectedCellMap;  // key MAKELONG(row, col)
    std::list<int> m_listSelectedRows;
    bool m_bColsEditableFlag = false;
    std::vector<int> m_arEditableCols;
    bool m_bHideText = false;
    std::unique_ptr<CXTipWnd> m_pTipWnd;
    CCellID m_LastDragOverCell;
    BOOL m_bAscending = TRUE;
    int m_nSortColumn = -1;
    GRIDCOMPARE m_pfnCompare = nullptr;
    BOOL m_bShadedPrintOut = TRUE;
    int m_nHeaderHeight = 2, m_nFooterHeight = 2, m_nLeftMargin = 4, m_nRightMargin = 4, m_nTopMargin = 1,
        m_nBottomMargin = 1, m_nGap = 1;
    DWORD m_dwDrawSelectedCellStyle = 0;
    CXScrollBar* m_pHScrollBar = nullptr;  // borrowed
    CXScrollBar* m_pVScrollBar = nullptr;  // borrowed
    int m_CurCol = -1;
    std::vector<int> m_arRowOrder, m_arColOrder;
    bool m_bDragRowMode = true;
    int m_CurRow = -1;
    GRIDVIRTUALCOMPARE m_pfnVirtualCompare = nullptr;
    bool m_InDestructor = false;
    bool m_bAllowReorderColumn = false;
    bool m_bQuitFocusOnTab = false;
    bool m_bAllowSelectRowInFixedCol = false;
    CGridCtrlCB* m_pUserCB = nullptr;  // borrowed
    BOOL m_bFullDrag = FALSE;

    // Virtual mode: the display record and the transient cell are per grid, so two virtual
    // grids never overwrite each other's cell.
    mutable GV_DISPINFO m_dispInfo;
    mutable std::unique_ptr<CGridCell> m_pVirtualCell;

    BOOL m_bBlinkTimerRunning = FALSE;

    // The double buffer, kept between paints and grown only (making a client-sized bitmap per
    // paint costs more than drawing the cells).
    std::unique_ptr<CDC> m_pMemDC;
    std::unique_ptr<CBitmap> m_pMemBitmap;
    CSize m_szMemBitmap;


    // ---- Sorting ----
public:
    BOOL SortItems(int col, BOOL ascending, LPARAM data = 0);
    BOOL SortItems(GRIDCOMPARE fn, int col, BOOL ascending, LPARAM data = 0);
    BOOL SortTextItems(int col, BOOL ascending, LPARAM data = 0);
    static int pfnCellTextCompare(LPARAM cell1, LPARAM cell2, LPARAM data);
    static int pfnCellNumericCompare(LPARAM cell1, LPARAM cell2, LPARAM data);
    // The grid whose virtual sort runs now and the stored column it sorts by, for the virtual
    // compare function to read.
    static CGridCtrl* GetSortingGrid() { return m_pSortingGrid; }
    int GetVirtualSortColumn() const { return m_CurCol; }
    // The first column headed "序号", -1 when none.
    int FindSequenceColumn() const;

protected:
    BOOL SortItems(GRIDCOMPARE fn, int col, BOOL ascending, LPARAM data, int low, int high);
    static bool NotVirtualCompare(int row1, int row2);

private:
    void SortRowRange(GRIDCOMPARE fn, int col, BOOL ascending, LPARAM data, int low, int high);
    static CGridCtrl* m_pSortingGrid;


    // ---- Clipboard and checked changes ----
public:
    // The grid is editable and the cell not read-only.
    BOOL IsCellEditable(int row, int col) const;
    BOOL IsCellEditable(const CCellID& cell) const { return IsCellEditable(cell.row, cell.col); }
    void ClearCells(CCellRange range);
    // The copy's text: the selected range's rows by "\r\n", cells by tabs, unselected cells empty.
    std::string SelectedText();
    // What the command updates ask: copy, cut, paste and select all possible now.
    BOOL CanEditCopy() const;
    BOOL CanEditCut() const;
    BOOL CanEditPaste() const;
    BOOL CanEditSelectAll() const;
    void OnUpdateEditCopy(CCmdUI* ui);
    void OnUpdateEditCut(CCmdUI* ui);
    void OnUpdateEditPaste(CCmdUI* ui);
    void OnUpdateEditSelectAll(CCmdUI* ui);

protected:
    // A change by paste, cut or clear, asked of the owner before (-105) and after (-106) and of
    // the cell; a refused change leaves the old text.
    BOOL ValidateAndModifyCellContents(int row, int col, const char* text);


    // ---- Text files ----
public:
    // One line per row ("\r\n"), the texts joined by `separator`; texts holding the separator, a
    // double quote or a line break are quoted. False (after telling the user) when the file
    // cannot be written.
    BOOL Save(const char* path, char separator = ',');
    // Replaces the grid with a saved file: the first line gives the headings, each further line
    // a row. False in virtual mode or when the file cannot be read, the grid then unchanged.
    BOOL Load(const char* path, char separator = ',');
    // Save's and Load's text without the file.
    std::string FormatGridText(char separator) const;
    BOOL LoadGridText(const std::string& bytes, char separator);
    static std::vector<std::vector<std::string>> ParseGridText(const std::string& bytes, char separator);


    // ---- Printing ----
public:
    // Prints every page through `dlg`'s printer, or asks the user with a print dialog when
    // null. False when cancelled, when a page failed, or when the page is too small for the
    // headings (the user is told).
    BOOL Print(CPrintDialog* dlg = nullptr);
    // The pages of the current print, each the first data row on it (known after OnBeginPrinting).
    const std::vector<int>& GetPrintPageRows() const { return m_PrintPageRows; }

protected:
    // Prints fixed row `row` from rect.left on: the fixed columns first when `first` (the first
    // column page), then columns start_col .. end_col, each cell one column wide and as high as
    // `rect`. Leaves rect.left after the last column.
    virtual void PrintFixedRowCells(int start_col, int end_col, int& row, CRect& rect, CDC* dc, BOOL& first);
    virtual void PrintColumnHeadings(CDC* dc, CPrintInfo* info);
    virtual void PrintHeader(CDC* dc, CPrintInfo* info);
    virtual void PrintFooter(CDC* dc, CPrintInfo* info);
    virtual void PrintRowButtons(CDC* dc, CPrintInfo* info);

private:
    std::string PrintTitle() const;
    CSize m_PrintCharSize, m_PrintPaperSize, m_PrintLogicalSize;
    std::vector<int> m_PrintPageRows, m_PrintPageCols;
    int m_PrintRowArea = 0, m_PrintTop = 0;
    int m_PrintFirstRow = 0, m_PrintLastRow = -1, m_PrintFirstCol = 0, m_PrintLastCol = -1;
    bool m_bPrintPageTooSmall = false;


    // ---- Drag and drop ----
public:
    // The heading column (display index) and row a drag started from, -1 when none.
    void SetDragSource(int col, int row) { m_CurCol = col, m_CurRow = row; }
    int GetDraggedColumn() const { return m_CurCol; }
    CCellID GetLastDragOverCell() const { return m_LastDragOverCell; }
    // The focus cell drawn into a masked image list of one image, the mask colour the normal
    // cells' back colour; `hot_spot` (when given) gets the cell's size. Null when the focus cell
    // has no rectangle or no DC can be had. The caller owns the list.
    virtual CImageList* CreateDragImage(CPoint* hot_spot);
    // The grid's own drop target, registered with its window at the first size change.
    CGridDropTarget& GetDropTarget() { return m_DropTarget; }
    // Never shown by the grid; hidden whenever it scrolls or starts an edit.
    CTitleTip& GetTitleTip() { return m_TitleTip; }

private:
    void SetDropHighlight(const CCellID& cell, bool on);
    CTitleTip m_TitleTip;
    CGridDropTarget m_DropTarget;

    DECLARE_MESSAGE_MAP()

protected:
    // The edit chain: the in-place editor's end-of-edit notice (control 8, code -106).
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    void OnEndInPlaceEdit(const GV_DISPINFO& info);
};
