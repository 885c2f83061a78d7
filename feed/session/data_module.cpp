// The data module's life, markets, settings, registration sending and service thread.
#include "feed/session/data_module.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>

#include "base/event_queue.h"
#include "base/folders.h"
#include "base/lock.h"
#include "base/log_cleanup.h"
#include "base/qv_except.h"
#include "feed/session/data_links.h"
#include "feed/session/dm_monitor.h"
#include "feed/session/dm_unload.h"
#include "feed/session/net_platform.h"
#include "feed/session/messages/session_messages.h"
#include "feed/stores/dm_log.h"
#include "feed/stores/dm_market.h"
#include "feed/stores/dm_market_ids.h"
#include "feed/stores/dm_history_object.h"
#include "feed/stores/dm_intraday_files.h"
#include "feed/stores/dm_store_host.h"
#include "platform/sys/profile.h"
#include "platform/sys/tick.h"

namespace {

constexpr uint16_t kDMMaxMultiDays = 300;
constexpr uint16_t kDMMaxMultiMins = 600;
// Most entries one symbol list of a registration request can carry.
constexpr size_t kDMRegistrationChunk = kMaxSymbolListCount;

// Creating and deleting the instance.
qvb::CriticalSection& dm_instance_lock() {
    static qvb::CriticalSection lock;
    return lock;
}

std::atomic<CDataModule*> g_dm_instance{nullptr};

std::string dm_qvdm_ini() {
    return qvCombinePath(qvGetSysPath(0), "QVDM.INI");
}

std::string dm_multihis_ini() {
    return qvCombinePath(qvGetDatPath(0), "MultiHis.ini");
}

// One depth setting: 0 becomes 1, anything above the cap (negatives read as unsigned) the cap.
uint16_t dm_read_depth(const char* key, int def, uint16_t cap) {
    const uint32_t value = GetPrivateProfileInt("HISTORY", key, def, dm_multihis_ini().c_str());
    if (value == 0) {
        return 1;
    }
    return static_cast<uint16_t>(value > cap ? cap : value);
}

bool dm_set_depth(std::atomic<uint16_t>& field, const char* key, uint16_t value, uint16_t cap) {
    if (value == field.load()) {
        return true;
    }
    if (static_cast<int16_t>(value) <= 0 || value > cap) {
        return false;
    }
    field.store(value);
    const std::string text = std::to_string(value);
    if (!WritePrivateProfileString("HISTORY", key, text.c_str(), dm_multihis_ini().c_str())) {
        DMMainLog().Error("cannot write %s to MultiHis.ini", key);
    }
    return true;
}

// The module's answers to its stores; a process-wide object, so a store never meets a host gone.
class DataModuleStoreHost final : public CDMStoreHost {
public:
    bool bIsConnected() const override { return NM_bIsConnected(); }
    bool bIsSymbolRegistered(uint8_t service, const std::string& symbol) const override {
        CDataModule* module = CDataModule::CurrentInstance();
        return module != nullptr && module->Registration().bIsSymbolRegistered(service, symbol);
    }
    uint16_t GetHistoryMultiMins() const override {
        CDataModule* module = CDataModule::CurrentInstance();
        return module != nullptr ? module->GetHistoryMultiMins() : 0;
    }
    uint16_t GetHistoryMultiDays() const override {
        CDataModule* module = CDataModule::CurrentInstance();
        return module != nullptr ? module->GetHistoryMultiDays() : 0;
    }
    bool bSendRequest(const STPacketInfo& info, const qvb::bbdata_t& body) const override {
        const CNetPlatformRef platform = CSNetPlatform::CurrentInstance();
        return platform && platform->bSendRequest(info, body);
    }
};

const DataModuleStoreHost kDataModuleStoreHost;

bool dm_send(CSPacket& message) {
    qvb::bbdata_t payload;
    message.vCombine(payload);
    return kDataModuleStoreHost.bSendRequest(message.GetPacketInfo(), payload);
}

}  // namespace

