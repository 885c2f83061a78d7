// Bodies of the quote, signal, rank and trade-signal messages.
#include "feed/session/messages/quote_messages.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "base/field_list_wire.h"
#include "base/fields_info.h"
#include "base/recordset_wire.h"
#include "feed/session/messages/internal/body_writer.h"

using feedwire::must;

namespace {

// Converts the quote, signal, rank and trade-signal messages between their members and a byte
// body. Each bParse walks the payload with a CBinaryParser and answers false when something does
// not fit, while each vCombine writes the same fields in the same order into a CBinaryBuilder and
// reports trouble by exception. Bodies that describe their own records go through the field-list
// helpers; rank and trade-signal rows are copied as raw structs by parse_fixed and combine_fixed.
// The two directions of a message have to change together.
constexpr uint8_t kVersion1 = 1;
constexpr uint8_t kTagLayout = 'I';
constexpr uint8_t kTagRecord = 'D';

// A list the u16 count cannot state is the caller's error.
uint16_t count16(size_t n) {
    // The test has to come before the cast, which would wrap: a list of 65536 would be announced
    // as 0.
    if (n > 0xFFFF) {
        throw qvb::qv_except(qvb::QVE_BADARG);
    }
    return static_cast<uint16_t>(n);
}

// The symbol of a fixed record: byte 0 the market, the text from byte 1 to its first zero
// byte or the record's end.
CSymbolInfo symbol_of(const uint8_t* record, size_t size) {
    const char* text = reinterpret_cast<const char*>(record + 1);
    // The search is bounded because a text that fills the record has no zero byte, and strlen
    // would run past the end.
    const void* zero = std::memchr(text, 0, size - 1);
    const size_t n = zero != nullptr ? static_cast<const char*>(zero) - text : size - 1;
    return CSymbolInfo(record[0], std::string(text, n));
}

// Version 1, u16 count, then exactly count fixed records of sizeof(Record) bytes.
template <class Record>
bool parse_fixed(const void* payload, unsigned length, std::vector<Record>& records,
                 std::vector<CSymbolInfo>& symbols) {
    qvb::CBinaryParser in(payload, length);
    uint8_t version = 0;
    uint16_t count = 0;
    // Equality refuses missing and surplus bytes alike: two 34-byte trade signals need exactly 68
    // bytes after the count.
    if (!in.Read(version) || version != kVersion1 || !in.Read(count) ||
        in.UnReadSize() != uint64_t{count} * sizeof(Record)) {
        return false;
    }
    // Both lists are emptied only once version, count and length have passed, so a refused body
    // leaves the previous contents in place.
    records.clear();
    symbols.clear();
    for (uint16_t i = 0; i < count; ++i) {
        Record r;
        std::memset(&r, 0, sizeof r);
        // The length check above guarantees these bytes, which is why the result is not tested.
        in.Read(&r, sizeof r);
        records.push_back(r);
        symbols.push_back(symbol_of(reinterpret_cast<const uint8_t*>(&r), sizeof r));
    }
    return true;
}

// Counterpart of parse_fixed. The structs go out as they lie in memory, so the layout of Record is
// the wire format: moving, resizing or repacking a member changes what the other side reads.
template <class Record>
void combine_fixed(const std::vector<Record>& records, qvb::bbdata_t& payload) {
    qvb::CBinaryBuilder out;
    must(out.Write(kVersion1) && out.Write(count16(records.size())));
    for (const Record& r : records) {
        must(out.Write(&r, sizeof r));
    }
    feedwire::take(out, payload);
}

// Writes item number and length for each field but not the number of fields; the caller has to
// write that first, as the reader needs it to know where the descriptor ends.
bool write_descriptor(qvb::CBinaryBuilder& out, const CFieldsInfo& layout) {
    for (uint16_t i = 0; i < layout.GetFieldCount(); ++i) {
        const qvb::fieldinfo* f = layout.GetFieldInfo(i);
        if (!out.Write(f->itemno) || !out.Write(f->length)) {
            return false;
        }
    }
    return true;
}

// A set a memory entry can carry: a field table and at least one record.
void require_record(const qvb::recordset& set) {
    if (s_FieldListCount(set) == 0 || set.get_reccount() == 0) {
        throw qvb::qv_except(qvb::QVE_BADARG);
    }
}

}  // namespace

