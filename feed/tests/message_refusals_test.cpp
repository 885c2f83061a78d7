// Bodies a reader must refuse: short, wrong version, counts out of range or not matching the
// bytes, undeclared layouts, and lengths the peer could use to make us allocate.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "base/market_status_messages.h"
#include "feed/session/messages/file_messages.h"
#include "feed/session/messages/inflate_limit.h"
#include "feed/session/messages/login_messages.h"
#include "feed/session/messages/quote_messages.h"
#include "feed/session/messages/session_messages.h"
#include "tests/support/wire_text.h"

namespace {

// Feeds hand-written bodies to bParse and checks whether each is accepted or refused. The tables
// pair a factory for an empty message with a body in the wire notation and the expected answer,
// and a loop builds, parses and compares row by row. Accepted neighbours stand among the refused
// bodies, so a reader that refuses everything fails too. Separate tests look at parsed values, at
// the limit of the logon text and at the operation log, whose unpacking cap is a global setting
// that its fixture restores.
struct Case {
    const char* name;
    std::function<std::unique_ptr<CSPacket>()> make;
    std::string body;
    bool accepted;
};

// Wraps the construction so that one table can mix message types. Each call makes a new object, so
// nothing from an earlier parse can influence a row.
template <class T>
std::function<std::unique_ptr<CSPacket>()> of() {
    return [] { return std::unique_ptr<CSPacket>(std::make_unique<T>()); };
}

// The text should end in a space, since the copies are joined without a separator. A count of 0
// gives an empty string.
std::string repeat(const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += text;
    }
    return out;
}

// Version, type, clean flag, first and last date and count, all zero but the type. B1, B2 and the
// closing date have to follow it.
const std::string kDayHistoryHead = "00 'D' 00 u32:0 u32:0 u32:0";

