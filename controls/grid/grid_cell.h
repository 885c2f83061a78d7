// CGridCell, the plain cell that keeps its own text, colours, font and so on and falls back to
// its grid's default cell for anything left unset, and CGridDefaultCell, the default cell of
// each cell kind from which the grid takes default sizes, colours, format, margin and font.
#pragma once

#include <memory>
#include <string>

#include "controls/controls_export.h"
#include "controls/grid/grid_cell_base.h"

class QV_CONTROLS_API CGridCell : public CGridCellBase {
    DECLARE_DYNCREATE(CGridCell)
public:
    CGridCell();
    ~CGridCell() override;

    using CGridCellBase::operator=;

    void SetText(const char* text) override { m_strText = text ? text : ""; }
    void SetBlinkStep(int step) override { m_nBlinkStep = step; }
    void SetBlinkText(const char* text, bool only_if_changed) override;
    void SetImage(int image) override { m_nImage = image; }
    void SetData(LPARAM data) override { m_lParam = data; }
    void SetFormat(DWORD format) override { m_nFormat = format; }
    void SetTextClr(COLORREF color) override { m_crFgClr = color; }
    void SetBackClr(COLORREF color) override { m_crBkClr = color; }
    // Null frees the own copy; otherwise the LOGFONT is copied.
    void SetFont(const LOGFONT* font) override;
    void SetMargin(UINT margin) override { m_nMargin = margin; }
    void SetGrid(CGridCtrl* grid) override { m_pGrid = grid; }

    const char* GetText() const override { return m_strText.c_str(); }
    int GetBlinkStep() const override { return m_nBlinkStep; }
    int GetImage() const override { return m_nImage; }
    LPARAM GetData() const override { return m_lParam; }
    DWORD GetFormat() const override;
    COLORREF GetTextClr() const override { return m_crFgClr; }
    COLORREF GetBackClr() const override { return m_crBkClr; }
    LOGFONT* GetFont() const override;
    CFont* GetFontObject() const override;
    CGridCtrl* GetGrid() const override { return m_pGrid; }
    CWnd* GetEditWnd() const override { return m_pEditWnd; }
    UINT GetMargin() const override;

    BOOL IsDefaultFont() const override { return m_plfFont == nullptr; }
    BOOL IsEditing() const override { return m_bEditing; }

    void Reset() override;

    BOOL Edit(int row, int col, CRect rect, CPoint point, UINT control_id, UINT first_char) override;
    void EndEdit() override;
    void OnEndEdit() override;

protected:
    std::string m_strText;
    LPARAM m_lParam = 0;
    int m_nImage = -1;
    DWORD m_nFormat = GV_FORMAT_DEFAULT;
    COLORREF m_crFgClr = CLR_DEFAULT;
    COLORREF m_crBkClr = CLR_DEFAULT;
    std::unique_ptr<LOGFONT> m_plfFont;  // own copy; null: the default cell's
    UINT m_nMargin = GV_MARGIN_DEFAULT;
    BOOL m_bEditing = FALSE;
    CGridCtrl* m_pGrid = nullptr;  // borrowed
    CWnd* m_pEditWnd = nullptr;    // the open editor; it owns and deletes itself
};

class QV_CONTROLS_API CGridDefaultCell : public CGridCell {
    DECLARE_DYNCREATE(CGridDefaultCell)
public:
    // Format 0x824, both colours unset and the system message font (which measures the size).
    CGridDefaultCell();
    ~CGridDefaultCell() override;

    using CGridCell::operator=;

    void SetData(LPARAM data) override { (void)data; }
    void SetState(DWORD state) override { (void)state; }
    // Null is ignored. Re-creates the cached font and measures margin and default size.
    void SetFont(const LOGFONT* font) override;
    LOGFONT* GetFont() const override { return m_plfFont.get(); }
    CFont* GetFontObject() const override;

    virtual DWORD GetStyle() const { return m_dwStyle; }
    virtual void SetStyle(DWORD style) { m_dwStyle = style; }
    virtual int GetWidth() const { return m_Size.cx; }
    virtual int GetHeight() const { return m_Size.cy; }
    virtual void SetWidth(int width) { m_Size.cx = width; }
    virtual void SetHeight(int height) { m_Size.cy = height; }

protected:
    // Margin and default size measured in the cached font on `dc`; without a DC margin 1, 40 x 16.
    void MeasureDefaults(CDC* dc);

    CSize m_Size{30, 10};
    CFont m_Font;  // made from the stored LOGFONT
    DWORD m_dwStyle = 0;
};
