// The NEWSAPI_ functions: each gets or creates the module singleton and keeps its handle for
// the whole call.
#include "news/news_api.h"

#include <exception>

#include "base/lock.h"
#include "news/internal/news_log.h"
#include "news/internal/news_module.h"

namespace {

// Serialises initialisation and uninitialisation with each other; never taken by the thread.
qvb::Mutex& life_lock() {
    // A function-local static is constructed by the first call, and that construction is itself
    // thread-safe, so the lock exists for whichever caller needs it first.
    static qvb::Mutex lock;
    return lock;
}

}  // namespace

bool NEWSAPI_bInitialize() {
    try {
        // Held through the whole of Initialize, so an uninitialisation on another thread runs
        // either before it or after it, never in between.
        qvb::ScopedLock hold(life_lock());
        return CNewsModule::GetOrCreate()->Initialize();
    } catch (const std::exception& e) {
        NewsLog().Error("news: initialisation failed: %s", e.what());
    }
    return false;
}

bool NEWSAPI_bUninitialize() {
    try {
        qvb::ScopedLock hold(life_lock());
        // With a null handle nothing is stopped. Otherwise the local handle keeps the module alive
        // until StopAndClear has returned.
        if (std::shared_ptr<CNewsModule> module = CNewsModule::TakeOut()) {
            module->StopAndClear();
        }
    } catch (const std::exception& e) {
        NewsLog().Error("news: uninitialisation failed: %s", e.what());
    }
    return true;
}

bool NEWSAPI_RecvNewsPacket(const CNewsPacket& packet) {
    try {
        return CNewsModule::GetOrCreate()->Receive(packet);
    } catch (const std::exception& e) {
        // The result is true even here, so this log line is the only sign that the packet was not
        // queued.
        NewsLog().Error("news: packet 0x%04X not queued: %s", packet.header.function_no, e.what());
    }
    return true;
}

bool NEWSAPI_bGetOneSendPacket(CNewsPacket& packet) {
    try {
        return CNewsModule::GetOrCreate()->TakeOneToSend(packet);
    } catch (const std::exception& e) {
        NewsLog().Error("news: no packet to send: %s", e.what());
    }
    return false;
}

bool NEWSAPI_bGetAllServiceID(std::vector<unsigned char>& ids) {
    // Emptied before the try, so a failure gives the caller an empty list and not its old
    // contents, although the result is still true.
    ids.clear();
    try {
        ids = CNewsModule::GetOrCreate()->ServiceIds();
    } catch (const std::exception& e) {
        NewsLog().Error("news: service list failed: %s", e.what());
    }
    return true;
}

bool NEWSAPI_GetNewsCatId(std::vector<std::string>& category_ids, std::vector<std::string>& short_names,
                          unsigned char service_id) {
    category_ids.clear();
    short_names.clear();
    try {
        // The module handle is declared before the service handle and so is released after it: the
        // service holds a reference to its host, which has to outlive it.
        const std::shared_ptr<CNewsModule> module = CNewsModule::GetOrCreate();
        const qvb::ref_ptr<CQVNewsService> service = module->FindService(service_id);
        if (!service) {
            return false;
        }
        service->GetCategories(category_ids, short_names);
        return true;
    } catch (const std::exception& e) {
        NewsLog().Error("news %02X: category list failed: %s", service_id, e.what());
    }
    return false;
}

bool NEWSAPI_bGetHeadline(qvb::recordset& out, unsigned char service_id, const CSymbolInfo& symbol,
                          qvb::xdate date, bool request) {
    try {
        const std::shared_ptr<CNewsModule> module = CNewsModule::GetOrCreate();
        const qvb::ref_ptr<CQVNewsService> service = module->FindService(service_id);
        if (!service) {
            return false;
        }
        // The temporary handle from OpenSymbolList lives until the end of the full expression, so
        // the list stays valid while it is read even if the service's lists are dropped meanwhile.
        return service->OpenSymbolList(symbol)->bGetHeadLine(out, date, request);
    } catch (const std::exception& e) {
        NewsLog().Error("news %02X: headlines of %02X%s failed: %s", service_id, symbol.service_id,
                        symbol.symbol_id.c_str(), e.what());
    }
    return false;
}

// Differs from the symbol overload in the key of the list it opens; caching, loading and
// requesting run through the same bGetHeadLine.
bool NEWSAPI_bGetHeadline(qvb::recordset& out, unsigned char service_id, int category_id, qvb::xdate date,
                          bool request) {
    try {
        const std::shared_ptr<CNewsModule> module = CNewsModule::GetOrCreate();
        const qvb::ref_ptr<CQVNewsService> service = module->FindService(service_id);
        if (!service) {
            return false;
        }
        return service->OpenCategoryList(category_id)->bGetHeadLine(out, date, request);
    } catch (const std::exception& e) {
        NewsLog().Error("news %02X: headlines of category %d failed: %s", service_id, category_id, e.what());
    }
    return false;
}

// False has three causes: an empty text, a service that is not configured and an exception. Only
// the last is logged here.
bool NEWSAPI_bGetNewsStory(std::string& text, unsigned char service_id, const qvb::xdate& date,
                           const uint32_t& sequence, bool request) {
    try {
        const std::shared_ptr<CNewsModule> module = CNewsModule::GetOrCreate();
        const qvb::ref_ptr<CQVNewsService> service = module->FindService(service_id);
        if (!service) {
            return false;
        }
        return service->ReadStory(text, date.get_date(), sequence, request);
    } catch (const std::exception& e) {
        NewsLog().Error("news %02X: story %u.%u failed: %s", service_id, date.get_date(), sequence, e.what());
    }
    return false;
}
