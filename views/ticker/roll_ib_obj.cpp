// The rolling headlines of the information bar.
#include "views/ticker/roll_ib_obj.h"

#include <cstdlib>

#include "base/item_rw.h"
#include "base/recordset.h"
#include "controls/layout/roll_subtitles.h"
#include "feed/session/messages/data_events.h"
#include "news/news_api.h"
#include "platform/controls/dialog.h"
#include "util/settings_functions.h"
#include "views/browser/web_address.h"
#include "views/browser/web_dialog.h"
#include "views/ticker/info_status_bar.h"

// Keeps a roll window filled with one date's headlines and opens the story of a clicked one.
// Market status and headline events lead to Reload, which rebuilds the window's items together
// with m_entries and m_shown, all in the same order. A click comes back through OnRollClick as an
// index into m_entries. A story not yet here is remembered in m_pending until vRecvStoryRecovery
// reports it.
IMPLEMENT_DYNAMIC(CQVRollIBObj, CQVBaseWndIBObj)

namespace {

constexpr UINT kRollId = 1;
constexpr uint16_t kNewsSequence = 2, kNewsTime = 3, kNewsCategory = 4, kNewsText = 8;
constexpr COLORREF kHeadlineColour = RGB(255, 201, 14), kHeadlineHotColour = RGB(255, 0, 0);

// Gives back the caller's default when the record set lacks the field or the record has no bytes
// for it.
template <class T>
T ReadNewsItem(const qvb::recordset& set, int record, uint16_t item, T value) {
    const qvb::fieldinfo* field = set.get_fieldinfobyitem(item);
    const uint8_t* bytes = field ? set.get_fieldbyitem(record, item) : nullptr;
    if (bytes)
        CItemReader(bytes, field->type, field->length, 0).Read(value);
    return value;
}

}  // namespace

CQVRollIBObj::CQVRollIBObj(CQVInfoStatusBar* bar, CQVAttrTreeNode* node, CQVTickerSptGrid* cell)
    : CQVBaseWndIBObj(bar, node, cell) {
    auto roll = std::make_unique<CSRollSubtitlesWnd>(this);
    roll->m_pfnClick = &CQVRollIBObj::OnRollClick;
    roll->SetBkColor(bar ? bar->BkColor() : 0);
    if (CFont* font = QV_GetSysFont(""))
        roll->SetFont(font);
    // Without a bar window the roll object is still made and kept, only its window is not created,
    // so Roll() has an object to return either way.
    if (bar && bar->GetSafeHwnd())
        roll->Create(WS_CHILD | WS_VISIBLE, WindowRect(), bar, kRollId);
    m_pWindow = std::move(roll);
}

CQVRollIBObj::~CQVRollIBObj() {
    DelClientData(this);
}

CSRollSubtitlesWnd* CQVRollIBObj::Roll() const {
    // The cast is unchecked: it holds because the constructor puts nothing but a
    // CSRollSubtitlesWnd into m_pWindow.
    return static_cast<CSRollSubtitlesWnd*>(m_pWindow.get());
}

// The node's "L" and "R" are margins in pixels: an inner rectangle from 200 to 600 with L 10 and R
// 20 gives 210 to 580.
CRect CQVRollIBObj::WindowRect() const {
    CRect rect = InnerRect();
    rect.left += QVS_GetIntAttr(m_pNode, "L", 0);
    rect.right -= QVS_GetIntAttr(m_pNode, "R", 0);
    return rect;
}

void CQVRollIBObj::vRecvMarketStatusRecovery(const CSymbolInfo&, const CMarketStatus& status) {
    Reload(status.market_date);
}

void CQVRollIBObj::vRecvUpdateMarketStatus(const CUpdateMarketStatusEvent& event) {
    Reload(event.market_date);
}

void CQVRollIBObj::vRecvNewHeadLine(const unsigned char&, const qvb::xdate& date, const unsigned short&,
                                    const unsigned short&, const CSymbolInfo& symbol) {
    // Service 0 with an empty symbol id marks a headline that belongs to no symbol; headlines of a
    // symbol do not touch the list.
    if (symbol.service_id == 0 && symbol.symbol_id.empty())
        Reload(date);
}

void CQVRollIBObj::vRecvHeadLineRecovery(const unsigned char&, const qvb::xdate& date, const unsigned short&,
                                         const unsigned short&, const CSymbolInfo& symbol) {
    if (symbol.service_id == 0 && symbol.symbol_id.empty())
        Reload(date);
}

