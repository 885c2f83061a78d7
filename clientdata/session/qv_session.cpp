// The observer registry, the dispatch of data events and the shared navigation state.
#include "clientdata/session/qv_session.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <typeinfo>

#include "base/news_events.h"
#include "base/qv_except.h"
#include "feed/dm_api.h"
#include "feed/dm_memory_api.h"
#include "feed/session/messages/data_events.h"
#include "platform/sys/thread.h"

// Shared by all sessions. The registry holds plain pointers and owns none of them, so an observer
// has to leave it before its memory goes away; the destructor sees to that through DelClientData.
// Data events enter through ProcessDataEvent, which turns each into one walk over this vector and
// calls the matching virtual handler on every entry. During a walk the vector may contain nulls.
std::vector<CQVSession*> CQVSession::m_vecClientData;
// Held for a whole walk, callbacks included, so another thread that adds or removes an observer
// waits until the walk is over. A callback may itself add, remove or start another walk, which
// relies on the owning thread being able to take this lock again.
qvb::CriticalSection CQVSession::m_CSClientData;
CSymbolInfo CQVSession::m_sCurSymbol;
// Order matters here: GetPrevNexSymbol steps through the symbols in the order in which
// AddSymbolToList appended them.
std::vector<CSymbolInfo> CQVSession::m_svecSymbol;
qvb::CriticalSection CQVSession::m_sCSSymbol;

namespace {

// Guarded by CQVSession::m_CSClientData. A walk is index-based up to the size at its start, and
// a removal during a walk only nulls the entry, so neither a callback adding nor one removing an
// observer moves another one under the walk; the nulls are swept when the outermost walk ends.
int g_sessionWalkDepth = 0;
// Set when a removal leaves a null behind, so that a walk without removals can end without
// scanning the vector.
bool g_sessionHasTombstones = false;
// The thread that dispatched last: the one an observer may be torn down on while registered.
std::atomic<uint32_t> g_sessionDispatchThread{0};

// Counts nested walks by scope, so the depth is right again even when a walk is left by an
// exception. Only the outermost one sweeps: if an inner walk erased slot 1 while the outer one
// stood at slot 3, the entry from slot 4 would move to slot 3 and the outer walk would pass over
// it. It must be created and destroyed with m_CSClientData held.
class SessionWalkDepth {
public:
    SessionWalkDepth() { ++g_sessionWalkDepth; }
    ~SessionWalkDepth() NO_THREAD_SAFETY_ANALYSIS {
        if (--g_sessionWalkDepth == 0 && g_sessionHasTombstones) {
            std::erase(CQVSession::m_vecClientData, nullptr);
            g_sessionHasTombstones = false;
        }
    }
    SessionWalkDepth(const SessionWalkDepth&) = delete;
    SessionWalkDepth& operator=(const SessionWalkDepth&) = delete;
};

// Set by the first observer callback that throws; later ones are not logged, since a broken
// observer would otherwise write a line for every event of the day.
std::atomic<bool> g_sessionFailureLogged{false};

// The exchange returns the previous value, so only the first caller gets past the test. The name
// printed is that of the object's dynamic type, since typeid is applied to a reference to a
// polymorphic class.
void SessionLogFailure(const CQVSession& session, const char* what) {
    if (g_sessionFailureLogged.exchange(true)) {
        return;
    }
    std::fprintf(stderr, "CQVSession: an observer (%s) failed on a data event: %s; the others still get it, and "
                         "later failures are not logged\n",
                 typeid(session).name(), what);
}

// Calls fn on every observer registered when the walk starts and still registered when its
// turn comes; observers added meanwhile wait for the next event. One observer failing does not
// keep the event from the ones after it.
template <class Fn>
void SessionWalk(Fn&& fn) NO_THREAD_SAFETY_ANALYSIS {
    // Relaxed order is enough because the id is only compared with another id and no other data is
    // published through it.
    g_sessionDispatchThread.store(GetCurrentThreadId(), std::memory_order_relaxed);
    qvb::ScopedLock hold(CQVSession::m_CSClientData);
    // Declared after the lock and therefore destroyed before it, so the sweep in its destructor
    // still runs under the lock.
    SessionWalkDepth depth;
    // Fixing the end here is what makes added observers wait: with three entries, one appended by
    // a callback lands in slot 3 and this walk stops after slot 2.
    const size_t end = CQVSession::m_vecClientData.size();
    for (size_t i = 0; i < end; ++i) {
        // The pointer is read afresh by index at each step, because a callback that adds an
        // observer may make the vector reallocate, and one that removes an observer may have
        // nulled this slot.
        CQVSession* session = CQVSession::m_vecClientData[i];
        if (session == nullptr) {
            continue;
        }
        try {
            fn(*session);
        } catch (const qvb::qv_except& e) {
            // The temporary string lives until the end of the full expression, so the pointer from
            // c_str() stays valid for the whole call.
            SessionLogFailure(*session, ("qv_except " + std::to_string(e.code())).c_str());
        } catch (const std::exception& e) {
            SessionLogFailure(*session, e.what());
        } catch (...) {
            SessionLogFailure(*session, "an exception of unknown type");
        }
    }
}

// Takes the lock itself, so the answer holds only for the moment of the call. Its only use is the
// thread check in the destructor, which is built with QV_DCHECK_THREADS; hence the attribute.
[[maybe_unused]] bool SessionIsRegistered(const CQVSession* session) {
    qvb::ScopedLock hold(CQVSession::m_CSClientData);
    return std::find(CQVSession::m_vecClientData.begin(), CQVSession::m_vecClientData.end(), session) !=
           CQVSession::m_vecClientData.end();
}

// Converts once per event, so all observers get the same value. The event's status field becomes
// state here, and the symbol is passed to the handlers separately.
CMarketStatus SessionStatusOf(const CMarketStatusEvent& e) {
    CMarketStatus status;
    status.status_text = e.status_text;
    status.market_date = e.market_date;
    status.time = e.time;
    status.state = e.status;
    return status;
}

CSymbolInfo SessionSymbolOf(const CEventBase& e) {
    return CSymbolInfo(e.service_id, e.symbol_id);
}

}  // namespace

