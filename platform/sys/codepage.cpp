// GBK conversions through iconv, with one set of converters per thread (iconv handles keep
// shift state and must not be shared), and GBK-aware ASCII case mapping.
#include "platform/sys/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <bit>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qvp {

namespace {

constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

enum Direction { kGbkToUtf8, kUtf8ToGbk, kGbkToUtf16, kUtf16ToGbk, kDirections };

// Set when the calling thread's converters have closed: destructors that run after them (static
// objects at exit, later thread-local ones) still convert, through a converter of their own.
// Trivially destructible, so it stays readable for as long as the thread runs anything.
thread_local bool t_convertersClosed = false;

// The calling thread's converters, opened on first use and closed when the thread ends.
class Converters {
public:
    ~Converters() {
        for (iconv_t& cd : cds_) {
            if (cd != invalid()) {
                iconv_close(cd);
                cd = invalid();
            }
        }
        t_convertersClosed = true;
    }

    iconv_t get(Direction dir) {
        if (cds_[dir] == invalid()) {
            cds_[dir] = open(dir);
        }
        return cds_[dir];
    }

    static iconv_t open(Direction dir) {
        static constexpr const char* kFrom[] = {"GBK", "UTF-8", "GBK", nullptr};
        static constexpr const char* kTo[] = {"UTF-8", "GBK", nullptr, "GBK"};
        const char* from = kFrom[dir] ? kFrom[dir] : kUtf16;
        const char* to = kTo[dir] ? kTo[dir] : kUtf16;
        const iconv_t cd = iconv_open(to, from);
        if (cd == invalid()) {
            std::fprintf(stderr, "iconv cannot convert %s to %s: %s\n", from, to, strerror(errno));
        }
        return cd;
    }

    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }

private:
    iconv_t cds_[kDirections] = {invalid(), invalid(), invalid(), invalid()};
};

thread_local Converters t_converters;

