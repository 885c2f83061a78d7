// Headline lists: per-date cache, loading from local files or the news database, merging of
// broadcasts and the headline request of a first load.
#include "news/internal/news_type.h"

#include <utility>

#include "base/folders.h"
#include "base/framing.h"
#include "base/news_packet.h"
#include "base/record_copy.h"
#include "base/rsfile.h"
#include "news/internal/news_db_handler.h"
#include "news/internal/news_headlines.h"
#include "news/internal/news_log.h"
#include "news/internal/news_service.h"
#include "news/news_bodies.h"
#include "platform/sys/path.h"

namespace {

constexpr uint8_t kBroadcastDigits = 2;

// The row of a list holding the headline (date, sequence), or -1.
int find_row(const qvb::recordset& list, uint32_t date, uint32_t sequence) {
    const int n = static_cast<int>(list.get_reccount());
    // The date is compared as well as the sequence because the list cached under key 0 mixes
    // headlines of several dates, whose sequence numbers may coincide.
    for (int i = 0; i < n; ++i) {
        if (NewsReadU32(list, i, kHeadlineDate) == date &&
            NewsReadU32(list, i, kHeadlineSequence) == sequence) {
            return i;
        }
    }
    return -1;
}

// Items of the first record of a headline file copied into the row; nothing without the file.
void fill_from_headline_file(qvb::recordset& list, int row, uint8_t service_id) {
    // Both values come from the row itself, so the caller has to copy the index items in first.
    // They name the file: date 20080301 and sequence 9 lead to 9.hdt in the folder for 20080301.
    const uint32_t date = NewsReadU32(list, row, kHeadlineDate);
    const uint32_t sequence = NewsReadU32(list, row, kHeadlineSequence);
    const std::string folder = qvGetNewsHeadLinePath(service_id, NewsFormat("%08u", date));
    if (folder.empty()) {
        return;
    }
    qvb::rsfile file(true, false, false);
    if (!file.open(NewsFormat("%s/%u.hdt", folder.c_str(), sequence).c_str()) || file.get_reccount() == 0 ||
        !file.first()) {
        // A row without a readable file stays in the list with its date, sequence and time; only
        // the items of the headline file are missing.
        return;
    }
    // Item 8 too, so that lists from local files carry the headline text.
    for (uint16_t item = kHeadlineCategory; item <= kHeadlineText; ++item) {
        // The source field is looked up by item number, so the file may store its items in another
        // order than the list.
        NewsCopyItem(list, row, item, file.get_fieldinfobyitem(item), file.get_record());
    }
}

}  // namespace

CQVNewsType::CQVNewsType(uint8_t service_id, CNewsHost& host, qvb::Lockable& service_lock)
    : m_service_id(service_id), m_host(host), m_lock(service_lock) {}

CQVNewsType::~CQVNewsType() = default;

// Reads the cache under the lock, loads without it on a miss, then locks again to store. The
// result is true even when the database gave no answer; the caller then sees whatever set the load
// left in out.
bool CQVNewsType::bGetHeadLine(qvb::recordset& out, qvb::xdate date, bool request) {
    const int key = static_cast<int>(date.get_date());
    bool cached = false;
    // Each date is asked once, by its first read that wants the server's list, cached or not: a
    // date first read without asking (the local files only, say) would else never be asked.
    bool ask = false;
    {
        qvb::ScopedLock hold(m_lock);
        cached = copy_cached(key, out);
        // The && keeps a read without request from marking the date. With reads false, true, true
        // for one date, insert runs on the second and third and reports a new key only on the
        // second, so one request goes out.
        ask = request && m_requested.insert(key).second;
    }
    if (!cached) {
        // Loading may wait on the database: the news thread is not held up meanwhile.
        qvb::recordset loaded;
        bool answered = true;
        if (m_host.GetDataSource() == 1) {
            answered = load_from_database(date.get_date(), loaded);
        } else {
            loaded = load_from_files(date.get_date());
        }
        qvb::ScopedLock hold(m_lock);
        // A list loaded or answered on another thread meanwhile is the one kept.
        if (!copy_cached(key, out)) {
            // A database that did not answer is asked again on the next read.
            if (answered) {
                m_cache[key] = loaded;
            }
            // This set goes out even when it was not cached, so a failed database read still hands
            // back the set that came with the failure.
            out = NewsCloneSet(loaded);
        }
    }
    // The request is queued after the lock is released. Two threads cannot both get here for one
    // date, since the mark was set in the first locked block.
    if (ask) {
        queue_request(date.get_date());
    }
    return true;
}

