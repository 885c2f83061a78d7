// The colour controls of the library: a button, an edit and a static with their own text and
// background colours and font, answering their parent's colour message themselves. UI thread
// only.
#pragma once

#include "controls/controls_export.h"
#include "platform/afx/runtime_class.h"
#include "platform/controls/afx_controls.h"
#include "platform/gfx/gdi.h"

// The colour behaviour shared by CButtonEx, CEditEx and CStaticEx. The control owns its brush
// and its custom font.
template <class Base>
class CColorCtlT : public Base {
public:
    CColorCtlT() { m_brBack.CreateSolidBrush(m_crBack); }
    ~CColorCtlT() override {
        // While the whole object lives, so that the control's own procedure sees its end.
        if (this->m_hWnd)
            this->DestroyWindow();
        delete m_pFont;
        m_pFont = nullptr;
    }

    // No repaint: the caller repaints.
    void SetForeColor(COLORREF color) { m_crText = color; }
    void SetBkColor(COLORREF color) {
        m_crBack = color;
        m_brBack.DeleteObject();
        m_brBack.CreateSolidBrush(color);
    }
    COLORREF GetForeColor() const { return m_crText; }
    COLORREF GetBkColor() const { return m_crBack; }
    // Size in tenths of a point. The previous custom font is deleted first.
    void SetTextFont(int point_size, const char* face) {
        delete m_pFont;
        m_pFont = new CFont;
        m_pFont->CreatePointFont(point_size, face);
        this->SetFont(static_cast<HFONT>(m_pFont->m_hObject), TRUE);
    }
    CFont* GetTextFont() const { return m_pFont; }

    // The reflected colour message: the DC's colours and the background brush.
    HBRUSH CtlColor(CDC* dc, UINT) {
        dc->SetTextColor(m_crText);
        dc->SetBkColor(m_crBack);
        return static_cast<HBRUSH>(m_brBack.m_hObject);
    }

    BOOL OnChildNotify(UINT message, WPARAM wparam, LPARAM, LRESULT* result) override {
        if (message < WM_CTLCOLORMSGBOX || message > WM_CTLCOLORSTATIC)
            return FALSE;
        CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wparam));
        *result = reinterpret_cast<LRESULT>(CtlColor(dc, message - WM_CTLCOLORMSGBOX));
        return TRUE;
    }

protected:
    COLORREF m_crText = 0;
    COLORREF m_crBack = 0xFFFFFF;
    CBrush m_brBack;
    CFont* m_pFont = nullptr;
};

class QV_CONTROLS_API CButtonEx : public CColorCtlT<CButton> {
public:
    CButtonEx();
    ~CButtonEx() override;
};

class QV_CONTROLS_API CEditEx : public CColorCtlT<CEdit> {
public:
    CEditEx();
    ~CEditEx() override;
};

class QV_CONTROLS_API CStaticEx : public CColorCtlT<CStatic> {
public:
    CStaticEx();
    ~CStaticEx() override;
};
