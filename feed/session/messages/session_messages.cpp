// Bodies of the session messages.
#include "feed/session/messages/session_messages.h"

#include <zlib.h>

#include <memory>
#include <new>

#include "feed/session/messages/internal/body_writer.h"
#include "feed/session/messages/inflate_limit.h"

using feedwire::must;

// Puts the session messages into byte bodies and reads them back, each bParse following the field
// order of its vCombine. Error texts are written and read under the same test of result, so a
// change to one side needs the other. The operation log also carries a data block, which vCombine
// packs with zlib where it can and bParse restores into a block the message holds. A body that is
// too short makes the parse return false, while a failed write throws through must.
bool CLogonRequest::bSetLogonText(const std::string& text) {
    if (text.size() > kMaxLogonText) {
        return false;
    }
    logon_text_ = text;
    return true;
}

bool CLogonRequest::bParse(const void* payload, unsigned length) {
    qvb::CBinaryParser in(payload, length);
    return in.Read(logon_text_);
}

void CLogonRequest::vCombine(qvb::bbdata_t& payload) {
    qvb::CBinaryBuilder out;
    must(out.Write(logon_text_));
    feedwire::take(out, payload);
}

bool CLogonResponse::bParse(const void* payload, unsigned length) {
    qvb::CBinaryParser in(payload, length);
    // With result 0 the next bytes are already the logon id, so reading an error text there would
    // shift everything after it.
    if (!in.Read(result) || (result != 0 && !in.Read(error_text))) {
        return false;
    }
    return in.Read(logon_id) && in.Read(enciphered_body) && in.Read(message_text);
}

void CLogonResponse::vCombine(qvb::bbdata_t& payload) {
    qvb::CBinaryBuilder out;
    must(out.Write(result));
    if (result != 0) {
        must(out.Write(error_text));
    }
    must(out.Write(logon_id) && out.Write(enciphered_body) && out.Write(message_text));
    feedwire::take(out, payload);
}

bool CAliveResponse::bParse(const void* payload, unsigned length) {
    qvb::CBinaryParser in(payload, length);
    return in.Read(result) && (result == 0 || in.Read(error_text));
}

void CAliveResponse::vCombine(qvb::bbdata_t& payload) {
    qvb::CBinaryBuilder out;
    must(out.Write(result));
    if (result != 0) {
        must(out.Write(error_text));
    }
    feedwire::take(out, payload);
}

bool CRegisterSymbolRequest::bParse(const void* payload, unsigned length) {
    qvb::CBinaryParser in(payload, length);
    // Both lists travel even when empty, because their order alone tells added from removed.
    return s_ParseSymbolInfoVec(in, added) && s_ParseSymbolInfoVec(in, removed);
}

void CRegisterSymbolRequest::vCombine(qvb::bbdata_t& payload) {
    qvb::CBinaryBuilder out;
    feedwire::must_symbols(out, added);
    feedwire::must_symbols(out, removed);
    feedwire::take(out, payload);
}

bool CClientOperationLog::bParse(const void* payload, unsigned length) {
    qvb::CBinaryParser in(payload, length);
    uint32_t n = 0;
    if (!in.Read(first_text) || !in.Read(second_text) || !in.Read(code) || !in.Read(third_text) ||
        !in.Read(n)) {
        return false;
    }
    // The old block is dropped together with the pointer into it, so a false return below leaves
    // no data rather than a dangling pointer.
    owned_ = qvb::bbdata_t();
    data = nullptr;
    data_length = 0;
    if (n == 0) {
        return true;
    }
    // The packed length; 0 marks a block sent as it is, n bytes long.
    uint32_t m = 0;
    if (!in.Read(m)) {
        return false;
    }
    const uint8_t* rest = static_cast<const uint8_t*>(payload) + in.GetPos();
    qvb::bbdata_t plain;
    if (m == 0) {
        if (n > in.UnReadSize()) {
            return false;
        }
        try {
            plain = qvb::bbdata_t(rest, n);
        } catch (const qvb::qv_except&) {
            return false;
        }
    } else {
        if (m > in.UnReadSize() || !NM_bInflate(rest, m, n, plain)) {
            return false;
        }
    }
    owned_ = plain;
    // Taken from owned_ because IsDataOwned compares these two pointers. The length is that of the
    // block, which can be below the announced n when zlib produced less.
    data = owned_.get_ptr();
    data_length = owned_.get_len();
    return true;
}

void CClientOperationLog::vCombine(qvb::bbdata_t& payload) {
    qvb::CBinaryBuilder out;
    must(out.Write(first_text) && out.Write(second_text) && out.Write(code) && out.Write(third_text));
    const uint32_t n = data != nullptr ? data_length : 0;
    must(out.Write(n));
    if (n != 0) {
        // Packed into at most n bytes; when that does not fit or fails the data go as they are.
        std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[n]);
        // Goes in as the room available and comes back as the packed size. For 1000 bytes that
        // pack into 300 the body holds 1000, 300 and the 300 bytes; if packing fails it holds
        // 1000, 0 and the 1000 bytes.
        uLongf m = n;
        if (packed != nullptr && compress2(packed.get(), &m, data, n, 1) == Z_OK && m != 0) {
            must(out.Write(static_cast<uint32_t>(m)) && out.Write(packed.get(), static_cast<uint32_t>(m)));
        } else {
            must(out.Write(uint32_t{0}) && out.Write(data, n));
        }
    }
    feedwire::take(out, payload);
}
