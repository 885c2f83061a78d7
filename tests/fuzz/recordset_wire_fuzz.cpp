// Fuzz target for s_ParseRecordset: arbitrary message bytes must parse or be refused without
// a fault and without allocating beyond the input's size; what parses must rebuild to the
// same wire bytes and survive field reads, a dated search and a converting copy.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/dated_search.h"
#include "base/item_rw.h"
#include "base/qv_except.h"
#include "base/record_copy.h"
#include "base/recordset_wire.h"
#include "tests/fuzz/alloc_cap.h"

namespace {

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

std::vector<uint8_t> wire_of(const qvb::recordset& set) {
    qvb::CBinaryBuilder b;
    check(s_BuildRecordset(b, set));
    const uint8_t* p = static_cast<const uint8_t*>(b.GetBuffer());
    return std::vector<uint8_t>(p, p + b.GetPos());
}

// Reads every field of the first records as text and as a double; conversions may refuse
// values out of range with qv_except, which is their documented answer.
void read_fields(const qvb::recordset& set) {
    const int n = set.get_fieldcount();
    const int records = set.get_reccount() < 8 ? static_cast<int>(set.get_reccount()) : 8;
    for (int r = 0; r < records; ++r) {
        for (int f = 0; f < n; ++f) {
            const qvb::fieldinfo* fi = set.get_fieldinfo(f);
            const uint8_t* p = set.get_field(r, f);
            if (fi == nullptr || p == nullptr || !F_FieldFitsRecord(*fi, set.get_recsize())) {
                continue;
            }
            try {
                const CItemReader reader(p, fi->type, fi->length, 2);
                std::string text;
                double value = 0;
                reader.Read(text);
                reader.Read(value);
            } catch (const qvb::qv_except&) {
            }
        }
    }
}

void exercise(const qvb::recordset& set) {
    if (set.get_fieldcount() == 0) {
        return;
    }
    read_fields(set);
    const CBSearchDateForRecordSet search(&set, qvb::xdate(20240103), set.get_fieldinfo(0)->itemno);
    const int lower = xtl_BSearch(false, true, &search);
    check(lower >= 0 && lower <= search.GetCount());

    // Into a layout of dictionary items, so that most fields convert.
    const qvb::fieldinfo layout[] = {
        {144, 0, 4, IDT_XDATE}, {125, 0, 4, IDT_PRICE}, {8, 0, 255, IDT_TEXT}, {3, 0, 4, IDT_DWORD}};
    qvb::recordset dest(4, layout, 4, 0);
    dest.set_reccount(4);
    try {
        xtl_CopyRecordSet(dest, 0, set, 0, 4, 2);
    } catch (const qvb::qv_except& e) {
        check(e.code() == qvb::QVE_OVERFLOW || e.code() == qvb::QVE_BADARG);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvb::CBinaryParser parser(data, static_cast<uint32_t>(size));
    qvb::recordset set;
    fuzz_alloc::reset();
    const bool ok = s_ParseRecordset(parser, set);
    // The block is the header (14 + 6 bytes per field, 3 wire bytes each) plus records that
    // were all present in the input.
    check(fuzz_alloc::largest() <= 2 * size + 4096);
    if (!ok || !set.checkvalid()) {
        return 0;
    }
    const std::vector<uint8_t> wire = wire_of(set);
    check(wire.size() == parser.GetPos() && std::memcmp(wire.data(), data, wire.size()) == 0);
    qvb::CBinaryParser again(wire.data(), static_cast<uint32_t>(wire.size()));
    qvb::recordset copy;
    check(s_ParseRecordset(again, copy));
    check(wire_of(copy) == wire);
    exercise(set);
    return 0;
}