// With flag 0 the object stays out of the registry and receives no events until AddClientData is
// called for it. Later teardown goes by the registry, not by this flag.
CQVSession::CQVSession(int registerFlag) : m_iRegister(registerFlag) {
    if (registerFlag != 0) {
        AddClientData(this);
    }
}

// The copy takes over the flag and both lists but is not entered in the registry, whatever the
// flag says. Its destructor therefore finds no entry for it and withdraws nothing, which leaves
// the registrations counted for the original in force.
CQVSession::CQVSession(const CQVSession& other)
    : m_iRegister(other.m_iRegister), m_vecSymbol(other.m_vecSymbol), m_vecService(other.m_vecService) {}

// Registry membership belongs to the object's address and is not touched by assignment: a
// registered target stays registered, an unregistered one stays out.
CQVSession& CQVSession::operator=(const CQVSession& other) {
    if (this != &other) {
        m_iRegister = other.m_iRegister;
        m_vecSymbol = other.m_vecSymbol;
        m_vecService = other.m_vecService;
    }
    return *this;
}

// When this runs the derived part is already destroyed, so a walk on another thread could no
// longer reach the derived handlers. The check therefore stops the program if a still registered
// observer is torn down on a thread other than the last dispatching one. A class that calls
// DelClientData(this) in its own destructor passes, and so does any teardown before the first
// walk, while the stored id is 0.
CQVSession::~CQVSession() {
#if defined(QV_DCHECK_THREADS)
    const uint32_t dispatcher = g_sessionDispatchThread.load(std::memory_order_relaxed);
    const uint32_t caller = GetCurrentThreadId();
    if (dispatcher != 0 && dispatcher != caller && SessionIsRegistered(this)) {
        std::fprintf(stderr,
                     "CQVSession: an observer still registered is torn down on thread %u while thread %u "
                     "dispatches; its class must call DelClientData(this) first in its own destructor\n",
                     caller, dispatcher);
        std::abort();
    }
#endif
    // Does nothing if a derived destructor has already removed the object.
    DelClientData(this);
}

