// The six news messages against hand-written golden bytes, and the field-list rules of the
// headline bodies.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "news/news_bodies.h"
#include "tests/support/body_cases.h"
#include "tests/support/record_sets.h"
#include "tests/support/wire_text.h"

namespace {

using wiretext::Bytes;

const CSymbolInfo kHeader(0x21, "");

// Date 1, sequence 2 and symbol id 7 of the news record.
qvb::recordset headlines(int n) {
    std::vector<std::string> records;
    for (int i = 1; i <= n; ++i) {
        // The row number is the last digit of the symbol id, which fits the 6-byte field for n up
        // to 9: headlines(2) gives 600001 and 600002.
        records.push_back("u32:20240105 u32:" + std::to_string(i) + " '60000" + std::to_string(i) + "'");
    }
    return testsets::make({{1, 4}, {2, 4}, {7, 6}}, records);
}

void same(const CHeadLineBroadcast& a, const CHeadLineBroadcast& b) {
    testsets::expect_same(a.headlines, b.headlines, "headlines");
}
void same(const CNewsStoryPacket& a, const CNewsStoryPacket& b) {
    // Serves the story broadcast and the story response alike; make_case reaches this overload for
    // both types.
    EXPECT_EQ(a.date, b.date);
    EXPECT_EQ(a.sequence, b.sequence);
    EXPECT_EQ(a.text, b.text);
}
void same(const CHeadLineRequest& a, const CHeadLineRequest& b) {
    EXPECT_EQ(a.date, b.date);
    EXPECT_EQ(a.category_id, b.category_id);
    EXPECT_EQ(a.business_code, b.business_code);
    EXPECT_EQ(a.symbol_service_id, b.symbol_service_id);
    EXPECT_EQ(a.symbol_id, b.symbol_id);
}
void same(const CHeadLineResponse& a, const CHeadLineResponse& b) {
    // The casts pick the overload for the request part. Without them the call would choose this
    // very function again and never return.
    same(static_cast<const CHeadLineRequest&>(a), static_cast<const CHeadLineRequest&>(b));
    testsets::expect_same(a.headlines, b.headlines, "headlines");
}
void same(const CNewsStoryRequest& a, const CNewsStoryRequest& b) {
    EXPECT_EQ(a.date, b.date);
    EXPECT_EQ(a.sequence, b.sequence);
}

using bodycases::Case;

// Builds one table entry for message type T. The fill functions are lambdas without captures,
// turned into plain function pointers by the leading + so that they fit this parameter.
template <class T>
Case make_case(const char* name, void (*fill)(T&), std::string golden) {
    // The lambda lets the compiler choose the overload of same that suits T.
    return bodycases::make<T>(
        name, 9, kHeader, fill, [](const T& a, const T& b) { same(a, b); }, std::move(golden));
}

TEST(NewsBodies, CombineGivesTheGoldenBytesAndParsesBackToTheOriginal) {
    // A headline list is written as a field count, then item number and width for each field, then
    // the records. The response puts a 32-bit record count between the field count and the
    // descriptors; the broadcast has none.
    const Case cases[] = {
        make_case<CHeadLineBroadcast>(
            "headline broadcast: field list without record count",
            +[](CHeadLineBroadcast& m) { m.headlines = headlines(1); },
            "u16:3 u16:1 04 u16:2 04 u16:7 06 u32:20240105 u32:1 '600001'"),
        make_case<CNewsStoryBroadcast>(
            "story broadcast",
            +[](CNewsStoryBroadcast& m) {
                // A story is written as date, sequence, a 32-bit text length and the text, here 5
                // and hello.
                m.date = 20240105;
                m.sequence = 3;
                m.text = "hello";
            },
            "u32:20240105 u32:3 u32:5 'hello'"),
        make_case<CNewsStoryReponse>(
            "story response longer than a one-byte text could hold",
            +[](CNewsStoryReponse& m) {
                // The date is left unset and is written as 0. The sequence 70000 does not fit 16
                // bits and the length 300 does not fit 8, so a narrower field for either would
                // change the bytes.
                m.sequence = 70000;
                m.text = std::string(300, 'x');
            },
            "u32:0 u32:70000 u32:300 '" + std::string(300, 'x') + "'"),
        make_case<CHeadLineRequest>(
            "headline request by symbol",
            +[](CHeadLineRequest& m) {
                // The category keeps its default and is written as ffff, and the business code as
                // 0000. The symbol follows as its service 01, a one-byte length 06 and the six
                // characters.
                m.date = 20240105;
                m.symbol_service_id = 1;
                m.symbol_id = "600000";
            },
            "u32:20240105 ffff 0000 01 06 '600000'"),
        make_case<CHeadLineRequest>(
            "headline request by category",
            +[](CHeadLineRequest& m) {
                // Without a symbol both its service and its length are still written, as 00 00.
                m.date = 20240105;
                m.category_id = 12;
            },
            "u32:20240105 u16:12 0000 00 00"),
        make_case<CHeadLineResponse>(
            "headline response",
            +[](CHeadLineResponse& m) {
                // The body starts with the same items as a request and goes on with the list. Two
                // records of 4 + 4 + 6 bytes follow the descriptors.
                m.date = 20240105;
                m.category_id = 12;
                m.business_code = 4;
                m.headlines = headlines(2);
            },
            "u32:20240105 u16:12 u16:4 00 00 u16:3 u32:2 u16:1 04 u16:2 04 u16:7 06"
            " u32:20240105 u32:1 '600001' u32:20240105 u32:2 '600002'"),
        make_case<CNewsStoryRequest>(
            "story request",
            +[](CNewsStoryRequest& m) {
                m.date = 20240105;
                m.sequence = 3;
            },
            "u32:20240105 u32:3"),
    };
    for (const Case& c : cases) {
        bodycases::check(c);
    }
}

TEST(NewsBodies, ConstructionDefaults) {
    // The default category is 0xFFFF rather than 0, because category 0 is a valid one to ask for.
    const CHeadLineRequest request;
    EXPECT_EQ(request.GetFunctionNo(), 0x3040);
    EXPECT_EQ(request.category_id, 0xFFFF);
    EXPECT_EQ(request.business_code, 0);
    EXPECT_EQ(request.symbol_service_id, 0);
    EXPECT_TRUE(request.symbol_id.empty());
    EXPECT_EQ(CNewsStoryRequest().GetFunctionNo(), 0x3042);
    // A response can be built with its sequence number and symbol; its category still starts at
    // 0xFFFF.
    const CHeadLineResponse response(5, CSymbolInfo(0x21, "x"));
    EXPECT_EQ(response.GetFunctionNo(), 0x3041);
    EXPECT_EQ(response.GetTxSeq(), 5u);
    EXPECT_EQ(response.category_id, 0xFFFF);
    // Until a body is parsed or a set assigned, the list is not a valid record set. That differs
    // from a parsed response with no records, whose set is valid and empty.
    EXPECT_FALSE(response.headlines.checkvalid());
    EXPECT_EQ(CNewsStoryBroadcast(1, kHeader).GetFunctionNo(), 0x3004);
    EXPECT_EQ(CNewsStoryReponse(1, kHeader).GetFunctionNo(), 0x3043);
    EXPECT_EQ(CHeadLineBroadcast(1, kHeader).GetFunctionNo(), 0x3002);
}

TEST(NewsBodies, FieldListRules) {
    struct Rule {
        const char* name;
        bool response;  // else a broadcast
        std::string body;
        bool accepted;
    };
    // A complete response head: date, no category, business code 0 and the symbol A of service 1.
    // The cases that use it therefore depend on the field list that follows.
    const std::string head = "u32:20240105 ffff 0000 01 01 'A' ";
    // In the case cut short, 3 bytes are left for a record of 4. With 2^32-1 records of 4 bytes
    // the size needed is 17179869180 bytes, which does not fit 32 bits, while the body holds 4; a
    // product that wrapped round could not be relied on to reject it.
    const Rule rules[] = {
        {"broadcast without fields", false, "u16:0", false},
        {"response without fields", true, head + "u16:0 u32:0", false},
        {"response with no records", true, head + "u16:1 u32:0 u16:1 04", true},
        {"broadcast with a record cut short", false, "u16:1 u16:1 04 000000", false},
        {"broadcast announcing more descriptors than bytes", false, "u16:2 u16:1 04", false},
        {"response announcing 2^32-1 records", true, head + "u16:1 u32:4294967295 u16:1 04 u32:1", false},
        {"response whose head is short", true, "u32:20240105 ffff 00", false},
        {"fields of 0 bytes", false, "u16:1 u16:1 00", false},
    };
    for (const Rule& r : rules) {
        const Bytes body = wiretext::bytes(r.body);
        // Both message types are parsed through the common base class, so a single loop covers the
        // table.
        std::unique_ptr<CSPacket> m;
        if (r.response) {
            m = std::make_unique<CHeadLineResponse>();
        } else {
            m = std::make_unique<CHeadLineBroadcast>();
        }
        EXPECT_EQ(m->bParse(body.data(), static_cast<unsigned>(body.size())), r.accepted) << r.name;
    }

    // No records: an empty list that keeps its layout.
    const Bytes empty = wiretext::bytes(head + "u16:2 u32:0 u16:1 04 u16:8 ff");
    CHeadLineResponse response;
    ASSERT_TRUE(response.bParse(empty.data(), static_cast<unsigned>(empty.size())));
    ASSERT_TRUE(response.headlines.checkvalid());
    EXPECT_EQ(response.headlines.get_reccount(), 0u);
    EXPECT_EQ(response.headlines.get_fieldcount(), 2);
    // The record size comes from the descriptors alone: 4 bytes for item 1 and ff, that is 255,
    // for item 8.
    EXPECT_EQ(response.headlines.get_recsize(), 259);
}

TEST(NewsBodies, AnUnknownItemKeepsItsWidth) {
    // Item 40000 is not in the dictionary: type 0, and its 3 bytes still lie before item 2.
    const Bytes body = wiretext::bytes("u16:2 u16:40000 03 u16:2 04 aabbcc u32:77");
    CHeadLineBroadcast m;
    ASSERT_TRUE(m.bParse(body.data(), static_cast<unsigned>(body.size())));
    // Field 0 is fetched by position, as the first descriptor in the body, while item 2 is fetched
    // by its number below.
    const qvb::fieldinfo* unknown = m.headlines.get_fieldinfo(0);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->type, 0);
    EXPECT_EQ(unknown->length, 3);
    const qvb::fieldinfo* sequence = m.headlines.get_fieldinfobyitem(2);
    ASSERT_NE(sequence, nullptr);
    // The record is aabbcc followed by the sequence, so item 2 starts after 3 bytes. Dropping the
    // unknown field would move it to 0 and read aa as its first byte.
    EXPECT_EQ(sequence->offset, 3);
    EXPECT_EQ(sequence->type, IDT_DWORD);
    const uint8_t* p = m.headlines.get_fieldbyitem(0, 2);
    // The low byte of the 32-bit value comes first, so 77 stands in the first byte.
    EXPECT_EQ(p[0], 77);
}

