// A news service: market state, categories, headline lists, story marks and story files.
#include "news/internal/news_service.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "base/folders.h"
#include "base/framing.h"
#include "base/news_packet.h"
#include "news/internal/news_headlines.h"
#include "news/internal/news_log.h"
#include "news/news_bodies.h"
#include "platform/sys/path.h"
#include "platform/sys/profile.h"

namespace {

// Keeps the state of one news service: its market state and date, its categories, the open
// headline lists and the marks of stories already seen or requested. Lists are created when first
// opened and are found again by a text key, under which broadcasts and responses are merged or
// stored. Story texts live in files, and ReadStory asks the host for a story when its mark is new.
// m_lock guards the members that change, while file access and queueing take place outside it.
std::vector<std::string> split(const std::string& text, const char* separators) {
    std::vector<std::string> tokens;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find_first_of(separators, start);
        const size_t stop = end == std::string::npos ? text.size() : end;
        if (stop > start) {
            tokens.push_back(text.substr(start, stop - start));
        }
        start = stop + 1;
    }
    return tokens;
}

std::string read_profile(const char* section, const char* key, uint32_t size, const std::string& file) {
    std::string buffer(size, '\0');
    const uint32_t n = GetPrivateProfileString(section, key, "", buffer.data(), size, file.c_str());
    buffer.resize(n);
    return buffer;
}

}  // namespace

// Starts from the saved value, a state and a date separated by a comma. For service 0x1F the
// section is "001F", and "2,20240315" gives state 2 and that date. Without a comma the state keeps
// its default and the date is today's.
CQVNewsService::CQVNewsService(uint8_t service_id, CNewsHost& host) : m_service_id(service_id), m_host(host) {
    const std::string file = qvCombinePath(qvGetDatPath(0), "MarketStatus.ini");
    const std::string value = read_profile(NewsFormat("%04X", service_id).c_str(), "Empty", 256, file);
    m_market_date = qvb::xdate::get_currdate();
    const size_t comma = value.find(',');
    if (comma != std::string::npos) {
        m_market_state = static_cast<uint8_t>(std::strtol(value.c_str(), nullptr, 10));
        const unsigned long date = std::strtoul(value.c_str() + comma + 1, nullptr, 10);
        // A date that is missing, not later than 19700101 or too large for 32 bits leaves today's
        // date in place, but the state read above is kept.
        if (date > 19700101 && date <= 0xFFFFFFFFul) {
            m_market_date = qvb::xdate(static_cast<uint32_t>(date));
        }
    }
}

CQVNewsService::~CQVNewsService() = default;

uint8_t CQVNewsService::GetMarketState() const {
    qvb::ScopedLock hold(m_lock);
    return m_market_state;
}

qvb::xdate CQVNewsService::GetMarketDate() const {
    qvb::ScopedLock hold(m_lock);
    return m_market_date;
}

// Reloads the categories and drops the open lists, which may belong to old ones; story marks stay.
// Service 0x1F reads "001F/NEWS_1F" in the system folder.
bool CQVNewsService::ReadCategoryConfig() {
    DropLists();
    const std::string file =
        qvCombinePath(qvGetSysPath(0), NewsFormat("%04X/NEWS_%02X", m_service_id, m_service_id));
    // A blank separates entries just as a comma does, so a short name containing a space counts as
    // two and upsets the comparison below.
    std::vector<std::string> ids = split(read_profile("CONFIG", "CatId", 4096, file), " ,\n");
    std::vector<std::string> names = split(read_profile("CONFIG", "SHORTNAME", 4096, file), " ,\n");
    qvb::ScopedLock hold(m_lock);
    m_category_ids = std::move(ids);
    m_short_names = std::move(names);
    // Ids and names belong together by position, so unequal counts make the configuration
    // unusable, and Initialize then gives up.
    if (m_category_ids.size() != m_short_names.size()) {
        NewsLog().Error("news %02X: %zu category ids but %zu short names in %s", m_service_id,
                        m_category_ids.size(), m_short_names.size(), file.c_str());
        return false;
    }
    return true;
}