// The list in add replaces the object's own list, it is not appended. To move from A to B, pass B
// in add and A in remove; if A is to stay in the list, it has to be in add again. Returns 1 when
// the module reports DM_OK, otherwise 0.
int CQVSession::RegisterSymbol(const std::vector<CSymbolInfo>& add, const std::vector<CSymbolInfo>& remove) {
    const DMRESULT result = DM_RegisterSymbol(add, remove);
    // The module counts the lists before it tries to tell the server, so the own list follows
    // the counts even when sending failed: a later withdrawal then takes back exactly what was
    // counted for this object.
    m_vecSymbol = add;
    return result == DM_OK ? 1 : 0;
}

// Same contract as RegisterSymbol: add becomes the object's own list whatever the result, so
// UnregisterService later hands back these services.
int CQVSession::RegisterService(const std::vector<unsigned char>& add, const std::vector<unsigned char>& remove) {
    const DMRESULT result = DM_RegisterService(add, remove);
    m_vecService = add;
    return result == DM_OK ? 1 : 0;
}

int CQVSession::UnregisterSymbol() {
    // RegisterSymbol takes its lists by reference and overwrites m_vecSymbol, so it gets a copy
    // that stays unchanged throughout the call. Afterwards the own list is empty, and a second
    // call withdraws nothing.
    const std::vector<CSymbolInfo> own = m_vecSymbol;
    return RegisterSymbol({}, own);
}

int CQVSession::UnregisterService() {
    const std::vector<unsigned char> own = m_vecService;
    return RegisterService({}, own);
}

// The handlers do nothing by default, so an observer overrides just those for the events it wants.
// They are called with m_CSClientData held, and a slow one delays the observers after it as well
// as any thread waiting to add or remove one.
void CQVSession::vDisconectToServer(int, const std::string&) {}
void CQVSession::vRecvLogonRecovery(int) {}
void CQVSession::vRecvNewMarketStatus(const CSymbolInfo&, const CMarketStatus&) {}
void CQVSession::vRecvMarketStatusRecovery(const CSymbolInfo&, const CMarketStatus&) {}
void CQVSession::vRecvUpdateMarketStatus(const CUpdateMarketStatusEvent&) {}
void CQVSession::vRecvNewMemory(const CSymbolInfo&, const qvb::recordset&) {}
void CQVSession::vRecvMemoryRecovery(const CSymbolInfo&) {}
void CQVSession::vRecvMultiMemoryRecovery(const std::vector<CSymbolInfo>&, const qvb::recordset&) {}
void CQVSession::vRecvNewTick(const CSymbolInfo&, const unsigned&) {}
void CQVSession::vRecvTickRecovery(const CSymbolInfo&, const qvb::xdate&, const unsigned&) {}
void CQVSession::vRecvNewMin(const CSymbolInfo&) {}
void CQVSession::vRecvMinRecovery(const CSymbolInfo&, const qvb::xdate&) {}
void CQVSession::vRecvHistoryRecovery(const CSymbolInfo&, unsigned char) {}
void CQVSession::vRecvNewTmk(const CSymbolInfo&, const unsigned&) {}
void CQVSession::vRecvTmkRecovery(const CSymbolInfo&, const qvb::xdate&, const unsigned&) {}
void CQVSession::vRecvNewSignal(const CSymbolInfo&, const qvb::recordset&) {}
void CQVSession::vRecvSignalRecovery(const CSymbolInfo&, const qvb::xdate&, const qvb::recordset&) {}
void CQVSession::vRecvNewTradeSignal(const CSymbolInfo&, const std::vector<_tag_TradeSignal>&,
                                     const std::vector<CSymbolInfo>&) {}
void CQVSession::vRecvTradeSignalRecovery(const CSymbolInfo&, const std::vector<_tag_TradeSignal>&,
                                          const std::vector<CSymbolInfo>&) {}
void CQVSession::vRecvNewRankData(const CSymbolInfo&, const std::vector<_tag_RankData>&,
                                  const std::vector<CSymbolInfo>&) {}
void CQVSession::vRecvRankDataRecovery(const CSymbolInfo&, const std::vector<_tag_RankData>&,
                                       const std::vector<CSymbolInfo>&) {}
void CQVSession::vReConnectServer() {}
void CQVSession::vChangeScheme(const std::string&) {}
void CQVSession::vRecvNewHeadLine(const unsigned char&, const qvb::xdate&, const unsigned short&,
                                  const unsigned short&, const CSymbolInfo&) {}
void CQVSession::vRecvHeadLineRecovery(const unsigned char&, const qvb::xdate&, const unsigned short&,
                                       const unsigned short&, const CSymbolInfo&) {}