// Takes no lock itself: both calls in bGetHeadLine are made with m_lock held. On a miss, out is
// left as it was.
bool CQVNewsType::copy_cached(int key, qvb::recordset& out) const {
    const auto it = m_cache.find(key);
    if (it == m_cache.end()) {
        return false;
    }
    out = NewsCloneSet(it->second);
    return true;
}

// The index file gives the rows and their order, and one headline file per row adds the other
// items. Without an index name or file the result is an empty list that still has the headline
// layout.
qvb::recordset CQVNewsType::load_from_files(uint32_t date) const {
    qvb::recordset list = NewsHeadlineSet();
    const std::string index_name = GetIdxFileName(date);
    if (index_name.empty()) {
        return list;
    }
    qvb::rsfile index(true, false, false);
    if (!index.open(index_name.c_str())) {
        return list;
    }
    const unsigned n = index.get_reccount();
    list.set_reccount(n);
    // The three fields are looked up once, as the layout is the same for all records of the file.
    // Other items an index may hold are not copied.
    const qvb::fieldinfo* date_field = index.get_fieldinfobyitem(kHeadlineDate);
    const qvb::fieldinfo* sequence_field = index.get_fieldinfobyitem(kHeadlineSequence);
    const qvb::fieldinfo* time_field = index.get_fieldinfobyitem(kHeadlineTime);
    unsigned row = 0;
    // The bound on row keeps the writes inside the n rows reserved above, even if the file yields
    // more records than it counted.
    for (bool on = index.first(); on && row < n; on = index.next(), ++row) {
        const int i = static_cast<int>(row);
        NewsCopyItem(list, i, kHeadlineDate, date_field, index.get_record());
        NewsCopyItem(list, i, kHeadlineSequence, sequence_field, index.get_record());
        NewsCopyItem(list, i, kHeadlineTime, time_field, index.get_record());
        fill_from_headline_file(list, i, m_service_id);
    }
    // Reading may stop before n records. The rows that were never filled are cut off, or they
    // would show up as blank headlines.
    if (row < n) {
        list.set_reccount(row);
    }
    return list;
}

void CQVNewsType::queue_request(uint32_t date) const {
    CHeadLineRequest request;
    request.SetTxSeq(QV_GetNewTXSeq());
    request.SetSymbolInfo(m_service_id, std::string());
    request.date = date;
    request.business_code = 0;
    // The derived class puts its category or symbol into the body here. This has to happen before
    // vCombine turns the request into the payload.
    fill_request(request);
    qvb::bbdata_t payload;
    request.vCombine(payload);
    m_host.QueueSend(CNewsPacket(STConnInfo(), request.GetPacketInfo(), payload));
}

// Takes no lock, although bGetHeadLine reads the same cache under m_lock, so the caller has to
// hold it.
void CQVNewsType::Merge(const qvb::recordset& broadcast, int record) {
    const uint32_t date = NewsReadU32(broadcast, record, kHeadlineDate);
    const uint32_t sequence = NewsReadU32(broadcast, record, kHeadlineSequence);
    // A headline belongs to the list under key 0 and to the one of its own date: 20080301 is tried
    // under 0 and under 20080301.
    const int keys[2] = {0, static_cast<int>(date)};
    for (int k = 0; k < 2; ++k) {
        // For date 0 both keys are the same, and the list has already been handled in the first
        // round.
        if (k == 1 && date == 0) {
            break;
        }
        const auto it = m_cache.find(keys[k]);
        if (it == m_cache.end()) {
            // A date that was never loaded gets no list here. A list holding just this broadcast
            // would look cached and keep the stored headlines from being loaded.
            continue;
        }
        qvb::recordset& list = it->second;
        int row = find_row(list, date, sequence);
        // An unknown headline gets a new row at the end; a known one is overwritten in place, so a
        // repeated broadcast updates the row instead of doubling it.
        if (row < 0) {
            row = static_cast<int>(list.get_reccount());
            list.set_reccount(static_cast<unsigned>(row) + 1);
        }
        xtl_CopyRecordSet(list, row, broadcast, record, 1, kBroadcastDigits);
    }
}

