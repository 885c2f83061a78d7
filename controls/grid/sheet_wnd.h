// CSSheetWnd: the custom-drawn multi-column list on which quote lists are drawn: a header of
// columns over rows, fixed rows and columns that never scroll, whole-row and whole-column
// scrolling on its own bars or on bars borrowed from its parent, double-buffered painting,
// sorting, selection, column resizing and dragging, row dragging and the NM_SHEETVIEW
// notifications. The quote board derives from it: the order of the virtual operations, their
// signatures and the protected fields are its interface. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "controls/controls_export.h"
#include "controls/grid/sheet_item.h"
#include "controls/grid/skin_scroll_bar.h"
#include "platform/afx/wnd.h"
#include "platform/controls/afx_controls.h"
#include "platform/gfx/gdi.h"

// Extended styles (SetStyleEx).
constexpr DWORD SSS_HGRIDLINE = 0x0001;        // line along the bottom of every drawn cell
constexpr DWORD SSS_VGRIDLINE = 0x0002;        // line along the right edge of every drawn cell
constexpr DWORD SSS_PARENTSCROLLBAR = 0x0010;  // the bars belong to the parent (SWRM_SCROLLBARCTRL)
constexpr DWORD SSS_NOSCROLLBAR = 0x0020;      // no range updates at all
constexpr DWORD SSS_DISABLENOSCROLL = 0x0040;  // bars stay, disabled, instead of hiding
constexpr DWORD SSS_HSCROLLALL = 0x0080;       // the last column can be scrolled to the left edge
constexpr DWORD SSS_VSCROLLALL = 0x0100;       // the last row can be scrolled to the top
constexpr DWORD SSS_NOSELECTFILL = 0x0200;     // selected rows keep their own background

// Notification codes of NM_SHEETVIEW.
constexpr UINT SHN_CLICK = 1, SHN_ITEMRCLICK = 2, SHN_DBLCLK = 3, SHN_SELCHANGED = 4, SHN_ITEMMOVED = 5,
               SHN_COLUMNCLICK = 20, SHN_RCLICK = 21, SHN_COLUMNMOVED = 22, SHN_KEYDOWN = 40,
               SHN_HSCROLL = 41, SHN_VSCROLL = 42;

// Hit codes of the hit tests.
constexpr int SHT_NOWHERE = 0, SHT_DIVIDER = 1, SHT_HEADING = 3, SHT_ITEM = 4;

// The block of WM_NOTIFY from a sheet, on the sender's stack during the call. The two heading
// notifications carry the point one field earlier (x in nSpare, y in pt.x).
struct QV_CONTROLS_API NM_SHEETVIEW {
    NMHDR hdr;
    int iItem = 0;
    int iSubItem = 0;
    int nSpare = 0;
    POINT pt;
};

// What DrawItem and DrawGrid are handed.
struct QV_CONTROLS_API tagSHEETITEMDRAWSTR {
    CDC* pDC = nullptr;
    RECT rcArea;  // the item area, its right edge cut to the end of the last drawn column
    RECT rcClip;  // the rectangle being painted
    RECT rcItem;  // the row; during DrawGrid its left and right are the cell's
    int nItem = 0;
    int nColumn = 0;
};

class QV_CONTROLS_API CSSheetWnd : public CWnd {
    DECLARE_DYNAMIC(CSSheetWnd)
public:
    // Drag modes of m_nTrackMode.
    enum { TRACK_RESIZE = 1, TRACK_COLUMN = 3, TRACK_ITEM = 4 };

    CSSheetWnd();
    ~CSSheetWnd() override;

    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // Without SSS_PARENTSCROLLBAR none (the window's own bars); with it, the parent's answer.
    virtual CScrollBar* GetScrollBarCtrl(int bar) const;

    virtual int DeleteColumn(int column);
    virtual int DeleteAllColumns(int with_items);
    virtual int SwapColumn(int a, int b);
    virtual int MoveColumn(int from, int to);
    virtual std::string GetItemText(int row, int column) const;
    virtual int ItemIsVisible(CSItem* row) const;
    virtual int ItemIsVisible(int row) const;
    virtual int DeleteItem(int row);
    virtual int DeleteAllItems();
    virtual int MoveItem(int from, int to);
    virtual void SelectItem(int row);

    // Columns.
    int InsertColumn(int index, const std::string& text, WORD style, WORD format, int width);
    int SetColumnText(int column, const std::string& text);
    int SetColumnTextColor(int column, COLORREF color);
    int SetColumnBkColor(int column, COLORREF color);
    int SetColumnStyle(int column, WORD style);
    int SetColumnWidth(int column, int width);
    int GetColumnCount() const;
    std::string GetColumnText(int column) const;
    COLORREF GetColumnTextColor(int column) const;
    COLORREF GetColumnBkColor(int column) const;
    WORD GetColumnStyle(int column) const;
    int GetColumnWidth(int column) const;
    int GetFixedColumnCount() const { return m_nFixedColumnCount; }