void CQVNewsService::GetCategories(std::vector<std::string>& category_ids,
                                   std::vector<std::string>& short_names) const {
    // Both lists are copied under one lock, so they come from the same configuration and their
    // positions match.
    qvb::ScopedLock hold(m_lock);
    category_ids = m_category_ids;
    short_names = m_short_names;
}

bool CQVNewsService::ApplyMarketStatus(uint8_t state, qvb::xdate date) {
    qvb::ScopedLock hold(m_lock);
    const uint8_t old_state = m_market_state;
    // A new date resets in any state. On the same date only 0 to 1, 0 to 2 and 2 to 1 do; 1 to 2,
    // for example, keeps everything.
    const bool reset = (old_state == 0 && (state == 1 || state == 2)) || (old_state == 2 && state == 1) ||
                       date != m_market_date;
    m_market_date = date;
    m_market_state = state;
    if (reset) {
        // A caller may still hold a list dropped here, but later broadcasts no longer reach it; it
        // has to open the list again. Story files are not touched.
        m_lists.clear();
        m_story_marks.clear();
        NewsLog().Event("news %02X: market state %u date %u, headline lists and story marks dropped",
                        m_service_id, state, date.get_date());
    }
    return reset;
}

std::string CQVNewsService::CategoryKey(int category_id) {
    return NewsFormat("CAT%d", category_id);
}

std::string CQVNewsService::SymbolKey(const CSymbolInfo& symbol) {
    return NewsFormat("%02X", symbol.service_id) + symbol.symbol_id;
}

// The dot keeps the two numbers apart: 1 and 23 give "1.23", 12 and 3 give "12.3".
std::string CQVNewsService::StoryMarkKey(uint32_t date, uint32_t sequence) {
    return NewsFormat("%u.%u", date, sequence);
}

qvb::ref_ptr<CQVNewsType> CQVNewsService::OpenCategoryList(int category_id) {
    return open_list(CategoryKey(category_id), false, category_id, CSymbolInfo());
}

qvb::ref_ptr<CQVNewsType> CQVNewsService::OpenSymbolList(const CSymbolInfo& symbol) {
    return open_list(SymbolKey(symbol), true, 0, symbol);
}

// Search and creation share one lock, so callers with the same key get the same list. by_symbol
// decides which of the last two arguments is used.
qvb::ref_ptr<CQVNewsType> CQVNewsService::open_list(const std::string& key, bool by_symbol, int category_id,
                                                    const CSymbolInfo& symbol) {
    qvb::ScopedLock hold(m_lock);
    auto it = m_lists.find(key);
    if (it != m_lists.end()) {
        return it->second;
    }
    qvb::ref_ptr<CQVNewsType> list;
    if (by_symbol) {
        list = qvb::ref_ptr<CQVNewsType>(new CQVNewsTypeSymbol(m_service_id, m_host, m_lock, symbol));
    } else {
        list = qvb::ref_ptr<CQVNewsType>(new CQVNewsTypeCategory(m_service_id, m_host, m_lock, category_id));
    }
    m_lists.emplace(key, list);
    return list;
}

size_t CQVNewsService::ListCount() const {
    qvb::ScopedLock hold(m_lock);
    return m_lists.size();
}

// Must be called with m_lock held. A headline whose list is not open is skipped; no list is
// created for it.
void CQVNewsService::merge_into(const std::string& key, const qvb::recordset& broadcast, int record) {
    const auto it = m_lists.find(key);
    if (it != m_lists.end()) {
        it->second->Merge(broadcast, record);
    }
}

void CQVNewsService::MergeHeadlines(const qvb::recordset& broadcast) {
    if (!broadcast.checkvalid()) {
        return;
    }
    qvb::ScopedLock hold(m_lock);
    const int n = static_cast<int>(broadcast.get_reccount());
    for (int i = 0; i < n; ++i) {
        // One record can go to three lists: category 5 with symbol ABC of service 0x1F is merged
        // under "CAT5", "CAT0" and "1FABC". CAT0 thus collects the headlines of all nonzero
        // categories.
        const uint32_t category = NewsReadU32(broadcast, i, kHeadlineCategory);
        if (category != 0) {
            merge_into(CategoryKey(static_cast<int>(category)), broadcast, i);
            merge_into(CategoryKey(0), broadcast, i);
        }
        const CSymbolInfo symbol(static_cast<uint8_t>(NewsReadU32(broadcast, i, kHeadlineSymbolService)),
                                 NewsReadText(broadcast, i, kHeadlineSymbolId));
        if (symbol.service_id != 0 && !symbol.symbol_id.empty()) {
            merge_into(SymbolKey(symbol), broadcast, i);
        }
    }
}

