// CXTipWnd: a pop-up tip next to the mouse with an optional gradient title band and up to
// eleven lines. Its owner shows it at a point of its client area and hides it; the tip never
// takes the focus, hides itself when the owner is hidden, and passes clicks and keys that reach
// it on to the window beneath or the owner. UI thread only.
#pragma once

#include <list>
#include <string>

#include "controls/controls_export.h"
#include "platform/afx/wnd.h"
#include "platform/gfx/gdi.h"

class QV_CONTROLS_API CXTipWnd : public CWnd {
public:
    // The title band: 1 always, 2 never, anything else when the title is not empty.
    enum E_ShowTitle : int { E_TITLE_AUTO = 0, E_TITLE_ALWAYS = 1, E_TITLE_NEVER = 2 };

    static constexpr UINT_PTR kOwnerWatchTimer = 11;  // every 100 ms while shown
    static constexpr int kMaxLines = 11;

    CXTipWnd();
    ~CXTipWnd() override;

    // Creates the hidden pop-up window with owner as its owner.
    virtual BOOL Create(CWnd* owner);
    // point is in the owner's client co-ordinates; lines are cut at "\n".
    void Show(CPoint point, const char* text, const char* title, E_ShowTitle mode = E_TITLE_AUTO);
    void Hide();
    BOOL PreTranslateMessage(MSG* msg) override;

    // What the last Show laid out.
    const std::list<std::string>& GetLines() const { return m_lines; }
    bool IsTitleShown() const { return m_bShowTitle; }
    int GetLineHeight() const { return m_nLineHeight; }

    // The lines a text is cut into (at most eleven, then "... ...").
    static std::list<std::string> SplitLines(const std::string& text);

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnTimer(UINT_PTR id) override;
    void OnMouseMove(UINT flags, CPoint pt) override;

    void CalcSize(CDC* dc);

    CFont m_font;
    CWnd* m_pOwner = nullptr;
    int m_nLineHeight = 0;
    COLORREF m_crTitleBack = 0x804000;
    COLORREF m_crBack = 0xDEDFE2;
    COLORREF m_crTitleText = 0xFFFFFF;
    COLORREF m_crText = 0x000000;
    int m_x = 0, m_y = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    bool m_bShowTitle = false;
    std::string m_strTitle;
    std::list<std::string> m_lines;
};
