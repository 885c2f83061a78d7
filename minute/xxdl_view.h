// CXXDLView: the headlines of one symbol on its market date, newest first; a double click, or
// Enter on the chosen row, opens the story (a web dialog for a web address, else a message box),
// at once when it is local or when it arrives. The caption names the symbol beside a close button
// that removes the view from its layout. UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/market_status.h"
#include "base/xdate.h"
#include "clientdata/session/qv_session.h"
#include "minute/minute_export.h"
#include "minute/tv_data.h"
#include "pane/base_view.h"

class CColorListBox;
class CSkinButton;

using XXDLEntry = TVHeadlineMark;

class QV_MINUTE_API CXXDLView : public CQVBaseView, public CQVSession {
    DECLARE_DYNCREATE(CXXDLView)
public:
    static constexpr UINT kListId = 12345;
    static constexpr UINT kCloseId = 12346;
    static constexpr COLORREF kItemColour = RGB(255, 201, 14);

    CXXDLView();
    ~CXXDLView() override;

    BOOL PreTranslateMessage(MSG* msg) override;
    void OnInitialUpdate() override;
    void ChangeSymbol(const CView* sender, const CSymbolInfo& symbol) override;

    void vRecvNewMarketStatus(const CSymbolInfo& symbol, const CMarketStatus& status) override;
    void vRecvNewHeadLine(const unsigned char& service, const qvb::xdate& date, const unsigned short& category,
                          const unsigned short& count, const CSymbolInfo& symbol) override;
    void vRecvHeadLineRecovery(const unsigned char& service, const qvb::xdate& date, const unsigned short& category,
                               const unsigned short& count, const CSymbolInfo& symbol) override;
    void vRecvStoryRecovery(const unsigned char& service, const qvb::xdate& date, unsigned number) override;

    void OnSize(UINT type, int cx, int cy) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

    void Reload();
    // The story of the selected row.
    void OpenStory();

    // What the tests read.
    const std::vector<XXDLEntry>& Entries() const { return entries; }
    CColorListBox* List() const { return list.get(); }
    CSkinButton* CloseButton() const { return closeButton.get(); }
    unsigned PendingId() const { return pendingId; }
    const CMarketStatus& MarketStatus() const { return marketStatus; }
    const CSymbolInfo& Symbol() const { return symbol; }

protected:
    void OnDraw(CDC* dc) override;

private:
    void ShowStory(const std::string& text);

    unsigned pendingId = 0;
    qvb::xtime pendingTime;
    std::string pendingTitle;
    CSymbolInfo symbol{0, ""};
    std::unique_ptr<CColorListBox> list;
    std::unique_ptr<CSkinButton> closeButton;
    CMarketStatus marketStatus;
    std::vector<XXDLEntry> entries;
    HBRUSH listBrush = nullptr;  // the list's background, owned
};
