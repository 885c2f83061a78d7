// Text helpers of the base library; pure functions, callable from any thread.
#include "base/fstr.h"

#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "platform/sys/codepage.h"

namespace qvb {

namespace {

// Measures first, then formats into exactly that much room.
void append_v(std::string& out, const char* fmt, va_list args) {
    // Formatting uses up the argument list, so the measuring pass works on a copy and args stays
    // fresh for the real pass below.
    va_list measure;
    va_copy(measure, args);
    int n = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    // An empty result or a formatting error leaves out as it was.
    if (n <= 0) {
        return;
    }
    size_t old = out.size();
    // The extra byte takes the terminator vsnprintf writes and is cut off again at the end:
    // appending "abc" to "xy" sizes the text to 6, then to 5.
    out.resize(old + static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data() + old, static_cast<size_t>(n) + 1, fmt, args);
    out.resize(old + static_cast<size_t>(n));
}

// Takes an unsigned char because isspace is undefined for negative values, which GBK bytes from
// 0x80 up would be as a signed char.
bool is_blank(unsigned char c) {
    return std::isspace(c) != 0;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Zero has no digits here, so a value below 1 leaves its whole digit allowance to the decimals.
int digit_count(uint64_t v) {
    int n = 0;
    for (; v != 0; v /= 10) {
        ++n;
    }
    return n;
}

std::string floatstr(double x, int decimal_limit, int significant_limit) {
    const char* sign = x < 0 ? "-" : "";
    double whole = 0;
    double fraction = std::modf(std::fabs(x), &whole);
    // Past 2^64 the integer part has more digits than any limit: no decimals, and the
    // unsigned conversion would be undefined, so print the whole part as it stands.
    if (!std::isfinite(x) || whole >= 18446744073709551616.0) {
        return fstr_format("%s%.0f", sign, whole);
    }
    uint64_t integer = static_cast<uint64_t>(whole);
    int s = significant_limit > 16 ? 16 : significant_limit;
    int l = decimal_limit >= s ? s - 1 : decimal_limit;
    int n = digit_count(integer);
    int d = 0;
    uint64_t decimals = 0;
    if (n < s) {
        // Decimals get what the integer part leaves of the significant digits, up to the limit.
        // 1234567890123.25 as a double has 13 integer digits, so 16 - 13 = 3 decimals are taken:
        // 250, then 25 after the loop below.
        d = s - n < l ? s - n : l;
        decimals = static_cast<uint64_t>(fraction * std::pow(10.0, d));
        // With all decimals zero the loop runs until d is 0, and the number prints without a
        // point.
        while (d > 0 && decimals % 10 == 0) {
            decimals /= 10;
            --d;
        }
    }
    if (d > 0) {
        // The width d restores leading zeros lost in the integer: 0.0625 arrives as 625 with d = 4
        // and prints as 0.0625.
        return fstr_format("%s%" PRIu64 ".%0*" PRIu64, sign, integer, d, decimals);
    }
    return fstr_format("%s%" PRIu64, sign, integer);
}

}  // namespace

std::string fstr_format(const char* fmt, ...) {
    std::string out;
    va_list args;
    va_start(args, fmt);
    append_v(out, fmt, args);
    va_end(args);
    return out;
}

// The text is built apart and swapped in last, so an argument may point into the old contents of
// out.
void fstr_format(std::string& out, const char* fmt, ...) {
    std::string text;
    va_list args;
    va_start(args, fmt);
    append_v(text, fmt, args);
    va_end(args);
    out.swap(text);
}

void fstr_appendformat(std::string& out, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    append_v(out, fmt, args);
    va_end(args);
}

std::string fstr_read(const void* p, uint8_t n) {
    const char* text = static_cast<const char*>(p);
    // A field filled to its last byte has no terminator; strnlen then stops at n.
    return std::string(text, strnlen(text, n));
}

void fstr_copy(void* dest, uint8_t n, const std::string& text) {
    size_t len = strnlen(text.c_str(), n);
    std::memcpy(dest, text.data(), len);
    std::memset(static_cast<char*>(dest) + len, 0, n - len);
}

std::string fstr_trim(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    // Text made of blanks alone brings begin up to end and gives an empty result.
    while (begin < end && is_blank(static_cast<unsigned char>(text[begin]))) {
        ++begin;
    }
    while (end > begin && is_blank(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    return text.substr(begin, end - begin);
}

std::string fstr_upper(const std::string& text) {
    return qvp::AsciiUpper(text);
}

std::string fstr_lower(const std::string& text) {
    return qvp::AsciiLower(text);
}

// Signs and decimal points merely separate runs, so "-12.50" gives "12" and "50"; a null text
// gives no numbers.
std::vector<std::string> fstr_resolve_number(const char* text) {
    std::vector<std::string> numbers;
    if (text == nullptr) {
        return numbers;
    }
    for (const char* p = text; *p != '\0';) {
        if (*p < '0' || *p > '9') {
            ++p;
            continue;
        }
        const char* start = p;
        while (*p >= '0' && *p <= '9') {
            ++p;
        }
        numbers.emplace_back(start, p);
    }
    return numbers;
}

std::string fstr_floatstr(float value) {
    return floatstr(static_cast<double>(value), 6, 9);
}

std::string fstr_floatstr(double value) {
    return floatstr(value, 8, 16);
}

bool fstr_fgets(FILE* stream, std::string& line) {
    line.clear();
    if (std::feof(stream)) {
        return false;
    }
    // Byte by byte rather than with fgets: a NUL inside a line must not cut it short.
    flockfile(stream);
    int c = 0;
    // The unlocked calls rely on the stream lock taken above, which is held for the whole line.
    while ((c = getc_unlocked(stream)) != EOF) {
        line.push_back(static_cast<char>(c));
        if (c == '\n') {
            break;
        }
    }
    // Must be read before the lock is released. Asking for EOF first keeps an older error flag
    // from rejecting a line that did reach its newline.
    const bool failed = c == EOF && ferror_unlocked(stream) != 0;
    funlockfile(stream);
    // End of file after part of a line is a last line without newline.
    return !failed && !line.empty();
}

std::string fstr_create_hexstr(const unsigned char* p, int n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    if (n <= 0) {
        return text;
    }
    text.reserve(static_cast<size_t>(n) * 2);
    for (int i = 0; i < n; ++i) {
        text.push_back(digits[p[i] >> 4]);
        text.push_back(digits[p[i] & 0x0F]);
    }
    return text;
}

bool fstr_parse_hexstr(bbdata_t& out, const std::string& text) {
    // These checks come before out is assigned, which is why a refused length keeps the caller's
    // block; the upper bound keeps the 32-bit block size from wrapping.
    if (text.empty() || text.size() % 2 != 0 || text.size() / 2 > UINT32_MAX) {
        return false;
    }
    out = bbdata_t(static_cast<uint32_t>(text.size() / 2));
    uint8_t* bytes = out.get_ptr();
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = hex_value(text[i]);
        int low = hex_value(text[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        // The first digit is the high half: "3f" gives 3 << 4 | 15, which is 63.
        bytes[i / 2] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}

}  // namespace qvb