// The key is built just as the Open methods build it, so the answer finds the list it belongs to.
// False means that no such list is open, and on_headline_response then posts no event.
bool CQVNewsService::StoreResponse(const CHeadLineResponse& response) {
    std::string key;
    if (response.category_id == CHeadLineRequest::kNoCategory) {
        const CSymbolInfo symbol(response.symbol_service_id, response.symbol_id);
        if (symbol.service_id == 0 && symbol.symbol_id.empty()) {
            return false;
        }
        key = SymbolKey(symbol);
    } else {
        key = CategoryKey(response.category_id);
    }
    qvb::ScopedLock hold(m_lock);
    const auto it = m_lists.find(key);
    if (it == m_lists.end()) {
        return false;
    }
    it->second->StoreResponse(response.date, response.headlines);
    return true;
}

void CQVNewsService::MarkStory(uint32_t date, uint32_t sequence) {
    qvb::ScopedLock hold(m_lock);
    m_story_marks.insert(StoryMarkKey(date, sequence));
}

bool CQVNewsService::IsStoryMarked(uint32_t date, uint32_t sequence) const {
    qvb::ScopedLock hold(m_lock);
    return m_story_marks.count(StoryMarkKey(date, sequence)) != 0;
}

std::string CQVNewsService::StoryFileName(uint32_t date, uint32_t sequence) const {
    const std::string folder = qvGetNewsStoryPath(m_service_id, NewsFormat("%08u", date));
    return folder.empty() ? std::string() : NewsFormat("%s/%u.sty", folder.c_str(), sequence);
}

void CQVNewsService::WriteStory(uint32_t date, uint32_t sequence, const std::string& text) {
    const std::string file = StoryFileName(date, sequence);
    // A failed write is only logged; on_story still posts the event, which carries the text
    // itself.
    if (file.empty() || !qvp::ReplaceFileAtomic(file, text)) {
        NewsLog().Warn("news %02X: story %u.%u not written", m_service_id, date, sequence);
    }
}

bool CQVNewsService::ReadStory(std::string& text, uint32_t date, uint32_t sequence, bool request) {
    bool ask = false;
    {
        qvb::ScopedLock hold(m_lock);
        // insert reports whether the mark is new, so testing and setting are one step and two
        // threads cannot both request the same story.
        ask = m_story_marks.insert(StoryMarkKey(date, sequence)).second && request;
    }
    if (ask) {
        CNewsStoryRequest story;
        story.SetTxSeq(QV_GetNewTXSeq());
        story.SetSymbolInfo(m_service_id, std::string());
        story.date = date;
        story.sequence = sequence;
        qvb::bbdata_t payload;
        story.vCombine(payload);
        // Called after m_lock is released, so the queue lock is not taken inside it. The request
        // is only queued; its answer arrives later through on_story, and the read below finds what
        // is on disk now.
        m_host.QueueSend(CNewsPacket(STConnInfo(), story.GetPacketInfo(), payload));
    }
    const std::string file = StoryFileName(date, sequence);
    std::ifstream in(qvp::OsName(file), std::ios::binary);
    if (!file.empty() && in) {
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The text ends at the first zero byte, if the file has one.
        const size_t zero = content.find('\0');
        text = zero == std::string::npos ? content : content.substr(0, zero);
    }
    return !text.empty();
}

void CQVNewsService::DropLists() {
    qvb::ScopedLock hold(m_lock);
    m_lists.clear();
}

void CQVNewsService::DropMarks() {
    qvb::ScopedLock hold(m_lock);
    m_story_marks.clear();
}