    // Rows.
    int InsertItem(int index, const std::string& text, WORD style = 0, BYTE state = 0, int image = -1,
                   COLORREF text_color = SHEET_NO_COLOR, COLORREF back_color = SHEET_NO_COLOR);
    int InsertItem(int index, CSItem* row);
    int SetItemStyle(int row, WORD style);
    int SetItemState(int row, BYTE state);
    int SetItemData(int row, void* data);
    void* GetItemData(int row) const;
    WORD GetItemStyle(int row) const;
    BYTE GetItemState(int row) const;
    int GetItemHeight(int row) const;
    int SetItemHeight(int row, int height);
    int SetItemDefaultHeight(int height);
    int GetItemDefaultHeight() const { return m_nDefItemHeight; }
    int SetItemTextColor(int row, COLORREF color);
    int SetItemBkColor(int row, COLORREF color);
    int SetItemTextColor(int row, int column, COLORREF color);
    int SetItemBkColor(int row, int column, COLORREF color);
    int SetItemText(int row, int column, const std::string& text);
    int SetItemImage(int row, int column, int image);
    int SetItemState(int row, int column, BYTE state);
    int SetItem(int row, int column, const std::string& text, BYTE state, int image, COLORREF text_color,
                COLORREF back_color);
    int SetItem(int row, int column, const tagSSTextItemGrid& grid);
    COLORREF GetItemTextColor(int row) const;
    COLORREF GetItemBkColor(int row) const;
    COLORREF GetItemTextColor(int row, int column) const;
    COLORREF GetItemBkColor(int row, int column) const;
    int GetItemImage(int row, int column) const;
    BYTE GetItemState(int row, int column) const;
    int SetItemHighLight(int row, bool on);
    int SetItemHighLight(int row, int column, bool on);
    int GetItemCount() const { return static_cast<int>(m_vecItems.size()); }
    int GetSelectedItemCount() const { return static_cast<int>(m_vecSelItems.size()); }
    int GetSelectedItem(int n) const;
    int GetFixedItemCount() const { return m_nFixedItemCount; }

    // Appearance; setters repaint what they change unless said otherwise.
    int SetTextColor(COLORREF color);
    int SetBkColor(COLORREF color);
    int SetHeaderTextColor(COLORREF color);
    int SetHeaderBkColor(COLORREF color);
    int SetHeaderHeight(int height);
    COLORREF GetTextColor() const { return m_crText; }
    COLORREF GetBkColor() const { return m_crBack; }
    COLORREF GetHeaderTextColor() const;
    COLORREF GetHeaderBkColor() const;
    int GetHeaderHeight() const;
    void SetShow3DHeader(bool show) { m_bShow3DHeader = show; }
    void SetTextFont(CFont* font);
    void SetTextFont(const LOGFONTA* font);
    void SetHeaderTextFont(CFont* font);
    void SetHeaderTextFont(const LOGFONTA* font);
    void SetGridLine(int pen_style, int width, COLORREF color);
    void SetStyleEx(DWORD style);
    DWORD GetStyleEx() const { return m_dwStyleEx; }
    void SupportTrackItem(BOOL allow) { m_bSupportTrackItem = allow; }
    BOOL IsSupportTrackItem() const { return m_bSupportTrackItem; }

    // Visibility and repainting.
    void GetVisibleColumns(int& first, int& last) const {
        first = m_nFirstVisibleColumn, last = m_nLastVisibleColumn;
    }
    void GetVisibleItems(int& first, int& last) const {
        first = m_nFirstVisibleItem, last = m_nLastVisibleItem;
    }
    void RedrawHeader();
    void RedrawClient();
    void RedrawItem(int row);
    void RedrawGrid(int row, int column);
    void RedrawColumn(int column, bool down);
    void RedrawItems(int first, int last);

    int SortItems(int column, int with_fixed);

    // Handlers, also for derived sheets that chain to them.
    int OnCreate(CREATESTRUCT* cs) override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
    void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
    LRESULT OnCancelTracking(WPARAM wparam, LPARAM lparam);

protected:
    virtual void InitHeader();
    virtual void DrawHeader(CDC* dc, const CRect& clip);
    virtual void DrawColumn(CDC* dc, int column, CRect cell);
    virtual void DrawColumnInvertTrack(CDC* dc);
    virtual void DrawClient(CDC* dc, const CRect& clip);
    virtual void DrawItem(tagSHEETITEMDRAWSTR* block);
    virtual void DrawGrid(tagSHEETITEMDRAWSTR* block);
    virtual void OnItemInvertTracker(const CRect& rect);
    virtual int CalcItemsHeight(int first, int last) const;
    virtual int GetVisibleItemCount(int start, bool whole, bool with_fixed, bool backward) const;
    virtual void vColumnMoved(int from, int to);
    virtual int GetItemVisibleRect(int row, CRect& out) const;
    virtual void ShowScrollBar(int bar, int show);
    virtual void SetCursor(int hit);
    virtual void ProcessVScrollHome();
    virtual void ProcessVScrollEnd();
    virtual void ProcessVScrollPrior();
    virtual void ProcessVScrollNext();
    virtual void ProcessVScrollUp();
    virtual void ProcessVScrollDown();
    virtual void ProcessHScrollLeft();
    virtual void ProcessHScrollRight();