void CQVSession::vRecvNewStory(const unsigned char&, const qvb::xdate&, unsigned) {}
void CQVSession::vRecvStoryRecovery(const unsigned char&, const qvb::xdate&, unsigned) {}

// Adding an observer twice has no effect, so it gets each event once. One that was removed and is
// added again during the same walk is not found, since its old slot is null; it goes to the end
// and waits for the next event.
void CQVSession::AddClientData(CQVSession* session) {
    if (session == nullptr) {
        return;
    }
    qvb::ScopedLock hold(m_CSClientData);
    if (std::find(m_vecClientData.begin(), m_vecClientData.end(), session) == m_vecClientData.end()) {
        m_vecClientData.push_back(session);
    }
}

// Withdraws the object's symbols and services and then drops its entry. An object that is not
// registered is left alone, lists included, which makes a second call harmless. From another
// thread the call returns only after the running walk has finished, so no callback to the object
// is still under way then.
void CQVSession::DelClientData(CQVSession* session) {
    if (session == nullptr) {
        return;
    }
    qvb::ScopedLock hold(m_CSClientData);
    if (std::find(m_vecClientData.begin(), m_vecClientData.end(), session) == m_vecClientData.end()) {
        return;
    }
    session->UnregisterSymbol();
    session->UnregisterService();
    // The unregistration may itself have changed the registry: look again.
    const auto at = std::find(m_vecClientData.begin(), m_vecClientData.end(), session);
    if (at == m_vecClientData.end()) {
        return;
    }
    // With the lock held, a depth above 0 means that this very thread is inside a walk and was
    // called from a callback. Erasing would shift the later entries under that walk.
    if (g_sessionWalkDepth > 0) {
        *at = nullptr;
        g_sessionHasTombstones = true;
    } else {
        m_vecClientData.erase(at);
    }
}