bool is_gbk_lead(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

// Length of the input unit that could not be converted, so that one '?' stands for it.
size_t bad_unit_length(Direction dir, const unsigned char* p, size_t left) {
    switch (dir) {
        case kGbkToUtf8:
        case kGbkToUtf16:
            // A lead byte with a byte of the trail range is one (unmapped) character.
            return left >= 2 && is_gbk_lead(p[0]) && p[1] >= 0x40 && p[1] != 0x7F && p[1] != 0xFF ? 2 : 1;
        case kUtf8ToGbk: {
            // A well-formed sequence with no GBK form is skipped whole; a broken one byte by byte.
            size_t want = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC0 ? 2 : 1;
            if (want > left) {
                return 1;
            }
            for (size_t i = 1; i < want; ++i) {
                if ((p[i] & 0xC0) != 0x80) {
                    return 1;
                }
            }
            return want;
        }
        case kUtf16ToGbk: {
            if (left < 2) {
                return left;
            }
            char16_t unit;
            std::memcpy(&unit, p, 2);
            char16_t next = 0;
            if (left >= 4) {
                std::memcpy(&next, p + 2, 2);
            }
            const bool pair = unit >= 0xD800 && unit < 0xDC00 && next >= 0xDC00 && next < 0xE000;
            return pair ? 4 : 2;
        }
        default:
            return 1;
    }
}

// lossless, when given, tells whether every unit converted (no '?' put in).
std::string convert(Direction dir, const void* data, size_t bytes, std::string_view question,
                    bool* lossless = nullptr) {
    std::string out;
    if (lossless != nullptr) {
        *lossless = true;
    }
    // ASCII reads the same in GBK and UTF-8: most names and attributes need no converter.
    const auto* bytes_in = static_cast<const unsigned char*>(data);
    if ((dir == kGbkToUtf8 || dir == kUtf8ToGbk) &&
        std::all_of(bytes_in, bytes_in + bytes, [](unsigned char c) { return c < 0x80; })) {
        return std::string(static_cast<const char*>(data), bytes);
    }
    // After the thread's converters closed, a converter for this call alone.
    struct OneCall {
        iconv_t cd = Converters::invalid();
        ~OneCall() {
            if (cd != Converters::invalid()) {
                iconv_close(cd);
            }
        }
    } one_call;
    iconv_t cd = t_convertersClosed ? (one_call.cd = Converters::open(dir)) : t_converters.get(dir);
    if (cd == Converters::invalid()) {
        if (lossless != nullptr) {
            *lossless = bytes == 0;
        }
        return out;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out.resize(bytes * 2 + 16);
    char* in = static_cast<char*>(const_cast<void*>(data));
    size_t in_left = bytes;
    size_t used = 0;
    while (in_left > 0) {
        char* dst = out.data() + used;
        size_t dst_left = out.size() - used;
        const size_t r = iconv(cd, &in, &in_left, &dst, &dst_left);
        used = out.size() - dst_left;
        if (r != static_cast<size_t>(-1)) {
            break;
        }
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ or EINVAL (cut off at the end): one '?' for the unit, then go on.
        if (lossless != nullptr) {
            *lossless = false;
        }
        const size_t skip = bad_unit_length(dir, reinterpret_cast<const unsigned char*>(in), in_left);
        in += skip;
        in_left -= skip;
        if (out.size() - used < question.size()) {
            out.resize(out.size() * 2 + question.size());
        }
        std::memcpy(out.data() + used, question.data(), question.size());
        used += question.size();
    }
    out.resize(used);
    return out;
}

// Applies fold to every byte that is not the second byte of a GBK character.
template <typename Fold>
void fold_ascii(char* text, size_t size, Fold fold) {
    for (size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (is_gbk_lead(c)) {
            ++i;
        } else {
            text[i] = static_cast<char>(fold(c));
        }
    }
}

unsigned char to_upper(unsigned char c) {
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}
unsigned char to_lower(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
    return convert(kGbkToUtf8, gbk.data(), gbk.size(), "?");
}

bool GbkToUtf8Exact(std::string_view gbk, std::string* utf8) {
    bool lossless = false;
    std::string out = convert(kGbkToUtf8, gbk.data(), gbk.size(), "?", &lossless);
    if (lossless) {
        *utf8 = std::move(out);
    }
    return lossless;
}

std::string Utf8ToGbk(std::string_view utf8) {
    return convert(kUtf8ToGbk, utf8.data(), utf8.size(), "?");
}

std::u16string GbkToUtf16(std::string_view gbk) {
    const char16_t question = u'?';
    const std::string bytes = convert(kGbkToUtf16, gbk.data(), gbk.size(),
                                      std::string_view(reinterpret_cast<const char*>(&question), 2));
    std::u16string out(bytes.size() / 2, u'\0');
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

std::string Utf16ToGbk(std::u16string_view utf16) {
    return convert(kUtf16ToGbk, utf16.data(), utf16.size() * 2, "?");
}

std::string AsciiUpper(std::string text) {
    fold_ascii(text.data(), text.size(), to_upper);
    return text;
}

std::string AsciiLower(std::string text) {
    fold_ascii(text.data(), text.size(), to_lower);
    return text;
}

void AsciiUpper(char* text) {
    if (text != nullptr) {
        fold_ascii(text, std::strlen(text), to_upper);
    }
}

void AsciiLower(char* text) {
    if (text != nullptr) {
        fold_ascii(text, std::strlen(text), to_lower);
    }
}

int AsciiCompareNoCase(std::string_view a, std::string_view b) {
    bool a_trail = false;
    bool b_trail = false;
    for (size_t i = 0;; ++i) {
        if (i == a.size() || i == b.size()) {
            return a.size() == b.size() ? 0 : (i == a.size() ? -1 : 1);
        }
        auto ca = static_cast<unsigned char>(a[i]);
        auto cb = static_cast<unsigned char>(b[i]);
        const unsigned char fa = a_trail ? ca : to_lower(ca);
        const unsigned char fb = b_trail ? cb : to_lower(cb);
        if (fa != fb) {
            return fa < fb ? -1 : 1;
        }
        a_trail = !a_trail && is_gbk_lead(ca);
        b_trail = !b_trail && is_gbk_lead(cb);
    }
}

}  // namespace qvp
