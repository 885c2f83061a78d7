// The headline lists of a news service: one per category ("CAT%d") and one per symbol
// ("%02X%s"), each with a per-date cache. Read by the reading threads, merged into and replaced
// by the news thread; the cache is guarded by the owning service's lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "base/lock.h"
#include "base/recordset.h"
#include "base/symbol_info.h"
#include "base/xdate.h"

class CNewsHost;
class CHeadLineRequest;

class CQVNewsType {
public:
    static constexpr uint32_t kRowLimit = 100;

    // host and service_lock belong to the owning service, which outlives its lists.
    CQVNewsType(uint8_t service_id, CNewsHost& host, qvb::Lockable& service_lock);
    virtual ~CQVNewsType();
    CQVNewsType(const CQVNewsType&) = delete;
    CQVNewsType& operator=(const CQVNewsType&) = delete;

    // The list of a date into out (a copy of its own): from the cache, or loaded and cached. The
    // first read of a date with request queues a headline request, whether or not an earlier
    // read without one loaded it. Always true. Takes the service lock; loading runs without it.
    bool bGetHeadLine(qvb::recordset& out, qvb::xdate date, bool request);
    // The index file of a date; empty when the list's key cannot name a file.
    virtual std::string GetIdxFileName(qvb::xdate date) const = 0;

    // REQUIRES the service lock. Record `record` of a broadcast merged into the cached entries
    // of date 0 and of its own date, each only when it exists.
    void Merge(const qvb::recordset& broadcast, int record);
    // REQUIRES the service lock. The cached entry of a date replaced by (a copy of) headlines.
    void StoreResponse(uint32_t date, const qvb::recordset& headlines);

    uint8_t GetServiceId() const { return m_service_id; }

protected:
    // The date's list from the news database into out; false when the database did not answer.
    virtual bool load_from_database(uint32_t date, qvb::recordset& out) = 0;
    // The list's own request fields.
    virtual void fill_request(CHeadLineRequest& request) const = 0;
    CNewsHost& host() const { return m_host; }

private:
    // The date's list from the local index and headline files (empty when there are none).
    qvb::recordset load_from_files(uint32_t date) const;
    // REQUIRES the service lock. The cached list of a date copied into out; false when none.
    bool copy_cached(int key, qvb::recordset& out) const;
    void queue_request(uint32_t date) const;

    const uint8_t m_service_id;
    CNewsHost& m_host;
    qvb::Lockable& m_lock;
    std::map<int, qvb::recordset> m_cache;  // by date (0: undated); guarded by m_lock
    std::set<int> m_requested;              // dates asked from the server; guarded by m_lock
};

class CQVNewsTypeCategory : public CQVNewsType {
public:
    CQVNewsTypeCategory(uint8_t service_id, CNewsHost& host, qvb::Lockable& service_lock, int category_id);
    std::string GetIdxFileName(qvb::xdate date) const override;
    int GetCategoryId() const { return m_category_id; }

protected:
    bool load_from_database(uint32_t date, qvb::recordset& out) override;
    void fill_request(CHeadLineRequest& request) const override;

private:
    const int m_category_id;
};

class CQVNewsTypeSymbol : public CQVNewsType {
public:
    CQVNewsTypeSymbol(uint8_t service_id, CNewsHost& host, qvb::Lockable& service_lock,
                      const CSymbolInfo& symbol);
    std::string GetIdxFileName(qvb::xdate date) const override;
    const CSymbolInfo& GetSymbol() const { return m_symbol; }

protected:
    bool load_from_database(uint32_t date, qvb::recordset& out) override;
    void fill_request(CHeadLineRequest& request) const override;

private:
    const CSymbolInfo m_symbol;
};
