// The line file's byte layout, written and read whole.
#include "pane/internal/line_file.h"

#include <cmath>
#include <cstring>


namespace qvpane {

namespace {

// Shifting the low byte out first makes the file little-endian on any machine: 0x00000102 is
// written as 02 01 00 00.
void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

// Copying the bits through memcpy keeps the value exact and avoids reading a double through an
// integer pointer. GetF64 is the exact inverse.
void PutF64(std::string& out, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    }
}

uint32_t GetU32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

double GetF64(const unsigned char* p) {
    const uint64_t bits = uint64_t(GetU32(p)) | uint64_t(GetU32(p + 4)) << 32;
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// The order of the fields is the file format: 4 + 4 + 8 + 8 = 24 bytes, which GetPoint reads back
// at offsets 0, 4, 8 and 16.
void PutPoint(std::string& out, const tagDrawLinePoint& p) {
    PutU32(out, p.date);
    PutU32(out, p.time);
    PutF64(out, p.value);
    PutF64(out, p.position);
}

tagDrawLinePoint GetPoint(const unsigned char* p) {
    tagDrawLinePoint point;
    point.date = GetU32(p);
    point.time = GetU32(p + 4);
    point.value = GetF64(p + 8);
    point.position = GetF64(p + 16);
    return point;
}

bool Finite(const tagDrawLinePoint& p) {
    return std::isfinite(p.value) && std::isfinite(p.position);
}

}  // namespace

// Cuts the key at its first NUL and to at most kLineKeyBytes - 1 bytes, so the file's fixed field
// keeps room for a terminator.
std::string FileKey(const std::string& key) {
    const std::string text = key.substr(0, key.find('\0'));
    size_t end = 0;
    while (end < text.size()) {
        const auto lead = static_cast<unsigned char>(text[end]);
        const size_t width = (lead >= 0x81 && lead <= 0xFE && end + 1 < text.size()) ? 2 : 1;
        // A two-byte character that would cross the limit is dropped whole, so the key never ends
        // in half a character.
        if (end + width > kLineKeyBytes - 1) {
            break;
        }
        end += width;
    }
    return text.substr(0, end);
}

std::string EncodeLineFile(const std::vector<LineGroup>& groups) {
    std::string out;
    for (const LineGroup& group : groups) {
        if (group.records.empty()) {
            continue;
        }
        // Zero filling supplies the terminator and makes equal keys give equal bytes.
        char key[kLineKeyBytes] = {};
        const std::string filed = FileKey(group.key);
        std::memcpy(key, filed.data(), filed.size());
        out.append(key, kLineKeyBytes);
        PutU32(out, static_cast<uint32_t>(group.records.size()));
        for (const LineRecord& record : group.records) {
            PutU32(out, static_cast<uint32_t>(record.type));
            PutU32(out, 0);  // not defined; written as zeros
            PutPoint(out, record.start);
            PutPoint(out, record.end);
        }
    }
    return out;
}

std::vector<LineGroup> DecodeLineFile(std::string_view bytes, bool* whole) {
    std::vector<LineGroup> groups;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t at = 0;
    bool read = true;
    while (bytes.size() - at >= kLineHeaderSize) {
        const char* key = bytes.data() + at;
        const size_t keyLength = strnlen(key, kLineKeyBytes);
        const auto count = static_cast<int32_t>(GetU32(data + at + kLineKeyBytes));
        at += kLineHeaderSize;
        // Dividing the bytes left, instead of multiplying the count, cannot overflow and bounds
        // the reserve below. With room for two records a count of 3 stops the reading, since the
        // next group's start is then unknown.
        if (count < 0 || static_cast<size_t>(count) > (bytes.size() - at) / kLineRecordSize) {
            read = false;
            break;
        }
        LineGroup group;
        read = read && keyLength < kLineKeyBytes;
        group.key.assign(key, keyLength == kLineKeyBytes ? kLineKeyBytes - 1 : keyLength);
        group.records.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i, at += kLineRecordSize) {
            LineRecord record;
            record.type = static_cast<int32_t>(GetU32(data + at));
            record.start = GetPoint(data + at + 8);
            record.end = GetPoint(data + at + 32);
            // A rejected record is left out, but the loop still steps over its bytes, so the
            // records after it stay aligned.
            if (record.type >= DRAWLINE_SEGMENT && record.type <= DRAWLINE_REGRESSION && Finite(record.start) &&
                Finite(record.end)) {
                group.records.push_back(record);
            } else {
                read = false;
            }
        }
        groups.push_back(std::move(group));
    }
    // Leftover bytes too few for a header also make the file not whole; empty input is whole and
    // has no groups.
    if (whole) {
        *whole = read && at == bytes.size();
    }
    return groups;
}

}  // namespace qvpane