// The service thread: one wake a second, for as long as the module is initialised.
class CDataModule::CServThread final : public qvb::threadbase {
public:
    explicit CServThread(CDataModule* owner) : threadbase("SDM:DataModule ServThread", 1000, false), owner_(owner) {}

protected:
    void execute_timeout(bool&) override {
        try {
            owner_->vOnServiceTimeout(qvb::xdate::get_currdate(), GetTickCount());
        } catch (const std::exception& e) {
            DMMainLog().Error("service thread: %s", e.what());
        }
        owner_->wakes_.fetch_add(1);
    }

private:
    CDataModule* owner_;  // stops this thread before it goes
};

CDataModule::CDataModule()
    : registration_([this](uint8_t service, const std::string& id) { dmDisableRequestedFlag(service, id); }),
      serv_thread_(qvb::make_thread<CServThread>(this)) {
    DMSetStoreHost(&kDataModuleStoreHost);
}

CDataModule::~CDataModule() {
    bUninitialize();
}

CDataModule* CDataModule::GetInstance() {
    if (CDataModule* dm = g_dm_instance.load()) {
        return dm;
    }
    qvb::ScopedLock guard(dm_instance_lock());
    if (g_dm_instance.load() == nullptr) {
        CDataModule* dm = new CDataModule();
        QvInitEventQueue();
        g_dm_instance.store(dm);
        NM_SetDataModuleLinks(dm);
        // The queue lives as long as the process, as the monitor must.
        NM_SetTrafficMonitor(&DMMonitorQueue());
        DMArmUnload();
    }
    return g_dm_instance.load();
}

CMonitorQueue& CDataModule::Monitor() {
    return DMMonitorQueue();
}

CDataModule* CDataModule::CurrentInstance() {
    return g_dm_instance.load();
}

bool CDataModule::ReleaseInstance() {
    CDataModule* gone = nullptr;
    {
        qvb::ScopedLock guard(dm_instance_lock());
        gone = g_dm_instance.load();
        if (gone != nullptr) {
            // Waits for the session's and the dispatch's calls inside the instance; none enters after.
            NM_SetDataModuleLinks(nullptr);
        }
        g_dm_instance.store(nullptr);
    }
    if (gone == nullptr) {
        return true;
    }
    // Outside the instance lock: the service thread being stopped must never wait for it.
    gone->bUninitialize();
    delete gone;
    qvb::ScopedLock guard(dm_instance_lock());
    if (g_dm_instance.load() == nullptr) {
        QvDestroyEventQueue();
    }
    return true;
}

std::vector<uint8_t> CDataModule::ParseServiceList(const std::string& value) {
    std::vector<uint8_t> ids;
    const char* first_ends = ",. ";
    const char* later_ends = ",. \t";
    size_t at = 0;
    for (bool first = true;; first = false) {
        const char* ends = first ? first_ends : later_ends;
        at = value.find_first_not_of(ends, at);
        if (at == std::string::npos) {
            break;
        }
        size_t end = value.find_first_of(ends, at);
        if (end == std::string::npos) {
            end = value.size();
        }
        const std::string token = value.substr(at, end - at);
        at = end;
        char* rest = nullptr;
        errno = 0;
        const long id = std::strtol(token.c_str(), &rest, 16);
        if (*rest == '\0' && errno == 0 && id > 0 && id < 256) {
            ids.push_back(static_cast<uint8_t>(id));
        }
    }
    return ids;
}

bool CDataModule::bInitialize() {
    serv_thread_->stop();
    walk_stamp_.store(0);
    walk_stamp_set_.store(false);
    vReadHistoryDepths();
    allvo_.bLoadAllvoFile();
    DMSetHistoryRequestTimeout(DMStoreRequestTimeoutMs());
    char buf[1024] = {};
    GetPrivateProfileString("CONFIG", "SERVICE", "", buf, sizeof buf, dm_qvdm_ini().c_str());
    const std::vector<uint8_t> ids = ParseServiceList(buf);
    // The markets of the last initialisation, or those built before a failure, go outside the lock.
    MarketMap old;
    MarketMap failed;
    {
        // Held for writing through the whole rebuild: a message arriving meanwhile waits for the
        // new markets instead of finding none.
        std::unique_lock<std::shared_mutex> guard(markets_lock_);
        old.swap(markets_);
        if (!bBuildMarkets(ids)) {
            failed.swap(markets_);
            return false;
        }
    }
    dmRequestAllMarketStatus();
    if (!serv_thread_->start()) {
        DMMainLog().Error("service thread not started");
        bUninitialize();
        return false;
    }
    initialised_.store(true);
    return true;
}

