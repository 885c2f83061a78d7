// CColorListBox: a list box of the library whose items carry their own text colour. UI thread
// only.
#pragma once

#include "controls/controls_export.h"
#include "platform/afx/runtime_class.h"
#include "platform/controls/afx_controls.h"
#include "platform/gfx/gdi.h"

// An owner-drawn list box (LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS) whose item data is the item's
// text colour.
class QV_CONTROLS_API CColorListBox : public CListBox {
    DECLARE_DYNCREATE(CColorListBox)
public:
    CColorListBox();
    ~CColorListBox() override;

    // The index, or LB_ERR / LB_ERRSPACE. Without a colour the latest SetTextColor applies.
    int AddString(const char* text);
    int AddString(const char* text, COLORREF color);
    // None of these repaints. The font is not owned.
    void SetTextColor(COLORREF color) { m_crDefText = color; }
    void SetBkColor(COLORREF color) { m_crBack = color; }
    void SetFont(CFont* font) { m_pFont = font; }
    CFont* GetFont() const { return m_pFont; }

    virtual void MeasureItem(MEASUREITEMSTRUCT* mis);
    virtual void DrawItem(DRAWITEMSTRUCT* dis);

    BOOL OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;

protected:
    CFont m_fontOwn;  // 11-point song face
    CFont* m_pFont = nullptr;
    COLORREF m_crDefText;
    COLORREF m_crBack;
};
