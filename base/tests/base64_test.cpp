/*
 * Checks base64 encoding and decoding through bbdata_t buffers. Fixed vectors pin both directions,
 * a round trip covers every byte value, and a table sets out what the decoder forgives and what it
 * refuses. Outputs that could hide a leftover start with old content, so the tests also show that
 * results replace it.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

namespace {

using qvb::base64;
using qvb::bbdata_t;

std::string text_of(const bbdata_t& data) {
    return std::string(reinterpret_cast<const char*>(data.get_ptr()), data.get_len());
}

bbdata_t bytes_of(const std::string& text) {
    return bbdata_t(text.data(), static_cast<uint32_t>(text.size()));
}

TEST(Base64, Rfc4648VectorsBothWays) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        // The old content must vanish, which shows that encode replaces the string and does not
        // append to it.
        std::string text = "junk";
        EXPECT_TRUE(base64::encode(bytes_of(plain), text));
        EXPECT_EQ(text, encoded);
        bbdata_t out;
        EXPECT_TRUE(base64::decode(encoded, out)) << encoded;
        EXPECT_EQ(text_of(out), plain) << encoded;
    }
}

TEST(Base64, AllByteValuesRoundTrip) {
    // 256 is not a multiple of 3, so the last quantum carries a single byte and the padded ending
    // is covered too.
    bbdata_t all(256u);
    for (int i = 0; i < 256; ++i) {
        all.get_ptr()[i] = static_cast<uint8_t>(i);
    }
    std::string text;
    base64::encode(all, text);
    bbdata_t back;
    ASSERT_TRUE(base64::decode(text, back));
    ASSERT_EQ(back.get_len(), 256u);
    EXPECT_EQ(0, memcmp(back.get_ptr(), all.get_ptr(), 256));
}

TEST(Base64, LenientDecoding) {
    struct Case {
        const char* text;
        bool ok;
        std::string bytes;
    };
    // Four characters of six bits make three bytes, so "QUJD" is "ABC". Two characters before '='
    // hold one whole byte and three hold two; a lone character has only six bits, so the Q in
    // "QUJDQ=xy" adds nothing.
    const Case cases[] = {
        {"QUJD", true, "ABC"},
        {"QU JD", true, "ABC"},                // a blank inside a quantum
        {" \tQU\r\nJD QUJD", true, "ABCABC"},  // blanks before characters
        {"QUI=", true, "AB"},
        {"QQ==", true, "A"},
        {"QUJDQQ==anything*at-all", true, "ABCA"},  // nothing after the first '=' counts
        {"QUJD=", true, "ABC"},                     // '=' opening a quantum ends it empty
        {"QUJDQ=xy", true, "ABC"},                  // '=' second in a quantum as well
        {"QUJD \r\n", true, "ABC"},                 // trailing blanks after a whole quantum
        {"", true, ""},
        {"QUJ", false, ""},  // cut-off quantum
        {"QUJDQ", false, ""},
        {"QU*D", false, ""},  // outside the alphabet
        {"QUJD-", false, ""},
    };
    for (const Case& c : cases) {
        // Starts filled, so a refused text must clear the buffer and not merely leave it alone.
        bbdata_t out = bytes_of("previous");
        EXPECT_EQ(base64::decode(c.text, out), c.ok) << c.text;
        EXPECT_EQ(text_of(out), c.bytes) << c.text;
        if (!c.ok) {
            EXPECT_EQ(out.get_ptr(), nullptr) << "a refused text leaves an empty buffer: " << c.text;
        }
    }
}

}  // namespace
