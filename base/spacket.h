// The common part of every request, response and broadcast message exchanged with the quote
// servers, and the header fields of one framed message.
#pragma once

#include <cstdint>
#include <string>

#include "base/bbdata.h"
#include "base/symbol_info.h"
#include "base/core_export.h"

// The header fields of one message as the "SF" framing carries them.
struct QV_CORE_API STPacketInfo {
    uint16_t function_no = 0;
    uint32_t tx_seq = 0;
    uint32_t uncompressed_len = 0;  // 0 when the payload is not compressed
    uint32_t logon_id = 0;          // assigned by the data server at logon, 0 before
    uint8_t service_id = 0;
    std::string symbol_id;
};

class QV_CORE_API CSPacket {
public:
    explicit CSPacket(uint16_t function_no);
    CSPacket(uint16_t function_no, uint32_t tx_seq, const CSymbolInfo& symbol);
    // Function number, sequence and symbol of a received frame; connection zero.
    explicit CSPacket(const STPacketInfo& info);
    CSPacket(const CSPacket&) = default;
    CSPacket& operator=(const CSPacket&) = default;
    // Virtual so that a message deleted through this base releases its own fields.
    virtual ~CSPacket() = default;

    // Fills the derived fields from a payload; false on a short payload. The base takes anything.
    virtual bool bParse(const void* payload, unsigned length);
    // Replaces payload with the serialised fields; throws qvb::qv_except 1 when a write fails.
    // The base leaves an empty payload.
    virtual void vCombine(qvb::bbdata_t& payload);

    uint16_t GetFunctionNo() const { return function_no_; }
    uint32_t GetTxSeq() const { return tx_seq_; }
    void SetTxSeq(uint32_t seq) { tx_seq_ = seq; }
    uint8_t GetServiceID() const { return symbol_.service_id; }
    const std::string& GetSymbolID() const { return symbol_.symbol_id; }
    const CSymbolInfo& GetSymbolInfo() const { return symbol_; }
    void SetSymbolInfo(uint8_t service_id, const std::string& symbol_id);
    void SetSymbolInfo(const CSymbolInfo& symbol) { symbol_ = symbol; }
    const STConnInfo& GetConnInfo() const { return conn_; }
    void SetConnInfo(const STConnInfo& conn) { conn_ = conn; }

    // Function number, sequence, service and symbol; uncompressed length and logon id 0.
    STPacketInfo GetPacketInfo() const;
    // Fills the same four fields and leaves the other two as they were.
    void GetPacketInfo(STPacketInfo& info) const;

private:
    uint16_t function_no_;
    uint32_t tx_seq_ = 0;
    CSymbolInfo symbol_;
    STConnInfo conn_;
};
