// The message base: header fields and the default (empty) payload handling.
#include "base/spacket.h"

// Holds the number, sequence and symbol that identify a message, copies them from and to
// STPacketInfo, and supplies payload hooks that carry no data for messages without fields of their
// own.
CSPacket::CSPacket(uint16_t function_no) : function_no_(function_no) {}

CSPacket::CSPacket(uint16_t function_no, uint32_t tx_seq, const CSymbolInfo& symbol)
    : function_no_(function_no), tx_seq_(tx_seq), symbol_(symbol) {}

CSPacket::CSPacket(const STPacketInfo& info)
    : function_no_(info.function_no), tx_seq_(info.tx_seq), symbol_(info.service_id, info.symbol_id) {}

// Neither argument is looked at, so null with length 0 also succeeds.
bool CSPacket::bParse(const void*, unsigned) {
    return true;
}

void CSPacket::vCombine(qvb::bbdata_t& payload) {
    payload = qvb::bbdata_t();
}

void CSPacket::SetSymbolInfo(uint8_t service_id, const std::string& symbol_id) {
    symbol_.service_id = service_id;
    symbol_.symbol_id = symbol_id;
}

STPacketInfo CSPacket::GetPacketInfo() const {
    STPacketInfo info;
    // info starts from its member defaults, which is why the two fields not filled are 0.
    GetPacketInfo(info);
    return info;
}

void CSPacket::GetPacketInfo(STPacketInfo& info) const {
    info.function_no = function_no_;
    info.tx_seq = tx_seq_;
    info.service_id = symbol_.service_id;
    info.symbol_id = symbol_.symbol_id;
}
