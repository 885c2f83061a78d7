// CXScrollBar: a scroll bar drawn from the library's own bitmaps in a static-control window. It
// keeps its own range and position, steps on arrow clicks (once on release, then every 100 ms
// from 250 ms while held), jumps on channel clicks and follows thumb drags. Its owner (SetOwner,
// else the parent) is sent WM_HSCROLL / WM_VSCROLL; listener windows are sent copies and are
// posted SWM_XSCROLLBARCHANGE after every range or position change. A vertical bar draws the
// horizontal art turned a quarter and its thumb follows SetScrollPos. UI thread only.
#pragma once

#include <vector>

#include "controls/controls_export.h"
#include "platform/controls/afx_controls.h"
#include "platform/gfx/gdi.h"

// Posted to listeners: wParam the bar's window, lParam 1 after a range change, 0 after a
// position change.
constexpr UINT SWM_XSCROLLBARCHANGE = WM_USER + 338;

class QV_CONTROLS_API CXScrollBar : public CStatic {
public:
    // Timer ids: arrow repeat, the delay before it, and the hover watch.
    static constexpr UINT_PTR kRepeatTimer = 1, kDelayTimer = 2, kHoverTimer = 3;

    CXScrollBar();
    ~CXScrollBar() override;

    // rect in screen co-ordinates; style bit 0 (SBS_VERT) makes a vertical bar.
    BOOL Create(DWORD style, CWnd* parent, RECT* rect, UINT id);
    // In place of (and hiding) the dialog item static_id of parent.
    BOOL CreateFromStatic(DWORD style, CWnd* parent, UINT static_id, UINT id);

    void SetScrollRange(int min_pos, int max_pos, BOOL redraw = TRUE);
    // Not clamped; the previous position.
    int SetScrollPos(int pos, BOOL redraw = TRUE);
    int GetScrollPos() const { return m_nPos; }
    void GetScrollRange(int* min_pos, int* max_pos) const {
        *min_pos = m_nMinPos;
        *max_pos = m_nMaxPos;
    }
    // rect in the parent's client co-ordinates.
    void SetSBRect(RECT* rect, BOOL redraw = TRUE);

    void ScrollLeft();
    void ScrollRight();
    void ScrollUp();
    void ScrollDown();

    void AddMsgListener(HWND hwnd);
    void RemoveMsgListener(HWND hwnd);
    const std::vector<HWND>& GetListeners() const { return m_listeners; }
    void FireMsg(UINT msg, WPARAM wparam, LPARAM lparam);
    void FireListener(UINT msg, WPARAM wparam, LPARAM lparam);

    void SetThumbColor(COLORREF color);
    void EnableChannelColor(BOOL enable) { m_bChannelColor = enable; }
    void EnableThumbGripper(BOOL enable) { m_bThumbGripper = enable; }
    bool IsHorz() const { return m_bHorizontal; }
    int GetFitHorW() const { return m_bHorizontal ? m_nThickness : 16; }

    // Where the thumb is drawn: (-1, -1, -1, -1) while the range is empty.
    CRect GetThumbRect() const { return m_rectThumb; }
    CRect GetLeftArrowRect() const { return m_rectLeftArrow; }
    CRect GetRightArrowRect() const { return m_rectRightArrow; }
    int GetThickness() const { return m_nThickness; }

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message) override;

    void Draw();
    void DrawHorizontal(CDC* dc);
    void DrawVertical(CDC* dc);
    void UpdateThumbPosition();  // thumb from position
    void PositionFromThumb();    // position from thumb
    void LimitThumbPosition();
    int ScrollMessage() const { return m_bHorizontal ? WM_HSCROLL : WM_VSCROLL; }
    void FireThumbTrack();

    CWnd* m_pParent = nullptr;
    int m_nThumbLeft = -1;
    int m_nThumbTop = 25;
    int m_nThickness = 12;
    int m_nPos = 0;
    int m_nMinPos = 0, m_nMaxPos = 0;
    int m_nRange = 0;
    CRect m_rectThumb;
    CRect m_rectLeftArrow, m_rectRightArrow;
    CRect m_rectClient;
    HCURSOR m_hCursor = nullptr;
    COLORREF m_crThumbColor = 0;
    COLORREF m_crSecondColor = 0x00CCFF;
    bool m_bThumbColor = false;
    BOOL m_bChannelColor = TRUE;
    BOOL m_bThumbGripper = TRUE;
    bool m_bMouseOverThumb = false;
    bool m_bMouseDownArrowRight = false, m_bMouseDownArrowLeft = false;
    bool m_bMouseDownArrowUp = false, m_bMouseDownArrowDown = false;
    bool m_bMouseDown = false;
    bool m_bDragging = false;
    bool m_bHorizontal = true;
    bool m_bVertDrawn = false;  // a vertical bar has drawn its arrows once
    std::vector<HWND> m_listeners;
};