// Some short bodies are less obvious than others. The tick request needs 25 bytes and gets 24. The
// 'U' history request without multiplier loses the first two of its 20 number bytes to the
// multiplier, which leaves 18 for five 32-bit fields. The trade-signal bodies hold one record of
// 34 bytes, given once with a byte more and once with a byte less, and both must fail.
TEST(MessageRefusals, ReadersRefuseWhatTheBytesDoNotHold) {
    // Counts are low byte first, so 0080 is 0x8000. A layout's record may be up to 65535 bytes
    // long: 257 fields of 255 bytes reach exactly that and pass, 258 give 65790 and are refused
    // even though the record count is 0. In memory responses a record may only name an index that
    // an 'I' block has declared; declaring 5 does not make 2 usable.
    const Case cases[] = {
        // Short bodies.
        {"logon accepted without logon id", of<CLogonResponse>(), "u32:0", false},
        {"keep-alive refusal without error text", of<CAliveResponse>(), "u32:1", false},
        {"login-server acceptance without highest version", of<CNMSClientLogonResponse>(),
         "u32:0 01 'a' 01 'b'", false},
        {"login-server refusal with highest version", of<CNMSClientLogonResponse>(), "u32:5 01 'e' 01 'v'",
         true},
        {"login-server request without version", of<CNMSClientLogonRequest>(), "01 'u' 01 '7'", false},
        {"tick request one byte short", of<CTickFileRequest>(), "00 u32:1 u32:0 u32:0 u32:0 u32:0 000000",
         false},
        {"minute response without record set", of<CMinFileResponse>(), "u32:1 u32:2 u32:3", false},
        {"multi-memory request without flag", of<CMultiMemoryRequest>(), "u16:0 u16:1 u16:125", false},
        // The handler reads the records field by field: a set without a field table is refused.
        {"multi-memory response with a raw record set", of<CMultiMemoryResponse>(),
         "u16:1 21 06 '600000' u32:1 u16:0 u16:4 01020304 01", false},
        {"multi-memory response with no record set", of<CMultiMemoryResponse>(), "u16:0 u32:0 u16:0 u16:0 01",
         false},
        {"multi-memory response with one record", of<CMultiMemoryResponse>(),
         "u16:1 21 06 '600000' u32:1 u16:1 u16:125 04 01020304 01", true},
        {"empty logon request", of<CLogonRequest>(), "", false},
        {"memory response with a truncated record", of<CMemoryResponse>(),
         "01 'I' u16:0 u16:1 u16:125 04 'D' u16:0 01 01 'A' 0000", false},
        // Version bytes.
        {"memory broadcast version 2", of<CMemoryBroadcast>(), "02 u16:1 u16:125 04 u32:1", false},
        {"memory response version 0", of<CMemoryResponse>(), "00", false},
        {"empty memory response", of<CMemoryResponse>(), "", false},
        {"tick request version 1", of<CTickFileRequest>(), "01 u32:1 u32:0 u32:0 u32:0 u32:0 u32:0", false},
        {"tick response version 1", of<CTickFileResponse>(),
         "01 u32:1 00 u32:0 u32:0 u32:0 u32:0 u16:0 u16:0 u32:0 u16:0 u16:0", false},
        {"history response version 1", of<CHistoryResponse>(),
         "01 'D' 00 u32:0 u32:0 u32:0 u32:0 u16:0 u16:0 u32:0 u16:0 u16:0 u32:0", false},
        {"trade signals version 0", of<CTradeSignalBroadcast>(), "00 u16:0", false},
        {"rank data version 2", of<CRankDataResponse>(), "02 u16:0", false},
        // Counts with the top bit set.
        {"registration count 0x8000", of<CRegisterSymbolRequest>(), "0080 0000", false},
        {"memory request count 0x8000", of<CMemoryRequest>(), "0080", false},
        {"market-status request count 0x8000", of<CMarketStatusRequest>(), "0080", false},
        {"market-status response count 0x8000", of<CMarketStatusResponse>(), "0080", false},
        {"market-status response count 0x7FFF without entries", of<CMarketStatusResponse>(), "ff7f", false},
        // Fixed records must fill the body exactly.
        {"trade signals with one byte too many", of<CTradeSignalBroadcast>(),
         "01 u16:1 01 '600000' 00 02 00 u32:20240105 00000000 00002841 u32:0 00000000 00000000 00", false},
        {"trade signals with one byte too few", of<CTradeSignalResponse>(),
         "01 u16:1 01 '600000' 00 02 00 u32:20240105 00000000 00002841 u32:0 00000000 000000", false},
        {"rank data counting two rows with one present", of<CRankDataBroadcast>(),
         "01 u16:2 02 '000001' 000000000000000000", false},
        {"rank data with nothing after a count of 0", of<CRankDataBroadcast>(), "01 u16:0", true},
        // Layout indexes of the memory response.
        {"record naming a slot below a declared index but never declared", of<CMemoryResponse>(),
         "01 'I' u16:5 u16:1 u16:125 04 'D' u16:2 01 01 'A' u32:1", false},
        {"record naming the declared index 5", of<CMemoryResponse>(),
         "01 'I' u16:5 u16:1 u16:125 04 'D' u16:5 01 01 'A' u32:1", true},
        {"record naming an index beyond every declaration", of<CMemoryResponse>(),
         "01 'I' u16:0 u16:1 u16:125 04 'D' u16:1 01 01 'A' u32:1", false},
        {"record before any declaration", of<CMemoryResponse>(), "01 'D' u16:0 01 01 'A' u32:1", false},
        {"record of a layout without fields", of<CMemoryResponse>(), "01 'I' u16:0 u16:0 'D' u16:0 01 01 'A'",
         false},
        {"unknown tag", of<CMemoryResponse>(), "01 'X' u16:0", false},
        // Field lists no record set can have.
        {"broadcast whose fields are all 0 bytes long", of<CSignalBroadcast>(), "01 u16:1 u16:125 00", false},
        {"broadcast without fields", of<CMemoryBroadcast>(), "01 u16:0", false},
        {"broadcast announcing more fields than bytes", of<CMemoryBroadcast>(), "01 u16:3 u16:125 04 u32:1",
         false},
        {"signal response with 2^32-1 records of 4 bytes", of<CSignalResponse>(),
         "u32:20240105 u16:1 u32:4294967295 u16:125 04 u32:1", false},
        {"signal response whose records would be 65790 bytes", of<CSignalResponse>(),
         "u32:0 u16:258 u32:0 " + repeat("u16:125 ff ", 258), false},
        {"signal response whose records are 65535 bytes", of<CSignalResponse>(),
         "u32:0 u16:257 u32:0 " + repeat("u16:125 ff ", 257), true},
        // The optional fields of the 'U' and 'V' history types.
        {"history request 'U' written without multiplier", of<CHistoryRequest>(),
         "00 'U' u32:0 u32:0 u32:0 u32:0 u32:0", false},
        {"history request 'V' with multiplier", of<CHistoryRequest>(),
         "00 'V' u16:5 u32:0 u32:0 u32:0 u32:0 u32:0", true},
        {"history response 'U' cut after the multiplier", of<CHistoryResponse>(), "00 'U' u16:3", false},
        {"history response 'U' cut after the 'U' flag", of<CHistoryResponse>(), "00 'U' u16:3 01", false},
        {"history response 'D' with empty record sets", of<CHistoryResponse>(),
         kDayHistoryHead + " u32:0 u16:0 u16:0 u32:0 u16:0 u16:0 u32:0", true},
        {"history response 'D' without B21 date", of<CHistoryResponse>(),
         kDayHistoryHead + " u32:0 u16:0 u16:0 u32:0 u16:0 u16:0", false},
        // Texts whose length byte runs past the body.
        {"logon text longer than the body", of<CLogonRequest>(), "05 'abc'", false},
        // Bytes after the last field are ignored.
        {"keep-alive fine with trailing bytes", of<CAliveResponse>(), "u32:0 ff ff", true},
    };
    for (const Case& c : cases) {
        // The bytes stay alive in this local while bParse reads from them.
        const wiretext::Bytes body = wiretext::bytes(c.body);
        const std::unique_ptr<CSPacket> m = c.make();
        // EXPECT instead of ASSERT lets the remaining rows run, and the name tells which one
        // failed.
        EXPECT_EQ(m->bParse(body.data(), static_cast<unsigned>(body.size())), c.accepted) << c.name;
    }
}

