// CGridCell, the plain cell that keeps its own text, colours, font and so on and falls back to
// its grid's default cell for anything left unset, and CGridDefaultCell, the default cell of
// each cell kind from which the grid takes default sizes, colours, format, margin and font.
#pragma once

#include "controls/controls_export.h"
#include "controls/grid/grid_cell_stored.h"

class QV_CONTROLS_API CGridCell : public CGridCellStored {
    DECLARE_DYNCREATE(CGridCell)
public:
    CGridCell();
    ~CGridCell() override;

    using CGridCellBase::operator=;

    // Unset values come from the grid's default cell.
    DWORD GetFormat() const override;
    LOGFONT* GetFont() const override;
    CFont* GetFontObject() const override;
    UINT GetMargin() const override;

    void Reset() override;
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
