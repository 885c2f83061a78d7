// Fuzz target for the company information index files. The bytes are an index as the server or
// a local folder hands it over. Every topic read lies inside the bytes, titles end within their
// field, the range checks agree with 64-bit arithmetic and the tab rows hold each titled topic
// once.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "board/f10_topics.h"

namespace {

void F10FuzzCheck(bool ok) {
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<tagF10Topic> topics = ParseF10Index(bytes);
    F10FuzzCheck(size < kF10HeaderSize ? topics.empty()
                                       : topics.size() <= (size - kF10HeaderSize) / kF10RecordSize);
    size_t titled = 0;
    const int64_t text_size = static_cast<int64_t>(size) * 1000;
    for (const tagF10Topic& t : topics) {
        F10FuzzCheck(t.title.size() <= kF10TitleSize && t.title.find('\0') == std::string::npos);
        titled += t.title.empty() ? 0 : 1;
        const int64_t end = static_cast<int64_t>(t.offset) + t.length;
        F10FuzzCheck(F10TopicInText(t, text_size) == (t.offset >= 0 && t.length >= 0 && end <= text_size));
        F10FuzzCheck(!F10TopicFetchable(t) || (t.length >= 0 && t.length <= kF10MaxOnlineLength));
    }
    const tagF10TabRows rows = tagF10TabRows::Split(topics);
    F10FuzzCheck(rows.upper.size() + rows.lower.size() == titled);
    F10FuzzCheck(!rows.emptyTitle || titled < topics.size());
    return 0;
}
