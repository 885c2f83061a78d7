// The reply forms of the file-download server.
#include "download/fetch/internal/fdc_reply.h"

#include <zlib.h>

#include "util/utf_convert.h"

namespace qvfetch {

// Parses the server's replies from memory, without any transfer or shared state. Reply codes and
// list fields both pass through ParseInt32, which leaves value untouched when it refuses a text. A
// receiver first splits a reply with ParseReplyLine and hands a list payload to ParseFileList only
// when the code is 0; compressed bodies go straight to InflateCompressBody. Failures come back as
// negative codes.
bool ParseInt32(std::string_view text, int32_t& value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Refuses an empty text and a sign standing alone.
    if (i == text.size()) {
        return false;
    }
    int64_t n = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        n = n * 10 + (text[i] - '0');
        // Testing at every digit keeps n far from overflow however long the text is. 2147483648
        // must pass here because it is valid after a minus sign; without one the test below
        // refuses it.
        if (n > int64_t{1} << 31) {
            return false;
        }
    }
    n = negative ? -n : n;
    if (n > INT32_MAX) {
        return false;
    }
    value = static_cast<int32_t>(n);
    return true;
}

// "0:abc" gives code 0 and payload "abc", "5:busy" code 5 with "busy" as message too, and ":x"
// gives -2. The server may send negative codes itself, so -1 or -2 alone does not prove a format
// error.
ReplyLine ParseReplyLine(std::string_view text) {
    ReplyLine r;
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        r.code = -1;
        r.message = kTextFormatError;
        return r;
    }
    int32_t code = 0;
    if (!ParseInt32(text.substr(0, colon), code)) {
        r.code = -2;
        r.message = kCodeFormatError;
        return r;
    }
    r.code = code;
    r.payload.assign(text.substr(colon + 1));
    if (code != 0) {
        r.message = QV_ConvertUTF8String(r.payload);
    }
    return r;
}

// "a.txt:7:120:5:0" is file 7 of 120 bytes with time halves 5 and 0. An empty payload is a valid
// empty list, but a trailing '&' starts an empty entry and gives -3.
int ParseFileList(std::string_view payload, std::vector<tag_FDCFileInfo>& out) {
    if (payload.empty()) {
        return 0;
    }
    size_t at = 0;
    for (;;) {
        const size_t amp = payload.find('&', at);
        const std::string_view entry = payload.substr(at, amp == std::string_view::npos ? amp : amp - at);
        size_t colon = entry.find(':');
        if (colon == std::string_view::npos) {
            return -3;
        }
        tag_FDCFileInfo info;
        info.name = QV_ConvertUTF8String(std::string(entry.substr(0, colon)));
        // number, size, time low up to the next ':'; time high runs to the end of the entry.
        int32_t fields[4] = {};
        static const int kCodes[4] = {-4, -5, -6, -6};
        size_t from = colon + 1;
        for (int f = 0; f < 4; ++f) {
            const size_t next = f < 3 ? entry.find(':', from) : std::string_view::npos;
            if (f < 3 && next == std::string_view::npos) {
                // The field runs to the end and has no ':' after it: it is read, the next is missing.
                int32_t unused = 0;
                // The code names the first field at fault: "a:7" gives -5 because the size is
                // missing, "a:x" gives -4 because the number is bad.
                return ParseInt32(entry.substr(from), unused) ? kCodes[f + 1] : kCodes[f];
            }
            if (!ParseInt32(entry.substr(from, next == std::string_view::npos ? next : next - from), fields[f])) {
                return kCodes[f];
            }
            from = next == std::string_view::npos ? next : next + 1;
        }
        // A file has no negative length; taken as one it would leave the download unbounded.
        if (fields[1] < 0) {
            return kCodes[1];
        }
        info.number = fields[0];
        info.size = fields[1];
        // Values above 2147483647 do not pass ParseInt32, so such a half arrives as a negative
        // number: -1 becomes 4294967295.
        info.timeLow = static_cast<uint32_t>(fields[2]);
        info.timeHigh = static_cast<uint32_t>(fields[3]);
        out.push_back(std::move(info));
        if (amp == std::string_view::npos) {
            return 0;
        }
        at = amp + 1;
    }
}

int InflateCompressBody(const unsigned char* body, size_t size, size_t max_inflated,
                        std::vector<unsigned char>& out) {
    out.clear();
    if (size < 4) {
        return -1;
    }
    // The bytes 10 27 00 00 (hex) announce 10000. Each is widened before its shift so that the top
    // byte cannot overflow a signed int.
    const uint32_t announced = static_cast<uint32_t>(body[0]) | static_cast<uint32_t>(body[1]) << 8 |
                               static_cast<uint32_t>(body[2]) << 16 | static_cast<uint32_t>(body[3]) << 24;
    if (announced > max_inflated) {
        return -3;
    }
    out.resize(announced);
    // In: the room in out; back: the bytes really produced. A longer stream fails, a shorter one
    // succeeds and out is trimmed to it.
    uLongf length = announced;
    const int z = uncompress(out.data(), &length, body + 4, static_cast<uLong>(size - 4));
    if (z != Z_OK) {
        out.clear();
        out.shrink_to_fit();
        return -2;
    }
    out.resize(length);
    return 0;
}

}  // namespace qvfetch
