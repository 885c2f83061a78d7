// The messages that carry real-time quote records, signal records, rank lists and trade
// signals (broadcasts 0x2000 to 0x200C and the pairs 0x2040 to 0x2053). Their bodies describe
// their own record layouts by item number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/recordset.h"
#include "base/spacket.h"
#include "base/xdate.h"
#include "qv_feed_records.h"
#include "feed/feed_export.h"

// Version 1, a field list and exactly one record; shared by the memory and signal broadcasts.
class QV_FEED_API CSingleRecordPacket : public CSPacket {
public:
    bool bParse(const void* payload, unsigned length) override;
    // Writes the set's field list and its first record only.
    void vCombine(qvb::bbdata_t& payload) override;

    qvb::recordset record;  // exactly one record when read

protected:
    using CSPacket::CSPacket;
};

// The new real-time record of the symbol named by the header.
class QV_FEED_API CMemoryBroadcast : public CSingleRecordPacket {
public:
    static constexpr uint16_t FUNCID = 0x2000;

    CMemoryBroadcast() : CSingleRecordPacket(FUNCID) {}
    CMemoryBroadcast(uint32_t tx_seq, const CSymbolInfo& symbol)
        : CSingleRecordPacket(FUNCID, tx_seq, symbol) {}
};

// A new signal record of the signal list named by the header.
class QV_FEED_API CSignalBroadcast : public CSingleRecordPacket {
public:
    static constexpr uint16_t FUNCID = 0x200A;

    CSignalBroadcast() : CSingleRecordPacket(FUNCID) {}
    CSignalBroadcast(uint32_t tx_seq, const CSymbolInfo& symbol)
        : CSingleRecordPacket(FUNCID, tx_seq, symbol) {}
};

// Asks for the whole memory record of each symbol; service 0 and "^MULTI".
class QV_FEED_API CMemoryRequest : public CSPacket {
public:
    static constexpr uint16_t FUNCID = 0x2040;

    CMemoryRequest() : CSPacket(FUNCID) {}
    CMemoryRequest(uint32_t tx_seq, const CSymbolInfo& symbol) : CSPacket(FUNCID, tx_seq, symbol) {}

    bool bParse(const void* payload, unsigned length) override;
    void vCombine(qvb::bbdata_t& payload) override;

    std::vector<CSymbolInfo> symbols;
};

// Memory records of several symbols: each distinct layout is declared once ('I' block) and
// every record ('D' block) names its layout by index.
class QV_FEED_API CMemoryResponse : public CSPacket {
public:
    static constexpr uint16_t FUNCID = 0x2041;

    struct Entry {
        uint8_t service_id = 0;
        std::string symbol_id;
        qvb::recordset record;  // one record
    };

    CMemoryResponse() : CSPacket(FUNCID) {}
    CMemoryResponse(uint32_t tx_seq, const CSymbolInfo& symbol) : CSPacket(FUNCID, tx_seq, symbol) {}

    // False on a wrong version, an unknown tag, a short block or a record naming a layout
    // that was never declared.
    bool bParse(const void* payload, unsigned length) override;
    // qv_except 2 for an entry whose set has no field table or no record.
    void vCombine(qvb::bbdata_t& payload) override;

    std::vector<Entry> entries;
};

// Asks for some items of several symbols; service 0 and "^MULTI".
class QV_FEED_API CMultiMemoryRequest : public CSPacket {
public:
    static constexpr uint16_t FUNCID = 0x2042;

    CMultiMemoryRequest() : CSPacket(FUNCID) {}
    CMultiMemoryRequest(uint32_t tx_seq, const CSymbolInfo& symbol) : CSPacket(FUNCID, tx_seq, symbol) {}

    bool bParse(const void* payload, unsigned length) override;
    void vCombine(qvb::bbdata_t& payload) override;

    std::vector<CSymbolInfo> symbols;
    std::vector<uint16_t> items;
    bool update_memory = false;  // also store the answers in the quote memory
};

class QV_FEED_API CMultiMemoryResponse : public CSPacket {
public:
    static constexpr uint16_t FUNCID = 0x2043;

    CMultiMemoryResponse() : CSPacket(FUNCID) {}
    CMultiMemoryResponse(uint32_t tx_seq, const CSymbolInfo& symbol) : CSPacket(FUNCID, tx_seq, symbol) {}

    bool bParse(const void* payload, unsigned length) override;
    void vCombine(qvb::bbdata_t& payload) override;

    std::vector<CSymbolInfo> symbols;
    qvb::recordset records;  // one record per symbol, in the order of the symbols
    bool update_memory = false;
};

