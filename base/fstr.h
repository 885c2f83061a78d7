// Free text helpers on GBK byte strings: printf-style formatting without length limits,
// fixed-width record text fields, trimming, ASCII case, numbers and hexadecimal.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/bbdata.h"
#include "base/core_export.h"

namespace qvb {

#define QVB_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))

QV_CORE_API std::string fstr_format(const char* fmt, ...) QVB_PRINTF(1, 2);
// Replaces out with the formatted text.
QV_CORE_API void fstr_format(std::string& out, const char* fmt, ...) QVB_PRINTF(2, 3);
QV_CORE_API void fstr_appendformat(std::string& out, const char* fmt, ...) QVB_PRINTF(2, 3);

// The text of a fixed-width field of n bytes, up to its first zero byte.
QV_CORE_API std::string fstr_read(const void* p, uint8_t n);
// Writes text into a fixed-width field of n bytes: at most n bytes of it (up to its first
// zero byte), the rest of the field zero; a text of n bytes or more has no terminator.
QV_CORE_API void fstr_copy(void* dest, uint8_t n, const std::string& text);

// Without the leading and trailing bytes for which isspace is true.
QV_CORE_API std::string fstr_trim(const std::string& text);
// ASCII letters only, so the second byte of a GBK character is never changed.
QV_CORE_API std::string fstr_upper(const std::string& text);
QV_CORE_API std::string fstr_lower(const std::string& text);

// Every maximal run of decimal digits, in order ("ab12c345" gives "12" and "345").
QV_CORE_API std::vector<std::string> fstr_resolve_number(const char* text);

// Shortest plain decimal form without exponent, decimals truncated, not rounded.
QV_CORE_API std::string fstr_floatstr(float value);
QV_CORE_API std::string fstr_floatstr(double value);

// One whole line of any length, its '\n' kept; false at end of file or on a read error.
QV_CORE_API bool fstr_fgets(FILE* stream, std::string& line);

// Upper-case hexadecimal, two digits per byte; n <= 0 gives an empty text.
QV_CORE_API std::string fstr_create_hexstr(const unsigned char* p, int n);
// The reverse, digits of either case. An empty or odd-length text is refused and out kept;
// a bad digit stops with false, leaving the bytes converted so far in a new block.
QV_CORE_API bool fstr_parse_hexstr(bbdata_t& out, const std::string& text);

}  // namespace qvb
