// Conversions between the system's GBK text (code page 936) and UTF-8/UTF-16 for the edges
// that need them (drawing, input, XML), and ASCII-only case mapping that leaves GBK intact.
#pragma once

#include <string>
#include <string_view>

namespace qvp {

// Bytes or characters that do not convert become '?'.
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);
std::u16string GbkToUtf16(std::string_view gbk);
std::string Utf16ToGbk(std::u16string_view utf16);

// Changes only 'a'..'z' / 'A'..'Z' outside GBK double-byte characters.
std::string AsciiUpper(std::string text);
std::string AsciiLower(std::string text);
void AsciiUpper(char* text);
void AsciiLower(char* text);

// strcmp-like comparison with ASCII letters folded to lower case.
int AsciiCompareNoCase(std::string_view a, std::string_view b);

}  // namespace qvp
