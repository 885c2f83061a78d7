// Fuzz target for the drawn-line file reader: the input is the whole file. Every record read must
// have a known type and finite values, keys must fit their field, nothing may be allocated
// beyond what the bytes hold, and what was read must write and read back unchanged.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pane/internal/line_file.h"
#include "tests/fuzz/alloc_cap.h"

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "pane_line_file check failed: %s\n", what);
        std::abort();
    }
}

bool SamePoint(const tagDrawLinePoint& a, const tagDrawLinePoint& b) {
    return a.date == b.date && a.time == b.time && a.value == b.value && a.position == b.position;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzz_alloc::reset();
    bool whole = false;
    const std::vector<qvpane::LineGroup> groups = qvpane::DecodeLineFile(bytes, &whole);
    check(fuzz_alloc::largest() <= 3 * size + 4096, "allocation beyond the file's bound");
    size_t records = 0;
    std::vector<qvpane::LineGroup> kept;
    for (const qvpane::LineGroup& g : groups) {
        check(g.key.size() <= 39, "key fits its field");
        check(g.key.find('\0') == std::string::npos, "key holds no zero byte");
        for (const qvpane::LineRecord& r : g.records) {
            check(r.type >= 1 && r.type <= 9, "known type");
            check(std::isfinite(r.start.value) && std::isfinite(r.start.position) && std::isfinite(r.end.value) &&
                      std::isfinite(r.end.position),
                  "finite values");
        }
        records += g.records.size();
        if (!g.records.empty()) {
            kept.push_back(g);
        }
    }
    check(groups.size() * qvpane::kLineHeaderSize + records * qvpane::kLineRecordSize <= size, "read within the bytes");
    // A file called whole gave every one of its bytes to a header or a kept record.
    check(!whole || groups.size() * qvpane::kLineHeaderSize + records * qvpane::kLineRecordSize == size,
          "whole means nothing was left unread");
    const std::string written = qvpane::EncodeLineFile(kept);
    const std::vector<qvpane::LineGroup> again = qvpane::DecodeLineFile(written);
    check(again.size() == kept.size(), "groups read back");
    for (size_t i = 0; i < again.size(); ++i) {
        check(again[i].key == qvpane::FileKey(kept[i].key), "key read back");
        check(again[i].records.size() == kept[i].records.size(), "records read back");
        for (size_t j = 0; j < again[i].records.size(); ++j) {
            const qvpane::LineRecord& a = again[i].records[j];
            const qvpane::LineRecord& b = kept[i].records[j];
            check(a.type == b.type && SamePoint(a.start, b.start) && SamePoint(a.end, b.end), "record read back");
        }
    }
    return 0;
}
