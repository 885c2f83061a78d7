// Fuzz target for the study file reader: the input is the whole file. The reader must refuse a
// damaged file with one of its codes or give records that encode again within the body limit,
// without a fault and without sizing anything from the counts the file claims.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "study/study_info.h"
#include "tests/fuzz/alloc_cap.h"
#include "tests/fuzz/memory_file.h"

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "study_file check failed: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!qvfuzz::LoadMemoryFile(data, size)) {
        return 0;
    }
    std::vector<TAStudyInfo> records;
    CStudyFile file;
    fuzz_alloc::reset();
    const bool ok = file.Read(qvfuzz::MemoryFilePath(), records, (size & 1) != 0);
    // The one record buffer, and per record at most what its body holds: a parameter per 13
    // body bytes, the record vector growing by doubling up to one record per 4 file bytes.
    check(fuzz_alloc::largest() <= 100 * size + 65536, "allocation beyond the file's bound");
    check(ok == (file.ErrorCode() == 0), "result and code agree");
    check(ok || (file.ErrorCode() <= -2 && file.ErrorCode() >= -7), "code in -2..-7");
    check(ok || !file.ErrorText().empty(), "failure has a text");
    std::string body;
    for (const TAStudyInfo& r : records) {
        check(EncodeStudyBody(r, body), "a record read encodes within the limit");
        check(((r.flags & STUDY_SYSTEM) != 0) != ((r.flags & STUDY_USER) != 0), "exactly one kind bit");
        check((r.flags & (STUDY_INDICATOR | STUDY_SCREENING)) != 0, "indicator or screening");
        check(!r.deleted, "no deleted mark from a file");
    }
    return 0;
}