bool CSingleRecordPacket::bParse(const void* payload, unsigned length) {
    qvb::CBinaryParser in(payload, length);
    uint8_t version = 0;
    uint16_t f = 0;
    std::vector<qvb::fieldinfo> fields;
    // The order of the chain matters: f says how many descriptors to read, and the descriptors in
    // turn tell s_ParseRecords how to cut up the single record.
    return in.Read(version) && version == kVersion1 && in.Read(f) && s_ParseFieldList(in, f, fields) &&
           s_ParseRecords(in, fields, 1, record);
}

void CSingleRecordPacket::vCombine(qvb::bbdata_t& payload) {
    qvb::CBinaryBuilder out;
    must(out.Write(kVersion1) && out.Write(s_FieldListCount(record)) && s_BuildFieldList(out, record) &&
         s_BuildRecords(out, record, 0, 1));
    feedwire::take(out, payload);
}

bool CMemoryRequest::bParse(const void* payload, unsigned length) {
    qvb::CBinaryParser in(payload, length);
    return s_ParseSymbolInfoVec(in, symbols);
}

void CMemoryRequest::vCombine(qvb::bbdata_t& payload) {
    qvb::CBinaryBuilder out;
    feedwire::must_symbols(out, symbols);
    feedwire::take(out, payload);
}

bool CMemoryResponse::bParse(const void* payload, unsigned length) {
    qvb::CBinaryParser in(payload, length);
    uint8_t version = 0;
    if (!in.Read(version) || version != kVersion1) {
        return false;
    }
    // Entries are appended as their blocks are read, so a false return further down can leave the
    // ones read so far.
    entries.clear();
    // Declared layouts by index; `known` is one past the highest index declared, and an index
    // below it that was never declared counts as a layout without fields. A map rather than a
    // vector so that one declaration of index 65535 does not allocate 65536 slots.
    std::map<uint16_t, std::vector<qvb::fieldinfo>> layouts;
    uint32_t known = 0;
    // No total is sent; blocks simply run to the end of the payload. A body of the version byte
    // alone is therefore a valid answer without entries.
    while (in.UnReadSize() != 0) {
        uint8_t tag = 0;
        uint16_t index = 0;
        if (!in.Read(tag) || !in.Read(index)) {
            return false;
        }
        if (tag == kTagLayout) {
            uint16_t f = 0;
            std::vector<qvb::fieldinfo> fields;
            if (!in.Read(f) || !s_ParseFieldList(in, f, fields)) {
                return false;
            }
            // Declaring an index again replaces its layout for the records that come after.
            layouts[index] = std::move(fields);
            // Computed in 32 bits so that index 65535 gives 65536 instead of wrapping to 0.
            known = std::max<uint32_t>(known, uint32_t{index} + 1);
        } else if (tag == kTagRecord) {
            Entry e;
            const auto layout = layouts.find(index);
            // The lookup sees only blocks already read, so a layout must precede its records: when
            // just index 3 has been declared, a record naming 2 or 4 ends the parse.
            if (index >= known || layout == layouts.end() || !in.Read(e.service_id) ||
                !in.Read(e.symbol_id) || !s_ParseRecords(in, layout->second, 1, e.record)) {
                return false;
            }
            entries.push_back(std::move(e));
        } else {
            return false;
        }
    }
    return true;
}

void CMemoryResponse::vCombine(qvb::bbdata_t& payload) {
    qvb::CBinaryBuilder out;
    must(out.Write(kVersion1));
    // Layouts declared so far; the position in this vector is the index on the wire. Entries with
    // layouts A, B, A go out as layout 0, record 0, layout 1, record 1, record 0.
    std::vector<CFieldsInfo> written;
    for (const Entry& e : entries) {
        require_record(e.record);
        const CFieldsInfo layout(e.record);
        size_t index = 0;
        while (index < written.size() && !(written[index] == layout)) {
            ++index;
        }
        if (index == written.size()) {
            // The count16 call limits the indexes to 65535; one more distinct layout throws
            // QVE_BADARG.
            must(out.Write(kTagLayout) && out.Write(count16(index)) && out.Write(layout.GetFieldCount()) &&
                 write_descriptor(out, layout));
            written.push_back(layout);
        }
        // The cast loses nothing, since this index went through count16 when its layout was
        // declared.
        must(out.Write(kTagRecord) && out.Write(static_cast<uint16_t>(index)) && out.Write(e.service_id) &&
             out.Write(e.symbol_id) && s_BuildRecords(out, e.record, 0, 1));
    }
    feedwire::take(out, payload);
}

