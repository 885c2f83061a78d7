// Base64 coder; stateless, callable from any thread.
#include "base/base64.h"

namespace qvb {

namespace {

// A sextet, 0 to 63, indexes this table, and sextet() spells out the reverse mapping by hand, so
// the two must change together.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// One above the largest sextet, so '=' cannot be mistaken for data; the two codes below are
// negative, which lets decode catch both with one test.
constexpr int kPad = 64;
constexpr int kBad = -1;
constexpr int kEnd = -2;

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    if (c == '=') {
        return kPad;
    }
    return kBad;
}

bool is_blank(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// The next character's value after blanks: a sextet, kPad, kBad, or kEnd at the end of input.
int next_value(const std::string& input, size_t& pos) {
    while (pos < input.size() && is_blank(input[pos])) {
        ++pos;
    }
    if (pos == input.size()) {
        return kEnd;
    }
    return sextet(input[pos++]);
}

bool only_blanks_left(const std::string& input, size_t pos) {
    for (; pos < input.size(); ++pos) {
        if (!is_blank(input[pos])) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool base64::encode(const bbdata_t& input, std::string& output) {
    output.clear();
    const uint8_t* p = input.get_ptr();
    uint32_t n = input.get_len();
    output.reserve((static_cast<size_t>(n) + 2) / 3 * 4);
    uint32_t i = 0;
    for (; i + 3 <= n; i += 3) {
        // Three bytes become one 24-bit number, cut into sextets from the top: 4D 61 6E gives
        // 0x4D616E, then 19, 22, 5 and 46, written "TWFu".
        uint32_t v = static_cast<uint32_t>(p[i]) << 16 | static_cast<uint32_t>(p[i + 1]) << 8 | p[i + 2];
        output.push_back(kAlphabet[v >> 18 & 0x3F]);
        output.push_back(kAlphabet[v >> 12 & 0x3F]);
        output.push_back(kAlphabet[v >> 6 & 0x3F]);
        output.push_back(kAlphabet[v & 0x3F]);
    }
    // A single byte left over fills one sextet and the top two bits of the next, the rest being
    // zero: 4D gives 19 and 16, written "TQ==".
    if (n - i == 1) {
        uint32_t v = static_cast<uint32_t>(p[i]) << 16;
        output.push_back(kAlphabet[v >> 18 & 0x3F]);
        output.push_back(kAlphabet[v >> 12 & 0x3F]);
        output.append("==");
    } else if (n - i == 2) {
        uint32_t v = static_cast<uint32_t>(p[i]) << 16 | static_cast<uint32_t>(p[i + 1]) << 8;
        output.push_back(kAlphabet[v >> 18 & 0x3F]);
        output.push_back(kAlphabet[v >> 12 & 0x3F]);
        output.push_back(kAlphabet[v >> 6 & 0x3F]);
        output.push_back('=');
    }
    return true;
}

bool base64::decode(const std::string& input, bbdata_t& output) {
    // An upper bound, three bytes for each started group of four characters, so the loop can store
    // without checking. Five characters give 8 / 4 * 3 + 1 = 7. The extra byte keeps the size
    // above zero even for an empty input.
    size_t room = (input.size() + 3) / 4 * 3 + 1;
    if (room > UINT32_MAX) {
        output = bbdata_t();
        return false;
    }
    // The old block is let go first, because resize works in place and would change the bytes
    // under other handles that share it.
    output = bbdata_t();
    output.resize(static_cast<uint32_t>(room));
    uint8_t* out = output.get_ptr();
    uint32_t written = 0;
    size_t pos = 0;
    for (;;) {
        // Blanks after the last complete quantum end the text like its end does.
        if (only_blanks_left(input, pos)) {
            break;
        }
        int v[4];
        int taken = 0;
        for (; taken < 4; ++taken) {
            v[taken] = next_value(input, pos);
            if (v[taken] < 0 || v[taken] == kPad) {
                break;
            }
        }
        if (taken == 4) {
            uint32_t bits = static_cast<uint32_t>(v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3]);
            out[written++] = static_cast<uint8_t>(bits >> 16);
            out[written++] = static_cast<uint8_t>(bits >> 8);
            out[written++] = static_cast<uint8_t>(bits);
            continue;
        }
        // kEnd here means the text ran out inside a quantum, as the blank check has already ruled
        // out an end before its first character.
        if (v[taken] == kBad || v[taken] == kEnd) {
            output = bbdata_t();
            return false;
        }
        // '=' as the third character leaves one byte, as the fourth two.
        if (taken >= 2) {
            // Two sextets hold 12 bits and three hold 18, so the lowest 4 or 2 are dropped: "TQ=="
            // gives 0x4D0000 and the one byte 4D.
            uint32_t bits = static_cast<uint32_t>(v[0] << 18 | v[1] << 12 | (taken == 3 ? v[2] << 6 : 0));
            out[written++] = static_cast<uint8_t>(bits >> 16);
            if (taken == 3) {
                out[written++] = static_cast<uint8_t>(bits >> 8);
            }
        }
        break;
    }
    // Cuts the estimate down to the bytes written. This replaces the byte array, so out must not
    // be used afterwards.
    output.resize(written);
    return true;
}

}  // namespace qvb
