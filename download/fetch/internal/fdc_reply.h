// The file-download server's reply forms, apart from any transfer so the fuzz target reaches
// them: a reply line "code:payload", a file list, and a compressed body. Stateless; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "download/fetch/fdc_api.h"

namespace qvfetch {

inline constexpr char kTextFormatError[] = "Response text format error";
inline constexpr char kCodeFormatError[] = "Response code format error";
inline constexpr char kDataError[] = "Response data error";
inline constexpr char kInflateError[] = "un compress stream error.";

// A non-empty optionally signed decimal that fits 32 bits, nothing after the digits.
bool ParseInt32(std::string_view text, int32_t& value);

struct ReplyLine {
    int code = -1;        // -1 no ':', -2 bad code, otherwise the server's
    std::string message;  // a refusal's payload in GBK, or the format error's text
    std::string payload;  // everything after the first ':', as sent
};

ReplyLine ParseReplyLine(std::string_view text);

// The entries of a code-0 list payload, appended to out in order: 0, or -3 to -6 (out keeps the
// entries read before the bad one).
int ParseFileList(std::string_view payload, std::vector<tag_FDCFileInfo>& out);

// A compressed body: a 32-bit little-endian length, then a zlib stream. 0 and the bytes; -1 for a
// body under 4 bytes, -3 for a length past max_inflated (nothing allocated), -2 when the stream
// does not inflate into the announced length (out empty).
int InflateCompressBody(const unsigned char* body, size_t size, size_t max_inflated,
                        std::vector<unsigned char>& out);

}  // namespace qvfetch
