// Routing by function group, then by function number.
#include "feed/session/dispatch.h"

#include <mutex>
#include <string>

#include "base/market_status.h"
#include "base/market_status_messages.h"
#include "base/news_packet.h"
#include "base/ref_ptr.h"
#include "feed/session/data_links.h"
#include "feed/session/messages/file_messages.h"
#include "feed/session/messages/inflate_limit.h"
#include "feed/session/messages/login_messages.h"
#include "feed/session/net_platform.h"
#include "feed/session/messages/quote_messages.h"
#include "feed/session/messages/session_messages.h"
#include "news/news_api.h"

namespace {

// Builds the message a frame announces and lets it read the payload; empty when it does not parse.
template <class T>
qvb::ref_ptr<T> parse(const STPacketInfo& info, const qvb::bbdata_t& payload) {
    // The message is given the frame's sequence number and symbol before it reads a byte, so
    // handlers can match it to its symbol later. The reference owns the object from the start, so
    // the early return of an empty reference also frees a message that failed to parse.
    qvb::ref_ptr<T> message(new T(info.tx_seq, CSymbolInfo(info.service_id, info.symbol_id)));
    if (!message->bParse(payload.get_ptr(), payload.get_len())) {
        return qvb::ref_ptr<T>();
    }
    return message;
}

// Turns the handler's result code into a yes or no: a code of 99 gives true, 100 gives false. A
// payload that does not parse gives false without the data module being reached.
template <class T, class Handler>
bool to_data_module(const STPacketInfo& info, const qvb::bbdata_t& payload, Handler handler) {
    qvb::ref_ptr<T> message = parse<T>(info, payload);
    if (!message) {
        return false;
    }
    // The entry object is a named local, so it lives until the handler has returned and the code
    // has been compared.
    const CDataModuleEntry links;
    return ((*links).*handler)(message) < 100;
}

// Unlike to_data_module, the answer does not depend on what the handler makes of the message: true
// means that it parsed and that there was a session to take it. The handler also gets the
// connection the frame came in on.
template <class T, class Handler>
bool to_session(const STConnInfo& conn, const STPacketInfo& info, const qvb::bbdata_t& payload,
                Handler handler) {
    qvb::ref_ptr<T> message = parse<T>(info, payload);
    if (!message) {
        return false;
    }
    // Looked up only after the parse, and held in a local for the length of the call. With no
    // current session the parsed message is dropped and the answer is false.
    const CNetPlatformRef session = CSNetPlatform::CurrentInstance();
    if (!session) {
        return false;
    }
    (session.get()->*handler)(conn, message);
    return true;
}

// Nothing is parsed here. The news module gets the connection, the frame's info and the payload,
// already inflated by bDispatchPacket, and its answer becomes the result.
bool to_news(const STConnInfo& conn, const STPacketInfo& info, const qvb::bbdata_t& payload) {
    return NEWSAPI_RecvNewsPacket(CNewsPacket(conn, info, payload));
}

// Group 0x01. The handlers need the connection as well as the message, so it is passed along,
// which data_group does not do.
bool session_group(const STConnInfo& conn, const STPacketInfo& info, const qvb::bbdata_t& payload) {
    switch (info.function_no) {
        case CLogonResponse::FUNCID:
            return to_session<CLogonResponse>(conn, info, payload, &CSNetPlatform::OnLogonResponse);
        case CAliveResponse::FUNCID:
            return to_session<CAliveResponse>(conn, info, payload, &CSNetPlatform::OnAliveResponse);
        case CNMSClientLogonResponse::FUNCID:
            return to_session<CNMSClientLogonResponse>(conn, info, payload,
                                                       &CSNetPlatform::OnNMSLogonResponse);
        default:
            return false;
    }
}

// Group 0x20. Each case pairs a message type with the handler for it, and the template passes a
// reference of exactly that type, so a handler for an unrelated type does not compile. A new
// function number needs its own case, or it falls to the default and is dropped.
bool data_group(const STPacketInfo& info, const qvb::bbdata_t& payload) {
    using L = CDataModuleLinks;
    switch (info.function_no) {
        case CMemoryBroadcast::FUNCID:
            return to_data_module<CMemoryBroadcast>(info, payload, &L::dmRecvMemoryBroadcast);
        case CSignalBroadcast::FUNCID:
            return to_data_module<CSignalBroadcast>(info, payload, &L::dmRecvSignalBroadcast);
        case CTradeSignalBroadcast::FUNCID:
            return to_data_module<CTradeSignalBroadcast>(info, payload, &L::dmRecvTradeSignalBroadcast);
        case CRankDataBroadcast::FUNCID:
            return to_data_module<CRankDataBroadcast>(info, payload, &L::dmRecvRankDataBroadcast);
        case CMemoryResponse::FUNCID:
            return to_data_module<CMemoryResponse>(info, payload, &L::dmRecvMemoryResponse);
        case CMultiMemoryResponse::FUNCID:
            return to_data_module<CMultiMemoryResponse>(info, payload, &L::dmRecvMultiMemoryResponse);
        case CTickFileResponse::FUNCID:
            return to_data_module<CTickFileResponse>(info, payload, &L::dmRecvTickFileResponse);
        case CHistoryResponse::FUNCID:
            return to_data_module<CHistoryResponse>(info, payload, &L::dmRecvHistoryResponse);
        case CMinFileResponse::FUNCID:
            return to_data_module<CMinFileResponse>(info, payload, &L::dmRecvMinFileResponse);
        case CTmkFileResponse::FUNCID:
            return to_data_module<CTmkFileResponse>(info, payload, &L::dmRecvTmkFileResponse);
        case CSignalResponse::FUNCID:
            return to_data_module<CSignalResponse>(info, payload, &L::dmRecvSignalResponse);
        case CTradeSignalResponse::FUNCID:
            return to_data_module<CTradeSignalResponse>(info, payload, &L::dmRecvTradeSignalResponse);
        case CRankDataResponse::FUNCID:
            return to_data_module<CRankDataResponse>(info, payload, &L::dmRecvRankDataResponse);
        default:
            return false;
    }
}

}  // namespace

