// s_BuildRecordset / s_ParseRecordset. The parser checks every count against the bytes
// that remain before it allocates, so hostile input cannot make it allocate beyond its size.
#include "base/recordset_wire.h"

#include <vector>

// Turns a record set into a flat byte run and back. Both directions use the same order: record
// count, field count, then the layout, then the records as one run. With fields, the receiver gets
// the record size by adding up the field lengths; only a set without fields sends the size itself.
// Parsing builds a separate set and assigns it to the caller's last.
bool s_BuildRecordset(qvb::CBinaryBuilder& builder, const qvb::recordset& set) {
    if (!set.checkvalid()) {
        return builder.Write(uint32_t{0}) && builder.Write(uint16_t{0}) && builder.Write(uint16_t{0});
    }
    const uint32_t count = set.get_reccount();
    const uint16_t n = set.get_fieldcount();
    const uint16_t recsize = set.get_recsize();
    if (!builder.Write(count) || !builder.Write(n)) {
        return false;
    }
    if (n == 0) {
        if (!builder.Write(recsize)) {
            return false;
        }
    } else {
        for (uint16_t i = 0; i < n; ++i) {
            const qvb::fieldinfo* f = set.get_fieldinfo(i);
            if (f == nullptr || !builder.Write(f->itemno) || !builder.Write(f->length)) {
                return false;
            }
        }
    }
    if (count == 0) {
        return true;
    }
    const uint8_t* first = set.get_record(0);
    return first != nullptr && builder.Write(first, count * recsize);
}

namespace {

// The records follow the layout; their bytes must all be there before the set is made.
bool read_records(qvb::CBinaryParser& parser, qvb::recordset& fresh, uint32_t count, uint32_t recsize,
                  qvb::recordset& set) {
    if (count != 0) {
        fresh.set_reccount(count);
        if (!parser.Read(fresh.get_data().get_ptr() + fresh.get_recordpos(0), count * recsize)) {
            return false;
        }
    }
    // Reached only once all records are read, so a failed read leaves the caller's set alone. With
    // count 0 the layout is still handed over.
    set = fresh;
    return true;
}

bool enough_for(const qvb::CBinaryParser& parser, uint64_t count, uint64_t recsize) {
    // The product needs 64 bits: 2147483648 records of 2 bytes would wrap to 0 in 32 bits and
    // pass.
    return count * recsize <= parser.UnReadSize();
}

}  // namespace

bool s_ParseRecordset(qvb::CBinaryParser& parser, qvb::recordset& set) {
    uint32_t count = 0;
    uint16_t n = 0;
    if (!parser.Read(count) || !parser.Read(n)) {
        return false;
    }
    if (n == 0) {
        uint16_t recsize = 0;
        if (!parser.Read(recsize)) {
            return false;
        }
        // The count is ignored here, so the eight zero bytes written for an invalid set come back
        // as an empty one.
        if (recsize == 0) {
            set = qvb::recordset();
            return true;
        }
        if (!enough_for(parser, count, recsize)) {
            return false;
        }
        qvb::recordset fresh(recsize, count);
        return read_records(parser, fresh, count, recsize, set);
    }
    // A header of 14 + 6n bytes must fit its own 16-bit length field.
    if (uint64_t{n} * 3 > parser.UnReadSize() || qvb::recordset::kFixedHeader + 6u * n > 65535) {
        return false;
    }
    // At most 10920 fields get here, as 14 + 6 * 10920 = 65534.
    std::vector<qvb::fieldinfo> fields(n);
    uint32_t recsize = 0;
    for (qvb::fieldinfo& f : fields) {
        if (!parser.Read(f.itemno) || !parser.Read(f.length)) {
            return false;
        }
        ITEM_DATATYPE type;
        uint8_t length;
        // An unknown item is kept with type 0. The dictionary's length is not used; the one
        // received sets the record size.
        f.type = F_GetItemNoTypeInfo(f.itemno, type, length) ? type : 0;
        recsize += f.length;
    }
    if (recsize == 0 || recsize > 65535 || !enough_for(parser, count, recsize)) {
        return false;
    }
    qvb::recordset fresh(n, fields.data(), count, 0);
    return read_records(parser, fresh, count, recsize, set);
}
