// CQVRollIBObj: the information bar's rolling headlines. It lists the day's headlines of every news
// service that belong to no symbol in a roll window, reloads on a new market date and on new
// headlines, and opens a clicked headline's story (at once, or when the story arrives). UI thread
// of the bar.
#pragma once

#include <string>
#include <vector>

#include "base/xdate.h"
#include "views/ticker/base_ib_obj.h"

class CSRollSubtitlesWnd;

class QV_TICKER_API CQVRollIBObj : public CQVBaseWndIBObj {
    DECLARE_DYNAMIC(CQVRollIBObj)
public:
    struct RollEntry {
        uint8_t service = 0;
        qvb::xdate date;
        qvb::xtime time;
        uint32_t number = 0;
        uint16_t category = 0;
        std::string text;
    };

    CQVRollIBObj(CQVInfoStatusBar* bar, CQVAttrTreeNode* node, CQVTickerSptGrid* cell);
    ~CQVRollIBObj() override;

    void vRecvMarketStatusRecovery(const CSymbolInfo& symbol, const CMarketStatus& status) override;
    void vRecvUpdateMarketStatus(const CUpdateMarketStatusEvent& event) override;
    void vRecvNewHeadLine(const unsigned char& service, const qvb::xdate& date, const unsigned short& category,
                          const unsigned short& business, const CSymbolInfo& symbol) override;
    void vRecvHeadLineRecovery(const unsigned char& service, const qvb::xdate& date, const unsigned short& category,
                               const unsigned short& business, const CSymbolInfo& symbol) override;
    void vRecvStoryRecovery(const unsigned char& service, const qvb::xdate& date, unsigned sequence) override;

    // Lists the headlines of date d again; an earlier date than the listed one changes nothing.
    void Reload(const qvb::xdate& d);
    // The story of entry i, shown now when it is here, else when it arrives.
    void OpenStory(int i);

    const std::vector<RollEntry>& Entries() const { return m_entries; }
    const qvb::xdate& Date() const { return m_date; }
    CSRollSubtitlesWnd* Roll() const;
    // The texts the roll shows, in order.
    std::vector<std::string> ShownTexts() const;

protected:
    CRect WindowRect() const override;
    void ShowStory(const std::string& text);

    static void OnRollClick(int index, CObject* user);

    qvb::xdate m_date;
    std::vector<RollEntry> m_entries;
    RollEntry m_pending;
    bool m_bPending = false;
    std::vector<std::string> m_shown;
};
