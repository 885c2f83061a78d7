// Symbols, the message base, market status and symbol lists in their wire forms.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/binary_codec.h"
#include "base/market_status.h"
#include "base/qv_except.h"
#include "base/spacket.h"
#include "base/symbol_info.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies from the start of the buffer up to the write position, which leaves out anything behind
// it and gives a vector that can be compared whole.
Bytes built(const qvb::CBinaryBuilder& b) {
    const auto* p = static_cast<const uint8_t*>(b.GetBuffer());
    return Bytes(p, p + b.GetPos());
}

Bytes bytes_of(const qvb::bbdata_t& d) {
    return Bytes(d.get_ptr(), d.get_ptr() + d.get_len());
}

}  // namespace

TEST(SymbolInfo, OrdersByMarketThenSymbolBytes) {
    struct Case {
        CSymbolInfo a;
        CSymbolInfo b;
    };
    // Each a orders strictly before its b.
    const Case cases[] = {
        {{1, "600000"}, {1, "600001"}}, {{1, "600000"}, {2, "000001"}},
        {{1, "60"}, {1, "600000"}},     {{1, ""}, {1, "0"}},
        {{0x7F, "Z"}, {0x80, "A"}},  // the market byte is unsigned
        {{1, "A"}, {1, "\x80"}},     // so are the symbol bytes compared by std::string
    };
    // Both directions are checked, because an order that said yes to a < b and to b < a would
    // break the map used below.
    for (const Case& c : cases) {
        // The market byte is widened to int so that a failure prints it as a number and not as a
        // character.
        EXPECT_TRUE(c.a < c.b) << int{c.a.service_id} << c.a.symbol_id << " vs " << c.b.symbol_id;
        EXPECT_FALSE(c.b < c.a) << c.a.symbol_id;
        EXPECT_NE(c.a, c.b);
    }
    EXPECT_EQ(CSymbolInfo(3, "X"), CSymbolInfo(3, "X"));
    std::map<CSymbolInfo, int> registrations;
    registrations[{1, "600000"}] = 1;
    // The key is built anew here. The map finds the old entry only if neither key orders before
    // the other, so one entry remains.
    registrations[{1, "600000"}] += 1;
    EXPECT_EQ(registrations.size(), 1u);
}

TEST(SPacket, BuiltFromAFrameHeaderGivesItBackWithZeroExtras) {
    STPacketInfo in;
    in.function_no = 0x2049;
    in.tx_seq = 42;
    in.uncompressed_len = 999;
    in.logon_id = 7;
    in.service_id = 0x21;
    in.symbol_id = "000001";
    CSPacket p(in);
    EXPECT_EQ(p.GetConnInfo().service_id, 0u);
    EXPECT_EQ(p.GetConnInfo().conn_id, 0u);
    // This form returns a new header: the 999 and 7 given to the constructor are not carried by
    // the packet and come back as 0.
    const STPacketInfo out = p.GetPacketInfo();
    EXPECT_EQ(out.function_no, 0x2049);
    EXPECT_EQ(out.tx_seq, 42u);
    EXPECT_EQ(out.service_id, 0x21);
    EXPECT_EQ(out.symbol_id, "000001");
    EXPECT_EQ(out.uncompressed_len, 0u);
    EXPECT_EQ(out.logon_id, 0u);

    STPacketInfo kept = in;
    kept.uncompressed_len = 5;
    kept.logon_id = 6;
    p.SetTxSeq(43);
    p.SetSymbolInfo(2, "B");
    // This form fills a header the caller already has. It overwrites what the packet holds and
    // leaves the length and logon id alone; 5 and 6 differ from the 999 and 7 in the first header,
    // so the values can only be the caller's.
    p.GetPacketInfo(kept);
    EXPECT_EQ(kept.tx_seq, 43u);
    EXPECT_EQ(kept.symbol_id, "B");
    EXPECT_EQ(kept.uncompressed_len, 5u);
    EXPECT_EQ(kept.logon_id, 6u);
}

TEST(SPacket, BaseCombinesAnEmptyPayloadAndParsesAnything) {
    CSPacket p(0x1234);
    EXPECT_EQ(p.GetTxSeq(), 0u);
    EXPECT_EQ(p.GetServiceID(), 0);
    EXPECT_TRUE(p.GetSymbolID().empty());
    // Made with a size, not empty, so that the zero length and null pointer below are the work of
    // vCombine.
    qvb::bbdata_t payload(10);
    p.vCombine(payload);
    EXPECT_EQ(payload.get_len(), 0u);
    EXPECT_EQ(payload.get_ptr(), nullptr);
    EXPECT_TRUE(p.bParse(nullptr, 0));
    EXPECT_TRUE(p.bParse("abc", 3));
}

