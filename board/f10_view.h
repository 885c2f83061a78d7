// CQVF10View: the company information texts (topics) of the current symbol: two rows of topic
// tabs, a read-only text with a skinned scroll bar, and in the caption strip buttons to the
// previous and next symbol of the current list beside a red notice. Offline the texts come from
// the local files; online the index and then each topic's bytes are fetched by the view's worker
// and come back as WM_USER+100. UI thread only.
#pragma once

#include <memory>
#include <string>

#include "board/board_export.h"
#include "board/f10_fetcher.h"
#include "board/f10_topics.h"
#include "board/image_button.h"
#include "controls/grid/skin_scroll_bar.h"
#include "controls/layout/tabbed_panel.h"
#include "pane/base_view.h"
#include "platform/controls/rich_edit.h"

class QV_BOARD_API CQVF10View : public CQVBaseView {
    DECLARE_DYNCREATE(CQVF10View)
public:
    static constexpr UINT kUpperTabId = 256, kLowerTabId = 259, kTextId = 12345, kVertBarId = 59920,
                          kPrevButtonId = 10000, kNextButtonId = 10001;

    CQVF10View();
    ~CQVF10View() override;

    void ChangeSymbol(const CView* sender, const CSymbolInfo& symbol) override;
    void RecalcClient() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    void LoadTopicIndex(uint8_t service, const std::string& id);
    void LoadTopic(unsigned topic);
    void ShowTopicTabs(bool show);
    void ShowScrollBars(bool show);
    void LayoutControls();
    void ApplyTabStyle();
    // Takes one report of the worker's (or a test's) transfer.
    void OnDownloadAck(std::unique_ptr<tagF10DownloadAck> ack);

    // The caption's notice: "以下资料仅供参考", with the symbol id once one is set, and the
    // running transfer's progress.
    std::string NoticeText() const;

    // State the tests read.
    CSTabbedPanel* UpperTabs() const { return m_upper.get(); }
    CSTabbedPanel* LowerTabs() const { return m_lower.get(); }
    CRichEditCtrl& Text() { return m_text; }
    CSScrollBar& ScrollBar() { return m_vertBar; }
    CImageButton& PrevButton() { return m_prevButton; }
    CImageButton& NextButton() { return m_nextButton; }
    unsigned CurrentTopic() const { return m_currentTopic; }
    const CSymbolInfo& Symbol() const { return m_symbol; }
    uint32_t Round() const { return m_round; }
    bool TabsShown() const { return m_tabsShown; }
    bool ScrollBarShown() const { return m_scrollShown; }
    const tagF10Config& Config() const { return m_config; }

protected:
    void OnDraw(CDC* dc) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    int OnCreate(CREATESTRUCT* cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    // Current 1 to 3 while the market-data module is online.
    bool Downloading() const;
    // Queues a transfer of the current symbol's file: topic 0 is the whole index.
    void Fetch(uint16_t topic, int32_t offset, int32_t length, const char* server_ext, const char* local_ext);
    void ReplaceText(const std::string& text);
    void ShowTopicText(const std::string& text);
    void SetScrollRange();
    void SelectTopicTab(unsigned topic);
    void StepTopic(int by);
    void NameNeighbour(CImageButton& button, CSymbolInfo& neighbour, const CSymbolInfo& symbol, int next);
    std::unique_ptr<CSTabbedPanel> MakeTabRow(UINT id);
    void DropQueuedAcks();

    std::unique_ptr<CSTabbedPanel> m_upper, m_lower;
    CSScrollBar m_vertBar;
    CRichEditCtrl m_text;
    bool m_tabsShown = false;
    bool m_scrollShown = false;
    unsigned m_currentTopic = 0;
    CSymbolInfo m_symbol;
    std::string m_shown;
    tagF10Config m_config;
    CF10TopicCache m_cache;
    CImageButton m_prevButton, m_nextButton;
    CSymbolInfo m_prevSymbol, m_nextSymbol;

    // Transfers: the worker (made with the window), the round of requests of the current symbol
    // (reports of older rounds are dropped), whether a failure has already logged the client out
    // and on for this symbol, and the running transfer's progress (-1: none).
    std::unique_ptr<CF10Fetcher> m_fetcher;
    uint32_t m_round = 0;
    bool m_relogged = false;
    int m_progress = -1;
};