// Replaces the whole list of the date, including rows merged earlier, and creates the entry if
// there is none. Like Merge it relies on the caller for the lock.
void CQVNewsType::StoreResponse(uint32_t date, const qvb::recordset& headlines) {
    m_cache[static_cast<int>(date)] = NewsCloneSet(headlines);
}

CQVNewsTypeCategory::CQVNewsTypeCategory(uint8_t service_id, CNewsHost& host, qvb::Lockable& service_lock,
                                         int category_id)
    : CQVNewsType(service_id, host, service_lock), m_category_id(category_id) {}

std::string CQVNewsTypeCategory::GetIdxFileName(qvb::xdate date) const {
    const std::string folder = qvGetNewsCatIdxPath(GetServiceId());
    if (folder.empty()) {
        return std::string();
    }
    // Service id and category follow each other without a separator: service 1, category 3 and
    // date 20080301 give 013.20080301.rs.
    return NewsFormat("%s/%02X%d.%u.rs", folder.c_str(), GetServiceId(), m_category_id, date.get_date());
}

bool CQVNewsTypeCategory::load_from_database(uint32_t date, qvb::recordset& out) {
    const std::shared_ptr<CNewsDBHandler> db = host().GetDBHandler();
    if (!db) {
        out = NewsHeadlineSet();
        // False keeps bGetHeadLine from caching this empty list, so the next read tries the
        // database again.
        return false;
    }
    return db->QueryCategory(GetServiceId(), m_category_id, date, kRowLimit, out);
}

void CQVNewsTypeCategory::fill_request(CHeadLineRequest& request) const {
    request.category_id = static_cast<uint16_t>(m_category_id);
    request.symbol_service_id = 0;
    request.symbol_id.clear();
}

CQVNewsTypeSymbol::CQVNewsTypeSymbol(uint8_t service_id, CNewsHost& host, qvb::Lockable& service_lock,
                                     const CSymbolInfo& symbol)
    : CQVNewsType(service_id, host, service_lock), m_symbol(symbol) {}

std::string CQVNewsTypeSymbol::GetIdxFileName(qvb::xdate date) const {
    // Service 1, symbol 600000 and date 20080301 give 01600000.20080301.rs. Formatting through
    // c_str() stops at a zero byte, so name would hide the rest of such an id; that is why the id
    // itself is searched for one below.
    const std::string name =
        NewsFormat("%02X%s.%u.rs", m_symbol.service_id, m_symbol.symbol_id.c_str(), date.get_date());
    // The symbol id may come from a server: it must not lead out of the index folder.
    if (m_symbol.symbol_id.find('\0') != std::string::npos || !qvp::IsPlainComponent(name)) {
        NewsLog().Warn("news %02X: symbol id [%s] cannot name an index file, refused", GetServiceId(),
                       m_symbol.symbol_id.c_str());
        // The empty name makes load_from_files return an empty list without opening a file.
        return std::string();
    }
    const std::string folder = qvGetNewsSymIdxPath(GetServiceId());
    return folder.empty() ? std::string() : folder + "/" + name;
}

bool CQVNewsTypeSymbol::load_from_database(uint32_t date, qvb::recordset& out) {
    const std::shared_ptr<CNewsDBHandler> db = host().GetDBHandler();
    if (!db) {
        out = NewsHeadlineSet();
        return false;
    }
    return db->QuerySymbol(GetServiceId(), m_symbol, date, kRowLimit, out);
}

void CQVNewsTypeSymbol::fill_request(CHeadLineRequest& request) const {
    // Marks the request as one by symbol; 0 would not do, since it is a category that can be asked
    // for.
    request.category_id = CHeadLineRequest::kNoCategory;
    request.symbol_service_id = m_symbol.service_id;
    request.symbol_id = m_symbol.symbol_id;
}