TEST(SPacket, DerivedMessageIsDeletedThroughTheBase) {
    // The broadcast's text lives on the heap: deleting through CSPacket must release it
    // (the sanitizer build reports a leak otherwise).
    CSPacket* p = new CMarketStatusBroadcast(1, CSymbolInfo(1, "^MKTSTAT"));
    // A text of 100 characters is too long for the in-object buffer of the usual std::string, so
    // it does need the heap.
    static_cast<CMarketStatusBroadcast*>(p)->SetMarketStatus({std::string(100, 'x'), 20240105, 93000, 2, 0});
    delete p;
}

TEST(MarketStatus, DefaultBroadcastHasItsFunctionNumberAndSequenceZero) {
    CMarketStatusBroadcast b;
    EXPECT_EQ(b.GetFunctionNo(), 12040);
    // The same number as above in hexadecimal: 0x2F08 is 12040.
    EXPECT_EQ(CMarketStatusBroadcast::FUNCID, 0x2F08);
    EXPECT_EQ(b.GetTxSeq(), 0u);
    EXPECT_TRUE(b.GetSymbolID().empty());
}

TEST(MarketStatus, PayloadRoundTripsInItsWireLayout) {
    CMarketStatusBroadcast b(5, CSymbolInfo(1, "^MKTSTAT"));
    b.SetMarketStatus({"OPEN", 20240105, 93000, 2, 20240108});
    qvb::bbdata_t payload;
    b.vCombine(payload);
    // The text comes first, as a length byte and its characters. Then follow date, time, one state
    // byte and second date, the numbers in four bytes with the lowest first: E9 D6 34 01 is
    // 0x0134D6E9, or 20240105, and 48 6B 01 00 is 0x00016B48, or 93000.
    const Bytes expected = {4,    'O',  'P',  'E',  'N',  0xE9, 0xD6, 0x34, 0x01,
                            0x48, 0x6B, 0x01, 0x00, 0x02, 0xEC, 0xD6, 0x34, 0x01};
    EXPECT_EQ(bytes_of(payload), expected);

    CMarketStatusBroadcast back;
    ASSERT_TRUE(back.bParse(payload.get_ptr(), payload.get_len()));
    const CMarketStatus& s = back.GetMarketStatus();
    EXPECT_EQ(s.status_text, "OPEN");
    EXPECT_EQ(s.market_date.get_date(), 20240105u);
    EXPECT_EQ(s.time.get_time(), 93000u);
    EXPECT_EQ(s.state, 2);
    EXPECT_EQ(s.second_date.get_date(), 20240108u);
}

TEST(MarketStatus, LongTextIsCutAt255) {
    CMarketStatusBroadcast b;
    b.SetMarketStatus({std::string(300, 'a'), 1, 2, 0, 3});
    qvb::bbdata_t payload;
    b.vCombine(payload);
    // One length byte can say at most 255. The other 14 bytes are that length byte, 4 for each
    // date, 4 for the time and 1 for the state.
    EXPECT_EQ(payload.get_len(), 255u + 14u);
    CMarketStatusBroadcast back;
    ASSERT_TRUE(back.bParse(payload.get_ptr(), payload.get_len()));
    EXPECT_EQ(back.GetMarketStatus().status_text, std::string(255, 'a'));
}

TEST(MarketStatus, ShortPayloadKeepsTheFieldsReadSoFar) {
    CMarketStatusBroadcast b;
    // With an empty text the fields sit at fixed offsets: length 0, date 1 to 4, time 5 to 8,
    // state 9, second date 10 to 13. Cutting to 13 bytes therefore takes one byte from the last
    // field only.
    b.SetMarketStatus({"", 20240105, 150000, 1, 20240106});
    qvb::bbdata_t payload;
    b.vCombine(payload);
    ASSERT_EQ(payload.get_len(), 14u);

    CMarketStatusBroadcast cut;
    // Old values that differ from the payload's, so each field shows whether the failed parse
    // wrote it or left it.
    cut.SetMarketStatus({"old", 1, 1, 9, 1});
    EXPECT_FALSE(cut.bParse(payload.get_ptr(), 13));
    EXPECT_EQ(cut.GetMarketStatus().status_text, "");
    EXPECT_EQ(cut.GetMarketStatus().market_date.get_date(), 20240105u);
    EXPECT_EQ(cut.GetMarketStatus().time.get_time(), 150000u);
    EXPECT_EQ(cut.GetMarketStatus().state, 1);
    EXPECT_EQ(cut.GetMarketStatus().second_date.get_date(), 1u);  // not reached

    struct Case {
        unsigned length;
        bool ok;
    };
    // Apart from 0 and the full 14, each length ends right behind a field: 1 after the text, 5
    // after the date, 9 after the time, 10 after the state. A payload that stops at a border is
    // still refused.
    const Case cases[] = {{0, false}, {1, false}, {5, false}, {9, false}, {10, false}, {14, true}};
    for (const Case& c : cases) {
        CMarketStatusBroadcast p;
        EXPECT_EQ(p.bParse(payload.get_ptr(), c.length), c.ok) << c.length << " bytes";
    }
    Bytes longer = bytes_of(payload);
    longer.push_back(0xEE);  // bytes after the last field are ignored
    CMarketStatusBroadcast p;
    EXPECT_TRUE(p.bParse(longer.data(), static_cast<unsigned>(longer.size())));
}

