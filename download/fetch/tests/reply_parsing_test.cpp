// The server's reply forms read apart from any transfer: reply lines, file lists, compressed bodies.
#include <gtest/gtest.h>
#include <zlib.h>

#include "download/fetch/internal/fdc_reply.h"

namespace qvfetch {
namespace {

TEST(ReplyLine, CodeColonPayload) {
    // The payload is everything after the first colon, so "0:abc:def" keeps its second one. A code
    // other than 0 also puts that text in message. If the code is not a whole number that fits, -2
    // takes its place; with no colon the result is -1.
    struct Case {
        const char* text;
        int code;
        const char* message;
        const char* payload;
    } cases[] = {
        {"5:", 5, "", ""},
        {"0:abc:def", 0, "", "abc:def"},
        {"-12:refused", -12, "refused", "refused"},
        {"+3:x", 3, "x", "x"},
        {"ab:x", -2, "Response code format error", ""},
        {"12a:x", -2, "Response code format error", ""},
        {":x", -2, "Response code format error", ""},
        {"-:x", -2, "Response code format error", ""},
        {"99999999999:x", -2, "Response code format error", ""},
        {"no colon", -1, "Response text format error", ""},
        {"", -1, "Response text format error", ""},
    };
    for (const Case& c : cases) {
        const ReplyLine r = ParseReplyLine(c.text);
        EXPECT_EQ(r.code, c.code) << c.text;
        EXPECT_EQ(r.message, c.message) << c.text;
        // Payloads are compared only for codes of 0 and above; the negative rows are checked by
        // code and message.
        if (c.code >= 0) {
            EXPECT_EQ(r.payload, c.payload) << c.text;
        }
    }
}

TEST(ReplyLine, RefusalTextIsConvertedFromUtf8) {
    // The six UTF-8 bytes become four in GBK, the encoding in which texts are handed on.
    const ReplyLine r = ParseReplyLine("7:\xE6\x96\x87\xE4\xBB\xB6");  // two Chinese characters in UTF-8
    EXPECT_EQ(r.code, 7);
    EXPECT_EQ(r.message, "\xCE\xC4\xBC\xFE");  // the same in GBK
}

TEST(FileList, EntriesAndTheirFaults) {
    // The code tells which field failed: -3 the name, -4 the number, -5 the size, -6 either half
    // of the time. Entries read before the fault stay in the output, so kept is 1 when the second
    // of two fails. A closing '&' opens another, empty entry and so ends in -3.
    struct Case {
        const char* payload;
        int code;
        size_t kept;
    } cases[] = {
        {"", 0, 0},
        {"a.dat:1:100:-5:30000000", 0, 1},
        {"a.dat:1:100:5:6&b.dat:2:200:7:8", 0, 2},
        {"a.dat:1:100:5:6&b.dat:2", -5, 1},     // ends right after its number
        {"a.dat:1:100:5:6&b.dat", -3, 1},       // no ':' at all
        {"a.dat:x:100:5:6", -4, 0},
        {"a.dat:1:1e2:5:6", -5, 0},
        {"a.dat:1:-1:5:6", -5, 0},              // no file has a negative length
        {"a.dat:1:100:5:6&b.dat:2:-2147483648:7:8", -5, 1},
        {"a.dat:1:0:5:6", 0, 1},
        {"a.dat:1:100:5x:6", -6, 0},
        {"a.dat:1:100:5:6\r\n", -6, 0},         // a list taken as received keeps its line end
        {"a.dat:1:100:5", -6, 0},
        {"a.dat:1:100:5:6:7", -6, 0},           // time high runs to the end of the entry
        {"a.dat:1:100:5:4294967296", -6, 0},    // past 32 bits
        {"a.dat:1:100:5:6&", -3, 1},
    };
    for (const Case& c : cases) {
        std::vector<tag_FDCFileInfo> out;
        EXPECT_EQ(ParseFileList(c.payload, out), c.code) << c.payload;
        EXPECT_EQ(out.size(), c.kept) << c.payload;
    }
}

TEST(FileList, TimeHalvesAreBitPatterns) {
    std::vector<tag_FDCFileInfo> out;
    // The time halves arrive as signed decimals and keep their bits: -1 becomes 0xFFFFFFFF and
    // -2147483648 becomes 0x80000000. The size is the largest positive 32-bit value.
    ASSERT_EQ(ParseFileList("\xE6\x96\x87.txt:3:2147483647:-1:-2147483648", out), 0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].name, "\xCE\xC4.txt");
    EXPECT_EQ(out[0].number, 3);
    EXPECT_EQ(out[0].size, 2147483647);
    EXPECT_EQ(out[0].timeLow, 0xFFFFFFFFu);
    EXPECT_EQ(out[0].timeHigh, 0x80000000u);
}

std::string Compressed(const std::string& data, uint32_t announce) {
    // n goes in as the room available and comes back as the length used, so the string is cut to
    // it afterwards.
    uLongf n = compressBound(data.size());
    std::string out(n, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(data.data()), data.size());
    out.resize(n);
    // The length goes in front, lowest byte first, whatever the machine's own order: 100000 is
    // 0x000186A0 and is sent as A0 86 01 00.
    const char len[4] = {static_cast<char>(announce), static_cast<char>(announce >> 8),
                         static_cast<char>(announce >> 16), static_cast<char>(announce >> 24)};
    return std::string(len, 4) + out;
}

TEST(CompressBody, AnnouncedLengthBoundsTheInflate) {
    const std::string data(100000, 'q');
    // The announced length is a ceiling, not a promise: 200000 announced for 100000 bytes succeeds
    // and the output has the true size. One byte too few fails with -2. The cap is held against
    // the announced number, so 100000 against 1000 gives -3. Every failure leaves the output
    // empty.
    struct Case {
        const char* what;
        std::string body;
        size_t cap;
        int code;
        size_t size;
    } cases[] = {
        {"exact", Compressed(data, 100000), 1 << 20, 0, 100000},
        {"more announced than inflates", Compressed(data, 200000), 1 << 20, 0, 100000},
        {"less announced than inflates", Compressed(data, 99999), 1 << 20, -2, 0},
        {"past the cap", Compressed(data, 100000), 1000, -3, 0},
        {"under four bytes", std::string("\1\0", 2), 1 << 20, -1, 0},
        {"no stream", std::string("\4\0\0\0abcd", 8), 1 << 20, -2, 0},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> out;
        EXPECT_EQ(InflateCompressBody(reinterpret_cast<const unsigned char*>(c.body.data()), c.body.size(), c.cap, out),
                  c.code)
            << c.what;
        EXPECT_EQ(out.size(), c.size) << c.what;
    }
}

}  // namespace
}  // namespace qvfetch
