// Field lists and raw records of message bodies, with every peer-given count checked against
// the bytes that remain before a record set is made.
#include "base/field_list_wire.h"

#include "base/qv_except.h"

// Turns the descriptors and raw records of a message body into a record set and writes a record
// set back in the same form. Reading runs in two steps: s_ParseFieldList fills the descriptors,
// then s_ParseRecords sizes the records from their lengths and copies the data in. Writing mirrors
// this with s_FieldListCount, s_BuildFieldList and s_BuildRecords, which hold no state between
// them.
bool s_ParseFieldList(qvb::CBinaryParser& in, uint16_t n, std::vector<qvb::fieldinfo>& fields) {
    if (uint64_t{n} * 3 > in.UnReadSize()) {
        return false;
    }
    fields.assign(n, qvb::fieldinfo{});
    uint16_t offset = 0;
    for (qvb::fieldinfo& f : fields) {
        if (!in.Read(f.itemno) || !in.Read(f.length)) {
            return false;
        }
        // Both are set by the dictionary lookup and mean nothing when it fails, hence the fallback
        // to type 0. The dictionary's width is dropped, since the length read from the message
        // decides the layout.
        ITEM_DATATYPE type;
        uint8_t width;
        f.type = F_GetItemNoTypeInfo(f.itemno, type, width) ? type : 0;
        f.offset = offset;
        // Sixteen bits can wrap here: 258 fields of 255 bytes sum to 65790, which leaves 254.
        // s_ParseRecords adds the lengths up again in 64 bits and refuses such a layout.
        offset = static_cast<uint16_t>(offset + f.length);
    }
    return true;
}

bool s_ParseRecords(qvb::CBinaryParser& in, const std::vector<qvb::fieldinfo>& fields, uint32_t count,
                    qvb::recordset& set) {
    uint64_t recsize = 0;
    for (const qvb::fieldinfo& f : fields) {
        recsize += f.length;
    }
    if (fields.empty() || fields.size() > 0xFFFF || recsize == 0 || recsize > 65535 ||
        uint64_t{count} * recsize > in.UnReadSize()) {
        return false;
    }
    try {
        // Filled apart from set, so that a short read or an exception leaves the caller's set as
        // it was.
        qvb::recordset fresh(static_cast<uint16_t>(fields.size()), fields.data(), count, 0);
        if (count != 0) {
            fresh.set_reccount(count);
            if (!in.Read(fresh.get_data().get_ptr() + fresh.get_recordpos(0),
                         static_cast<uint32_t>(uint64_t{count} * recsize))) {
                return false;
            }
        }
        set = fresh;
        return true;
    } catch (const qvb::qv_except&) {
        // A header that cannot state its own length, or memory exhausted: refused like a
        // short body.
        return false;
    }
}

uint16_t s_FieldListCount(const qvb::recordset& set) {
    // The check must come first, because asking an empty handle for its field count throws.
    return set.checkvalid() ? set.get_fieldcount() : 0;
}

bool s_BuildFieldList(qvb::CBinaryBuilder& out, const qvb::recordset& set) {
    const uint16_t n = s_FieldListCount(set);
    for (uint16_t i = 0; i < n; ++i) {
        const qvb::fieldinfo* f = set.get_fieldinfo(i);
        if (f == nullptr || !out.Write(f->itemno) || !out.Write(f->length)) {
            return false;
        }
    }
    return true;
}

bool s_BuildRecords(qvb::CBinaryBuilder& out, const qvb::recordset& set, uint32_t first, uint32_t count) {
    if (count == 0 || !set.checkvalid()) {
        return true;
    }
    const uint32_t held = set.get_reccount();
    if (first >= held) {
        return true;
    }
    // Comparing with held - first, which is at least 1 here, avoids the overflow that first +
    // count could have. With 10 held, first 8 and count 5, two records are written.
    const uint32_t n = count < held - first ? count : held - first;
    const uint8_t* p = set.get_record(static_cast<int>(first));
    return p != nullptr && out.Write(p, static_cast<uint32_t>(uint64_t{n} * set.get_recsize()));
}
