// Fuzz target for opening record-set files: the input is the whole file. Opening must
// refuse damaged files or give a file whose every record can be read, searched, copied,
// appended to and truncated, without a fault and without allocating beyond the file's size.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/dated_search.h"
#include "base/qv_except.h"
#include "base/record_copy.h"
#include "base/rsfile.h"
#include "tests/fuzz/alloc_cap.h"
#include "tests/fuzz/memory_file.h"

namespace {

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

void exercise(qvb::rsfile& file) {
    const unsigned count = file.get_reccount();
    unsigned seen = 0;
    for (check(file.first()); !file.eof() && seen < 4096; file.next()) {
        check(file.get_record() != nullptr);
        ++seen;
    }
    check(seen == (count < 4096 ? count : 4096));

    const uint16_t item = file.get_fieldinfo(0)->itemno;
    const CBSearchDateForRSFile search(&file, qvb::xdate(20240103), item);
    const int last = xtl_BSearch(true, true, &search);
    check(last >= -1 && last < static_cast<int>(count));

    qvb::recordset set(file.get_fieldcount(), file.get_fieldinfo(0), 4, 0);
    set.set_reccount(4);
    try {
        xtl_CopyRecordSet(set, 0, file, 0, 4, 2);
        file.begin_append();
        check(file.flush() && file.get_reccount() == count + 1);
        check(xtl_CopyRecordSet(file, static_cast<int>(count), set, 0, 1, 2));
    } catch (const qvb::qv_except& e) {
        check(e.code() == qvb::QVE_OVERFLOW || e.code() == qvb::QVE_BADARG);
    }
    check(file.truncate(count / 2) && file.get_reccount() == count / 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!qvfuzz::LoadMemoryFile(data, size)) {
        return 0;
    }
    qvb::rsfile file;
    fuzz_alloc::reset();
    const bool opened = file.open(qvfuzz::MemoryFilePath().c_str());
    // Header copy (at most the file) and one record: a record of n fields of at most 255
    // bytes each needs 6n header bytes, so it is at most 43 times the file's size.
    check(fuzz_alloc::largest() <= 48 * size + 4096);
    if (opened) {
        exercise(file);
    }
    return 0;
}
