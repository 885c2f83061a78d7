// GBK character boundaries: a lead byte 0x81..0xFE starts a two-byte character.
#include "platform/controls/text_cut.h"

#include <cstring>

namespace qvp {

namespace {
bool IsLead(char c) {
    auto b = static_cast<unsigned char>(c);
    return b >= 0x81 && b <= 0xFE;
}
}  // namespace

size_t GbkFitLength(std::string_view text, size_t max_bytes) {
    size_t i = 0;
    while (i < text.size()) {
        size_t step = IsLead(text[i]) && i + 1 < text.size() ? 2 : 1;
        if (i + step > max_bytes)
            break;
        i += step;
    }
    return i;
}

int CopyGbkText(std::string_view text, char* buffer, int max_count) {
    if (!buffer || max_count <= 0)
        return 0;
    // A text that fits whole needs no walk for a character boundary.
    const size_t room = static_cast<size_t>(max_count) - 1;
    const size_t n = text.size() <= room ? text.size() : GbkFitLength(text, room);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

size_t GbkNext(std::string_view text, size_t pos) {
    if (pos >= text.size())
        return text.size();
    return pos + (IsLead(text[pos]) && pos + 1 < text.size() ? 2 : 1);
}

size_t GbkPrev(std::string_view text, size_t pos) {
    // Walk from the start: a trail byte can look like a lead byte, so only a forward scan knows.
    size_t i = 0, prev = 0;
    while (i < pos && i < text.size()) {
        prev = i;
        i = GbkNext(text, i);
    }
    return prev;
}

}  // namespace qvp
