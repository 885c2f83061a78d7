// CQVTradeMentView: the per-symbol quote panel: a stack of drawing objects described by settings
// (root by the kind of symbol, key by the panel's class name), with an optional bar of page tabs
// that switches between sets of objects. UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pane/base_view.h"
#include "views/tape/base_td_obj.h"
#include "views/tape/page_tab_chart.h"
#include "views/tape/tape_export.h"

class QV_TAPE_API CQVTradeMentView : public CQVBaseView {
    DECLARE_DYNCREATE(CQVTradeMentView)
public:
    CQVTradeMentView();
    ~CQVTradeMentView() override;

    void ChangeSymbol(const CView* sender, const CSymbolInfo& symbol) override;
    void ChangeParam(const CView* sender, const CQVParamSet& params) override;
    void OnInitialUpdate() override;
    void RecalcLayout() override;
    void RecalcClient() override;

    // The settings root of a symbol: "TradeViewIndex", "TradeViewMeta" or "TradeViewStock".
    static std::string RootOf(const CSymbolInfo& symbol);

    // Drawn at the top of a panel that has nothing to show (no symbol yet, or no configuration).
    static constexpr const char* kEmptyText = "暂无数据";
    static COLORREF EmptyTextColour();

    // State the tests read.
    const std::vector<std::unique_ptr<CQVBaseTdObj>>& Objects() const { return m_objects; }
    CQVPageTabChart* PagesBar() const { return m_pPagesBar.get(); }
    int CurrentPage() const { return m_nCurrentPage; }
    const std::string& Root() const { return m_strRoot; }

protected:
    void OnDraw(CDC* dc) override;
    void OnDestroy() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;

private:
    CQVAttrTreeNode* ConfigKey() const;
    void Rebuild();
    void LoadPagesBar();
    void BuildPage(int cmdId);
    std::unique_ptr<CQVBaseTdObj> MakeObject(CQVAttrTreeNode* key) const;

    std::vector<std::unique_ptr<CQVBaseTdObj>> m_objects;  // of the current page, top to bottom
    std::unique_ptr<CQVPageTabChart> m_pPagesBar;
    int m_nPagesBarHeight = 0;
    int m_nCurrentPage = 0;
    bool m_bPageBuilt = false;  // a rebuild builds even the page it is on
    CSymbolInfo m_symbol;
    std::string m_strRoot;
    uint32_t m_uiThread;
};
