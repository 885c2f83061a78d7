// Fuzz target for the file-download server's replies: the first byte picks the reply line, the
// file list or the compressed body; the rest is the reply. Each parser must answer one of its
// codes, keep what it read before a fault, and never inflate past its bound.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "download/fetch/internal/fdc_reply.h"

namespace {

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

constexpr size_t kInflateBound = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0: {
        const qvfetch::ReplyLine r = qvfetch::ParseReplyLine(text);
        check(text.find(':') == std::string_view::npos ? r.code == -1 : r.code != -1 || r.payload.size() < text.size());
        break;
    }
    case 1: {
        std::vector<tag_FDCFileInfo> out;
        const int code = qvfetch::ParseFileList(text, out);
        check(code == 0 || (code >= -6 && code <= -3));
        // One entry per '&'-separated part at most.
        size_t parts = 1;
        for (char c : text) {
            parts += c == '&';
        }
        check(out.size() <= parts);
        break;
    }
    default: {
        std::vector<unsigned char> out;
        const int code = qvfetch::InflateCompressBody(data + 1, size - 1, kInflateBound, out);
        check(code == 0 || code == -1 || code == -2 || code == -3);
        check(out.size() <= kInflateBound);
        check(code == 0 || out.empty());
        break;
    }
    }
    return 0;
}
