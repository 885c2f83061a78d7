// CGridCellBase: the abstract cell of the grid control. It keeps the state word and what every
// cell has here (blink step, tip text and title, draw mark, float sort key) and draws, measures
// and prints itself through its virtual accessors. The grid owns its cells; a cell borrows its
// grid. UI thread only.
#pragma once

#include <cfloat>
#include <string>

#include "controls/controls_export.h"
#include "platform/afx/runtime_class.h"
#include "platform/afx/wnd.h"
#include "platform/gfx/gdi.h"

class CGridCtrl;

// State bits of a cell's state word.
constexpr DWORD GVIS_FOCUSED = 0x0001;
constexpr DWORD GVIS_SELECTED = 0x0002;
constexpr DWORD GVIS_DROPHILITED = 0x0004;
constexpr DWORD GVIS_READONLY = 0x0008;
constexpr DWORD GVIS_FIXED = 0x0010;
constexpr DWORD GVIS_FIXEDROW = 0x0020;
constexpr DWORD GVIS_FIXEDCOL = 0x0040;
constexpr DWORD GVIS_MODIFIED = 0x0080;
constexpr DWORD GVIS_BLINK = 0x0100;   // the background fades while the blink step is above 0
constexpr DWORD GVIS_SHOWTIP = 0x0800;  // the grid shows the cell's tip while the mouse rests on it

// The format and margin values that mean "take the default cell's".
constexpr DWORD GV_FORMAT_DEFAULT = 0xFFFFFFFF;
constexpr UINT GV_MARGIN_DEFAULT = 0xFFFFFFFF;
// The colour that blinking fades from (step 5) towards the cell's background (step 1).
constexpr COLORREF GV_BLINK_COLOR = 0xEE0000;
constexpr int GV_BLINK_STEPS = 5;

// Mark styles of the draw mark.
constexpr int GV_DRAWMARK_NONE = 0;
constexpr int GV_DRAWMARK_BOTTOM = 2;  // any other non-zero style aligns to the top

// The small extra text drawn beside a cell's text; copied by value.
struct QV_CONTROLS_API _GV_DRAWMARK_ITEM {
    int nMarkStyle = GV_DRAWMARK_NONE;
    COLORREF crMark = CLR_DEFAULT;  // CLR_DEFAULT: the drawing cell's default mark colour
    std::string strMark;
};

class QV_CONTROLS_API CGridCellBase : public CObject {
    DECLARE_DYNAMIC(CGridCellBase)
public:
    CGridCellBase();
    ~CGridCellBase() override;

    // Setters.
    virtual void SetText(const char* text) = 0;
    virtual void SetBlinkStep(int step) = 0;
    // Starts a blink (bit 0x100, step 5) and stores the text; with only_if_changed, an equal
    // text changes nothing.
    virtual void SetBlinkText(const char* text, bool only_if_changed) = 0;
    virtual void SetImage(int image) = 0;
    virtual void SetData(LPARAM data) = 0;
    virtual void SetState(DWORD state) { m_nState = state; }
    virtual void SetFormat(DWORD format) = 0;
    virtual void SetTextClr(COLORREF color) = 0;
    virtual void SetBackClr(COLORREF color) = 0;
    virtual void SetFont(const LOGFONT* font) = 0;
    virtual void SetMargin(UINT margin) = 0;
    virtual void SetGrid(CGridCtrl* grid) = 0;
    virtual void SetCoords(int row, int col) {
        (void)row;
        (void)col;
    }
    virtual void SetDrawMarkItem(const _GV_DRAWMARK_ITEM& mark);
    virtual void SetTipText(const char* text);
    virtual void SetTipTitle(const char* title);

    // Getters.
    virtual const char* GetText() const = 0;  // never null
    virtual int GetBlinkStep() const = 0;
    // A plain cell's tip is its text, whatever SetTipText stored; themed cells answer the tip.
    virtual const char* GetTipText() const { return GetText(); }
    virtual const char* GetTipTitle() const { return GetText(); }
    virtual int GetImage() const = 0;
    virtual LPARAM GetData() const = 0;
    virtual DWORD GetState() const { return m_nState; }
    virtual DWORD GetFormat() const = 0;
    virtual COLORREF GetTextClr() const = 0;
    virtual COLORREF GetBackClr() const = 0;
    virtual LOGFONT* GetFont() const = 0;
    // Valid until the cell's font changes; select it at once, do not keep it.
    virtual CFont* GetFontObject() const = 0;
    virtual CGridCtrl* GetGrid() const = 0;
    virtual CWnd* GetEditWnd() const = 0;
    virtual UINT GetMargin() const = 0;
    virtual const _GV_DRAWMARK_ITEM& GetDrawMarkItem() const { return m_drawMark; }
    // The mark font: the cell's font at two thirds of its height in "Tahoma", at least 12 pixels.
    virtual BOOL InitDrawMarkFont(CFont& font) const;
    virtual CGridCellBase* GetDefaultCell() const;

