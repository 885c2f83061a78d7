// The caption's two button rows: the quick bar (right-aligned small buttons in the caption strip
// with an overflow button) and the tool row (check buttons in a band under the strip, with an
// optional background picture). Both report clicks to the window; the engine lays them out,
// hit-tests them, forwards the pointer and repaints them. UI thread only; window coordinates.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/types.h"

class CDC;

struct CaptionButton {
    UINT id = 0;
    std::string text;
    std::string tip;
    HIMAGELIST images = nullptr;  // 4 images by state; null for a text button
    int width = 0;
    int height = 0;
    RECT rect{0, 0, 0, 0};
    int state = 0;  // quick bar: 0 normal, 1 pressed, 2 hot, 3 disabled
    int flags = 0;  // tool row: bit 0 checked, 1 pressed, 2 disabled, 3 hot
    int style = 7;  // tool row: bit 0 checkable, 1 one exclusive group, 2 a checked one can be unchecked

    ~CaptionButton();
};

// Pen and text colours of text buttons, by state.
struct CaptionButtonColors {
    COLORREF pen;
    COLORREF text;
};

class CNQuickBar {
public:
    enum { kNormal = 0, kPressed = 1, kHot = 2, kDisabled = 3 };
    static constexpr int kOverflowHit = -2;

    CNQuickBar();
    virtual ~CNQuickBar();

    // Process-wide colours, from the theme of the latest subclassing.
    static void SetThemeColors(int theme);
    static CaptionButtonColors s_colors[4];

    int Add(UINT id, const std::string& text, const std::string& tip, const char* image_file);
    int Count() const { return static_cast<int>(m_buttons.size()); }
    int Delete(int index);
    void RemoveAll();
    int SetOverflowImages(HBITMAP bitmap, COLORREF mask);
    bool HasOverflowImages() const { return m_overflowImages != nullptr; }
    int OverflowCellWidth() const { return m_nCellWidth; }

    RECT Layout(const RECT& area);
    void Clear();
    // A button index, kOverflowHit, or -1.
    int HitTest(POINT p) const;
    void Draw(CDC* dc, BOOL active);
    // Pointer rules; each answers whether anything changed (to repaint).
    bool Hover(POINT p);
    bool Press(POINT p);
    bool Drag(POINT p);
    // Ends a press: the id of the button clicked, 0 for none.
    UINT Release();
    // Runs the overflow popup at the screen point; the chosen id, 0 when dismissed.
    UINT TrackOverflow(HWND owner, POINT screen);
    RECT BoundingRect() const;
    const CaptionButton* ButtonById(UINT id) const;

    std::vector<std::unique_ptr<CaptionButton>> m_buttons;
    HFONT m_font = nullptr;
    int m_overflowIndex = -1;
    HMENU m_overflowPopup = nullptr;
    RECT m_overflowRect{0, 0, 0, 0};
    int m_overflowState = kNormal;

private:
    void DestroyOverflowPopup();

    HIMAGELIST m_overflowImages = nullptr;
    int m_nCellWidth = 0;
    int m_nCellHeight = 0;
    int m_pressed = -1;
};

class CNToolBar {
public:
    enum { kChecked = 1, kPressed = 2, kDisabled = 4, kHot = 8 };

    CNToolBar();
    virtual ~CNToolBar();

    int Add(UINT id, const std::string& text, const std::string& tip, const char* image_file);
    int Count() const { return static_cast<int>(m_buttons.size()); }
    void RemoveAll();
    int IsChecked(UINT id) const;
    // Checks that button and unchecks the others; answers whether anything changed.
    bool Check(UINT id);
    // Takes the bitmap (owned from now on) with its drawing mode; 0 when it cannot be read, which
    // leaves the former picture in place.
    int SetBackground(HBITMAP bitmap, int mode);
    int Height() const;

    void Layout(const RECT& band);
    void Clear();
    int HitTest(POINT p) const;
    void DrawBackground(CDC* dc, const RECT& band);
    void Draw(CDC* dc, BOOL active);
    bool Hover(POINT p);
    bool Press(POINT p);
    bool Drag(POINT p);
    // Ends a press at `p`: true when a click is to be reported, with its id and checked bit.
    bool Release(POINT p, UINT* id, int* checked);
    RECT BoundingRect() const;
    const CaptionButton* ButtonById(UINT id) const;

    std::vector<std::unique_ptr<CaptionButton>> m_buttons;
    HFONT m_font = nullptr;
    HBITMAP m_background = nullptr;
    int m_nBkWidth = 0;
    int m_nBkHeight = 0;
    int m_nBkMode = 0;
    RECT m_band{0, 0, 0, 0};

private:
    int m_pressed = -1;
};

// Makes a text or picture button (a picture cut into 4 states; `masked` by its top-left pixel).
std::unique_ptr<CaptionButton> MakeCaptionButton(UINT id, const std::string& text, const std::string& tip,
                                                 const char* image_file, HFONT font, bool masked,
                                                 UINT load_flags);
