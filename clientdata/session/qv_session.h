// CQVSession: the mix-in base of every object that receives data events (views, dialogs, the
// information bar, alert engines, download threads). It keeps the object's subscriptions, the
// process-wide registry of live observers with the dispatch of one event to all of them, and the
// current symbol and symbol list used for paging. Dispatch runs on the UI thread; observers enter
// and leave the registry from any thread.
//
// Teardown rule for every deriving class that can be destroyed on a thread other than the one
// that dispatches: call DelClientData(this) first thing in its own destructor. The base
// destructor runs after the derived members are gone, so a dispatch on the UI thread could
// otherwise call an override of a half-destroyed object. Debug builds abort when an observer still
// registered is destroyed on another thread than the dispatching one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/event_base.h"
#include "base/lock.h"
#include "base/market_status.h"
#include "base/recordset.h"
#include "base/ref_ptr.h"
#include "base/symbol_info.h"
#include "base/xdate.h"
#include "clientdata/session/session_export.h"
#include "qv_feed_records.h"

class CUpdateMarketStatusEvent;

class QV_SESSION_API CQVSession {
public:
    // A non-zero flag adds the object to the registry; objects built with 0 call AddClientData and
    // DelClientData themselves when they start and stop receiving data.
    explicit CQVSession(int registerFlag = 1);
    // Copies the flag and both lists; the copy is not registered.
    CQVSession(const CQVSession& other);
    CQVSession& operator=(const CQVSession& other);
    // Leaves the registry, withdrawing the subscriptions (see the teardown rule above).
    virtual ~CQVSession();

    // Subscriptions. The new list is passed as add and the previous one as remove; the own list
    // becomes add. 1 when the market-data module answered 0.
    virtual int RegisterSymbol(const std::vector<CSymbolInfo>& add, const std::vector<CSymbolInfo>& remove);
    virtual int RegisterService(const std::vector<unsigned char>& add, const std::vector<unsigned char>& remove);
    // Withdraws the own list.
    virtual int UnregisterSymbol();
    virtual int UnregisterService();

    // Callbacks of the dispatch; empty by default. The order of these declarations is the
    // order of the virtual slots other deliverables rely on.
    virtual void vDisconectToServer(int code, const std::string& text);
    virtual void vRecvLogonRecovery(int value);
    virtual void vRecvNewMarketStatus(const CSymbolInfo& symbol, const CMarketStatus& status);
    virtual void vRecvMarketStatusRecovery(const CSymbolInfo& symbol, const CMarketStatus& status);
    virtual void vRecvUpdateMarketStatus(const CUpdateMarketStatusEvent& event);
    virtual void vRecvNewMemory(const CSymbolInfo& symbol, const qvb::recordset& record);
    virtual void vRecvMemoryRecovery(const CSymbolInfo& symbol);
    virtual void vRecvMultiMemoryRecovery(const std::vector<CSymbolInfo>& symbols, const qvb::recordset& records);
    virtual void vRecvNewTick(const CSymbolInfo& symbol, const unsigned& count);
    virtual void vRecvTickRecovery(const CSymbolInfo& symbol, const qvb::xdate& date, const unsigned& count);
    virtual void vRecvNewMin(const CSymbolInfo& symbol);
    virtual void vRecvMinRecovery(const CSymbolInfo& symbol, const qvb::xdate& date);
    // type: a history_t letter
    virtual void vRecvHistoryRecovery(const CSymbolInfo& symbol, unsigned char type);
    virtual void vRecvNewTmk(const CSymbolInfo& symbol, const unsigned& count);
    virtual void vRecvTmkRecovery(const CSymbolInfo& symbol, const qvb::xdate& date, const unsigned& count);
    virtual void vRecvNewSignal(const CSymbolInfo& symbol, const qvb::recordset& records);
    virtual void vRecvSignalRecovery(const CSymbolInfo& symbol, const qvb::xdate& date, const qvb::recordset& records);
    virtual void vRecvNewTradeSignal(const CSymbolInfo& symbol, const std::vector<_tag_TradeSignal>& signals,
                                     const std::vector<CSymbolInfo>& symbols);
    virtual void vRecvTradeSignalRecovery(const CSymbolInfo& symbol, const std::vector<_tag_TradeSignal>& signals,
                                          const std::vector<CSymbolInfo>& symbols);
    virtual void vRecvNewRankData(const CSymbolInfo& symbol, const std::vector<_tag_RankData>& rows,
                                  const std::vector<CSymbolInfo>& symbols);
    virtual void vRecvRankDataRecovery(const CSymbolInfo& symbol, const std::vector<_tag_RankData>& rows,
                                       const std::vector<CSymbolInfo>& symbols);
    virtual void vReConnectServer();
    virtual void vChangeScheme(const std::string& schemeName);
    virtual void vRecvNewHeadLine(const unsigned char& service, const qvb::xdate& date, const unsigned short& category,
                                  const unsigned short& business, const CSymbolInfo& symbol);
    virtual void vRecvHeadLineRecovery(const unsigned char& service, const qvb::xdate& date,
                                       const unsigned short& category, const unsigned short& business,
                                       const CSymbolInfo& symbol);
    virtual void vRecvNewStory(const unsigned char& service, const qvb::xdate& date, unsigned sequence);
    virtual void vRecvStoryRecovery(const unsigned char& service, const qvb::xdate& date, unsigned sequence);

    // The registry. Any thread; both wait while another thread dispatches.
    static void AddClientData(CQVSession* session);
    // Withdraws the object's subscriptions (its own virtual unregistration, lock held) and takes
    // it out; an object not registered is left alone.
    static void DelClientData(CQVSession* session);
    // One event to every observer registered when the dispatch starts, in registry order. UI thread.
    static void ProcessDataEvent(qvb::ref_ptr<CEventBase>& event);
    static void ChangeScheme(const std::string& name);

    // Navigation state shared by the views; UI thread only.
    static void SetCurrentSymbol(const CSymbolInfo& symbol);
    static void GetCurrentSymbol(CSymbolInfo& symbol);
    static void AddSymbolToList(const CSymbolInfo& symbol);
    static void ClearSymbolList();
    static int GetCurrentSymbolList(std::vector<CSymbolInfo>& out);
    // The symbol before or after current in the current list (wrapping), or in the market's own
    // order when current is not in the list; 0 when there is none to go to.
    static int GetPrevNexSymbol(const CSymbolInfo& current, CSymbolInfo& result, int next);

    const std::vector<CSymbolInfo>& GetRegisteredSymbols() const { return m_vecSymbol; }
    const std::vector<unsigned char>& GetRegisteredServices() const { return m_vecService; }

    // The registry of live observers in registration order; not owned. While a dispatch runs, an
    // observer removed by a callback is left as a null entry until the outermost dispatch ends.
    static std::vector<CQVSession*> m_vecClientData GUARDED_BY(m_CSClientData);
    static qvb::CriticalSection m_CSClientData;
    static CSymbolInfo m_sCurSymbol;
    static std::vector<CSymbolInfo> m_svecSymbol;
    static qvb::CriticalSection m_sCSSymbol;  // kept for callers; this class never takes it

protected:
    int m_iRegister;
    std::vector<CSymbolInfo> m_vecSymbol;    // as last counted by the market-data module
    std::vector<unsigned char> m_vecService;
};