TEST(SymbolList, EmptyListIsTwoZeroBytes) {
    qvb::CBinaryBuilder out;
    ASSERT_TRUE(s_BuildSymbolInfoVec(out, {}));
    EXPECT_EQ(built(out), (Bytes{0, 0}));
}

TEST(SymbolList, RoundTripsInItsWireLayout) {
    const std::vector<CSymbolInfo> symbols = {{1, "600000"}, {0x2B, ""}, {2, std::string(300, 'q')}};
    qvb::CBinaryBuilder out;
    ASSERT_TRUE(s_BuildSymbolInfoVec(out, symbols));
    const Bytes wire = built(out);
    // Two bytes of count, then for each symbol a market byte, a length byte and the text: 1+1+6,
    // 1+1+0, and 1+1+255 for the text of 300 characters, which is cut.
    ASSERT_EQ(wire.size(), 2u + 8u + 2u + 257u);
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 10), (Bytes{3, 0, 1, 6, '6', '0', '0', '0', '0', '0'}));

    qvb::CBinaryParser in(wire.data(), static_cast<uint32_t>(wire.size()));
    // The entry already in the vector must be gone afterwards; parsing replaces the list and does
    // not append to it.
    std::vector<CSymbolInfo> back = {{9, "stale"}};
    ASSERT_TRUE(s_ParseSymbolInfoVec(in, back));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0], symbols[0]);
    EXPECT_EQ(back[1], symbols[1]);
    EXPECT_EQ(back[2], CSymbolInfo(2, std::string(255, 'q')));
}

TEST(SymbolList, BadListsAreRefused) {
    struct Case {
        const char* what;
        Bytes wire;
        // Whole entries read before the failure. The stale entry is dropped even when the count
        // itself cannot be read, so a caller must not take the vector for unchanged after a false
        // result.
        size_t entries_kept;
    };
    // The count is stored low byte first, so 00 80 means 0x8000. In the third case the second
    // entry promises 3 characters and has one; in the last, the bytes end after one symbol with
    // empty text although 3 are announced.
    const Case cases[] = {
        {"count with its top bit set", {0x00, 0x80}, 0},
        {"short count", {0x01}, 0},
        {"second entry cut", {2, 0, 1, 1, 'A', 1, 3, 'B'}, 1},
        {"count beyond the entries", {3, 0, 1, 0}, 1},
    };
    for (const Case& c : cases) {
        qvb::CBinaryParser in(c.wire.data(), static_cast<uint32_t>(c.wire.size()));
        std::vector<CSymbolInfo> out = {{9, "stale"}};
        EXPECT_FALSE(s_ParseSymbolInfoVec(in, out)) << c.what;
        EXPECT_EQ(out.size(), c.entries_kept) << c.what;
    }
}

TEST(SymbolList, MoreThan32767SymbolsWriteNothing) {
    qvb::CBinaryBuilder out;
    EXPECT_FALSE(s_BuildSymbolInfoVec(out, std::vector<CSymbolInfo>(32768, CSymbolInfo(1, "A"))));
    // The size is checked before the count is written, so the builder is still at 0 and can be
    // used again for the next list.
    EXPECT_EQ(out.GetPos(), 0u);
    // 32767 is the largest count with its top bit clear, the same limit the parser keeps. Each
    // symbol takes 3 bytes: market, length and 'A'.
    EXPECT_TRUE(s_BuildSymbolInfoVec(out, std::vector<CSymbolInfo>(32767, CSymbolInfo(1, "A"))));
    EXPECT_EQ(out.GetPos(), 2u + 32767u * 3u);
}
