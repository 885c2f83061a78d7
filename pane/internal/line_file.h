// The line file's bytes: groups of a 44-byte header (key, count) and 56-byte records, little-
// endian. The reader trusts nothing in the file: it allocates no more than the bytes hold.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pane/draw_line_types.h"

namespace qvpane {

inline constexpr size_t kLineHeaderSize = 44;
inline constexpr size_t kLineRecordSize = 56;
inline constexpr size_t kLineKeyBytes = 40;

struct LineRecord {
    int32_t type = 0;
    tagDrawLinePoint start;
    tagDrawLinePoint end;
};

struct LineGroup {
    std::string key;
    std::vector<LineRecord> records;
};

// The key as filed: at most 39 bytes, cut before a GBK character that would not fit whole.
std::string FileKey(const std::string& key);

// Groups in the order given; a group without records is left out.
std::string EncodeLineFile(const std::vector<LineGroup>& groups);

// Groups as the file holds them. A count below 0 or beyond what the remaining bytes hold ends
// the read; a key without its zero byte is cut at 39 bytes; a record of a type outside 1..9 or
// with a value or position that is not finite is dropped. *whole (when given) tells whether
// every byte was read as written: false after any of these, or with bytes left over.
std::vector<LineGroup> DecodeLineFile(std::string_view bytes, bool* whole = nullptr);

}  // namespace qvpane
