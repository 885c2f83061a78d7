// Bodies of the tick, history, minute and TMK file messages.
#include "feed/session/messages/file_messages.h"

#include "base/recordset_wire.h"
#include "feed/session/messages/internal/body_writer.h"

using feedwire::must;

namespace {

// Leads the tick and history bodies; the minute and TMK bodies carry no version byte.
constexpr uint8_t kVersion0 = 0;

// Reader and writer both ask this one test, so they agree on whether the two multiplier bytes are
// present. If they differed, every later field would be read from the wrong place.
bool has_multiplier(uint8_t type) {
    return type == 'U' || type == 'V';
}

bool read_version0(qvb::CBinaryParser& in) {
    // Starts at a value that is not the accepted version. A missing byte and a version other than
    // 0 both refuse the body.
    uint8_t version = 0xFF;
    return in.Read(version) && version == kVersion0;
}

bool read_flag(qvb::CBinaryParser& in, bool& flag) {
    uint8_t b = 0;
    if (!in.Read(b)) {
        return false;
    }
    // Any nonzero byte counts as true: a received 2 becomes true and would be written back as 1.
    flag = b != 0;
    return true;
}

uint8_t flag_byte(bool flag) {
    return flag ? 1 : 0;
}

// Version, history type, and the multiplier of the types that have one: how both history
// bodies begin.
bool read_history_head(qvb::CBinaryParser& in, uint8_t& type, uint16_t& multiplier) {
    if (!read_version0(in) || !in.Read(type)) {
        return false;
    }
    // For the other types nothing is read and the multiplier keeps what it had, which in a fresh
    // message is 1 for a request and 0 for a response.
    return !has_multiplier(type) || in.Read(multiplier);
}

void write_history_head(qvb::CBinaryBuilder& out, uint8_t type, uint16_t multiplier) {
    // The && chain runs left to right, so its order is the byte order on the wire.
    must(out.Write(kVersion0) && out.Write(type));
    if (has_multiplier(type)) {
        must(out.Write(multiplier));
    }
}

}  // namespace

bool CTickFileRequest::bParse(const void* payload, unsigned length) {
    qvb::CBinaryParser in(payload, length);
    // Reading stops at the first field that fails, and the fields before it are already
    // overwritten. After false the message is only partly filled and should not be used.
    return read_version0(in) && in.Read(trade_date) && in.Read(wanted_count) && in.Read(from_time) &&
           in.Read(client_first) && in.Read(client_last) && in.Read(client_count);
}

void CTickFileRequest::vCombine(qvb::bbdata_t& payload) {
    // The fields must be written in exactly the order bParse reads them; nothing in the body
    // labels them.
    qvb::CBinaryBuilder out;
    must(out.Write(kVersion0) && out.Write(trade_date) && out.Write(wanted_count) && out.Write(from_time) &&
         out.Write(client_first) && out.Write(client_last) && out.Write(client_count));
    feedwire::take(out, payload);
}

bool CTickFileResponse::bParse(const void* payload, unsigned length) {
    qvb::CBinaryParser in(payload, length);
    // The two recordsets are told apart only by position: b1 comes first, then b2.
    return read_version0(in) && in.Read(trade_date) && read_flag(in, clean) && in.Read(server_first) &&
           in.Read(server_last) && in.Read(server_count) && s_ParseRecordset(in, b1) &&
           s_ParseRecordset(in, b2);
}

void CTickFileResponse::vCombine(qvb::bbdata_t& payload) {
    qvb::CBinaryBuilder out;
    must(out.Write(kVersion0) && out.Write(trade_date) && out.Write(flag_byte(clean)) &&
         out.Write(server_first) && out.Write(server_last) && out.Write(server_count) &&
         s_BuildRecordset(out, b1) && s_BuildRecordset(out, b2));
    feedwire::take(out, payload);
}

