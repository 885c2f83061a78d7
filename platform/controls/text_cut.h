// Cutting GBK text to fit a buffer without splitting a double-byte character; data exchange,
// window texts and strings all copy through it.
#pragma once

#include <string>
#include <string_view>

#include "platform/sys/platform_export.h"

namespace qvp {

// The longest prefix of `text` of at most `max_bytes` bytes that ends on a character boundary.
QV_PLATFORM_API size_t GbkFitLength(std::string_view text, size_t max_bytes);

// Copies into `buffer` of `max_count` bytes (terminator included); the bytes copied.
QV_PLATFORM_API int CopyGbkText(std::string_view text, char* buffer, int max_count);

// Byte offset of the character before (after) `pos`.
QV_PLATFORM_API size_t GbkPrev(std::string_view text, size_t pos);
QV_PLATFORM_API size_t GbkNext(std::string_view text, size_t pos);

}  // namespace qvp