void CQVRollIBObj::Reload(const qvb::xdate& d) {
    // Only an older date is turned away. The same date must pass, since new headlines of the
    // listed day arrive with it.
    if (m_date > d)
        return;
    m_date = d;
    CSRollSubtitlesWnd* roll = Roll();
    roll->Stop();
    roll->ClearAllItems();
    m_entries.clear();
    m_shown.clear();
    std::vector<unsigned char> services;
    NEWSAPI_bGetAllServiceID(services);
    for (unsigned char service : services) {
        std::vector<std::string> ids, names;
        NEWSAPI_GetNewsCatId(ids, names, service);
        qvb::recordset records;
        if (!NEWSAPI_bGetHeadline(records, service, 0, m_date, true) || !records.checkvalid())
            continue;
        for (unsigned r = 0; r < records.get_reccount(); ++r) {
            const int i = static_cast<int>(r);
            RollEntry entry;
            entry.service = service;
            entry.date = m_date;
            entry.number = ReadNewsItem<uint32_t>(records, i, kNewsSequence, 0);
            entry.category = static_cast<uint16_t>(ReadNewsItem<uint32_t>(records, i, kNewsCategory, 0));
            entry.time = qvb::xtime(ReadNewsItem<uint32_t>(records, i, kNewsTime, 0));
            entry.text = ReadNewsItem<std::string>(records, i, kNewsText, {});
            std::string shown = entry.text;
            // The category ids are texts, so they are compared as numbers. The first match puts
            // its name in front of the shown text, while entry.text stays as received; without a
            // match the headline is shown bare.
            for (size_t c = 0; c < ids.size() && c < names.size(); ++c) {
                if (std::atoi(ids[c].c_str()) == entry.category) {
                    shown = "【" + names[c] + "】" + entry.text;
                    break;
                }
            }
            auto* item = new CSTextSubtitlesItem();
            item->SetString(shown, kHeadlineColour, kHeadlineHotColour);
            // The id is taken before the entry is appended, so it equals the entry's index: the
            // first item gets 0, the second 1.
            item->SetItemID(static_cast<int>(m_entries.size()));
            roll->AddItem(item);
            m_entries.push_back(std::move(entry));
            m_shown.push_back(std::move(shown));
        }
    }
    roll->Start();
}

std::vector<std::string> CQVRollIBObj::ShownTexts() const {
    return m_shown;
}

void CQVRollIBObj::OnRollClick(int index, CObject* user) {
    // The callback is static and gets its object as a CObject; a null or an object of another
    // class is ignored.
    if (auto* self = dynamic_cast<CQVRollIBObj*>(user))
        self->OpenStory(index);
}

void CQVRollIBObj::OpenStory(int i) {
    // The index comes from the roll window, so it is checked against the present list.
    if (i < 0 || static_cast<size_t>(i) >= m_entries.size())
        return;
    const RollEntry& e = m_entries[static_cast<size_t>(i)];
    std::string text;
    if (NEWSAPI_bGetNewsStory(text, e.service, e.date, e.number, true)) {
        ShowStory(text);
        return;
    }
    // Stored as a copy, so a Reload that clears m_entries does not disturb the wait. There is one
    // slot: a later click on another missing story replaces this one.
    m_pending = e;
    m_bPending = true;
}

void CQVRollIBObj::vRecvStoryRecovery(const unsigned char& service, const qvb::xdate& date, unsigned sequence) {
    // Service, date and sequence must all match, as stories that others asked for may be reported
    // here too.
    if (!m_bPending || service != m_pending.service || date != m_pending.date || sequence != m_pending.number)
        return;
    std::string text;
    if (NEWSAPI_bGetNewsStory(text, service, date, sequence, false)) {
        // Cleared before showing, because the message box runs its own message loop and a repeated
        // report arriving meanwhile would open the story again. When the read fails the wait goes
        // on.
        m_bPending = false;
        ShowStory(text);
    }
}

void CQVRollIBObj::ShowStory(const std::string& text) {
    // A story is the news server's text: its address never gets the user's logon.
    if (text.rfind("http://", 0) == 0) {
        QV_ShowWebDialog(nullptr, qvweb::ServerAddress(text), 0, "", 800, 600);
        return;
    }
    // Any text that does not begin with that prefix is shown as it is, even if an address stands
    // further inside.
    AfxMessageBox(text.c_str(), MB_OK);
}
