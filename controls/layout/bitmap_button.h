// An owner-drawn push button showing one of four bitmaps (normal, pressed, hover, disabled) with
// its caption beside it, in per-state background, border and text colours, with a tool tip.
// UI thread only. The bitmaps are the button's; the font is the caller's.
#pragma once

#include <string>

#include "controls/controls_export.h"
#include "platform/afx/runtime_class.h"
#include "platform/controls/afx_controls.h"
#include "platform/gfx/gdi.h"

class QV_CONTROLS_API CSBitmapButton : public CButton {
    DECLARE_DYNAMIC(CSBitmapButton)
public:
    // Where the image sits; the caption takes the rest of the width.
    enum TEXT_POSITION { IMAGE_LEFT = 0, IMAGE_RIGHT = 1 };
    // Slots of the bitmaps and colours.
    enum { kNormal = 0, kPressed = 1, kHover = 2, kDisabled = 3, kStates = 4 };
    // A colour not set: the normal slot's colour, then the system's, applies.
    static constexpr COLORREF kUnset = 0xFFFFFFFF;

    CSBitmapButton();
    ~CSBitmapButton() override;

    // A visible child "Button" without a caption, owner-drawn.
    virtual BOOL Create(UINT id, const RECT& rect, CWnd* parent);
    using CButton::Create;

    // All four are dropped first; the normal one must load and every other one asked for (id not
    // 0, name not null) too, else FALSE (what loaded before the failure stays).
    BOOL LoadBitmaps(UINT normal, UINT pressed = 0, UINT hover = 0, UINT disabled = 0);
    BOOL LoadBitmaps(const char* normal, const char* pressed = nullptr, const char* hover = nullptr,
                     const char* disabled = nullptr);
    // An unset colour of another slot takes the normal one. None of the setters repaints.
    void SetBkColor(COLORREF normal, COLORREF pressed = kUnset, COLORREF hover = kUnset, COLORREF disabled = kUnset);
    void SetBorderColor(COLORREF normal, COLORREF pressed = kUnset, COLORREF hover = kUnset,
                        COLORREF disabled = kUnset);
    void SetTextColor(COLORREF normal, COLORREF pressed = kUnset, COLORREF hover = kUnset, COLORREF disabled = kUnset);
    void SetTextPosition(TEXT_POSITION position) { m_nTextPos = position; }
    void SetFont(CFont* font) { m_pFont = font; }
    void SetTransparent(BOOL transparent) { m_bTransparent = transparent; }
    // The text of the button's tool (once the tool tip exists, that is after WM_CREATE).
    void SetTip(const std::string& text);

    virtual void DrawItem(DRAWITEMSTRUCT* dis);

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;

    BOOL IsHover() const { return m_bHover; }
    HWND ToolTip() const { return m_hTip; }

protected:
    void ClearBitmapResource();
    int OnCreate(CREATESTRUCT* cs) override;
    void OnMouseMove(UINT flags, CPoint pt) override;
    void OnMouseLeave() override;
    BOOL OnEraseBkgnd(CDC* dc) override;

    CBitmap m_bitmaps[kStates];
    COLORREF m_crBack[kStates];
    COLORREF m_crBorder[kStates];
    COLORREF m_crText[kStates];
    TEXT_POSITION m_nTextPos = IMAGE_RIGHT;
    CFont* m_pFont = nullptr;
    HWND m_hTip = nullptr;
    BOOL m_bHover = FALSE;
    BOOL m_bTransparent = FALSE;
};
