// CLabel: a static text with its own colour, font, cursor and an optional link that a click
// opens in the web dialog. Used by the logon dialog and the news popup. UI thread.
#pragma once

#include <string>

#include "platform/controls/afx_controls.h"
#include "platform/gfx/gdi.h"

class CLabel : public CStatic {
public:
    CLabel();
    ~CLabel() override;

    // Adds the notify style (so that the label gets clicks) and keeps the target.
    void SetLink(const std::string& target);
    const std::string& GetLink() const { return m_link; }

    // Owners set these and redraw; after changing m_logFont they call RecreateFont.
    COLORREF m_crText;
    HBRUSH m_hBrush = nullptr;  // owned
    LOGFONT m_logFont;
    CFont m_font;
    std::string m_text;
    HCURSOR m_hCursor = nullptr;  // borrowed (system cursors)

    void RecreateFont();

protected:
    BOOL OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message) override;
    void OnLButtonDown(UINT flags, CPoint pt) override;
    void OnDestroy() override;

private:
    std::string m_link;
};
