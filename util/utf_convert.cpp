// Strict conversions: overlong forms, surrogates encoded in UTF-8, lone surrogates in UTF-16
// and values above U+10FFFF are all refused.
#include "util/utf_convert.h"

#include <cstdint>
#include <cstring>

#include "platform/sys/codepage.h"

namespace {

// Bytes in the sequence a lead byte starts; 0 for a byte that cannot lead.
int SequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    // 0x80 to 0xBF are continuation bytes. The ranges here are coarse: 0xC0, 0xC1 and 0xF5 to 0xF7
    // still get a length and are refused by IsLegalSequence.
    if (lead < 0xC0) {
        return 0;
    }
    if (lead < 0xE0) {
        return 2;
    }
    if (lead < 0xF0) {
        return 3;
    }
    if (lead < 0xF8) {
        return 4;
    }
    return 0;
}

// Reads len bytes from s, so the caller must first make sure that many are left.
bool IsLegalSequence(const unsigned char* s, int len) {
    const unsigned char lead = s[0];
    if (len == 1) {
        return true;
    }
    // 0xC0 and 0xC1 could only start overlong forms of ASCII, and leads above 0xF4 lie past
    // U+10FFFF.
    if (lead < 0xC2 || lead > 0xF4) {
        return false;
    }
    for (int i = 1; i < len; ++i) {
        if (s[i] < 0x80 || s[i] > 0xBF) {
            return false;
        }
    }
    const unsigned char second = s[1];
    // Four leads allow only part of the continuation range next. After E0 a byte below A0, or
    // after F0 one below 90, would be overlong. After ED a byte above 9F gives a surrogate, and
    // after F4 one above 8F passes U+10FFFF.
    switch (lead) {
        case 0xE0:
            return second >= 0xA0;
        case 0xED:
            return second <= 0x9F;
        case 0xF0:
            return second >= 0x90;
        case 0xF4:
            return second <= 0x8F;
        default:
            return true;
    }
}

}  // namespace

// Appends to out without clearing it. On a refusal the characters converted so far stay there, so
// callers must look at the result before using it.
QVUtfResult QV_Utf8ToUtf16Strict(std::string_view utf8, std::u16string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        int len = SequenceLength(*p);
        if (len == 0) {
            return QVUtfResult::sourceIllegal;
        }
        // Checked before the sequence is read, so a cut-off tail counts as exhausted even if its
        // bytes are wrong: E4 41 at the end has two of three bytes.
        if (end - p < len) {
            return QVUtfResult::sourceExhausted;
        }
        if (!IsLegalSequence(p, len)) {
            return QVUtfResult::sourceIllegal;
        }
        // The shifted mask keeps the lead's payload bits. For E2 82 AC it is 0x0F: 2, then 0x82,
        // then 0x20AC.
        char32_t cp = len == 1 ? p[0] : p[0] & (0x7F >> len);
        for (int i = 1; i < len; ++i) {
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            return QVUtfResult::sourceIllegal;
        }
        if (cp > 0xFFFF) {
            cp -= 0x10000;
            // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give D83D and its lower
            // ten, 0x200, give DE00.
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        p += len;
    }
    return QVUtfResult::ok;
}

bool QV_IsStrictUtf8(std::string_view utf8) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        // Settings files are mostly ASCII: eight bytes at a time while no byte has its top bit.
        while (end - p >= 8) {
            uint64_t word;
            // Copying avoids an unaligned read. The mask is the same in each byte, so byte order
            // does not matter.
            std::memcpy(&word, p, sizeof word);
            if (word & 0x8080808080808080u) {
                break;
            }
            p += 8;
        }
        if (p == end) {
            break;
        }
        if (*p < 0x80) {
            ++p;
            continue;
        }
        // The lead and continuation checks refuse overlong forms, surrogates and values past
        // U+10FFFF, as the conversion does.
        const int len = SequenceLength(*p);
        if (len == 0 || end - p < len || !IsLegalSequence(p, len)) {
            return false;
        }
        p += len;
    }
    return true;
}

QVUtfResult QV_Utf16ToUtf8Strict(std::u16string_view utf16, std::string& out) {
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return QVUtfResult::sourceIllegal;
        }
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate at the very end may only lack its partner, so it is reported as
            // exhausted and not as illegal.
            if (i + 1 == utf16.size()) {
                return QVUtfResult::sourceExhausted;
            }
            char32_t low = utf16[i + 1];
            if (low < 0xDC00 || low > 0xDFFF) {
                return QVUtfResult::sourceIllegal;
            }
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            // U+00E9 becomes C3 A9: 0xE9 >> 6 is 3 and its low six bits are 0x29.
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return QVUtfResult::ok;
}

std::string QV_ConvertUTF8String(const std::string& utf8) {
    std::u16string wide;
    if (QV_Utf8ToUtf16Strict(utf8, wide) != QVUtfResult::ok) {
        // Refused input gives an empty string, the partly filled wide text is dropped, and the
        // caller cannot tell this from empty input. On success the result is GBK.
        return {};
    }
    return qvp::Utf16ToGbk(wide);
}

std::string QV_convert_str(const std::string& text) {
    // Building from c_str() stops at the first zero byte, so text with an embedded one is cut
    // there. Nothing is converted.
    return std::string(text.c_str());
}
