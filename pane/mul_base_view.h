// CQVMulBaseView: the base of the grid views that show one small chart per cell. It owns the
// grid (cells made through the view manager, laid out in rows and columns), the per-user symbol
// list that fills the cells, the caption's grid-size and period boxes, the study bar under the
// grid and the keyboard wizard for an empty cell. Derived views decide what a cell holds in
// InitView. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "base/symbol_info.h"
#include "pane/base_view.h"
#include "pane/pane_export.h"

// The grid's pure parts: cell rectangles and the saved symbol list, callable without a window.
namespace mulgrid {

constexpr int kStudyBarHeight = 21;  // as high as the caption
// The period boxes' labels and the cycle key each sends (the first, "分时", sends none).
struct PeriodBox {
    const char* label;
    int width;
    int cycle;
};
QV_PANE_API const std::vector<PeriodBox>& PeriodBoxes();
// The grid-size boxes' labels and the rows and columns each sets.
struct SizeBox {
    const char* label;
    int rows;
    int columns;
};
QV_PANE_API const std::vector<SizeBox>& SizeBoxes();

// The study bar (the strip at client's bottom) and client less that strip.
QV_PANE_API CRect StudyBarRect(const CRect& client);
// Cells of a columns x rows grid over area, row by row; the last row and column take the rest.
QV_PANE_API std::vector<CRect> CellRects(const CRect& area, int columns, int rows);
// The "SYMBOL_LIST" text as one entry per piece; a malformed piece, or a service outside 1 to
// 255, gives an empty symbol.
QV_PANE_API std::vector<CSymbolInfo> ParseSymbolList(const std::string& text);
// One piece per cell: "%d:%s" for a cell showing a symbol, "0:0" for an empty one.
QV_PANE_API std::string FormatSymbolList(const std::vector<const CSymbolInfo*>& shown);

}  // namespace mulgrid

class QV_PANE_API CQVMulBaseView : public CQVBaseView {
    DECLARE_DYNCREATE(CQVMulBaseView)
public:
    static constexpr UINT_PTR kHoverTimer = 1;
    static constexpr UINT kHoverDelay = 100;
    static constexpr int kMaxStudyBoxes = 20;

    // One cell: its view (borrowed from the view manager, null when none was made), symbol,
    // rectangle in the grid's client coordinates and whether it shows its symbol.
    class QV_PANE_API _CViewGrid {
    public:
        _CViewGrid() = default;
        _CViewGrid(const _CViewGrid&) = default;
        _CViewGrid& operator=(const _CViewGrid&) = default;
        virtual ~_CViewGrid() = default;

        void SetView(CQVBaseView* view) { m_pView = view; }
        CQVBaseView* GetView() const { return m_pView; }
        const CSymbolInfo& GetSymbolInfo() const { return m_symbol; }
        const CRect& GetRect() const { return m_rect; }
        int IsActive() const { return m_active; }
        // The view moves to rect less a 1-pixel rim, which stays the grid's for its lines.
        void SetRect(const CRect& rect, HDWP* deferred = nullptr);
        void SetSymbolInfo(const CSymbolInfo& symbol);
        void SetActive(int active);

    private:
        CQVBaseView* m_pView = nullptr;
        CSymbolInfo m_symbol{0, ""};
        CRect m_rect;
        int m_active = 0;
    };

    CQVMulBaseView();
    ~CQVMulBaseView() override;

    virtual void InitGrid(int columns, int rows);
    virtual CQVBaseView* InitView(int column, int row);
    virtual void ToPage(int page);
    // A null dc invalidates what would be painted.
    virtual void Draw(CDC* dc);

    void InitialViewInfo(const tagViewInfo& info) override;
    void ShowView(bool show) override;
    void ChangeSymbol(const CView* sender, const CSymbolInfo& symbol) override;
    void DrawCaption(CDC* dc) override;
    void RecalcClient() override;

    void GetSymbolList();
    void SaveSymbolList();

    int OnCreate(CREATESTRUCT* cs) override;
    void OnDestroy() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnTimer(UINT_PTR id) override;
    LRESULT OnChangeSymbolMsg(WPARAM wparam, LPARAM lparam);
    // The wizard's other records (layout, parameters, view changes): freed, nothing else.
    LRESULT OnUnusedRecordMsg(WPARAM wparam, LPARAM lparam);

    // What the tests and derived views read.
    int GetColumns() const { return m_nColumns; }
    int GetRows() const { return m_nRows; }
    int GetPage() const { return m_nPage; }
    int GetClickedCell() const { return m_nClickedCell; }
    const std::vector<_CViewGrid>& Cells() const { return m_cells; }
    const std::vector<CSymbolInfo>& SymbolList() const { return m_symbolList; }
    const CRect& StudyBar() const { return m_rcStudyBar; }
    const std::vector<CRect>& SizeBoxRects() const { return m_sizeBoxes; }
    const std::vector<CRect>& PeriodBoxRects() const { return m_periodBoxes; }
    const std::vector<CRect>& StudyBoxRects() const { return m_studyBoxes; }
    const std::vector<std::string>& StudyNames() const { return m_studyNames; }

protected:
    void OnDraw(CDC* dc) override;
    // The parent frame, or null: without one the grid acts as if no view were active.
    CFrameWnd* ParentFrame() const;
    // Boxes the caption and study bar offer, from the caption and bar rectangles.
    void LayoutBoxes(CDC* dc);
    void DrawGrid(CDC& dc);
    void InvalidateGrid();
    bool OnCaptionClick(CPoint point);
    bool OnStudyBarClick(CPoint point);
    void OnEmptyCellClick(CPoint point);

    int m_nColumns = 0;
    int m_nRows = 0;
    std::vector<_CViewGrid> m_cells;
    std::vector<CSymbolInfo> m_symbolList;
    int m_nPage = 0;
    int m_nClickedCell = -1;
    CRect m_rcStudyBar;
    std::vector<CRect> m_sizeBoxes;
    std::vector<CRect> m_periodBoxes;
    std::vector<CRect> m_studyBoxes;
    std::vector<std::string> m_studyNames;

    DECLARE_MESSAGE_MAP()
};
