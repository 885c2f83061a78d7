// Golden message bodies written as readable text, for the message tests of several modules.
// Tokens, separated by blanks: hex bytes in wire order ("7d00"), 'text' for its ASCII bytes
// (no blanks inside), u16:N and u32:N for a decimal number little-endian.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace wiretext {

using Bytes = std::vector<uint8_t>;

inline void put_le(Bytes& out, unsigned long long v, int n) {
    for (int i = 0; i < n; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

inline Bytes bytes(const std::string& text) {
    Bytes out;
    std::istringstream in(text);
    std::string tok;
    while (in >> tok) {
        if (tok.size() >= 2 && tok.front() == '\'' && tok.back() == '\'') {
            out.insert(out.end(), tok.begin() + 1, tok.end() - 1);
        } else if (tok.rfind("u16:", 0) == 0) {
            put_le(out, std::stoull(tok.substr(4)), 2);
        } else if (tok.rfind("u32:", 0) == 0) {
            put_le(out, std::stoull(tok.substr(4)), 4);
        } else {
            if (tok.size() % 2 != 0) {
                throw std::invalid_argument("odd hex token: " + tok);
            }
            for (size_t i = 0; i < tok.size(); i += 2) {
                out.push_back(static_cast<uint8_t>(std::stoul(tok.substr(i, 2), nullptr, 16)));
            }
        }
    }
    return out;
}

// Hex dump for failure messages.
inline std::string hex(const uint8_t* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
        s += ' ';
    }
    return s;
}

inline std::string hex(const Bytes& b) {
    return hex(b.data(), b.size());
}

}  // namespace wiretext