// 65535 is the highest index a 16-bit field can hold. A list size computed as index plus one in 16
// bits would become 0, and the record naming the declared index would be refused.
TEST(MessageRefusals, MemoryResponseOnlyGrowsItsLayoutListAsFarAsDeclared) {
    // Index 65535 declared: the next index would wrap, so a record naming 0 is still undeclared.
    const wiretext::Bytes body =
        wiretext::bytes("01 'I' u16:65535 u16:1 u16:125 04 'D' u16:65535 03 01 'B' u32:42");
    CMemoryResponse m;
    ASSERT_TRUE(m.bParse(body.data(), static_cast<unsigned>(body.size())));
    // The entry is read by index below, so the test has to stop if there is none.
    ASSERT_EQ(m.entries.size(), 1u);
    EXPECT_EQ(m.entries[0].service_id, 3);
    EXPECT_EQ(m.entries[0].symbol_id, "B");
}

TEST(MessageRefusals, TradeSignalSymbolEndsAtItsZeroOrAtTheRecordsEnd) {
    // A rank row whose 15 symbol bytes hold no zero: the symbol runs to the record's end.
    const wiretext::Bytes body = wiretext::bytes("01 u16:1 05 'ABCDEFGHIJKLMNO'");
    // The row is service 05 plus 15 characters, and the body ends with it. A reader that searched
    // for a terminating zero would run past the buffer.
    CRankDataBroadcast m;
    ASSERT_TRUE(m.bParse(body.data(), static_cast<unsigned>(body.size())));
    ASSERT_EQ(m.symbols.size(), 1u);
    EXPECT_EQ(m.symbols[0], CSymbolInfo(5, "ABCDEFGHIJKLMNO"));
}

// The text travels behind a single length byte, so 255 characters are the most it can describe.
TEST(LogonText, ATextLongerThanItsFieldIsRefusedNotCut) {
    CLogonRequest m;
    ASSERT_TRUE(m.bSetLogonText(std::string(255, 'A')));
    EXPECT_FALSE(m.bSetLogonText(std::string(256, 'B')));
    EXPECT_EQ(m.GetLogonText(), std::string(255, 'A')) << "a refused text leaves the earlier one";
    qvb::bbdata_t body;
    m.vCombine(body);
    // One length byte and 255 characters. The count also shows that the refused text of 256 left
    // nothing behind in the body.
    ASSERT_EQ(body.get_len(), 256u);
    EXPECT_EQ(body.get_ptr()[0], 255);
}

