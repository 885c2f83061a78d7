// The data events of the market-data module: what a store took in, posted on the process-wide
// event queue by the client-data, monitor and service threads and read on the UI thread.
// Each is built, filled and posted once and never changed afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/event_base.h"
#include "base/recordset.h"
#include "base/symbol_info.h"
#include "base/xdate.h"
#include "qv_event_codes.h"
#include "qv_feed_records.h"
#include "feed/feed_export.h"

// A market-status broadcast (1) or one status of a market-status response (2).
class QV_FEED_API CMarketStatusEvent : public CEventBase {
public:
    explicit CMarketStatusEvent(int32_t type = QVEV_MARKET_STATUS) : CEventBase(type) {}
    ~CMarketStatusEvent() override;

    std::string status_text;
    qvb::xdate market_date;
    qvb::xtime time;
    uint8_t status = 0;  // 0, 1 or 2
};

class QV_FEED_API CNewMemoryEvent : public CEventBase {
public:
    CNewMemoryEvent() : CEventBase(QVEV_NEW_MEMORY) {}
    ~CNewMemoryEvent() override;

    std::vector<uint16_t> items;  // the items the new real-time record changed
};

class QV_FEED_API CMemoryRecoveryEvent : public CEventBase {
public:
    CMemoryRecoveryEvent() : CEventBase(QVEV_MEMORY_RECOVERY) {}
};

// Posted with service 0 and "^MULTI".
class QV_FEED_API CMultiMemoryRecoveryEvent : public CEventBase {
public:
    CMultiMemoryRecoveryEvent() : CEventBase(QVEV_MULTI_MEMORY_RECOVERY) {}
    ~CMultiMemoryRecoveryEvent() override;

    std::vector<CSymbolInfo> symbols;
    qvb::recordset records;  // one record per symbol
};

class QV_FEED_API CNewTickEvent : public CEventBase {
public:
    CNewTickEvent() : CEventBase(QVEV_NEW_TICK) {}

    uint32_t tick_count = 0;
};

class QV_FEED_API CTickRecoveryEvent : public CEventBase {
public:
    CTickRecoveryEvent() : CEventBase(QVEV_TICK_RECOVERY) {}

    qvb::xdate date;
    uint32_t count = 0;
};

class QV_FEED_API CNewMinEvent : public CEventBase {
public:
    CNewMinEvent() : CEventBase(QVEV_NEW_MIN) {}
};

class QV_FEED_API CMinFileRecoveryEvent : public CEventBase {
public:
    CMinFileRecoveryEvent() : CEventBase(QVEV_MIN_RECOVERY) {}

    qvb::xdate date;
    qvb::xtime begin_time;
    qvb::xtime end_time;
};

class QV_FEED_API CNewTmkEvent : public CEventBase {
public:
    CNewTmkEvent() : CEventBase(QVEV_NEW_TMK) {}

    uint32_t bar_count = 0;
};

class QV_FEED_API CTmkFileRecoveryEvent : public CEventBase {
public:
    CTmkFileRecoveryEvent() : CEventBase(QVEV_TMK_RECOVERY) {}

    qvb::xdate date;
    uint32_t count = 0;
};

class QV_FEED_API CHistoryEvent : public CEventBase {
public:
    CHistoryEvent() : CEventBase(QVEV_HISTORY) {}

    uint8_t history_type = 0;  // a history_t letter
};

class QV_FEED_API CNewSignalEvent : public CEventBase {
public:
    CNewSignalEvent() : CEventBase(QVEV_NEW_SIGNAL) {}
    ~CNewSignalEvent() override;

    qvb::recordset records;
};

class QV_FEED_API CSignalRecoveryEvent : public CEventBase {
public:
    CSignalRecoveryEvent() : CEventBase(QVEV_SIGNAL_RECOVERY) {}
    ~CSignalRecoveryEvent() override;

    qvb::recordset records;
    qvb::xdate date;
};

// New trade signals (17) or a trade-signal response (18).
class QV_FEED_API CNewTradeSignalEvent : public CEventBase {
public:
    CNewTradeSignalEvent() : CEventBase(QVEV_NEW_TRADE_SIGNAL) {}
    ~CNewTradeSignalEvent() override;

    std::vector<_tag_TradeSignal> signals;
    std::vector<CSymbolInfo> symbols;

protected:
    explicit CNewTradeSignalEvent(int32_t type) : CEventBase(type) {}
};

class QV_FEED_API CTradeSignalRecoveryEvent : public CNewTradeSignalEvent {
public:
    CTradeSignalRecoveryEvent() : CNewTradeSignalEvent(QVEV_TRADE_SIGNAL_RECOVERY) {}
};

// New rank data (19) or a rank-data response (20).
class QV_FEED_API CNewRankDataEvent : public CEventBase {
public:
    CNewRankDataEvent() : CEventBase(QVEV_NEW_RANK_DATA) {}
    ~CNewRankDataEvent() override;

    std::vector<_tag_RankData> rows;
    std::vector<CSymbolInfo> symbols;

protected:
    explicit CNewRankDataEvent(int32_t type) : CEventBase(type) {}
};

class QV_FEED_API CRankDataRecoveryEvent : public CNewRankDataEvent {
public:
    CRankDataRecoveryEvent() : CNewRankDataEvent(QVEV_RANK_DATA_RECOVERY) {}
};

// A session error; service 0 and an empty symbol.
class QV_FEED_API CDisconnectEvent : public CEventBase {
public:
    CDisconnectEvent() : CEventBase(QVEV_DISCONNECT) {}
    ~CDisconnectEvent() override;

    int32_t code = 0;
    std::string text;
};

// The first logon on a data connection; carries the logon reply's message.
class QV_FEED_API CLogonRecoveryEvent : public CEventBase {
public:
    CLogonRecoveryEvent() : CEventBase(QVEV_LOGON_RECOVERY) {}
    ~CLogonRecoveryEvent() override;

    int32_t value = 0;  // always 0
    std::string text;
};

// A market's status changed; symbol "^MKTSTAT".
class QV_FEED_API CUpdateMarketStatusEvent : public CEventBase {
public:
    CUpdateMarketStatusEvent() : CEventBase(QVEV_UPDATE_MARKET_STATUS) {}
    ~CUpdateMarketStatusEvent() override;

    std::string status_text;
    qvb::xdate market_date;
    uint8_t status = 0;
    bool new_day = false;
    bool closed = false;
};

// A re-logon after a drop; service 0 and an empty symbol.
class QV_FEED_API CReconnectEvent : public CEventBase {
public:
    CReconnectEvent() : CEventBase(QVEV_RECONNECT) {}
};