    CSItem* FindItem(int row) const { return IsValidItem(row) ? m_vecItems[row] : nullptr; }
    bool IsValidItem(int row) const { return row >= 0 && row < GetItemCount(); }
    bool IsValidColumn(int column) const;
    int CalcItemHeight(int row) const;
    int CalcColumnWidth(int column) const;
    int CalcColumnWidth(int first, int last) const;
    int CalcVisibleColumnsWidth(bool with_fixed) const;
    void CalcItemsInfo();
    void CalcColumnsInfo();
    int GetVisibleColumnCount(int start, bool whole, bool with_fixed, bool backward) const;
    int GetColumnVisibleRect(int column, CRect& out) const;
    int GetGridVisibleRect(int row, int column, CRect& out) const;
    bool ColumnIsVisible(int column) const;
    bool ItemIsSelected(int row) const;
    UINT GetDrawTextFormat(int column) const;
    void SetHScrollBar();
    void SetVScrollBar();
    void ReSetScrollBar();
    int GetHScrollPos() const;
    int GetVScrollPos() const;
    void SetHScrollPos(int pos);
    void SetVScrollPos(int pos);
    BOOL GetScrollInfo(int bar, SCROLLINFO* info, UINT mask);
    int SetScrollInfo(int bar, SCROLLINFO* info, BOOL redraw);
    void CalcClient();
    void ClearAllSelectedItems();
    void DeleteSelectedItem(CSItem* row);
    void OptimizeColumn(int column, bool visible_only);
    int CalcColumnOptimalWidth(int column, int first, int last);
    int HitTestHeader(CPoint point, int& column) const;
    int HitTestClient(CPoint point, int& row) const;
    int HitTest(CPoint point, int& index) const;
    int PtInSubItem(CPoint point) const;

    // Sends a notification to the parent; answers its result.
    LRESULT SendSheetNotify(UINT code, int item, int sub_item, int spare, POINT pt);
    // Sends SWRM_SCROLLBARCTRL to the parent; answers the block as the parent left it.
    tagSScrollBarCtrlStr SendScrollBarRequest(BYTE op, int bar, int p) const;

    DWORD m_dwStyleEx = 0;
    SCROLLINFO m_siHorz;
    int m_nFirstVisibleColumn = 0;
    int m_nLastVisibleColumn = -1;
    int m_nHScrollMax = 0;
    SCROLLINFO m_siVert;
    int m_nFirstVisibleItem = 0;
    int m_nLastVisibleItem = -1;
    int m_nVScrollMax = 0;
    CDC* m_pMemDC = nullptr;          // owned
    CBitmap* m_pMemBitmap = nullptr;  // owned; at least the client size, grown with the window
    CFont m_fontItem;
    CFont m_fontHeader;
    CPen m_penGrid;
    CRect m_rcHeader;
    CRect m_rcItems;
    CSHeader* m_pHeader = nullptr;  // owned
    int m_nFixedColumnCount = 0;
    int m_nFixedColumnsWidth = 0;
    bool m_bShow3DHeader = true;
    int m_nDefItemHeight = 20;
    std::vector<CSItem*> m_vecItems;     // owned
    std::vector<CSItem*> m_vecSelItems;  // borrowed from m_vecItems, in the order selected
    int m_nFixedItemCount = 0;
    int m_nFixedItemsHeight = 0;
    COLORREF m_crBack = 0xFFFFFF;
    COLORREF m_crText = 0;
    BOOL m_bSortMoved = FALSE;
    BOOL m_bTracking = FALSE;
    int m_nTrackMode = 0;
    CPoint m_ptPress;
    CPoint m_ptLast;
    int m_nTrackIndex = 0;
    int m_nDropColumn = 0;
    CRect m_rcGhost;
    BOOL m_bSupportTrackItem = FALSE;
    int m_nSelectMode = 0;  // 0 plain, 1 Ctrl, 2 Shift

    // The off-screen bitmap's size: at least the largest client size the window has had.
    CSize GetMemBitmapSize() const { return m_szMemBitmap; }

private:
    void EnsureMemBitmap(int cx, int cy);
    int ScrolledColumnLeft(int column) const;
    int WholeItemsInView() const;
    int WholeColumnsInView() const;
    void RepaintFromItem(int row);
    void MakeDefaultFonts();
    void StopTracking();

    CSize m_szMemBitmap;

    DECLARE_MESSAGE_MAP()
};