bool CHistoryRequest::bParse(const void* payload, unsigned length) {
    qvb::CBinaryParser in(payload, length);
    if (!read_history_head(in, history_type, multiplier)) {
        return false;
    }
    // Both ways of asking are always sent, by count and by date, with the unused one at its empty
    // value, so the layout does not depend on the choice.
    return in.Read(wanted_count) && in.Read(from_date) && in.Read(client_first) && in.Read(client_last) &&
           in.Read(client_count);
}

void CHistoryRequest::vCombine(qvb::bbdata_t& payload) {
    qvb::CBinaryBuilder out;
    write_history_head(out, history_type, multiplier);
    must(out.Write(wanted_count) && out.Write(from_date) && out.Write(client_first) &&
         out.Write(client_last) && out.Write(client_count));
    feedwire::take(out, payload);
}

bool CHistoryResponse::bParse(const void* payload, unsigned length) {
    qvb::CBinaryParser in(payload, length);
    if (!read_history_head(in, history_type, multiplier)) {
        return false;
    }
    // The extra flag sits between the multiplier and the clean flag. 'U' therefore reads version,
    // type, multiplier, u_flag, clean; 'V' reads version, type, multiplier, clean; any other type
    // goes from type straight to clean.
    if (history_type == 'U' && !read_flag(in, u_flag)) {
        return false;
    }
    // The b21_date comes after both recordsets, so it can be reached only once they have parsed.
    return read_flag(in, clean) && in.Read(server_first) && in.Read(server_last) && in.Read(server_count) &&
           s_ParseRecordset(in, b1) && s_ParseRecordset(in, b2) && in.Read(b21_date);
}

void CHistoryResponse::vCombine(qvb::bbdata_t& payload) {
    qvb::CBinaryBuilder out;
    write_history_head(out, history_type, multiplier);
    // Must test the same letter as bParse, or the reader would take this byte for the clean flag.
    if (history_type == 'U') {
        must(out.Write(flag_byte(u_flag)));
    }
    must(out.Write(flag_byte(clean)) && out.Write(server_first) && out.Write(server_last) &&
         out.Write(server_count) && s_BuildRecordset(out, b1) && s_BuildRecordset(out, b2) &&
         out.Write(b21_date));
    feedwire::take(out, payload);
}

bool CMinFileRequest::bParse(const void* payload, unsigned length) {
    qvb::CBinaryParser in(payload, length);
    // No version is checked: the body starts directly with the date.
    return in.Read(date) && in.Read(begin_time) && in.Read(end_time);
}

void CMinFileRequest::vCombine(qvb::bbdata_t& payload) {
    qvb::CBinaryBuilder out;
    must(out.Write(date) && out.Write(begin_time) && out.Write(end_time));
    feedwire::take(out, payload);
}

bool CMinFileResponse::bParse(const void* payload, unsigned length) {
    qvb::CBinaryParser in(payload, length);
    // The same three fields as the request, followed by the records.
    return in.Read(date) && in.Read(begin_time) && in.Read(end_time) && s_ParseRecordset(in, records);
}

void CMinFileResponse::vCombine(qvb::bbdata_t& payload) {
    qvb::CBinaryBuilder out;
    must(out.Write(date) && out.Write(begin_time) && out.Write(end_time) && s_BuildRecordset(out, records));
    feedwire::take(out, payload);
}

bool CTmkFileRequest::bParse(const void* payload, unsigned length) {
    qvb::CBinaryParser in(payload, length);
    return in.Read(date) && in.Read(client_count);
}

void CTmkFileRequest::vCombine(qvb::bbdata_t& payload) {
    qvb::CBinaryBuilder out;
    must(out.Write(date) && out.Write(client_count));
    feedwire::take(out, payload);
}

bool CTmkFileResponse::bParse(const void* payload, unsigned length) {
    qvb::CBinaryParser in(payload, length);
    // The date is set before the records are parsed, so a bad recordset still leaves the new date
    // behind with a false answer.
    return in.Read(date) && s_ParseRecordset(in, records);
}

void CTmkFileResponse::vCombine(qvb::bbdata_t& payload) {
    qvb::CBinaryBuilder out;
    must(out.Write(date) && s_BuildRecordset(out, records));
    feedwire::take(out, payload);
}