bool CDataModule::bBuildMarkets(const std::vector<uint8_t>& ids) {
    for (uint8_t id : ids) {
        if (markets_.count(id) != 0) {
            continue;
        }
        qvb::ref_ptr<CDMMarket> market;
        try {
            market = qvb::ref_ptr<CDMMarket>(new CDMMarket(id));
        } catch (const std::exception& e) {
            DMMainLog().Error("market %02X not created: %s", id, e.what());
            continue;
        }
        const DMRESULT result = market->dmInitialize();
        if (!DM_SUCCEEDED(result)) {
            DMMainLog().Error("market %02X failed to initialise (%d)", id, static_cast<int>(result));
            return false;
        }
        markets_.emplace(id, market);
    }
    return true;
}

bool CDataModule::bUninitialize() {
    initialised_.store(false);
    DMMonitorQueue().vShutdown();
    serv_thread_->stop();
    walk_stamp_.store(0);
    walk_stamp_set_.store(false);
    vDropMarkets();
    return true;
}

void CDataModule::vDropMarkets() {
    MarketMap gone;
    {
        std::unique_lock<std::shared_mutex> guard(markets_lock_);
        gone.swap(markets_);
    }
    // Each market goes with its last reference, outside the lock.
}

CDataModule::MarketMap CDataModule::markets_snapshot() const {
    std::shared_lock<std::shared_mutex> guard(markets_lock_);
    return markets_;
}

DMRESULT CDataModule::dmGetMarket(uint8_t service, qvb::ref_ptr<CDMMarket>& out) const {
    out = qvb::ref_ptr<CDMMarket>();
    std::shared_lock<std::shared_mutex> guard(markets_lock_);
    auto it = markets_.find(service);
    if (it == markets_.end()) {
        return DM_NOT_FOUND;
    }
    out = it->second;
    return DM_OK;
}

DMRESULT CDataModule::dmGetSymbol(const CSymbolInfo& symbol, qvb::ref_ptr<CDMSymbol>& out) const {
    out = qvb::ref_ptr<CDMSymbol>();
    qvb::ref_ptr<CDMMarket> market;
    const DMRESULT result = dmGetMarket(symbol.service_id, market);
    if (!DM_SUCCEEDED(result)) {
        return result;
    }
    return market->dmGetSymbol(symbol.symbol_id, out);
}

DMRESULT CDataModule::dmRequestAllMarketStatus() {
    for (auto& [id, market] : markets_snapshot()) {
        market->dmRequestMarketStatus();
    }
    return DM_OK;
}

void CDataModule::vOnConnectChanged() {
    for (auto& [id, market] : markets_snapshot()) {
        market->vOnConnectChanged();
    }
}

void CDataModule::vCheckNewMinTmk() {
    for (auto& [service, market] : markets_snapshot()) {
        market->vCheckNewMinTmk([service = service](const std::string& symbol, const DMSymbolChanges& changes) {
            vPostSymbolChanges(changes, service, symbol);
        });
    }
}

void CDataModule::vGetAllServiceID(std::vector<uint8_t>& out) const {
    std::shared_lock<std::shared_mutex> guard(markets_lock_);
    for (const auto& entry : markets_) {
        out.push_back(entry.first);
    }
}

DMRESULT CDataModule::dmDisableRequestedFlag(uint8_t service, const std::string& id) {
    qvb::ref_ptr<CDMMarket> market;
    const DMRESULT result = dmGetMarket(service, market);
    if (!DM_SUCCEEDED(result)) {
        return result;
    }
    return market->dmDisableRequestedFlag(id);
}

void CDataModule::vReadHistoryDepths() {
    multi_days_.store(dm_read_depth("MULTIDAYS", 45, kDMMaxMultiDays));
    multi_mins_.store(dm_read_depth("MULTIMINS", 10, kDMMaxMultiMins));
}