// Runs all handlers synchronously on the calling thread and returns when the last one is done. The
// type code alone selects the class for the static_cast, without a check at run time, so a new
// event type needs a case whose cast matches the class really sent with that code. Values passed
// by reference live in the event or on this stack frame; an observer that needs them later must
// copy them.
void CQVSession::ProcessDataEvent(qvb::ref_ptr<CEventBase>& event) {
    if (!event) {
        return;
    }
    CEventBase& base = *event;
    const CSymbolInfo symbol = SessionSymbolOf(base);
    switch (base.type_code) {
        case QVEV_MARKET_STATUS:
        case QVEV_MARKET_STATUS_RECOVERY: {
            const CMarketStatus status = SessionStatusOf(static_cast<const CMarketStatusEvent&>(base));
            // The two codes share one event class and differ only in the handler: a new status
            // goes to vRecvNewMarketStatus, a recovered one to vRecvMarketStatusRecovery. The
            // trade signal, rank, headline and story cases follow the same pattern.
            const bool broadcast = base.type_code == QVEV_MARKET_STATUS;
            SessionWalk([&](CQVSession& s) {
                if (broadcast) {
                    s.vRecvNewMarketStatus(symbol, status);
                } else {
                    s.vRecvMarketStatusRecovery(symbol, status);
                }
            });
            return;
        }
        case QVEV_NEW_MEMORY: {
            // The changed fields are read once, outside the lock, for all observers; a failed
            // read still reaches everybody with whatever the set holds.
            const auto& e = static_cast<const CNewMemoryEvent&>(base);
            qvb::recordset record;
            DM_GetMemoryByItemNo(record, {symbol}, e.items, false);
            SessionWalk([&](CQVSession& s) { s.vRecvNewMemory(symbol, record); });
            return;
        }
        case QVEV_MEMORY_RECOVERY:
            SessionWalk([&](CQVSession& s) { s.vRecvMemoryRecovery(symbol); });
            return;
        case QVEV_MULTI_MEMORY_RECOVERY: {
            const auto& e = static_cast<const CMultiMemoryRecoveryEvent&>(base);
            // The symbols come from the event's own list here; the single symbol built from the
            // event base is not passed on.
            SessionWalk([&](CQVSession& s) { s.vRecvMultiMemoryRecovery(e.symbols, e.records); });
            return;
        }
        case QVEV_NEW_TICK: {
            const unsigned count = static_cast<const CNewTickEvent&>(base).tick_count;
            SessionWalk([&](CQVSession& s) { s.vRecvNewTick(symbol, count); });
            return;
        }
        case QVEV_TICK_RECOVERY: {
            const auto& e = static_cast<const CTickRecoveryEvent&>(base);
            const qvb::xdate date = e.date;
            const unsigned count = e.count;
            SessionWalk([&](CQVSession& s) { s.vRecvTickRecovery(symbol, date, count); });
            return;
        }
        case QVEV_NEW_MIN:
            SessionWalk([&](CQVSession& s) { s.vRecvNewMin(symbol); });
            return;
        case QVEV_MIN_RECOVERY: {
            const qvb::xdate date = static_cast<const CMinFileRecoveryEvent&>(base).date;
            SessionWalk([&](CQVSession& s) { s.vRecvMinRecovery(symbol, date); });
            return;
        }
        case QVEV_NEW_TMK: {
            const unsigned count = static_cast<const CNewTmkEvent&>(base).bar_count;
            SessionWalk([&](CQVSession& s) { s.vRecvNewTmk(symbol, count); });
            return;
        }
        case QVEV_TMK_RECOVERY: {
            const auto& e = static_cast<const CTmkFileRecoveryEvent&>(base);
            const qvb::xdate date = e.date;
            const unsigned count = e.count;
            SessionWalk([&](CQVSession& s) { s.vRecvTmkRecovery(symbol, date, count); });
            return;
        }
        case QVEV_HISTORY: {
            const unsigned char type = static_cast<const CHistoryEvent&>(base).history_type;
            SessionWalk([&](CQVSession& s) { s.vRecvHistoryRecovery(symbol, type); });
            return;
        }
        case QVEV_NEW_SIGNAL: {
            const auto& e = static_cast<const CNewSignalEvent&>(base);
            SessionWalk([&](CQVSession& s) { s.vRecvNewSignal(symbol, e.records); });
            return;
        }
        case QVEV_SIGNAL_RECOVERY: {
            const auto& e = static_cast<const CSignalRecoveryEvent&>(base);
            SessionWalk([&](CQVSession& s) { s.vRecvSignalRecovery(symbol, e.date, e.records); });
            return;
        }
        case QVEV_NEW_TRADE_SIGNAL:
        case QVEV_TRADE_SIGNAL_RECOVERY: {
            // Recovery events are read through the same class as new ones, so both codes must be
            // sent with a CNewTradeSignalEvent.
            const auto& e = static_cast<const CNewTradeSignalEvent&>(base);
            const bool broadcast = base.type_code == QVEV_NEW_TRADE_SIGNAL;
            SessionWalk([&](CQVSession& s) {
                if (broadcast) {
                    s.vRecvNewTradeSignal(symbol, e.signals, e.symbols);
                } else {
                    s.vRecvTradeSignalRecovery(symbol, e.signals, e.symbols);
                }
            });
            return;
        }
        case QVEV_NEW_RANK_DATA:
        case QVEV_RANK_DATA_RECOVERY: {
            const auto& e = static_cast<const CNewRankDataEvent&>(base);
            const bool broadcast = base.type_code == QVEV_NEW_RANK_DATA;
            SessionWalk([&](CQVSession& s) {
                if (broadcast) {
                    s.vRecvNewRankData(symbol, e.rows, e.symbols);
                } else {
                    s.vRecvRankDataRecovery(symbol, e.rows, e.symbols);
                }
            });
            return;
        }
        case QVEV_DISCONNECT: {
            const auto& e = static_cast<const CDisconnectEvent&>(base);
            const int code = e.code;
            const std::string text = e.text;
            SessionWalk([&](CQVSession& s) { s.vDisconectToServer(code, text); });
            return;
        }
        case QVEV_LOGON_RECOVERY: {
            const int value = static_cast<const CLogonRecoveryEvent&>(base).value;
            SessionWalk([&](CQVSession& s) { s.vRecvLogonRecovery(value); });
            return;
        }
        case QVEV_UPDATE_MARKET_STATUS: {
            const auto& e = static_cast<const CUpdateMarketStatusEvent&>(base);
            // Observers get the event object itself, so the reference must not be kept beyond the
            // callback.
            SessionWalk([&](CQVSession& s) { s.vRecvUpdateMarketStatus(e); });
            return;
        }
        case QVEV_RECONNECT:
            SessionWalk([](CQVSession& s) { s.vReConnectServer(); });
            return;
        case QVEV_NEW_HEADLINE:
        case QVEV_HEADLINE_RECOVERY: {
            const auto& e = static_cast<const CNewHeadLineEvent&>(base);
            const bool broadcast = base.type_code == QVEV_NEW_HEADLINE;
            const unsigned char service = base.service_id;
            const qvb::xdate date(e.date);
            const unsigned short category = e.category_id;
            const unsigned short business = e.business_code;
            // The symbol handed on is the one stored in the headline, not the one built from the
            // event base; from the base only the service id is used.
            const CSymbolInfo headline = e.symbol;
            SessionWalk([&](CQVSession& s) {
                if (broadcast) {
                    s.vRecvNewHeadLine(service, date, category, business, headline);
                } else {
                    s.vRecvHeadLineRecovery(service, date, category, business, headline);
                }
            });
            return;
        }
        case QVEV_NEW_NEWS_STORY:
        case QVEV_NEWS_STORY_RECOVERY: {
            const auto& e = static_cast<const CNewNewsStoryEvent&>(base);
            const bool broadcast = base.type_code == QVEV_NEW_NEWS_STORY;
            const unsigned char service = base.service_id;
            const qvb::xdate date(e.date);
            const unsigned sequence = e.sequence;
            // A story is announced by service, date and sequence number only; its text is not part
            // of the call.
            SessionWalk([&](CQVSession& s) {
                if (broadcast) {
                    s.vRecvNewStory(service, date, sequence);
                } else {
                    s.vRecvStoryRecovery(service, date, sequence);
                }
            });
            return;
        }
        default:
            return;  // types 0, 8, 9, 21, 22 and unknown ones reach nobody
    }
}