bool CMultiMemoryRequest::bParse(const void* payload, unsigned length) {
    qvb::CBinaryParser in(payload, length);
    uint16_t n = 0;
    if (!s_ParseSymbolInfoVec(in, symbols) || !in.Read(n)) {
        return false;
    }
    items.clear();
    for (uint16_t i = 0; i < n; ++i) {
        uint16_t item = 0;
        if (!in.Read(item)) {
            return false;
        }
        items.push_back(item);
    }
    uint8_t flag = 0;
    if (!in.Read(flag)) {
        return false;
    }
    // A flag of any non-zero value reads as true, although vCombine writes just 0 or 1.
    update_memory = flag != 0;
    return true;
}

void CMultiMemoryRequest::vCombine(qvb::bbdata_t& payload) {
    qvb::CBinaryBuilder out;
    feedwire::must_symbols(out, symbols);
    must(out.Write(count16(items.size())));
    for (uint16_t item : items) {
        must(out.Write(item));
    }
    must(out.Write(static_cast<uint8_t>(update_memory ? 1 : 0)));
    feedwire::take(out, payload);
}

bool CMultiMemoryResponse::bParse(const void* payload, unsigned length) {
    qvb::CBinaryParser in(payload, length);
    uint8_t flag = 0;
    if (!s_ParseSymbolInfoVec(in, symbols) || !s_ParseRecordset(in, records) || !in.Read(flag)) {
        return false;
    }
    // The records are read field by field for each symbol: a set without a field table (or
    // no set at all) would throw in the handler.
    if (!records.checkvalid() || records.get_fieldcount() == 0) {
        return false;
    }
    // Assigned last, so a refused body leaves the flag as it was.
    update_memory = flag != 0;
    return true;
}

void CMultiMemoryResponse::vCombine(qvb::bbdata_t& payload) {
    qvb::CBinaryBuilder out;
    feedwire::must_symbols(out, symbols);
    must(s_BuildRecordset(out, records) && out.Write(static_cast<uint8_t>(update_memory ? 1 : 0)));
    feedwire::take(out, payload);
}

bool CSignalRequest::bParse(const void* payload, unsigned length) {
    qvb::CBinaryParser in(payload, length);
    return in.Read(signal_date);
}

void CSignalRequest::vCombine(qvb::bbdata_t& payload) {
    qvb::CBinaryBuilder out;
    must(out.Write(signal_date));
    feedwire::take(out, payload);
}

bool CSignalResponse::bParse(const void* payload, unsigned length) {
    qvb::CBinaryParser in(payload, length);
    uint16_t f = 0;
    uint32_t r = 0;
    std::vector<qvb::fieldinfo> fields;
    // Both counts precede the field list here, so r has to be held until the fields are known and
    // the records can be cut.
    return in.Read(signal_date) && in.Read(f) && in.Read(r) && s_ParseFieldList(in, f, fields) &&
           s_ParseRecords(in, fields, r, records);
}

void CSignalResponse::vCombine(qvb::bbdata_t& payload) {
    qvb::CBinaryBuilder out;
    // A set without a field table is sent as zero fields and zero records, without asking it for a
    // record count.
    const uint32_t r = s_FieldListCount(records) != 0 ? records.get_reccount() : 0;
    must(out.Write(signal_date) && out.Write(s_FieldListCount(records)) && out.Write(r) &&
         s_BuildFieldList(out, records) && s_BuildRecords(out, records, 0, r));
    feedwire::take(out, payload);
}

bool CTradeSignalPacket::bParse(const void* payload, unsigned length) {
    return parse_fixed(payload, length, records, symbols);
}

// The symbols list is not consulted: it is derived from the records on reading, so changing it has
// no effect on the body.
void CTradeSignalPacket::vCombine(qvb::bbdata_t& payload) {
    combine_fixed(records, payload);
}

// Same path as the trade signals with another row size: three 16-byte rows need exactly 48 bytes
// after the count.
bool CRankDataPacket::bParse(const void* payload, unsigned length) {
    return parse_fixed(payload, length, records, symbols);
}

void CRankDataPacket::vCombine(qvb::bbdata_t& payload) {
    combine_fixed(records, payload);
}
