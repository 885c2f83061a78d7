// The small parts of the caption strip: the system-menu icon at the left, the minimise,
// maximise/restore and close buttons at the right, the title text between them, and the
// transparent bitmap drawing they and the menu bar share. Rectangles are in window coordinates.
#pragma once

#include <string>
#include <vector>

#include "platform/gfx/types.h"

class CDC;

// Stretches `src` of the bitmap (all of it when `src` is all zero) to `dest`, leaving the pixels
// of the bitmap's top-left colour untouched.
void DrawTransparent(HDC dc, HBITMAP bitmap, const RECT& dest, const RECT& src);

// The system's menu font (non-client metrics), enlarged by 3 (negative heights) or 2 when asked.
LOGFONTA CaptionMenuFont(bool enlarged);

class CNIcon {
public:
    virtual ~CNIcon();
    // Null clears; the former picture of either kind goes.
    void SetIcon(HICON icon);
    void SetBitmap(HBITMAP bitmap);
    bool HasPicture() const { return m_hIcon || m_hBitmap; }
    // Places the icon at the strip's left; answers the strip's new left.
    int Layout(const RECT& strip, DWORD style);
    void Draw(CDC* dc);

    HICON m_hIcon = nullptr;
    HBITMAP m_hBitmap = nullptr;
    int m_bOwns = 1;
    int m_nWidth = 0;
    int m_nHeight = 0;
    RECT m_rect{0, 0, 0, 0};

private:
    void Free();
};

class CNControlBtns {
public:
    enum { kClose = 0, kMax = 1, kMin = 2 };
    enum { kNormal = 0, kHot = 1, kPressed = 2, kDisabled = 3 };
    struct Button {
        int state = kDisabled;
        RECT rect{0, 0, 0, 0};
    };

    virtual ~CNControlBtns();
    int LoadFromResource(UINT id);
    // Takes the caller's bitmap handle (left to the caller at the end); 0 when it cannot be read.
    int TakeBitmap(HBITMAP bitmap);
    bool HasStrip() const { return m_hStrip != nullptr; }
    // Places the buttons at the strip's right; answers the rectangle they take (empty: none).
    RECT Layout(const RECT& strip, DWORD style);
    // HTCLOSE, HTMAXBUTTON, HTMINBUTTON or 0.
    int HitTest(POINT p) const;
    void Draw(DWORD style, CDC* dc, BOOL active);
    // Sets one button pressed or hot (others back to normal) and redraws all three at once.
    void SetPressed(BOOL flag, int button, HWND window, BOOL active);
    void SetHot(BOOL flag, int button, HWND window, BOOL active);
    // Which button a hit code names, -1 none.
    static int ButtonOfHit(int hit);

    HBITMAP m_hStrip = nullptr;
    int m_bOwns = 1;
    int m_nCellWidth = 0;
    int m_nCellHeight = 0;
    Button m_buttons[3];

private:
    void SetState(BOOL flag, int button, int state, HWND window, BOOL active);
    void Free();
};

class CNText {
public:
    struct Segment {
        std::string text;
        int width = 0;
    };

    virtual ~CNText();
    // Colours and font by theme; made once at subclassing.
    void Prepare(int theme);
    void SetText(const std::string& text);
    void Draw(const RECT& rect, BOOL active, CDC* dc);
    // How many leading segments fit `width` with their separators.
    int SegmentsThatFit(int width) const;

    COLORREF m_colors[3] = {0, 0, 0};
    COLORREF m_inactive = 0x808080;
    RECT m_rect{0, 0, 0, 0};
    std::string m_text;
    std::vector<Segment> m_segments;
    HFONT m_font = nullptr;
    int m_nSeparatorWidth = 0;

private:
    void Measure();
};

// An image list of the bitmap cut into 4 equal columns (one image per state), masked by `mask`
// (CLR_DEFAULT: the top-left pixel; CLR_NONE: no mask); null when it cannot be made.
HIMAGELIST CutStateImages(HBITMAP bitmap, COLORREF mask, int* cell_width, int* cell_height);

// The overflow button's state images of a caption row: `images` and the cell size are replaced
// only when the bitmap cuts, so a bad bitmap keeps the previous images. 1 on success, else 0.
int ReplaceStateImages(HIMAGELIST& images, int& cell_width, int& cell_height, HBITMAP bitmap, COLORREF mask);
