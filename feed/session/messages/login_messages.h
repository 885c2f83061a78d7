// The two messages of the login server, which answers a client's logon with the address of a
// data server. Built and read by the network platform.
#pragma once

#include <cstdint>
#include <string>

#include "base/spacket.h"
#include "feed/feed_export.h"

class QV_FEED_API CNMSClientLogonRequest : public CSPacket {
public:
    static constexpr uint16_t FUNCID = 0x150;

    CNMSClientLogonRequest() : CSPacket(FUNCID) {}
    CNMSClientLogonRequest(uint32_t tx_seq, const CSymbolInfo& symbol) : CSPacket(FUNCID, tx_seq, symbol) {}

    // User id, product id, client version; every field must be there.
    bool bParse(const void* payload, unsigned length) override;
    void vCombine(qvb::bbdata_t& payload) override;

    std::string user_id;
    std::string product_id;  // decimal text
    std::string client_version;
};

class QV_FEED_API CNMSClientLogonResponse : public CSPacket {
public:
    static constexpr uint16_t FUNCID = 0x151;

    CNMSClientLogonResponse() : CSPacket(FUNCID) {}
    CNMSClientLogonResponse(uint32_t tx_seq, const CSymbolInfo& symbol) : CSPacket(FUNCID, tx_seq, symbol) {}

    // A refusal is result, error text, highest version; an acceptance is result, address,
    // second text, highest version. Every field must be there.
    bool bParse(const void* payload, unsigned length) override;
    void vCombine(qvb::bbdata_t& payload) override;

    uint32_t result = 0;  // 0 = accepted
    std::string error_text;
    std::string server_address;  // IP address, colon, port
    std::string second_text;     // not used by the client
    std::string highest_version;
};