TEST(NewsBodies, StoryTextEndsAtItsFirstZeroByte) {
    struct Story {
        const char* name;
        std::string body;
        bool accepted;
        std::string text;
    };
    // Each body has date 1, sequence 2 and then the text length. In the second story the length 5
    // covers ab, a zero byte and cd, and the text kept is ab; in the fourth 6 bytes are announced
    // and 3 are there.
    const Story stories[] = {
        {"zero length", "u32:1 u32:2 u32:0", true, ""},
        {"a zero inside", "u32:1 u32:2 u32:5 'ab' 00 'cd'", true, "ab"},
        {"a zero first", "u32:1 u32:2 u32:2 00 'x'", true, ""},
        {"length beyond the body", "u32:1 u32:2 u32:6 'abc'", false, ""},
        {"a hostile length", "u32:1 u32:2 u32:4294967295 'abc'", false, ""},
        {"no length", "u32:1 u32:2", false, ""},
    };
    for (const Story& s : stories) {
        const Bytes body = wiretext::bytes(s.body);
        // A new message for each story, so that no text is left over from the one before.
        CNewsStoryBroadcast m;
        ASSERT_EQ(m.bParse(body.data(), static_cast<unsigned>(body.size())), s.accepted) << s.name;
        // After a refused body the fields are not looked at; the test expects nothing of their
        // contents.
        if (s.accepted) {
            EXPECT_EQ(m.text, s.text) << s.name;
            EXPECT_EQ(m.sequence, 2u) << s.name;
        }
    }
}

}  // namespace