class OperationLog : public ::testing::Test {
protected:
    // The cap is global and outlives the test that lowers it. Resetting it here works even when an
    // ASSERT has ended the test early.
    void TearDown() override { NM_SetMaxUncompressedLength(kDefaultMaxUncompressedLength); }
};

TEST_F(OperationLog, PackedDataTravelWithBothLengthsAndComeBack) {
    // A long run of one letter packs well, which makes the writer choose the packed form instead
    // of the plain one.
    const std::string data(4000, 'A');
    CClientOperationLog out;
    out.code = 9;
    // The message only borrows this pointer, so the string has to outlive the call of vCombine.
    out.data = reinterpret_cast<const uint8_t*>(data.data());
    out.data_length = static_cast<uint32_t>(data.size());
    qvb::bbdata_t body;
    out.vCombine(body);
    // Four empty-ish heads (3 texts of 1 byte, u16), then n and m.
    const uint8_t* p = body.get_ptr() + 5;
    // n is the plain length and m the packed one, both low byte first: 4000 arrives as a0 0f 00
    // 00, and 0xa0 + 0x0f * 256 gives 4000. The top byte is widened to uint32_t first, because
    // shifting a promoted int by 24 could reach its sign bit.
    const uint32_t n = p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24;
    const uint32_t m = p[4] | p[5] << 8 | p[6] << 16 | uint32_t{p[7]} << 24;
    EXPECT_EQ(n, 4000u);
    // A packed length of 0 would mean that the data follow plain.
    EXPECT_GT(m, 0u);
    // Five bytes of head, two lengths of four bytes each and the packed data, with nothing after
    // them.
    EXPECT_EQ(body.get_len(), 5 + 8 + m);
    // Combining must not turn the borrowed data into owned data.
    EXPECT_FALSE(out.IsDataOwned());

    CClientOperationLog in;
    ASSERT_TRUE(in.bParse(body.get_ptr(), body.get_len()));
    // The unpacked bytes exist nowhere in the body, so the parsed message has to keep a block of
    // its own.
    EXPECT_TRUE(in.IsDataOwned());
    ASSERT_EQ(in.data_length, 4000u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(in.data), in.data_length), data);
    // Copying must not duplicate the data; the equal pointers show that both messages refer to one
    // block.
    CClientOperationLog copy = in;
    EXPECT_EQ(copy.data, in.data) << "copies share the block the data live in";
}

TEST_F(OperationLog, AnnouncedLengthsAreCheckedBeforeAnythingIsAllocated) {
    // Low enough for the 2048 announced in the third row to exceed it, while the 4 bytes announced
    // in the fourth stay below and reach the unpacking step.
    NM_SetMaxUncompressedLength(1024);
    // After the five head bytes come the plain and the packed length. The first row promises 50
    // packed bytes and has 2; the second has packed length 0, so it would need 4294967295 plain
    // bytes and has 1. A plain length of 0 ends the body without a packed length.
    const Case cases[] = {
        {"packed length beyond the body", of<CClientOperationLog>(), "00 00 0000 00 u32:10 u32:50 0102",
         false},
        {"plain length beyond the body", of<CClientOperationLog>(), "00 00 0000 00 u32:4294967295 u32:0 01",
         false},
        {"announced length above the cap", of<CClientOperationLog>(), "00 00 0000 00 u32:2048 u32:2 789c",
         false},
        {"packed bytes that are not zlib", of<CClientOperationLog>(), "00 00 0000 00 u32:4 u32:2 0102",
         false},
        {"data length 0 ends the body", of<CClientOperationLog>(), "00 00 0000 00 u32:0", true},
    };
    for (const Case& c : cases) {
        const wiretext::Bytes body = wiretext::bytes(c.body);
        const std::unique_ptr<CSPacket> m = c.make();
        EXPECT_EQ(m->bParse(body.data(), static_cast<unsigned>(body.size())), c.accepted) << c.name;
    }
}

}  // namespace
