// CQVBoard: the quote list view. The symbols of a market section or block in the quote sheet,
// with a column set per list, values read from the quote memory and kept current by the data
// events, coloured by comparison and sortable by any column, re-sorted while the market is open.
// Only the fully visible rows are subscribed. UI thread only (window messages, timers and the
// data events the main frame's pump dispatches).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board_export.h"
#include "board/quote_colouring.h"
#include "board/quote_sheet_wnd.h"
#include "clientdata/session/qv_session.h"
#include "include/qv_block_info.h"
#include "pane/base_view.h"

class CQVDynCmdMan;
class CUpdateMarketStatusEvent;

class QV_BOARD_API CQVBoard : public CQVBaseView, public CQVSession {
    DECLARE_DYNCREATE(CQVBoard)
public:
    static constexpr UINT kSheetId = 256;
    static constexpr UINT_PTR kScrollTimer = 1;  // the deferred refresh after a vertical scroll
    static constexpr UINT_PTR kSortTimer = 3;    // the periodic re-sort while the market is open
    static constexpr UINT_PTR kHighlightTimer = 4;  // clears stale highlights while any row is lit
    static constexpr UINT kHighlightCheckMs = 200;
    static constexpr UINT kScrollDelayMs = 100;
    static constexpr UINT kSortPeriodMs = 15000;
    static constexpr uint32_t kHighlightMs = 1000;
    // Posted to itself once its window is made: a board that no one has given a list by then
    // (a layout opened without a market, a cell the user set) shows one of its own.
    static constexpr UINT kOwnListMessage = WM_APP + 0x42;

    CQVBoard();
    ~CQVBoard() override;

    void SetCaption(const std::string& caption) override;
    void ShowView(bool show) override;
    void ChangeSymbol(const CView* sender, const CSymbolInfo& symbol) override;
    void ChangeParam(const CView* sender, const CQVParamSet& params) override;
    void RecalcClient() override;
    void OnInitialUpdate() override;
    void OnActivateView(BOOL activate, CView* activated, CView* deactivated) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    void vRecvNewMarketStatus(const CSymbolInfo& symbol, const CMarketStatus& status) override;
    void vRecvMarketStatusRecovery(const CSymbolInfo& symbol, const CMarketStatus& status) override;
    void vRecvUpdateMarketStatus(const CUpdateMarketStatusEvent& event) override;
    void vRecvNewMemory(const CSymbolInfo& symbol, const qvb::recordset& record) override;
    void vRecvMemoryRecovery(const CSymbolInfo& symbol) override;
    void vRecvMultiMemoryRecovery(const std::vector<CSymbolInfo>& symbols, const qvb::recordset& records) override;
    void vRecvNewSignal(const CSymbolInfo& symbol, const qvb::recordset& records) override;
    void vRecvSignalRecovery(const CSymbolInfo& symbol, const qvb::xdate& date, const qvb::recordset& records) override;

    int OnCreate(CREATESTRUCT* cs) override;
    void OnDestroy() override;
    void OnTimer(UINT_PTR id) override;
    void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;

    // State the tests and the board's menus read.
    CQVQuoteSheetWnd& Sheet() { return m_sheet; }
    const std::vector<uint16_t>& RequestItems() const { return m_vecRequestItems; }
    const std::vector<int>& VisibleRows() const { return m_vecVisibleRows; }
    uint16_t SortItem() const { return m_nSortItem; }
    int SortDirection() const { return m_nSortDirection; }
    bool IsSortActive() const { return m_bSortActive; }
    bool IsUserBlock() const { return m_bUserBlock; }
    const CBlockInfo& CurrentBlock() const { return m_curBlock; }
    // The symbol of a row: its market and the text of item 1018; false without a code.
    bool RowSymbol(int row, CSymbolInfo& out) const;

