// Fuzz target for opening dBASE tables: the input is the whole file. Opening must refuse
// damaged tables or give one whose records can all be read, by index too, updated and
// appended to, without a fault and without allocating beyond what the file holds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "feed/stores/dbf_table.h"
#include "tests/fuzz/alloc_cap.h"
#include "tests/fuzz/memory_file.h"

namespace {

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

void exercise(CDBFTable& table, size_t size) {
    const uint32_t count = table.GetRecordCount();
    DBFTableData data;
    check(table.ReadAll(data));
    check(data.fields.empty() || data.cells.size() % data.fields.size() == 0);
    check(data.fields.empty() || data.cells.size() / data.fields.size() <= count);
    if (count > 0) {
        DBFTableData last;
        check(table.ReadRecord(int(count - 1), last));
        check(last.cells.size() == last.fields.size());
    }
    table.GetLastRecordNumber();
    // The header and records already fit the file: the largest buffer is the header or a run
    // of records (at most the file) or the cells of one run.
    check(fuzz_alloc::largest() <= 2 * size + 4096);
    if (!data.fields.empty()) {
        const std::string& name = data.fields[0].name;
        // An unnamed field cannot be the target of an update.
        check(table.UpdateRecords({{name, DBF_NOT_EMPTY, DBF_BY_FIELD, ""}}, name, "fuzz") == !name.empty());
        check(table.AppendRecord({"1", "appended"}) == (data.fields.size() >= 2));
        check(table.GetRecordCount() == count + (data.fields.size() >= 2 ? 1 : 0));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A real file: an update writes a new table and renames it over the old one.
    if (!qvfuzz::LoadFileAt(qvfuzz::ScratchFilePath(), data, size)) {
        return 0;
    }
    CDBFTable table;
    fuzz_alloc::reset();
    if (table.Open(qvfuzz::ScratchFilePath())) {
        exercise(table, size);
    }
    return 0;
}
