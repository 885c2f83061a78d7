// CVornakTradeView: the picks of the server's quantitative strategies ("SIGNAL_VJTRADE" of
// markets 27 and 26) in four sheets: entered today, left today, held and closed, each row with
// its entry, strategy and running return. Eight boxes choose the strategies listed (the mask is
// kept in Guest.ini); two pairs of switch buttons choose the sheet shown in each half. A click on
// a row makes its symbol current and hands its strategy on; a double click also opens the layout
// "系统量化交易". UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "board/board_export.h"
#include "board/quote_colouring.h"
#include "board/trade_signal_lists.h"
#include "clientdata/session/qv_session.h"
#include "controls/grid/sheet_wnd.h"
#include "pane/base_view.h"

class QV_BOARD_API CVornakTradeView : public CQVBaseView, public CQVSession {
    DECLARE_DYNCREATE(CVornakTradeView)
public:
    static constexpr UINT kFirstSheetId = 513;  // 513 to 516, in the order of the lists
    static constexpr COLORREF kShownButton = RGB(211, 39, 39);
    static constexpr COLORREF kHiddenButton = RGB(130, 20, 20);
    static constexpr COLORREF kBackground = RGB(25, 25, 25);

    struct tagStrategyBox {
        RECT rect;
        int ticked;
        int kind;
    };

    CVornakTradeView();
    ~CVornakTradeView() override;

    void OnInitialUpdate() override;
    void vRecvNewMemory(const CSymbolInfo& symbol, const qvb::recordset& record) override;
    void vRecvMultiMemoryRecovery(const std::vector<CSymbolInfo>& symbols, const qvb::recordset& records) override;
    void vRecvNewTradeSignal(const CSymbolInfo& symbol, const std::vector<_tag_TradeSignal>& signals,
                             const std::vector<CSymbolInfo>& symbols) override;
    void vRecvTradeSignalRecovery(const CSymbolInfo& symbol, const std::vector<_tag_TradeSignal>& signals,
                                  const std::vector<CSymbolInfo>& symbols) override;

    // Places the signals in the lists, refills the sheets whose lists changed and subscribes the
    // listed symbols when any did.
    void Distribute(const std::vector<_tag_TradeSignal>& signals);

    // The date the picks are placed by; read from market 27 at the initial update.
    void SetMarketDate(uint32_t yyyymmdd) { m_marketDate = yyyymmdd; }

    // State the tests read.
    CSSheetWnd& Sheet(int list) { return m_sheets[static_cast<size_t>(list)]; }
    const CTradeSignalLists& Lists() const { return m_lists; }
    uint32_t Mask() const { return m_mask; }
    const std::array<tagStrategyBox, 8>& Boxes() const { return m_boxes; }
    uint32_t MarketDate() const { return m_marketDate; }

protected:
    void OnDraw(CDC* dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;

private:
    void CreateSheets();
    void Refill(int list);
    const std::string& DateText(uint32_t date);
    const std::string& EntryText(float price);
    void UpdateSymbolRows(const CSymbolInfo& symbol, double price, double change);
    void UpdateRows(int list, const CSymbolInfo& symbol, double price, double change);
    // The row's price, change and return cells; the caller redraws (a refill redraws the whole sheet).
    void UpdateRow(CSSheetWnd& sheet, int row, const _tag_TradeSignal& s, double price, double change);
    void StoreRecords(const std::vector<CSymbolInfo>& symbols, const qvb::recordset& records);
    // Whether the mask shows picks of the strategy; kinds past the mask's 32 bits never show.
    bool StrategyShown(int kind) const { return kind >= 0 && kind < 32 && ((m_mask >> kind) & 1u) != 0; }
    void OnRowClick(int list, int row, bool twice);
    bool HotAt(CPoint point) const;

    uint32_t m_marketDate = 0;
    std::array<CSSheetWnd, kTradeListCount> m_sheets;
    CTradeSignalLists m_lists;
    std::vector<CSymbolInfo> m_subscribed;  // the symbols registered with the market-data module
    std::array<tagStrategyBox, 8> m_boxes;
    uint32_t m_mask = 255;
    tagQuoteTheme m_theme;
    std::array<std::string, 256> m_strategyNames;  // by kind, read once
    std::map<CSymbolInfo, std::string> m_names;     // symbol names, read once (a name does not change)
    std::unordered_map<uint32_t, std::string> m_dateTexts;   // by date
    std::unordered_map<uint32_t, std::string> m_entryTexts;  // by the entry price's bits
    CBitmap m_background, m_ticked, m_unticked;     // loaded at the first drawing
};