    virtual BOOL IsDefaultFont() const = 0;
    virtual BOOL IsEditing() const = 0;
    virtual BOOL IsFocused() const { return (GetState() & GVIS_FOCUSED) != 0; }
    virtual BOOL IsFixed() const { return (GetState() & GVIS_FIXED) != 0; }
    virtual BOOL IsFixedCol() const { return (GetState() & GVIS_FIXEDCOL) != 0; }
    virtual BOOL IsFixedRow() const { return (GetState() & GVIS_FIXEDROW) != 0; }
    virtual BOOL IsSelected() const { return (GetState() & GVIS_SELECTED) != 0; }
    virtual BOOL IsReadOnly() const { return (GetState() & GVIS_READONLY) != 0; }
    virtual BOOL IsModified() const { return (GetState() & GVIS_MODIFIED) != 0; }
    virtual BOOL IsDropHighlighted() const { return (GetState() & GVIS_DROPHILITED) != 0; }

    // Copies every value of the source through the virtual setters and getters.
    virtual CGridCellBase& operator=(const CGridCellBase& source);
    virtual void Reset();

    // Drawing, measuring and printing.
    virtual BOOL Draw(CDC* dc, int row, int col, CRect rect, BOOL erase_background = TRUE);
    virtual BOOL GetTextRect(RECT* rect);
    virtual BOOL GetTipTextRect(RECT* rect) { return GetTextRect(rect); }
    virtual CSize GetTextExtent(const char* text, CDC* dc = nullptr);
    virtual CSize GetCellExtent(CDC* dc);
    virtual CSize GetDrawMarkTextExtent(CDC* dc);

    // Editing.
    virtual BOOL Edit(int row, int col, CRect rect, CPoint point, UINT control_id, UINT first_char);
    virtual BOOL ValidateEdit(const char* text);
    virtual void EndEdit() {}

    virtual BOOL PrintCell(CDC* dc, int row, int col, CRect rect);

    // The grid's calls on events; points are relative to the cell.
    virtual void OnEndEdit() {}
    virtual void OnMouseEnter() {}
    virtual void OnMouseOver() {}
    virtual void OnMouseLeave() {}
    virtual void OnClick(CPoint point) { (void)point; }
    virtual void OnClickDown(CPoint point) { (void)point; }
    virtual void OnRClick(CPoint point) { (void)point; }
    virtual void OnDblClick(CPoint point) { (void)point; }
    virtual BOOL OnSetCursor();

    float GetCompareFloat() const { return m_fCompare; }
    void SetCompareFloat(float value) { m_fCompare = value; }
    // Through the grid's notification sender, the two extra ints 0; 0 without a grid.
    LRESULT SendMessageToParent(int row, int col, int code);

    // The colour of fade step `step` of `steps` from `from` to `to`.
    static void GetSmoothColor(COLORREF from, COLORREF to, int step, int steps, COLORREF& out);
    // The blink fill of a cell whose background is `back` at `step`.
    static COLORREF GetBlinkColor(COLORREF back, int step);

    // One font object per distinct LOGFONT, kept for the process's life (UI thread): cells
    // select it and never free it, so a font still selected into a DC is never deleted.
    static CFont* FontObjectFor(const LOGFONT& font);

    CGridCellBase(const CGridCellBase&) = delete;

protected:
    // Fills the background and sets the text colour for the cell's selection, focus and blink
    // states (drawing steps 1 to 4); FALSE without a default cell.
    BOOL DrawBackground(CDC* dc, const CRect& rect, BOOL erase_background, COLORREF& text_color);
    void DrawFixedEdge(CDC* dc, CRect& rect, int row, int col);
    // The steps every cell's drawing opens with: background and text colour, fixed edge, font, and
    // the image at the top left; narrows rect past the margin. The caller keeps the DC saved.
    BOOL DrawOpening(CDC* dc, int row, int col, CRect& rect, BOOL erase_background, COLORREF& text_color);
    void DrawSortMark(CDC* dc, CRect& rect, int col);
    // The text measured on `dc` in the cell's font, margins and escapement included.
    CSize MeasureTextExtent(const char* text, CDC* dc);

    DWORD m_nState = 0;
    int m_nBlinkStep = 0;
    float m_fCompare = FLT_MAX;
    _GV_DRAWMARK_ITEM m_drawMark;
    std::string m_strTipText;
    std::string m_strTipTitle;
};
