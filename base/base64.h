// Base64 (RFC 4648 alphabet, '=' padding, no line breaks) with the system's lenient decoder.
#pragma once

#include <string>

#include "base/bbdata.h"
#include "base/core_export.h"

namespace qvb {

class QV_CORE_API base64 {
public:
    // Always true; an empty buffer gives an empty text.
    static bool encode(const bbdata_t& input, std::string& output);
    // Skips TAB, LF, CR and space before each character; the first '=' ends decoding and
    // whatever follows it is ignored. Any other stray character or a cut-off quantum gives
    // false and an empty output.
    static bool decode(const std::string& input, bbdata_t& output);
};

}  // namespace qvb