    // The row menu of `row` and the header menu of `column`, tracked at `point` (sheet client
    // coordinates); true when a command ran.
    bool TrackRowMenu(int row, POINT point);
    bool TrackHeaderMenu(int column, POINT point);
    // Rewrites the current user block in row order after a row was dragged; true when written.
    bool WriteBlockOrder();
    // The Delete key in a user block: the first selected row leaves the block and the sheet.
    bool DeleteSelectedMember();
    // The shipped column set of the caption ("指数" or not), the rows kept.
    void RestoreDefaultColumns();

protected:
    void OnDraw(CDC* dc) override;
    LRESULT OnScrollBarCtrl(WPARAM wparam, LPARAM lparam);
    LRESULT OnOwnList(WPARAM wparam, LPARAM lparam);
    // For the views that fill the board from another source (the rank view).
    void BuildColumnSet(const std::string& caption);
    void FillRows(const std::vector<CSymbolInfo>& symbols, const std::vector<std::string>& names);
    void RefreshVisibleRows();

    // Views that fill the board from another source clear it: they never choose a section.
    bool m_bOwnList = true;

private:
    void ResetView(bool keep_rows = false);
    void AppendColumns(const std::string& set);
    void ShowBlock(const CBlockInfo& block);
    void RemoveRow(int row);
    void RunRowCommand(int row, const CSymbolInfo& symbol, int command, const CQVDynCmdMan& commands);
    void RunHeaderCommand(int column, int command, const CQVDynCmdMan& commands);
    void AddSignalRecords(const CSymbolInfo& signal, const qvb::recordset& records, bool rebuild);
    std::string ColumnSetOf(const std::string& caption) const;
    void SaveColumnWidths() const;
    void RebuildRequestItems();
    void SubscribeVisibleRows();
    void ReadRows(const std::vector<CSymbolInfo>& symbols, const std::vector<uint16_t>& items, bool request);
    void ReadVisibleRows(bool request);
    void StoreRecords(const std::vector<CSymbolInfo>& symbols, const qvb::recordset& records,
                      bool* highlight = nullptr);
    void StoreRecord(CQVSQuoteItem& row, const CSymbolInfo& symbol, const qvb::recordset& records, int index,
                     bool* highlight);
    void ColourRow(CQVSQuoteItem& row, const CSymbolInfo& symbol);
    void ColourName(CQVSQuoteItem& row, const CSymbolInfo& symbol);
    void ColourVisibleRows();
    // Clears the lights of visible rows older than kHighlightMs; whether a visible row is still lit.
    bool ClearStaleHighlights();
    void FillFromSection(uint8_t market, uint8_t section);
    void FillFromBlock(const CBlockInfo& block);
    void SelectSymbolRow(const CSymbolInfo& symbol, bool wanted);
    void ApplySortRequest(int request);
    void OnHeaderClick(int column);
    void StartSort();
    void SortStep();
    void FullSort();
    void PartialSort();
    void FinishSort();
    void StopSortCycle();
    void SetRowDragging(bool on) { m_sheet.SupportTrackItem(on ? TRUE : FALSE); }

    CQVQuoteSheetWnd m_sheet;
    tagQuoteTheme m_theme;
    CQVItemAttrCache m_attrs;
    std::vector<uint16_t> m_vecRequestItems;
    std::vector<int> m_vecVisibleRows;
    CBlockInfo m_curBlock;
    bool m_bUserBlock = false;
    uint16_t m_nSortItem = 0;
    int m_nSortDirection = 0;  // 0 none, 1 ascending, 2 descending
    bool m_bSortActive = false;
    bool m_bWholeList = false;
    bool m_bScrollPending = false;
    bool m_bScrollTimer = false;
    bool m_bSortTimer = false;
    bool m_bHighlightTimer = false;
    bool m_bJoined = false;  // in the observer registry
    bool m_bHasList = false;

    DECLARE_MESSAGE_MAP()
};

// The board library's views by class name, as the view manager finds them.
extern "C" QV_BOARD_API CQVBaseView* GetBaseViewPointer(const std::string& className);
