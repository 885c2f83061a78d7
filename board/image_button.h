// CImageButton: an owner-drawn push button with an optional bitmap of the board's resources at
// one edge and a text beside it, on a plain background. The company information view's caption
// strip holds two of them. UI thread only; owners write the members and repaint.
#pragma once

#include <string>

#include "board/board_export.h"
#include "platform/controls/afx_controls.h"
#include "platform/gfx/gdi.h"

class QV_BOARD_API CImageButton : public CButton {
public:
    CImageButton() = default;
    ~CImageButton() override;

    // A visible child "Button" titled "CImageButton", owner-drawn.
    BOOL Create(UINT id, const RECT& rect, CWnd* parent);
    using CButton::Create;

    // White space around the text is dropped; the caller repaints.
    void SetText(const std::string& text);

    virtual void DrawItem(DRAWITEMSTRUCT* dis);

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;

    int imageRight = 0;          // non-zero: image at the right edge, text right-aligned before it
    COLORREF backColor = 0x000000;
    COLORREF textColor = 0xC8C8C8;
    std::string text;
    UINT imageId = 0;            // low 16 bits name the bitmap; 0: none
    int fontHeight = 0;          // 0 or less: the inner height minus 4

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    // Draws the image at its edge and narrows text_rect to the room beside it; false when the
    // image does not load (nothing drawn, text_rect unchanged).
    bool DrawImage(CDC& dc, CRect& text_rect, bool pressed);
    void DrawCaptionText(CDC& dc, const CRect& text_rect, UINT align);
};