// Uses the same walk as the data events, so the same rules for adding, removing and failing
// observers apply. The calling thread also becomes the last dispatching thread that the destructor
// check compares with.
void CQVSession::ChangeScheme(const std::string& name) {
    SessionWalk([&](CQVSession& s) { s.vChangeScheme(name); });
}

// Only stores the value; no observer is notified, so interested code has to ask through
// GetCurrentSymbol.
void CQVSession::SetCurrentSymbol(const CSymbolInfo& symbol) {
    m_sCurSymbol = symbol;
}

void CQVSession::GetCurrentSymbol(CSymbolInfo& symbol) {
    symbol = m_sCurSymbol;
}

// Duplicates are kept as they come. The search in GetPrevNexSymbol stops at the first match, so
// neighbours are taken from a symbol's first position.
void CQVSession::AddSymbolToList(const CSymbolInfo& symbol) {
    m_svecSymbol.push_back(symbol);
}

void CQVSession::ClearSymbolList() {
    m_svecSymbol.clear();
}

// Replaces the contents of out with a copy of the list and returns 1 even when the list is empty.
int CQVSession::GetCurrentSymbolList(std::vector<CSymbolInfo>& out) {
    out = m_svecSymbol;
    return 1;
}

// Steps through the shared list and wraps at both ends: with A, B, C the next after C is A and the
// one before A is C. A symbol outside the list, as with an empty list, is looked up in the
// market-data module within its own service. Any non-zero next means forward. On a return of 0
// result is left unchanged.
int CQVSession::GetPrevNexSymbol(const CSymbolInfo& current, CSymbolInfo& result, int next) {
    const auto found = std::find(m_svecSymbol.begin(), m_svecSymbol.end(), current);
    if (found == m_svecSymbol.end()) {
        std::string id;
        if (!DM_bGetPrevNextSymbolID(id, current.service_id, current.symbol_id, next != 0)) {
            return 0;
        }
        result = CSymbolInfo(current.service_id, id);
        return 1;
    }
    // The only entry would wrap around to itself, so it is reported as having no neighbour.
    if (m_svecSymbol.size() == 1) {
        return 0;
    }
    if (next != 0) {
        result = (found + 1 == m_svecSymbol.end()) ? m_svecSymbol.front() : *(found + 1);
    } else {
        result = (found == m_svecSymbol.begin()) ? m_svecSymbol.back() : *(found - 1);
    }
    return 1;
}
