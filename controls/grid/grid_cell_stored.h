// CGridCellStored: what the plain and the themed cells both keep of their own (text, data,
// image, format, colours, font, margin, grid, and the open editor) with the accessors that only
// store and read it, the blinking text and the in-place editor. Each derived cell gives its own
// defaults and how an unset format, margin or font is read. UI thread only.
#pragma once

#include <memory>
#include <string>

#include "controls/controls_export.h"
#include "controls/grid/grid_cell_base.h"

class QV_CONTROLS_API CGridCellStored : public CGridCellBase {
public:
    ~CGridCellStored() override;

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
    COLORREF GetTextClr() const override { return m_crFgClr; }
    COLORREF GetBackClr() const override { return m_crBkClr; }
    CGridCtrl* GetGrid() const override { return m_pGrid; }
    CWnd* GetEditWnd() const override { return m_pEditWnd; }

    BOOL IsDefaultFont() const override { return m_plfFont == nullptr; }
    BOOL IsEditing() const override { return m_bEditing; }

    BOOL Edit(int row, int col, CRect rect, CPoint point, UINT control_id, UINT first_char) override;
    void EndEdit() override;
    void OnEndEdit() override;

protected:
    CGridCellStored();
    // The base state and every stored value back to unset, with the derived cell's own unset
    // format and margin; the own font is the derived cell's to set.
    void ResetStored(DWORD format, UINT margin);

    std::string m_strText;
    LPARAM m_lParam = 0;
    int m_nImage = -1;
    DWORD m_nFormat = GV_FORMAT_DEFAULT;
    COLORREF m_crFgClr = CLR_DEFAULT;
    COLORREF m_crBkClr = CLR_DEFAULT;
    std::unique_ptr<LOGFONT> m_plfFont;  // own copy
    UINT m_nMargin = GV_MARGIN_DEFAULT;
    BOOL m_bEditing = FALSE;
    CGridCtrl* m_pGrid = nullptr;  // borrowed
    CWnd* m_pEditWnd = nullptr;    // the open editor; it owns and deletes itself
};
