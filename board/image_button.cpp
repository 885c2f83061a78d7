// The image button's drawing: background, the image on its see-through key at one edge, the text
// beside it.
#include "board/image_button.h"

#include "board/internal/board_images.h"
#include "platform/afx/resource_scope.h"
#include "util/auto_dll_resource.h"

// Paints the button afresh from its public members each time WM_DRAWITEM reaches OnChildNotify;
// neither the bitmap nor the font is kept between paints. PreCreateWindow sets the style that
// makes Windows ask for such drawing. DrawItem fills the background and lets DrawImage place the
// bitmap and narrow the rectangle, then DrawCaptionText writes into the room that is left, so the
// image has to come before the text.
CImageButton::~CImageButton() {
    // While the whole object lives, so that its handlers see the window's end.
    if (m_hWnd)
        DestroyWindow();
}

BOOL CImageButton::Create(UINT id, const RECT& rect, CWnd* parent) {
    return CButton::Create("CImageButton", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

BOOL CImageButton::PreCreateWindow(CREATESTRUCT& cs) {
    // Set here rather than in Create, so that a window made through the inherited CButton::Create
    // is owner-drawn too.
    cs.style |= BS_OWNERDRAW;
    return CButton::PreCreateWindow(cs);
}

void CImageButton::SetText(const std::string& value) {
    const char* blanks = " \t\r\n";
    const size_t first = value.find_first_not_of(blanks);
    // All-blank text has no first character to cut from and becomes empty; "  F10 " is cut from
    // index 2 to index 4, three characters.
    text = first == std::string::npos ? std::string() : value.substr(first, value.find_last_not_of(blanks) - first + 1);
}

BOOL CImageButton::OnEraseBkgnd(CDC*) {
    return TRUE;  // DrawItem fills every pixel
}

BOOL CImageButton::OnChildNotify(UINT message, WPARAM, LPARAM lparam, LRESULT* result) {
    if (message != WM_DRAWITEM)
        return FALSE;
    DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lparam));
    *result = TRUE;
    return TRUE;
}

void CImageButton::DrawItem(DRAWITEMSTRUCT* dis) {
    if (!dis || !dis->hDC)
        return;
    CDC& dc = *CDC::FromHandle(dis->hDC);
    ScopedSaveDC saver(dc);
    const bool pressed = (dis->itemState & ODS_SELECTED) != 0;
    CRect rect;
    GetClientRect(&rect);
    dc.FillSolidRect(&rect, backColor);
    rect.DeflateRect(0, 1);
    if (pressed)
        rect.OffsetRect(0, 1);
    // Without an image the text keeps the whole rectangle, left-aligned.
    const bool drawn = imageId != 0 && DrawImage(dc, rect, pressed);
    if (!text.empty())
        DrawCaptionText(dc, rect, drawn && imageRight ? DT_RIGHT : DT_LEFT);
}

bool CImageButton::DrawImage(CDC& dc, CRect& text_rect, bool pressed) {
    CBitmap image;
    {
        CQVAutoDllResource resources(AfxGetResourceHandle(), BoardModuleHandle());
        if (!image.LoadBitmap(static_cast<UINT>(LOWORD(imageId))))
            return false;
    }
    BITMAP info{};
    int width = text_rect.Width(), height = text_rect.Height();
    if (image.GetBitmap(&info) && info.bmWidth > 0 && info.bmHeight > 0)
        width = info.bmWidth, height = info.bmHeight;
    int x = 0;
    if (imageRight) {
        // With a right edge of 100 and a 16-pixel image, the image starts at 84 and the text ends
        // at 82.
        x = text_rect.right - width;
        text_rect.right = x - 2;
    } else {
        text_rect.left = width + 2;
    }
    CDC source;
    source.CreateCompatibleDC(&dc);
    // Declared after the bitmap and its DC, so it is destroyed first and the bitmap is deselected
    // before it is deleted.
    ScopedSelectObject select(source, image);
    // The top-left pixel is the see-through colour.
    ::TransparentBlt(dc.m_hDC, x, pressed ? 2 : 0, width, height, source.m_hDC, 0, 0, width, height,
                     source.GetPixel(0, 0));
    return true;
}

void CImageButton::DrawCaptionText(CDC& dc, const CRect& text_rect, UINT align) {
    CFont font;
    // A 20-pixel client area leaves 18 after DrawItem's deflation, so the default font height is
    // 14.
    font.CreateFont(fontHeight > 0 ? fontHeight : text_rect.Height() - 4, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET,
                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
    ScopedSelectObject select(dc, font);
    dc.SetTextColor(textColor);
    dc.SetBkMode(TRANSPARENT);
    CRect r = text_rect;
    dc.DrawText(text, &r, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | align);
}
