// Strict UTF-8 <-> UTF-16 conversions (the XML files' encoding check) and the text helpers
// built on them. Stateless; any thread.
#pragma once

#include "util/util_export.h"

#include <string>
#include <string_view>

enum class QVUtfResult {
    ok,
    sourceExhausted,  // the input ends inside a character
    targetExhausted,  // kept for callers that size the output; the string forms never give it
    sourceIllegal,
};

// Appends to out; on any result but ok, out holds what was converted before the fault.
QV_UTIL_API QVUtfResult QV_Utf8ToUtf16Strict(std::string_view utf8, std::u16string& out);
QV_UTIL_API QVUtfResult QV_Utf16ToUtf8Strict(std::u16string_view utf16, std::string& out);
// True when QV_Utf8ToUtf16Strict would answer ok, without converting.
QV_UTIL_API bool QV_IsStrictUtf8(std::string_view utf8);

// UTF-8 to GBK; empty when the UTF-8 is invalid, cut inside a character or encodes a surrogate.
QV_UTIL_API std::string QV_ConvertUTF8String(const std::string& utf8);
// The text up to its first zero byte.
QV_UTIL_API std::string QV_convert_str(const std::string& text);
