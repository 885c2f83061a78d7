// One configured news service: its market state, its categories, the headline lists callers
// have opened and the marks of stories already asked for, plus its story files. Shared by the
// news thread and the reading threads; one lock guards all of its state.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/lock.h"
#include "base/recordset.h"
#include "base/ref_ptr.h"
#include "base/symbol_info.h"
#include "base/xdate.h"
#include "news/internal/news_type.h"

class CNewsDBHandler;
class CNewsPacket;
class CHeadLineResponse;

// What the lists and services need of the module that owns them.
class CNewsHost {
public:
    // [NEWS] DATA_FROM: 1 reads headlines from the news database, anything else local files.
    virtual int GetDataSource() const = 0;
    // Null unless the database source is configured.
    virtual std::shared_ptr<CNewsDBHandler> GetDBHandler() const = 0;
    // Appends a request to the send queue.
    virtual void QueueSend(const CNewsPacket& packet) = 0;

protected:
    ~CNewsHost() = default;
};

class CQVNewsService {
public:
    // Reads the service's market state and date from MarketStatus.ini. host outlives the service.
    CQVNewsService(uint8_t service_id, CNewsHost& host);
    virtual ~CQVNewsService();
    CQVNewsService(const CQVNewsService&) = delete;
    CQVNewsService& operator=(const CQVNewsService&) = delete;

    uint8_t GetServiceId() const { return m_service_id; }
    uint8_t GetMarketState() const;
    qvb::xdate GetMarketDate() const;

    // Drops the lists, then reads CatId and SHORTNAME from the service's NEWS file; false when the
    // two lists differ in length.
    bool ReadCategoryConfig();
    void GetCategories(std::vector<std::string>& category_ids, std::vector<std::string>& short_names) const;

    // Takes over a market status; a change of date, or of state 0 to 1, 0 to 2 or 2 to 1, drops
    // every list and story mark. True when they were dropped.
    bool ApplyMarketStatus(uint8_t state, qvb::xdate date);

    // The list of a key, created when missing.
    qvb::ref_ptr<CQVNewsType> OpenCategoryList(int category_id);
    qvb::ref_ptr<CQVNewsType> OpenSymbolList(const CSymbolInfo& symbol);
    // The number of open lists (for tests).
    size_t ListCount() const;

    // The broadcast's records merged into the open lists of their category, CAT0 and their symbol.
    void MergeHeadlines(const qvb::recordset& broadcast);
    // The response stored in the list it answers; false when that list is not open.
    bool StoreResponse(const CHeadLineResponse& response);

    void MarkStory(uint32_t date, uint32_t sequence);
    bool IsStoryMarked(uint32_t date, uint32_t sequence) const;
    // The story file written whole (readers see the old or the new text, never a part).
    void WriteStory(uint32_t date, uint32_t sequence, const std::string& text);
    // Queues a request for a story not yet marked when asked to, marks it, and fills text from
    // its file when there is one; true when text is not empty.
    bool ReadStory(std::string& text, uint32_t date, uint32_t sequence, bool request);

    void DropLists();
    void DropMarks();

    static std::string CategoryKey(int category_id);
    static std::string SymbolKey(const CSymbolInfo& symbol);
    static std::string StoryMarkKey(uint32_t date, uint32_t sequence);
    std::string StoryFileName(uint32_t date, uint32_t sequence) const;

private:
    qvb::ref_ptr<CQVNewsType> open_list(const std::string& key, bool by_symbol, int category_id,
                                        const CSymbolInfo& symbol);
    void merge_into(const std::string& key, const qvb::recordset& broadcast, int record);

    const uint8_t m_service_id;
    CNewsHost& m_host;
    // Guards every field below; the lists' caches too. Taken before the module's queue lock.
    mutable qvb::CriticalSection m_lock;
    uint8_t m_market_state = 0;
    qvb::xdate m_market_date;
    std::vector<std::string> m_category_ids;
    std::vector<std::string> m_short_names;
    std::map<std::string, qvb::ref_ptr<CQVNewsType>> m_lists;
    std::set<std::string> m_story_marks;
};
