// QVBF_ helpers: items are their bytes in memory order (little-endian here).
#include "util/binary_file.h"

#include <cstring>
#include <memory>

namespace {

// Moves fixed-size values, raw blocks and length-prefixed strings between memory and a C stream.
// The typed functions go through the two templates here, while both string readers share one
// helper that checks the stored length before it allocates. Nothing in the stream marks an item's
// type, so items must be read back in the order and with the widths they were written.
template <class T>
int WriteItem(FILE* f, const T& v) {
    return f && std::fwrite(&v, sizeof(T), 1, f) == 1 ? 1 : 0;
}

template <class T>
int ReadItem(FILE* f, T* v) {
    return f && v && std::fread(v, sizeof(T), 1, f) == 1 ? 1 : 0;
}

// A stored length must fit what is left of the stream, so that a damaged file cannot make us
// allocate gigabytes. Streams that cannot seek are held to a fixed bound.
bool LengthPlausible(FILE* f, int32_t len) {
    if (len < 0) {
        return false;
    }
    long pos = std::ftell(f);
    if (pos < 0 || std::fseek(f, 0, SEEK_END) != 0) {
        return len <= (64 << 20);
    }
    long end = std::ftell(f);
    // Finding the end moved the stream, so it goes back to the first text byte, where the caller
    // reads next. With the position at 4 in a 10-byte file, 6 bytes are left: a length of 6 passes
    // and 7 is refused.
    std::fseek(f, pos, SEEK_SET);
    return end >= pos && len <= end - pos;
}

// Reads the length and the text; nullptr in *out on a bad or unreadable text.
int ReadStringBytes(FILE* f, std::unique_ptr<char[]>& out, int32_t& len) {
    // The -1 keeps an unreadable length apart from a refused text, because the char** reader
    // leaves the caller's pointer alone only in the first case.
    if (!ReadItem(f, &len)) {
        return -1;
    }
    if (!LengthPlausible(f, len)) {
        return 0;
    }
    // The extra byte holds the terminator, which the stream does not store. A length of 0
    // therefore yields an empty text, not null.
    out = std::make_unique<char[]>(static_cast<size_t>(len) + 1);
    if (len > 0 && std::fread(out.get(), 1, static_cast<size_t>(len), f) != static_cast<size_t>(len)) {
        out.reset();
        return 0;
    }
    out[static_cast<size_t>(len)] = '\0';
    return 1;
}

}  // namespace

int QVBF_WriteUChar(FILE* f, unsigned char v) {
    return WriteItem(f, v);
}
int QVBF_WriteInt16(FILE* f, int16_t v) {
    return WriteItem(f, v);
}
int QVBF_WriteInt32(FILE* f, int32_t v) {
    return WriteItem(f, v);
}
int QVBF_WriteFloat(FILE* f, float v) {
    return WriteItem(f, v);
}
int QVBF_WriteInt64(FILE* f, int64_t v) {
    return WriteItem(f, v);
}
int QVBF_WriteDouble(FILE* f, double v) {
    return WriteItem(f, v);
}

int QVBF_WriteBinary(FILE* f, const void* data, int length) {
    // A zero length needs no data pointer; QVBF_WriteString relies on this for a null text.
    if (!f || length < 0 || (length > 0 && !data)) {
        return 0;
    }
    return std::fwrite(data, 1, static_cast<size_t>(length), f) == static_cast<size_t>(length) ? 1 : 0;
}

int QVBF_WriteString(FILE* f, const char* text) {
    // A null text is stored like an empty one, as a length of 0. "abc" takes 7 bytes: 4 for the
    // length, then 3 for the text.
    const size_t len = text ? std::strlen(text) : 0;
    if (len > INT32_MAX || !QVBF_WriteInt32(f, static_cast<int32_t>(len))) {
        return 0;
    }
    return QVBF_WriteBinary(f, text, static_cast<int>(len));
}

int QVBF_WriteString(FILE* f, const std::string& text) {
    return QVBF_WriteString(f, text.c_str());
}

int QVBF_ReadUChar(FILE* f, unsigned char* v) {
    return ReadItem(f, v);
}
int QVBF_ReadInt16(FILE* f, int16_t* v) {
    return ReadItem(f, v);
}
int QVBF_ReadInt32(FILE* f, int32_t* v) {
    return ReadItem(f, v);
}
int QVBF_ReadFloat(FILE* f, float* v) {
    return ReadItem(f, v);
}
int QVBF_ReadInt64(FILE* f, int64_t* v) {
    return ReadItem(f, v);
}
int QVBF_ReadDouble(FILE* f, double* v) {
    return ReadItem(f, v);
}

int QVBF_ReadBinary(FILE* f, int length, void* buffer) {
    if (!f || length < 0 || (length > 0 && !buffer)) {
        return 0;
    }
    return std::fread(buffer, 1, static_cast<size_t>(length), f) == static_cast<size_t>(length) ? 1 : 0;
}

int QVBF_ReadString(FILE* f, char** text) {
    if (!f || !text) {
        return 0;
    }
    std::unique_ptr<char[]> bytes;
    int32_t len = 0;
    int r = ReadStringBytes(f, bytes, len);
    if (r < 0) {
        return 0;
    }
    *text = bytes.release();
    return r;
}

int QVBF_ReadString(FILE* f, std::string& text) {
    if (!f) {
        return 0;
    }
    std::unique_ptr<char[]> bytes;
    int32_t len = 0;
    if (ReadStringBytes(f, bytes, len) != 1) {
        return 0;
    }
    // Assigning by length keeps zero bytes that lie inside the stored text.
    text.assign(bytes.get(), static_cast<size_t>(len));
    return 1;
}