bool CDataModule::bSetHistoryMultiDays(uint16_t days) {
    return dm_set_depth(multi_days_, "MULTIDAYS", days, kDMMaxMultiDays);
}

bool CDataModule::bSetHistoryMultiMins(uint16_t minutes) {
    return dm_set_depth(multi_mins_, "MULTIMINS", minutes, kDMMaxMultiMins);
}

DMRESULT CDataModule::dmRegisterSymbol(const std::vector<CSymbolInfo>& add, const std::vector<CSymbolInfo>& remove) {
    return dmSendRegistration(registration_.RegisterSymbols(add, remove));
}

DMRESULT CDataModule::dmRegisterService(const std::vector<uint8_t>& add, const std::vector<uint8_t>& remove) {
    return dmSendRegistration(registration_.RegisterServices(add, remove));
}

DMRESULT CDataModule::dmSendRegistration(const CDMRegistration::Changes& changes) {
    if (changes.empty() || !NM_bIsConnected()) {
        return DM_OK;
    }
    // A list longer than one request can carry goes in several, so that no change is lost.
    const size_t most = std::max(changes.registered.size(), changes.released.size());
    DMRESULT result = DM_OK;
    for (size_t from = 0; from < most; from += kDMRegistrationChunk) {
        CRegisterSymbolRequest request(QV_GetNewTXSeq(), CSymbolInfo(0, "^MULTI"));
        auto slice = [from](const std::vector<CSymbolInfo>& all) {
            const size_t begin = std::min(from, all.size());
            const size_t end = std::min(from + kDMRegistrationChunk, all.size());
            return std::vector<CSymbolInfo>(all.begin() + begin, all.begin() + end);
        };
        request.added = slice(changes.registered);
        request.removed = slice(changes.released);
        try {
            if (!dm_send(request)) {
                result = DM_FAILED;
            }
        } catch (const qvb::qv_except& e) {
            DMMainLog().Error("registration request not built: %s", e.what());
            result = DM_FAILED;
        }
    }
    return result;
}

void CDataModule::vPostClientOperationLog(const std::string& first, const std::string& second, uint16_t code,
                                          const std::string& third, const uint8_t* data, uint32_t length) {
    CClientOperationLog log(0, CSymbolInfo());
    log.first_text = first;
    log.second_text = second;
    log.code = code;
    log.third_text = third;
    log.data = data;
    log.data_length = length;
    try {
        if (!dm_send(log)) {
            DMMainLog().Warn("client operation log not sent");
        }
    } catch (const qvb::qv_except& e) {
        DMMainLog().Error("client operation log not built: %s", e.what());
    }
}

void CDataModule::vOnServiceTimeout(const qvb::xdate& today, uint32_t now) {
    if (today.get_date() != checked_date_.load()) {
        vCleanLogs(today);
        checked_date_.store(today.get_date());
    }
    if (walk_stamp_set_.load()) {
        if (qvp::TickElapsed(walk_stamp_.load(), now) < kDMWalkIntervalMs) {
            return;
        }
        vCheckNewMinTmk();
        walks_.fetch_add(1);
    }
    walk_stamp_.store(now);
    walk_stamp_set_.store(true);
}

void CDataModule::vCleanLogs(const qvb::xdate& today) {
    const int keep = static_cast<int>(GetPrivateProfileInt("LOG", "KEEPDAYS", 0, dm_qvdm_ini().c_str()));
    // A negative count would put the cut-off in the future and delete today's logs too.
    if (keep <= 0) {
        return;
    }
    qvb::ref_ptr<CDMMarket> market;
    qvb::xdate cutoff;
    // Without a cut-off from that market's calendar nothing is deleted: a guess could take kept days.
    if (dmGetMarket(kDMLogCalendarService, market) != DM_OK ||
        !market->GetCalendar().bGetNextTradeDay(-keep, today, cutoff) || cutoff.isempty()) {
        DMMainLog().Warn("No trade day %d days before %u in market %02X, logs kept", keep, today.get_date(),
                         kDMLogCalendarService);
        return;
    }
    QVDeleteBeforeDate(qvGetLogPath(std::string()), cutoff);
}

bool CDataModule::IsServiceThreadStarted() const {
    return serv_thread_->is_started();
}
