// CSScrollBar: a scroll-bar control drawn from a skin bitmap (5 columns: first arrow, second
// arrow, thumb, shaft, gripper; 4 rows: normal, hot, pressed, disabled). It keeps its own scroll
// information and answers the SBM_* messages itself, so that a sheet list or a view drives it like
// the stock bar; it reports to its parent with WM_HSCROLL / WM_VSCROLL, with auto-repeat, thumb
// drag with snap-back and hot tracking. Also the request message through which a sheet list
// borrows its parent's bars. UI thread only.
#pragma once

#include <string>

#include "controls/controls_export.h"
#include "platform/controls/afx_controls.h"
#include "platform/gfx/gdi.h"

class CSSheetWnd;

// Style bits of the bar besides SBS_VERT: a one-pixel frame, and the gripper on the thumb.
constexpr DWORD SSBS_BORDER = 0x0800, SSBS_GRIPPER = 0x1000;

class QV_CONTROLS_API CSScrollBar : public CScrollBar {
public:
    // The bar's pieces, numbered; also the hit results.
    enum {
        PART_NONE = -1,
        PART_ARROW1 = 0,
        PART_SHAFT1 = 1,
        PART_THUMB = 2,
        PART_SHAFT2 = 3,
        PART_ARROW2 = 4
    };
    // The repeat timers: the first delay, then the steady rate.
    static constexpr UINT_PTR kFirstRepeatTimer = 31, kNextRepeatTimer = 32;
    static constexpr UINT kFirstRepeatDelay = 400, kNextRepeatDelay = 60;
    // How far outside the bar a thumb drag still counts before the thumb snaps back.
    static constexpr int kThumbSnapDistance = 80;

    CSScrollBar();
    ~CSScrollBar() override;

    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Takes the window's style (orientation, frame, gripper), also of a bar taken over.
    void PreSubclassWindow() override;
    // A null name leaves the bar without a skin (1). With from_file, a relative path is taken from
    // the program folder, never from the current directory. 0 when the bitmap cannot be loaded.
    BOOL SetCtrlBitmap(const char* name, BOOL from_file);
    int GetCtrlBreadth() const;
    void SetBorderColor(COLORREF color) { m_crBorder = color; }

    // The CScrollBar calls, answered by this bar's own scroll information through the SBM_*
    // messages (the stock bar's state is not used).
    BOOL SetScrollInfo(const SCROLLINFO* info, BOOL redraw = TRUE) {
        SendMessage(SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info));
        return TRUE;
    }
    BOOL GetScrollInfo(SCROLLINFO* info, UINT mask = SIF_ALL) {
        info->fMask = mask;
        return static_cast<BOOL>(SendMessage(SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
    }
    int SetScrollPos(int pos, BOOL redraw = TRUE) {
        return static_cast<int>(SendMessage(SBM_SETPOS, static_cast<WPARAM>(pos), redraw));
    }
    int GetScrollPos() const { return static_cast<int>(SendMessage(SBM_GETPOS)); }
    void SetScrollRange(int min_pos, int max_pos, BOOL redraw = TRUE) {
        SendMessage(redraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, static_cast<WPARAM>(min_pos), max_pos);
    }
    void GetScrollRange(int* min_pos, int* max_pos) const {
        SendMessage(SBM_GETRANGE, reinterpret_cast<WPARAM>(min_pos), reinterpret_cast<LPARAM>(max_pos));
    }
    BOOL EnableScrollBar(UINT arrows = ESB_ENABLE_BOTH) {
        return static_cast<BOOL>(SendMessage(SBM_ENABLE_ARROWS, arrows));
    }

    // For tests and derived bars: the laid-out lengths of the five parts.
    int GetPartLength(int part) const { return part >= 0 && part < 5 ? m_nParts[part] : 0; }
    const SCROLLINFO& GetInfo() const { return m_si; }
    int GetHotIndex() const { return m_nHot; }
    int GetDownIndex() const { return m_nDown; }

    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

protected:
    virtual void OnDraw(CDC* dc);

    bool IsVert() const { return (m_wStyle & SBS_VERT) != 0; }
    bool HasBorder() const { return (m_wStyle & SSBS_BORDER) != 0; }
    void RecalcPosition();
    void SizeToContent();
    int HitTestCtrl(CPoint point) const;
    void SetHotIndex(int part);
    void SetDownIndex(int part);
    void SendScrollMessage(UINT code, int position = 0);
    int CalculateTrackPos() const;
    void ValidateScrollInfo(SCROLLINFO& si) const;
    void DrawFrame(CDC* dc);
    void DrawArrow(CDC* dc, CDC* skin, int part);
    void DrawShaft(CDC* dc, CDC* skin, int part);
    void DrawThumb(CDC* dc, CDC* skin);
    void DrawComponent(int part);
    void DrawTransparentBitmap(CDC* dc, CDC* skin, int x, int y, int src_x, int src_y, int w, int h,
                               COLORREF transparent);

    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnTimer(UINT_PTR id) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;

    LRESULT OnSetScrollInfo(BOOL redraw, const SCROLLINFO* info);
    LRESULT OnGetScrollInfo(SCROLLINFO* info) const;
    LRESULT OnEnableArrows(UINT arrows);

    SCROLLINFO m_si;
    WORD m_wStyle = 0;
    CBitmap* m_pSkin = nullptr;  // owned
    int m_nCellWidth = 0;
    int m_nCellHeight = 0;
    int m_nParts[5] = {0, 0, 0, 0, 0};
    int m_nHot = PART_NONE;
    int m_nDown = PART_NONE;
    BOOL m_bButtonDown = FALSE;
    BOOL m_bTrackingLeave = FALSE;
    int m_nCaptured = PART_NONE;
    int m_nDragShaft1 = 0;
    int m_nDragShaft2 = 0;
    int m_nDragOffset = 0;
    POINT m_ptDrag;
    BOOL m_bArrow1Enabled = TRUE;
    BOOL m_bArrow2Enabled = TRUE;
    UINT_PTR m_nRepeatTimer = 0;
    COLORREF m_crBorder = 0xC0C0C0;

private:
    bool Dragging() const { return m_bButtonDown && m_nCaptured == PART_THUMB; }
    int ArrowLength() const { return IsVert() ? m_nCellHeight : m_nCellWidth; }
    int Along(CPoint p) const { return IsVert() ? p.y : p.x; }
    CRect PartRect(int part) const;
    void StopRepeat();
    void StartRepeat(UINT_PTR id, UINT delay);
    int SkinRow(int part) const;
    void CopySkinAlong(CDC* dc, CDC* skin, int at, int column, int row, int from, int length);
};

// The request a sheet list with extended style 0x0010 sends to its parent for its bars:
// wParam SB_HORZ or SB_VERT, lParam a tagSScrollBarCtrlStr valid during the call.
QV_CONTROLS_API extern const UINT SWRM_SCROLLBARCTRL;

enum : BYTE {
    SSBC_GETBAR = 1,      // the parent puts its bar of that direction into pScrollBar (or leaves null)
    SSBC_SHOWBAR = 2,     // p: 1 show, 0 hide
    SSBC_INFOCHANGE = 3,  // sent before the bar itself is updated
    SSBC_VSCROLLED = 4,   // after a vertical scroll; p = MAKELONG(code, thumb position)
};

struct QV_CONTROLS_API tagSScrollBarCtrlStr {
    BYTE nOp = 0;
    CSSheetWnd* pSender = nullptr;
    CScrollBar* pScrollBar = nullptr;
    int p = 0;
    DWORD dwReserved = 0;
};
