// The updater's text label: a static text in its own colour and font, drawn straight on the
// dialog's picture. UI thread.
#pragma once

#include "platform/controls/afx_controls.h"
#include "platform/gfx/gdi.h"

class CLabel : public CStatic {
public:
    CLabel();
    ~CLabel() override;

    void SetTextColor(COLORREF colour);
    // height in the font's logical units (negative: character height), weight as FW_*.
    void SetFont(int height, int weight);
    COLORREF TextColor() const { return m_crText; }

protected:
    BOOL OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;

private:
    COLORREF m_crText;
    LOGFONT m_logFont;
    CFont m_font;
};
