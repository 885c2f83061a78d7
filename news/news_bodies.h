// The news messages (function group 0x30): headline and story broadcasts, and the headline
// and story requests this client sends with their responses. Read on the news thread; the
// requests are built by whichever thread asks for headlines or a story.
#pragma once

#include <cstdint>
#include <string>

#include "base/recordset.h"
#include "base/spacket.h"
#include "news/bulletin_export.h"

// One new headline: a field list and exactly one record.
class QV_BULLETIN_API CHeadLineBroadcast : public CSPacket {
public:
    static constexpr uint16_t FUNCID = 0x3002;

    CHeadLineBroadcast() : CSPacket(FUNCID) {}
    CHeadLineBroadcast(uint32_t tx_seq, const CSymbolInfo& symbol) : CSPacket(FUNCID, tx_seq, symbol) {}

    bool bParse(const void* payload, unsigned length) override;
    void vCombine(qvb::bbdata_t& payload) override;

    qvb::recordset headlines;  // one record
};

// Date, sequence number and a u32-length story text that ends at its first zero byte.
// Shared by the story broadcast and the story response.
class QV_BULLETIN_API CNewsStoryPacket : public CSPacket {
public:
    bool bParse(const void* payload, unsigned length) override;
    void vCombine(qvb::bbdata_t& payload) override;

    uint32_t date = 0;
    uint32_t sequence = 0;
    std::string text;

protected:
    using CSPacket::CSPacket;
};

class QV_BULLETIN_API CNewsStoryBroadcast : public CNewsStoryPacket {
public:
    static constexpr uint16_t FUNCID = 0x3004;

    CNewsStoryBroadcast() : CNewsStoryPacket(FUNCID) {}
    CNewsStoryBroadcast(uint32_t tx_seq, const CSymbolInfo& symbol)
        : CNewsStoryPacket(FUNCID, tx_seq, symbol) {}
};

class QV_BULLETIN_API CNewsStoryReponse : public CNewsStoryPacket {
public:
    static constexpr uint16_t FUNCID = 0x3043;

    CNewsStoryReponse() : CNewsStoryPacket(FUNCID) {}
    CNewsStoryReponse(uint32_t tx_seq, const CSymbolInfo& symbol)
        : CNewsStoryPacket(FUNCID, tx_seq, symbol) {}
};

// Headlines of one date, by category (symbol fields empty) or, with category 0xFFFF, by symbol.
class QV_BULLETIN_API CHeadLineRequest : public CSPacket {
public:
    static constexpr uint16_t FUNCID = 0x3040;
    static constexpr uint16_t kNoCategory = 0xFFFF;

    CHeadLineRequest() : CSPacket(FUNCID) {}
    CHeadLineRequest(uint32_t tx_seq, const CSymbolInfo& symbol) : CSPacket(FUNCID, tx_seq, symbol) {}

    bool bParse(const void* payload, unsigned length) override;
    void vCombine(qvb::bbdata_t& payload) override;

    uint32_t date = 0;
    uint16_t category_id = kNoCategory;
    uint16_t business_code = 0;  // always 0 in requests this client sends
    uint8_t symbol_service_id = 0;
    std::string symbol_id;

protected:
    CHeadLineRequest(uint16_t function_no, uint32_t tx_seq, const CSymbolInfo& symbol)
        : CSPacket(function_no, tx_seq, symbol) {}
    bool parse_head(qvb::CBinaryParser& in);
    bool combine_head(qvb::CBinaryBuilder& out) const;
};

// The request's fields, then a field list with a record count and the records.
class QV_BULLETIN_API CHeadLineResponse : public CHeadLineRequest {
public:
    static constexpr uint16_t FUNCID = 0x3041;

    CHeadLineResponse() : CHeadLineRequest(FUNCID, 0, CSymbolInfo()) {}
    CHeadLineResponse(uint32_t tx_seq, const CSymbolInfo& symbol)
        : CHeadLineRequest(FUNCID, tx_seq, symbol) {}

    bool bParse(const void* payload, unsigned length) override;
    void vCombine(qvb::bbdata_t& payload) override;

    qvb::recordset headlines;
};

class QV_BULLETIN_API CNewsStoryRequest : public CSPacket {
public:
    static constexpr uint16_t FUNCID = 0x3042;

    CNewsStoryRequest() : CSPacket(FUNCID) {}
    CNewsStoryRequest(uint32_t tx_seq, const CSymbolInfo& symbol) : CSPacket(FUNCID, tx_seq, symbol) {}

    bool bParse(const void* payload, unsigned length) override;
    void vCombine(qvb::bbdata_t& payload) override;

    uint32_t date = 0;
    uint32_t sequence = 0;
};
