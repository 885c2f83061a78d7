// Bodies of the news messages.
#include "news/news_bodies.h"

#include <cstring>
#include <vector>

#include "base/binary_codec.h"
#include "base/field_list_wire.h"
#include "base/qv_except.h"

namespace {

// Turns a failed write into an exception. The callers chain their writes with &&, so the first
// failure skips the rest, and the throw keeps a half-built message from reaching take.
void must(bool written) {
    if (!written) {
        throw qvb::qv_except(qvb::QVE_NOMEMORY);
    }
}

// An empty handle when nothing was written.
void take(const qvb::CBinaryBuilder& out, qvb::bbdata_t& payload) {
    payload = out.GetPos() != 0 ? qvb::bbdata_t(out.GetBuffer(), out.GetPos()) : qvb::bbdata_t();
}

}  // namespace

bool CHeadLineBroadcast::bParse(const void* payload, unsigned length) {
    qvb::CBinaryParser in(payload, length);
    uint16_t n = 0;
    std::vector<qvb::fieldinfo> fields;
    // The order of the operands is the wire order: field count, field list, then the record. The
    // message carries no record count, so 1 is fixed here.
    return in.Read(n) && s_ParseFieldList(in, n, fields) && s_ParseRecords(in, fields, 1, headlines);
}

void CHeadLineBroadcast::vCombine(qvb::bbdata_t& payload) {
    qvb::CBinaryBuilder out;
    must(out.Write(s_FieldListCount(headlines)) && s_BuildFieldList(out, headlines) &&
         s_BuildRecords(out, headlines, 0, 1));
    take(out, payload);
}

bool CNewsStoryPacket::bParse(const void* payload, unsigned length) {
    qvb::CBinaryParser in(payload, length);
    uint32_t n = 0;
    // The length is checked against the bytes left before the text is touched: with 8 bytes left,
    // n = 9 is refused.
    if (!in.Read(date) || !in.Read(sequence) || !in.Read(n) || n > in.UnReadSize()) {
        return false;
    }
    const char* p = static_cast<const char*>(payload) + in.GetPos();
    const void* zero = std::memchr(p, 0, n);
    // With n = 8 and a zero at index 5 the text is 5 characters; without a zero it is all 8.
    text.assign(p, zero != nullptr ? static_cast<const char*>(zero) - p : n);
    return true;
}

void CNewsStoryPacket::vCombine(qvb::bbdata_t& payload) {
    // The length travels as 32 bits; the cast below would cut a larger size, and the length would
    // no longer match the text.
    if (text.size() > UINT32_MAX) {
        throw qvb::qv_except(qvb::QVE_BADARG);
    }
    qvb::CBinaryBuilder out;
    const uint32_t n = static_cast<uint32_t>(text.size());
    must(out.Write(date) && out.Write(sequence) && out.Write(n) && out.Write(text.data(), n));
    take(out, payload);
}

// Request and response share this head. The field order must stay the same as in combine_head,
// since nothing on the wire names these fields.
bool CHeadLineRequest::parse_head(qvb::CBinaryParser& in) {
    return in.Read(date) && in.Read(category_id) && in.Read(business_code) && in.Read(symbol_service_id) &&
           in.Read(symbol_id);
}

bool CHeadLineRequest::combine_head(qvb::CBinaryBuilder& out) const {
    return out.Write(date) && out.Write(category_id) && out.Write(business_code) &&
           out.Write(symbol_service_id) && out.Write(symbol_id);
}

bool CHeadLineRequest::bParse(const void* payload, unsigned length) {
    qvb::CBinaryParser in(payload, length);
    return parse_head(in);
}

void CHeadLineRequest::vCombine(qvb::bbdata_t& payload) {
    qvb::CBinaryBuilder out;
    must(combine_head(out));
    take(out, payload);
}

bool CHeadLineResponse::bParse(const void* payload, unsigned length) {
    qvb::CBinaryParser in(payload, length);
    uint16_t n = 0;
    uint32_t r = 0;
    std::vector<qvb::fieldinfo> fields;
    // Unlike in the broadcast, both counts come before the field list, so r is known when the
    // records are read.
    return parse_head(in) && in.Read(n) && in.Read(r) && s_ParseFieldList(in, n, fields) &&
           s_ParseRecords(in, fields, r, headlines);
}

void CHeadLineResponse::vCombine(qvb::bbdata_t& payload) {
    qvb::CBinaryBuilder out;
    const uint16_t n = s_FieldListCount(headlines);
    // A set without fields is sent with a record count of 0, so the reader is not told to expect
    // records that have no columns.
    const uint32_t r = n != 0 ? headlines.get_reccount() : 0;
    must(combine_head(out) && out.Write(n) && out.Write(r) && s_BuildFieldList(out, headlines) &&
         s_BuildRecords(out, headlines, 0, r));
    take(out, payload);
}

bool CNewsStoryRequest::bParse(const void* payload, unsigned length) {
    qvb::CBinaryParser in(payload, length);
    return in.Read(date) && in.Read(sequence);
}

void CNewsStoryRequest::vCombine(qvb::bbdata_t& payload) {
    qvb::CBinaryBuilder out;
    must(out.Write(date) && out.Write(sequence));
    take(out, payload);
}
