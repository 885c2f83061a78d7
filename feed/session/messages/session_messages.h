// The session messages (function group 0x01) exchanged with the data server: logon, keep-alive,
// symbol registration and the client operation log. Built and read by the network platform on
// the client-data thread, and by the traffic monitor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/spacket.h"
#include "feed/feed_export.h"

// The Base64 logon text. Its field carries at most 255 bytes; a longer text is refused rather
// than cut, since a cut text could never be deciphered by the server.
class QV_FEED_API CLogonRequest : public CSPacket {
public:
    static constexpr uint16_t FUNCID = 0x140;
    static constexpr size_t kMaxLogonText = 255;

    CLogonRequest() : CSPacket(FUNCID) {}
    CLogonRequest(uint32_t tx_seq, const CSymbolInfo& symbol) : CSPacket(FUNCID, tx_seq, symbol) {}

    // False, and the text left as it was, when the text does not fit its field.
    bool bSetLogonText(const std::string& text);
    const std::string& GetLogonText() const { return logon_text_; }

    bool bParse(const void* payload, unsigned length) override;
    void vCombine(qvb::bbdata_t& payload) override;

private:
    std::string logon_text_;  // never longer than kMaxLogonText
};

class QV_FEED_API CLogonResponse : public CSPacket {
public:
    static constexpr uint16_t FUNCID = 0x141;

    CLogonResponse() : CSPacket(FUNCID) {}
    CLogonResponse(uint32_t tx_seq, const CSymbolInfo& symbol) : CSPacket(FUNCID, tx_seq, symbol) {}

    // Result, error text only when the result is not 0, logon id, enciphered body, message text.
    bool bParse(const void* payload, unsigned length) override;
    void vCombine(qvb::bbdata_t& payload) override;

    uint32_t logon_id = 0;
    uint32_t result = 0;  // 0 accepts the logon
    std::string error_text;
    std::string enciphered_body;  // Base64 of an enciphered text
    std::string message_text;
};

// Keep-alive: its parameters all travel in the header, so it has no body.
class QV_FEED_API CAliveRequest : public CSPacket {
public:
    static constexpr uint16_t FUNCID = 0x144;

    CAliveRequest() : CSPacket(FUNCID) {}
    CAliveRequest(uint32_t tx_seq, const CSymbolInfo& symbol) : CSPacket(FUNCID, tx_seq, symbol) {}
};

class QV_FEED_API CAliveResponse : public CSPacket {
public:
    static constexpr uint16_t FUNCID = 0x145;

    CAliveResponse() : CSPacket(FUNCID) {}
    CAliveResponse(uint32_t tx_seq, const CSymbolInfo& symbol) : CSPacket(FUNCID, tx_seq, symbol) {}

    // Result, then the error text only when the result is not 0.
    bool bParse(const void* payload, unsigned length) override;
    void vCombine(qvb::bbdata_t& payload) override;

    uint32_t result = 0;  // 0 = session fine
    std::string error_text;
};

// Symbols (or, with an empty symbol id, whole services) whose registration begins and ends;
// sent with service 0 and "^MULTI".
class QV_FEED_API CRegisterSymbolRequest : public CSPacket {
public:
    static constexpr uint16_t FUNCID = 0x146;

    CRegisterSymbolRequest() : CSPacket(FUNCID) {}
    CRegisterSymbolRequest(uint32_t tx_seq, const CSymbolInfo& symbol) : CSPacket(FUNCID, tx_seq, symbol) {}

    bool bParse(const void* payload, unsigned length) override;
    void vCombine(qvb::bbdata_t& payload) override;

    std::vector<CSymbolInfo> added;
    std::vector<CSymbolInfo> removed;
};

// A client operation record with an optional data block, packed with zlib when that helps.
// When sending, `data` borrows the caller's block; after bParse it points into a block the
// message holds (shared with its copies).
class QV_FEED_API CClientOperationLog : public CSPacket {
public:
    static constexpr uint16_t FUNCID = 0x1FE;

    CClientOperationLog() : CSPacket(FUNCID) {}
    CClientOperationLog(uint32_t tx_seq, const CSymbolInfo& symbol) : CSPacket(FUNCID, tx_seq, symbol) {}

    // An announced data length above NM_GetMaxUncompressedLength is refused before anything
    // is allocated, as is a packed or plain block longer than the bytes that remain.
    bool bParse(const void* payload, unsigned length) override;
    void vCombine(qvb::bbdata_t& payload) override;

    // True when `data` points into a block that bParse made.
    bool IsDataOwned() const { return data != nullptr && data == owned_.get_ptr(); }

    std::string first_text;
    std::string second_text;
    uint16_t code = 0;
    std::string third_text;
    const uint8_t* data = nullptr;  // borrowed when sending; owned_ after bParse
    uint32_t data_length = 0;

private:
    qvb::bbdata_t owned_;
};