// Asks for a day's signal records; the header carries the market and the signal id.
class QV_FEED_API CSignalRequest : public CSPacket {
public:
    static constexpr uint16_t FUNCID = 0x204E;

    CSignalRequest() : CSPacket(FUNCID) {}
    CSignalRequest(uint32_t tx_seq, const CSymbolInfo& symbol) : CSPacket(FUNCID, tx_seq, symbol) {}

    bool bParse(const void* payload, unsigned length) override;
    void vCombine(qvb::bbdata_t& payload) override;

    qvb::xdate signal_date;
};

class QV_FEED_API CSignalResponse : public CSPacket {
public:
    static constexpr uint16_t FUNCID = 0x204F;

    CSignalResponse() : CSPacket(FUNCID) {}
    CSignalResponse(uint32_t tx_seq, const CSymbolInfo& symbol) : CSPacket(FUNCID, tx_seq, symbol) {}

    // Date, field count, record count, fields, records.
    bool bParse(const void* payload, unsigned length) override;
    void vCombine(qvb::bbdata_t& payload) override;

    qvb::recordset records;
    qvb::xdate signal_date;
};

// Version 1, a u16 count and exactly that many 34-byte trade signals.
class QV_FEED_API CTradeSignalPacket : public CSPacket {
public:
    bool bParse(const void* payload, unsigned length) override;
    void vCombine(qvb::bbdata_t& payload) override;

    std::vector<_tag_TradeSignal> records;
    std::vector<CSymbolInfo> symbols;  // one per record, built on reading

protected:
    using CSPacket::CSPacket;
};

class QV_FEED_API CTradeSignalBroadcast : public CTradeSignalPacket {
public:
    static constexpr uint16_t FUNCID = 0x200B;

    CTradeSignalBroadcast() : CTradeSignalPacket(FUNCID) {}
    CTradeSignalBroadcast(uint32_t tx_seq, const CSymbolInfo& symbol)
        : CTradeSignalPacket(FUNCID, tx_seq, symbol) {}
};

class QV_FEED_API CTradeSignalResponse : public CTradeSignalPacket {
public:
    static constexpr uint16_t FUNCID = 0x2051;

    CTradeSignalResponse() : CTradeSignalPacket(FUNCID) {}
    CTradeSignalResponse(uint32_t tx_seq, const CSymbolInfo& symbol)
        : CTradeSignalPacket(FUNCID, tx_seq, symbol) {}
};

// The header carries the market and the signal id; no body.
class QV_FEED_API CTradeSignalRequest : public CSPacket {
public:
    static constexpr uint16_t FUNCID = 0x2050;

    CTradeSignalRequest() : CSPacket(FUNCID) {}
    CTradeSignalRequest(uint32_t tx_seq, const CSymbolInfo& symbol) : CSPacket(FUNCID, tx_seq, symbol) {}
};

// Version 1, a u16 count and exactly that many 16-byte rank rows.
class QV_FEED_API CRankDataPacket : public CSPacket {
public:
    bool bParse(const void* payload, unsigned length) override;
    void vCombine(qvb::bbdata_t& payload) override;

    std::vector<_tag_RankData> records;
    std::vector<CSymbolInfo> symbols;  // one per record, built on reading

protected:
    using CSPacket::CSPacket;
};

class QV_FEED_API CRankDataBroadcast : public CRankDataPacket {
public:
    static constexpr uint16_t FUNCID = 0x200C;

    CRankDataBroadcast() : CRankDataPacket(FUNCID) {}
    CRankDataBroadcast(uint32_t tx_seq, const CSymbolInfo& symbol)
        : CRankDataPacket(FUNCID, tx_seq, symbol) {}
};

class QV_FEED_API CRankDataResponse : public CRankDataPacket {
public:
    static constexpr uint16_t FUNCID = 0x2053;

    CRankDataResponse() : CRankDataPacket(FUNCID) {}
    CRankDataResponse(uint32_t tx_seq, const CSymbolInfo& symbol) : CRankDataPacket(FUNCID, tx_seq, symbol) {}
};

// The header carries the market and the rank id; no body.
class QV_FEED_API CRankDataRequest : public CSPacket {
public:
    static constexpr uint16_t FUNCID = 0x2052;

    CRankDataRequest() : CSPacket(FUNCID) {}
    CRankDataRequest(uint32_t tx_seq, const CSymbolInfo& symbol) : CSPacket(FUNCID, tx_seq, symbol) {}
};
