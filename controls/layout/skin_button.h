// An owner-drawn button cut from one bitmap holding its images side by side: a normal, a
// selected and a hover cell, a hand cursor and a tool tip. Hover is kept by a 100 ms timer that
// ends once the pointer is outside and the button is not selected. UI thread only; the bitmap
// is the button's. Users bind dialog buttons (BS_OWNERDRAW) to it by subclassing.
#pragma once

#include <string>

#include "controls/controls_export.h"
#include "platform/controls/afx_controls.h"
#include "platform/gfx/gdi.h"

class QV_CONTROLS_API CSkinButton : public CButton {
public:
    // No transparency: the cells are copied as they are.
    static constexpr COLORREF kOpaque = 0xFFFFFFFF;

    CSkinButton();
    ~CSkinButton() override;

    // The bitmap from a file (relative names from the program folder) or from the program's
    // resources, cut into rows x columns cells; each index picks a cell row by row. The
    // transparent colour is kOpaque, CLR_DEFAULT (the bitmap's top-left pixel) or a colour.
    void SetBitmap(const char* file, int rows, int columns, int normal, int selected, int hover,
                   COLORREF transparent);
    void SetBitmap(UINT resource_id, int rows, int columns, int normal, int selected, int hover,
                   COLORREF transparent);
    // The text of the whole button's tip; the tip is made on first use.
    void SetToolTipText(const std::string& text);
    void SetSelected(BOOL selected);
    BOOL bSelected() const { return m_bSelected; }
    // A null cursor becomes the hand cursor and answers FALSE.
    BOOL SetButtonCursor(HICON cursor);

    virtual void DrawItem(DRAWITEMSTRUCT* dis);

    BOOL IsHover() const { return m_bHover; }
    HWND ToolTip() const { return m_hTip; }
    const RECT& NormalCell() const { return m_rcNormal; }
    const RECT& SelectedCell() const { return m_rcSelected; }
    const RECT& HoverCell() const { return m_rcHover; }

    void PreSubclassWindow() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;

protected:
    BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message) override;
    void OnMouseMove(UINT flags, CPoint pt) override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnEraseBkgnd(CDC* dc) override;

    void Adopt(HBITMAP skin, int rows, int columns, int normal, int selected, int hover, COLORREF transparent);
    // Draws the current cell on a DC of the button taken for the call.
    void Redraw();

    // The parent at the last SetBitmap, as a handle: GetParent's wrapper goes at idle time.
    HWND m_hParent = nullptr;
    HWND m_hTip = nullptr;
    COLORREF m_crTransparent = kOpaque;
    RECT m_rcNormal{0, 0, 0, 0};
    RECT m_rcSelected{0, 0, 0, 0};
    RECT m_rcHover{0, 0, 0, 0};
    HBITMAP m_hSkin = nullptr;
    HCURSOR m_hCursor = nullptr;
    BOOL m_bHover = FALSE;
    BOOL m_bSelected = FALSE;
};
