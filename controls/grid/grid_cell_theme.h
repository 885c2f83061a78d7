// CGridCellSys: the themed cell of the quote board's grids. Its colours and font come from named
// theme entries at every paint while they are unset; it draws a grey (or underlined) selection,
// a red sort arrow beside its text, a border-line mask, a draw mark, an "active" marker dot and
// nothing but its background when only partly visible. UI thread only.
#pragma once

#include <memory>
#include <string>

#include "controls/controls_export.h"
#include "controls/grid/grid_cell_stored.h"

// Border mask bits (SetCellRectDrawFlag): one-pixel lines in the line colour.
constexpr UINT GVCS_LEFT_DOT = 0x01, GVCS_LEFT = 0x02, GVCS_RIGHT_DOT = 0x04, GVCS_RIGHT = 0x08,
               GVCS_TOP_DOT = 0x10, GVCS_TOP = 0x20, GVCS_BOTTOM_DOT = 0x40, GVCS_BOTTOM = 0x80;
// The line colour that means the default dark red.
constexpr COLORREF GVCS_LINE_DEFAULT = 0xFFFFFFFF;

class QV_CONTROLS_API CGridCellSys : public CGridCellStored {
    DECLARE_DYNCREATE(CGridCellSys)
public:
    CGridCellSys();
    ~CGridCellSys() override;

    using CGridCellBase::operator=;
    CGridCellSys& operator=(const CGridCellSys& source);
    CGridCellSys(const CGridCellSys&) = delete;

    const char* GetTipText() const override { return m_strTipText.c_str(); }
    const char* GetTipTitle() const override { return m_strTipTitle.c_str(); }
    DWORD GetFormat() const override { return m_nFormat; }
    LOGFONT* GetFont() const override { return m_plfFont.get(); }
    // One object per distinct LOGFONT; without one, the theme font of the font key, or the
    // platform's default font when the theme has none.
    CFont* GetFontObject() const override;
    UINT GetMargin() const override { return 2; }

    void Reset() override;

    BOOL Draw(CDC* dc, int row, int col, CRect rect, BOOL erase_background = TRUE) override;
    // Themed cells put their image at the right.
    BOOL GetTextRect(RECT* rect) override;
    // (0, 0) when no DC can be had.
    CSize GetTextExtent(const char* text, CDC* dc = nullptr) override;

    void SetDefaultTextColor(const std::string& key) { m_strTextClrKey = key; }
    void SetDefaultTextBkColor(const std::string& key) { m_strBkClrKey = key; }
    void SetDefaultFont(const std::string& key) { m_strFontKey = key; }
    void SetCellRectDrawFlag(UINT mask) { m_nRectDrawFlag = mask; }
    UINT GetCellRectDrawFlag() const { return m_nRectDrawFlag; }
    void DrawBottomLine(bool draw, COLORREF color) { m_bBottomLine = draw, m_crLine = color; }
    void DrawLeftLine(bool draw, COLORREF color) { m_bLeftLine = draw, m_crLine = color; }
    void DrawRightLine(bool draw, COLORREF color) { m_bRightLine = draw, m_crLine = color; }
    void SetRectLineDot(bool dot) { m_bRectLineDot = dot; }
    void SetParentActiveFlag(bool active) { m_bParentActive = active; }
    void SetDrawParentActiveParams(int x, int y, COLORREF color) {
        m_nActiveX = x, m_nActiveY = y, m_crActive = color;
    }
    static bool CheckFlag(int value, int bits) { return (value & bits) > 0; }

    // The LOGFONT a themed cell starts with: the theme's default font, else the platform's.
    static LOGFONT DefaultLogFont();

protected:
    // How a cell class varies the themed drawing: the themed normal cell's simpler look.
    struct ThemedDrawStyle {
        bool normal = false;                // the themed normal cell's drawing
        COLORREF text_color = CLR_DEFAULT;  // drawn instead of the stored colour, when set
        bool bar = false;                   // the text as a 0..1 bar (normal cells only)
    };
    BOOL DrawThemed(CDC* dc, int row, int col, CRect rect, BOOL erase_background, const ThemedDrawStyle& style);

    // Drawing steps: the partly visible cell, the colours and background, the fixed frame, the
    // sort arrow, the text and mark, the border mask.
    void DrawPartial(CDC* dc, const CRect& rect, const CRect& client);
    void DrawFixedFrame(CDC* dc, CRect& rect, const CRect& client, COLORREF color);
    void DrawSortArrow(CDC* dc, const CRect& rect);
    // The normal cell's arrow: clamps the text rectangle beside it.
    void DrawNormalSortArrow(CDC* dc, const CRect& rect, CRect& text_rect);
    void DrawTextAndMark(CDC* dc, CRect text_rect, COLORREF text_color, bool normal);
    void DrawBar(CDC* dc, CRect text_rect, COLORREF color);
    void DrawBorderMask(CDC* dc, const CRect& work, bool fixed_right_edge, int row);
    void DrawMaskLine(CDC* dc, bool vertical, int at, int from, int to, bool dotted);

    // The stored margin (1 unset) is never drawn with: drawing uses GetMargin.
    bool m_bBottomLine = false, m_bLeftLine = false, m_bRightLine = false;  // stored only
    bool m_bRectLineDot = false;                                          // stored only
    COLORREF m_crLine = GVCS_LINE_DEFAULT;
    UINT m_nRectDrawFlag = 0;
    std::string m_strTextClrKey = "Text";
    std::string m_strBkClrKey = "ViewBk";
    std::string m_strFontKey;
    bool m_bParentActive = false;
    int m_nActiveX = -1;
    int m_nActiveY = -1;
    COLORREF m_crActive = 0;
};