// The group is the high byte of the function number: 0x2049 >> 8 is 0x20 and goes to data_group.
// The payload is in and out, since a compressed one is replaced by its inflated form in the
// caller's object too.
bool bDispatchPacket(const STConnInfo& conn, const STPacketInfo& info, qvb::bbdata_t& payload) {
    // A length of zero marks a payload that came uncompressed and is used as it is. Otherwise the
    // data is inflated into a separate buffer, and a failure drops the message before the session
    // or a module hears of it.
    if (info.uncompressed_len != 0) {
        qvb::bbdata_t inflated;
        if (!NM_bInflate(payload.get_ptr(), payload.get_len(), info.uncompressed_len, inflated)) {
            return false;
        }
        // This has to come before the switch, because the parsers and the news module read the
        // payload as plain data.
        payload = inflated;
    }
    // Anything outside group 0x01 counts as data for the session, even a message that later fails
    // to parse or belongs to a group the switch does not know. Logon and alive answers do not
    // count. A missing session only skips the note; the message still goes on.
    if ((info.function_no >> 8) != 0x01) {
        if (const CNetPlatformRef session = CSNetPlatform::CurrentInstance()) {
            session->NoteData();
        }
    }
    switch (info.function_no >> 8) {
        case 0x01:
            return session_group(conn, info, payload);
        case 0x20:
            return data_group(info, payload);
        case 0x2F:
            // The data module sees its two status messages first; the news module sees the whole group.
            if (info.function_no == CMarketStatusBroadcast::FUNCID) {
                // The result is dropped on purpose of the flow: whether or not the data module
                // could use the message, the news module still gets it, and its answer alone is
                // returned.
                to_data_module<CMarketStatusBroadcast>(info, payload,
                                                       &CDataModuleLinks::dmRecvMarketStatusBroadcast);
            } else if (info.function_no == CMarketStatusResponse::FUNCID) {
                to_data_module<CMarketStatusResponse>(info, payload,
                                                      &CDataModuleLinks::dmRecvMarketStatusResponse);
            }
            return to_news(conn, info, payload);
        case 0x30:
            return to_news(conn, info, payload);
        default:
            return false;
    }
}
