// Conversions between the system's GBK text (code page 936) and UTF-8/UTF-16 for the edges
// that need them (drawing, input, XML), and ASCII-only case mapping that leaves GBK intact.
#pragma once

#include "platform/sys/platform_export.h"

#include <string>
#include <string_view>

namespace qvp {

// Bytes or characters that do not convert become '?'.
QV_PLATFORM_API std::string GbkToUtf8(std::string_view gbk);
QV_PLATFORM_API std::string Utf8ToGbk(std::string_view utf8);
// The same without any '?': false, and utf8 left alone, when gbk is not all valid GBK.
QV_PLATFORM_API bool GbkToUtf8Exact(std::string_view gbk, std::string* utf8);
QV_PLATFORM_API std::u16string GbkToUtf16(std::string_view gbk);
QV_PLATFORM_API std::string Utf16ToGbk(std::u16string_view utf16);

// Changes only 'a'..'z' / 'A'..'Z' outside GBK double-byte characters.
QV_PLATFORM_API std::string AsciiUpper(std::string text);
QV_PLATFORM_API std::string AsciiLower(std::string text);
QV_PLATFORM_API void AsciiUpper(char* text);
QV_PLATFORM_API void AsciiLower(char* text);

// strcmp-like comparison with ASCII letters folded to lower case.
QV_PLATFORM_API int AsciiCompareNoCase(std::string_view a, std::string_view b);

}  // namespace qvp
