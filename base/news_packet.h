// One message as it passes between the market-data module and the news module: received
// news-group traffic one way, news requests to send the other. Each side owns its own packet
// object; the payload block is shared by reference count.
// It lives in QVCore so that both modules share it and QVCore needs no upper library.
#pragma once

#include "base/bbdata.h"
#include "base/spacket.h"
#include "base/core_export.h"

class QV_CORE_API CNewsPacket {
public:
    CNewsPacket() = default;
    CNewsPacket(const STConnInfo& conn, const STPacketInfo& info, const qvb::bbdata_t& body)
        : connection(conn), header(info), payload(body) {}
    // Copies take every header field and one more reference to the payload block.
    CNewsPacket(const CNewsPacket&) = default;
    CNewsPacket& operator=(const CNewsPacket&) = default;
    virtual ~CNewsPacket() = default;

    STConnInfo connection;  // all zero in packets the news module builds
    STPacketInfo header;
    qvb::bbdata_t payload;  // already inflated
};

// The element type of the news module's receive and send queues.
class QV_CORE_API CNewsPacketEx : public CNewsPacket {
public:
    using CNewsPacket::CNewsPacket;
    CNewsPacketEx() = default;
    CNewsPacketEx(const CNewsPacket& packet) : CNewsPacket(packet) {}
};
