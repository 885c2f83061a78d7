// The tick, history, minute and TMK file messages: a store says what it holds and asks for
// what it lacks; the answer carries the records. The header names the symbol.
#pragma once

#include <cstdint>

#include "base/recordset.h"
#include "base/spacket.h"
#include "base/xdate.h"
#include "feed/feed_export.h"

class QV_FEED_API CTickFileRequest : public CSPacket {
public:
    static constexpr uint16_t FUNCID = 0x2044;

    CTickFileRequest() : CSPacket(FUNCID) {}
    CTickFileRequest(uint32_t tx_seq, const CSymbolInfo& symbol) : CSPacket(FUNCID, tx_seq, symbol) {}

    bool bParse(const void* payload, unsigned length) override;
    void vCombine(qvb::bbdata_t& payload) override;

    qvb::xdate trade_date;
    uint32_t wanted_count = 0;  // by count; 0 when asking from a time
    qvb::xtime from_time;       // by time; empty when asking by count
    qvb::xtime client_first;
    qvb::xtime client_last;
    uint32_t client_count = 0;
};

class QV_FEED_API CTickFileResponse : public CSPacket {
public:
    static constexpr uint16_t FUNCID = 0x2045;

    CTickFileResponse() : CSPacket(FUNCID) {}
    CTickFileResponse(uint32_t tx_seq, const CSymbolInfo& symbol) : CSPacket(FUNCID, tx_seq, symbol) {}

    bool bParse(const void* payload, unsigned length) override;
    void vCombine(qvb::bbdata_t& payload) override;

    qvb::xdate trade_date;
    bool clean = false;  // the client must discard its local ticks
    qvb::xtime server_first;
    qvb::xtime server_last;
    uint32_t server_count = 0;
    qvb::recordset b1;  // older records, before the local ones
    qvb::recordset b2;  // newest records, replacing the local ones from a point on
};

// The multiplier travels only for the types 'U' (days per bar) and 'V' (minutes per bar).
class QV_FEED_API CHistoryRequest : public CSPacket {
public:
    static constexpr uint16_t FUNCID = 0x2048;

    CHistoryRequest() : CSPacket(FUNCID) {}
    CHistoryRequest(uint32_t tx_seq, const CSymbolInfo& symbol) : CSPacket(FUNCID, tx_seq, symbol) {}

    bool bParse(const void* payload, unsigned length) override;
    void vCombine(qvb::bbdata_t& payload) override;

    uint8_t history_type = 0;  // a history_t letter
    uint16_t multiplier = 1;
    uint32_t wanted_count = 0;  // 0 when asking from a date
    qvb::xdate from_date;       // empty when asking by count
    qvb::xdate client_first;
    qvb::xdate client_last;
    uint32_t client_count = 0;
};

// After the type: the multiplier for 'U' and 'V', the 'U' flag for 'U' only, then the clean flag.
class QV_FEED_API CHistoryResponse : public CSPacket {
public:
    static constexpr uint16_t FUNCID = 0x2049;

    CHistoryResponse() : CSPacket(FUNCID) {}
    CHistoryResponse(uint32_t tx_seq, const CSymbolInfo& symbol) : CSPacket(FUNCID, tx_seq, symbol) {}

    bool bParse(const void* payload, unsigned length) override;
    void vCombine(qvb::bbdata_t& payload) override;

    uint8_t history_type = 0;
    uint16_t multiplier = 0;
    bool u_flag = false;
    bool clean = false;
    qvb::xdate server_first;
    qvb::xdate server_last;
    uint32_t server_count = 0;
    qvb::recordset b1;
    qvb::recordset b2;
    qvb::xdate b21_date;  // where B2 begins to replace local bars; empty: at B2's first record
};

class QV_FEED_API CMinFileRequest : public CSPacket {
public:
    static constexpr uint16_t FUNCID = 0x204A;

    CMinFileRequest() : CSPacket(FUNCID) {}
    CMinFileRequest(uint32_t tx_seq, const CSymbolInfo& symbol) : CSPacket(FUNCID, tx_seq, symbol) {}

    bool bParse(const void* payload, unsigned length) override;
    void vCombine(qvb::bbdata_t& payload) override;

    qvb::xdate date;
    qvb::xtime begin_time;
    qvb::xtime end_time;
};

class QV_FEED_API CMinFileResponse : public CSPacket {
public:
    static constexpr uint16_t FUNCID = 0x204B;

    CMinFileResponse() : CSPacket(FUNCID) {}
    CMinFileResponse(uint32_t tx_seq, const CSymbolInfo& symbol) : CSPacket(FUNCID, tx_seq, symbol) {}

    bool bParse(const void* payload, unsigned length) override;
    void vCombine(qvb::bbdata_t& payload) override;

    qvb::xdate date;
    qvb::xtime begin_time;
    qvb::xtime end_time;
    qvb::recordset records;
};

class QV_FEED_API CTmkFileRequest : public CSPacket {
public:
    static constexpr uint16_t FUNCID = 0x204C;

    CTmkFileRequest() : CSPacket(FUNCID) {}
    CTmkFileRequest(uint32_t tx_seq, const CSymbolInfo& symbol) : CSPacket(FUNCID, tx_seq, symbol) {}

    bool bParse(const void* payload, unsigned length) override;
    void vCombine(qvb::bbdata_t& payload) override;

    qvb::xdate date;  // today's
    uint32_t client_count = 0;
};

class QV_FEED_API CTmkFileResponse : public CSPacket {
public:
    static constexpr uint16_t FUNCID = 0x204D;

    CTmkFileResponse() : CSPacket(FUNCID) {}
    CTmkFileResponse(uint32_t tx_seq, const CSymbolInfo& symbol) : CSPacket(FUNCID, tx_seq, symbol) {}

    bool bParse(const void* payload, unsigned length) override;
    void vCombine(qvb::bbdata_t& payload) override;

    qvb::xdate date;
    qvb::recordset records;
};
