// Every message class of the quote-server protocol: combine into hand-written golden bytes,
// parse them back and compare with the original.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "base/market_status_messages.h"
#include "feed/session/messages/file_messages.h"
#include "feed/session/messages/login_messages.h"
#include "feed/session/messages/quote_messages.h"
#include "feed/session/messages/session_messages.h"
#include "tests/support/body_cases.h"
#include "tests/support/record_sets.h"
#include "tests/support/wire_text.h"

namespace {

using testsets::expect_same;
using wiretext::Bytes;

// Pins the wire format of the message classes with a table of cases: each fills a message, states
// its body in a small text notation and is compared after a round trip. cases() builds the table
// through make_case, which ties the fill function, the golden text and the matching same()
// overload together, and the first test hands each case to bodycases::check. Record sets and fixed
// rows come from the builders at the top. The second test looks at freshly constructed messages
// instead. This header symbol is shared by the cases and only read.
const CSymbolInfo kHeader(1, "600000");

// A quote layout (last price 125, volume-like item 3) and a smaller one (125 alone).
qvb::recordset quote_set(uint32_t price, uint32_t other) {
    // The first list gives each field as item and byte length, the second one text per record in
    // the wire notation. quote_set(1234, 5) thus holds one record of 8 bytes, which the memory
    // broadcast golden shows as u32:1234 u32:5 after the field table.
    return testsets::make({{125, 4}, {3, 4}},
                          {"u32:" + std::to_string(price) + " u32:" + std::to_string(other)});
}
// The layout has to differ from that of quote_set, because the memory response case needs two
// layouts to show two indexes.
qvb::recordset price_set(uint32_t price) {
    return testsets::make({{125, 4}}, {"u32:" + std::to_string(price)});
}
// Ticks: time 143 and price 125.
qvb::recordset tick_set() {
    // Item 143 stands first, so the goldens list u16:143 04 before u16:125 04 and the record keeps
    // the same order.
    return testsets::make({{143, 4}, {125, 4}}, {"u32:93000 u32:1234"});
}

_tag_TradeSignal trade_signal() {
    _tag_TradeSignal t;
    // Zeroing the whole struct matters twice: the golden spells out the unset fields as zeros, and
    // same() compares records with memcmp, where stray bytes would count as a difference.
    std::memset(&t, 0, sizeof t);
    t.service_id = 1;
    // Copies the six digits without a terminator; the zero that ends the symbol on the wire
    // ('600000' 00) comes from the memset.
    std::memcpy(t.symbol_id, "600000", 6);
    t.kind = 2;
    t.date = 20240105;
    // 10.5 has an exact float form, 0x41280000, which the golden shows low byte first as 00002841.
    t.price = 10.5f;
    return t;
}

// The row takes 16 bytes on the wire: service 02, the six digits and nine zeros left by the
// memset.
_tag_RankData rank_row() {
    _tag_RankData r;
    std::memset(&r, 0, sizeof r);
    r.service_id = 2;
    std::memcpy(r.symbol_id, "000001", 6);
    return r;
}

// The size check comes first because the loop indexes b by the length of a. A failed ASSERT
// returns from this helper only, so a caller goes on to compare its remaining fields.
void same_symbols(const std::vector<CSymbolInfo>& a, const std::vector<CSymbolInfo>& b, const char* what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].service_id, b[i].service_id) << what << " " << i;
        EXPECT_EQ(a[i].symbol_id, b[i].symbol_id) << what << " " << i;
    }
}

// Field-by-field comparison per class.
void same(const CLogonRequest& a, const CLogonRequest& b) {
    EXPECT_EQ(a.GetLogonText(), b.GetLogonText());
}
// Fields that the wire omits for a given result are compared too, so parsing must leave them as a
// new message has them: after an acceptance error_text has to be empty on both sides.
void same(const CLogonResponse& a, const CLogonResponse& b) {
    EXPECT_EQ(a.result, b.result);
    EXPECT_EQ(a.error_text, b.error_text);
    EXPECT_EQ(a.logon_id, b.logon_id);
    EXPECT_EQ(a.enciphered_body, b.enciphered_body);
    EXPECT_EQ(a.message_text, b.message_text);
}
// There is nothing to compare, but make_case calls same() for each class, so messages without a
// body need an overload as well.
void same(const CAliveRequest&, const CAliveRequest&) {}
void same(const CAliveResponse& a, const CAliveResponse& b) {
    EXPECT_EQ(a.result, b.result);
    EXPECT_EQ(a.error_text, b.error_text);
}
// Both lists are compared even if the first one differs in size, and the label tells which of them
// failed.
void same(const CRegisterSymbolRequest& a, const CRegisterSymbolRequest& b) {
    same_symbols(a.added, b.added, "added");
    same_symbols(a.removed, b.removed, "removed");
}
void same(const CNMSClientLogonRequest& a, const CNMSClientLogonRequest& b) {
    EXPECT_EQ(a.user_id, b.user_id);
    EXPECT_EQ(a.product_id, b.product_id);
    EXPECT_EQ(a.client_version, b.client_version);
}
// The two server texts travel only with result 0 and error_text only with another result, while
// highest_version travels in both forms. Whichever part is absent must come back empty.
void same(const CNMSClientLogonResponse& a, const CNMSClientLogonResponse& b) {
    EXPECT_EQ(a.result, b.result);
    EXPECT_EQ(a.error_text, b.error_text);
    EXPECT_EQ(a.server_address, b.server_address);
    EXPECT_EQ(a.second_text, b.second_text);
    EXPECT_EQ(a.highest_version, b.highest_version);
}
void same(const CClientOperationLog& a, const CClientOperationLog& b) {
    EXPECT_EQ(a.first_text, b.first_text);
    EXPECT_EQ(a.second_text, b.second_text);
    EXPECT_EQ(a.code, b.code);
    EXPECT_EQ(a.third_text, b.third_text);
    // Unequal lengths must stop the comparison here, since the memcmp below reads a.data_length
    // bytes from both blocks.
    ASSERT_EQ(a.data_length, b.data_length);
    // Without data the pointers may be null, and memcmp must not be given a null pointer even for
    // a length of 0.
    if (a.data_length != 0) {
        EXPECT_EQ(0, std::memcmp(a.data, b.data, a.data_length));
    }
}
// Takes the common base class, so the memory broadcast and the signal broadcast both land here by
// conversion and need no overload of their own.
void same(const CSingleRecordPacket& a, const CSingleRecordPacket& b) {
    expect_same(a.record, b.record, "record");
}
void same(const CMemoryRequest& a, const CMemoryRequest& b) {
    same_symbols(a.symbols, b.symbols, "symbols");
}
void same(const CMemoryResponse& a, const CMemoryResponse& b) {
    // Guards the indexing of b.entries; a differing count ends the comparison of this message.
    ASSERT_EQ(a.entries.size(), b.entries.size());
    for (size_t i = 0; i < a.entries.size(); ++i) {
        EXPECT_EQ(a.entries[i].service_id, b.entries[i].service_id) << "entry " << i;
        EXPECT_EQ(a.entries[i].symbol_id, b.entries[i].symbol_id) << "entry " << i;
        expect_same(a.entries[i].record, b.entries[i].record, "entry record");
    }
}
void same(const CMultiMemoryRequest& a, const CMultiMemoryRequest& b) {
    same_symbols(a.symbols, b.symbols, "symbols");
    EXPECT_EQ(a.items, b.items);
    EXPECT_EQ(a.update_memory, b.update_memory);
}
// The flag is the last byte of the body, after the record set, so a record set read with the wrong
// length shows up here as well.
void same(const CMultiMemoryResponse& a, const CMultiMemoryResponse& b) {
    same_symbols(a.symbols, b.symbols, "symbols");
    expect_same(a.records, b.records, "records");
    EXPECT_EQ(a.update_memory, b.update_memory);
}
void same(const CSignalRequest& a, const CSignalRequest& b) {
    EXPECT_EQ(a.signal_date, b.signal_date);
}
void same(const CSignalResponse& a, const CSignalResponse& b) {
    EXPECT_EQ(a.signal_date, b.signal_date);
    expect_same(a.records, b.records, "records");
}
// Serves the broadcast and the response through their common base. Records are compared as raw
// bytes, so the float price must match bit for bit, and the original has to be zeroed before it is
// filled.
void same(const CTradeSignalPacket& a, const CTradeSignalPacket& b) {
    ASSERT_EQ(a.records.size(), b.records.size());
    for (size_t i = 0; i < a.records.size(); ++i) {
        EXPECT_EQ(0, std::memcmp(&a.records[i], &b.records[i], sizeof a.records[i])) << "record " << i;
    }
    // The body holds no separate symbol list. Parsing derives it from the service and symbol
    // inside each record, so a case must set symbols by hand to agree with its records.
    same_symbols(a.symbols, b.symbols, "symbols");
}
// Works like the trade-signal overload, for the rank broadcast and response: raw rows first, then
// the symbol list rebuilt from them.
void same(const CRankDataPacket& a, const CRankDataPacket& b) {
    ASSERT_EQ(a.records.size(), b.records.size());
    for (size_t i = 0; i < a.records.size(); ++i) {
        EXPECT_EQ(0, std::memcmp(&a.records[i], &b.records[i], sizeof a.records[i])) << "record " << i;
    }
    same_symbols(a.symbols, b.symbols, "symbols");
}
void same(const CTradeSignalRequest&, const CTradeSignalRequest&) {}
void same(const CRankDataRequest&, const CRankDataRequest&) {}
// Times are compared through get_time(), as the plain number that also goes on the wire, such as
// 93000.
void same(const CTickFileRequest& a, const CTickFileRequest& b) {
    EXPECT_EQ(a.trade_date, b.trade_date);
    EXPECT_EQ(a.wanted_count, b.wanted_count);
    EXPECT_EQ(a.from_time.get_time(), b.from_time.get_time());
    EXPECT_EQ(a.client_first.get_time(), b.client_first.get_time());
    EXPECT_EQ(a.client_last.get_time(), b.client_last.get_time());
    EXPECT_EQ(a.client_count, b.client_count);
}
// B1 and B2 are compared under their own labels because they follow each other on the wire in the
// same form, and one read at the wrong place would otherwise be hard to tell from the other.
void same(const CTickFileResponse& a, const CTickFileResponse& b) {
    EXPECT_EQ(a.trade_date, b.trade_date);
    EXPECT_EQ(a.clean, b.clean);
    EXPECT_EQ(a.server_first.get_time(), b.server_first.get_time());
    EXPECT_EQ(a.server_last.get_time(), b.server_last.get_time());
    EXPECT_EQ(a.server_count, b.server_count);
    expect_same(a.b1, b.b1, "B1");
    expect_same(a.b2, b.b2, "B2");
}
// The multiplier is on the wire for 'U' and 'V' but not for 'D'. A 'D' case must therefore leave
// it at its default of 1, or the parsed message could not match.
void same(const CHistoryRequest& a, const CHistoryRequest& b) {
    EXPECT_EQ(a.history_type, b.history_type);
    EXPECT_EQ(a.multiplier, b.multiplier);
    EXPECT_EQ(a.wanted_count, b.wanted_count);
    EXPECT_EQ(a.from_date, b.from_date);
    EXPECT_EQ(a.client_first, b.client_first);
    EXPECT_EQ(a.client_last, b.client_last);
    EXPECT_EQ(a.client_count, b.client_count);
}
// u_flag travels for 'U' alone and the multiplier for 'U' and 'V', so a case of another type must
// keep the defaults of these fields.
void same(const CHistoryResponse& a, const CHistoryResponse& b) {
    EXPECT_EQ(a.history_type, b.history_type);
    EXPECT_EQ(a.multiplier, b.multiplier);
    EXPECT_EQ(a.u_flag, b.u_flag);
    EXPECT_EQ(a.clean, b.clean);
    EXPECT_EQ(a.server_first, b.server_first);
    EXPECT_EQ(a.server_last, b.server_last);
    EXPECT_EQ(a.server_count, b.server_count);
    expect_same(a.b1, b.b1, "B1");
    expect_same(a.b2, b.b2, "B2");
    // The date follows both record sets, which makes it the first field to go wrong when either
    // set is read too long or too short.
    EXPECT_EQ(a.b21_date, b.b21_date);
}
void same(const CMinFileRequest& a, const CMinFileRequest& b) {
    EXPECT_EQ(a.date, b.date);
    EXPECT_EQ(a.begin_time.get_time(), b.begin_time.get_time());
    EXPECT_EQ(a.end_time.get_time(), b.end_time.get_time());
}
void same(const CMinFileResponse& a, const CMinFileResponse& b) {
    EXPECT_EQ(a.date, b.date);
    EXPECT_EQ(a.begin_time.get_time(), b.begin_time.get_time());
    EXPECT_EQ(a.end_time.get_time(), b.end_time.get_time());
    expect_same(a.records, b.records, "records");
}
void same(const CTmkFileRequest& a, const CTmkFileRequest& b) {
    EXPECT_EQ(a.date, b.date);
    EXPECT_EQ(a.client_count, b.client_count);
}
void same(const CTmkFileResponse& a, const CTmkFileResponse& b) {
    EXPECT_EQ(a.date, b.date);
    expect_same(a.records, b.records, "records");
}
// Shared by the response and the broadcast, though only the broadcast carries second_date. For the
// response the comparison holds as long as the case leaves that date untouched.
void same_status(const CMarketStatus& a, const CMarketStatus& b) {
    EXPECT_EQ(a.status_text, b.status_text);
    EXPECT_EQ(a.market_date, b.market_date);
    EXPECT_EQ(a.time.get_time(), b.time.get_time());
    EXPECT_EQ(a.state, b.state);
    EXPECT_EQ(a.second_date, b.second_date);
}
void same(const CMarketStatusRequest& a, const CMarketStatusRequest& b) {
    EXPECT_EQ(a.markets, b.markets);
}
void same(const CMarketStatusResponse& a, const CMarketStatusResponse& b) {
    // Guards the indexing of b.statuses below.
    ASSERT_EQ(a.statuses.size(), b.statuses.size());
    for (size_t i = 0; i < a.statuses.size(); ++i) {
        same_status(a.statuses[i], b.statuses[i]);
    }
}
// The broadcast keeps its status behind an accessor pair, so the comparison goes through the
// getter instead of a public field.
void same(const CMarketStatusBroadcast& a, const CMarketStatusBroadcast& b) {
    same_status(a.GetMarketStatus(), b.GetMarketStatus());
}

using bodycases::Case;

// The call to same() is resolved for T from the overloads declared above this point, so an
// overload for a new message class has to stand before this template. As fill is a plain function
// pointer, a case's lambda cannot capture anything.
template <class T>
Case make_case(const char* name, void (*fill)(T&), std::string golden) {
    return bodycases::make<T>(
        name, 7, kHeader, fill, [](const T& a, const T& b) { same(a, b); }, std::move(golden));
}

// Lives at namespace scope because the operation log case stores only a pointer to it, which must
// stay valid after the fill function has returned.
const uint8_t kOneByte[] = {'Z'};

// In the goldens bare hex pairs are bytes, quotes hold characters, and u16: and u32: numbers go
// out low byte first. A text is preceded by one length byte, so "QUJD" becomes 04 'QUJD' and an
// empty text is a single 00.
std::vector<Case> cases() {
    return {
        make_case<CLogonRequest>(
            "logon request", +[](CLogonRequest& m) { ASSERT_TRUE(m.bSetLogonText("QUJD")); }, "04 'QUJD'"),
        make_case<CLogonResponse>(
            "logon accepted: the logon id follows the result",
            +[](CLogonResponse& m) {
                // Four different bytes make the byte order visible: 0x11223344 must go out as 44
                // 33 22 11.
                m.logon_id = 0x11223344;
                m.enciphered_body = "Zm9v";
                m.message_text = "hi";
            },
            "u32:0 44332211 04 'Zm9v' 02 'hi'"),
        make_case<CLogonResponse>(
            "logon refused: error text after the result",
            +[](CLogonResponse& m) {
                // A result other than 0 inserts the error text right after it. The logon id and
                // the two remaining texts still follow, here unset, as u32:0 00 00.
                m.result = 5;
                m.error_text = "bad";
            },
            "u32:5 03 'bad' u32:0 00 00"),
        make_case<CAliveRequest>(
            "keep-alive request has no body", +[](CAliveRequest&) {}, ""),
        make_case<CAliveResponse>(
            "keep-alive fine", +[](CAliveResponse&) {}, "u32:0"),
        make_case<CAliveResponse>(
            "keep-alive refused",
            +[](CAliveResponse& m) {
                // Only a result other than 0 brings the text along; the fine answer above ends
                // after its u32:0.
                m.result = 7;
                m.error_text = "no";
            },
            "u32:7 02 'no'"),
        make_case<CRegisterSymbolRequest>(
            "registration with a whole service",
            +[](CRegisterSymbolRequest& m) {
                // An empty symbol is written as its service byte and a zero length, 02 00, and
                // still counts as an entry, hence u16:2.
                m.added = {{1, "600000"}, {2, ""}};
                m.removed = {{1, "600001"}};
            },
            "u16:2 01 06 '600000' 02 00 u16:1 01 06 '600001'"),
        make_case<CRegisterSymbolRequest>(
            "registration with both lists empty", +[](CRegisterSymbolRequest&) {}, "0000 0000"),
        make_case<CNMSClientLogonRequest>(
            "login-server request",
            +[](CNMSClientLogonRequest& m) {
                m.user_id = "u1";
                m.product_id = "7";
                m.client_version = "1.0";
            },
            "02 'u1' 01 '7' 03 '1.0'"),
        make_case<CNMSClientLogonResponse>(
            "login-server acceptance",
            +[](CNMSClientLogonResponse& m) {
                // The address has 10 characters, so its length byte is 0a.
                m.server_address = "1.2.3.4:80";
                m.second_text = "x";
                m.highest_version = "2.0";
            },
            "u32:0 0a '1.2.3.4:80' 01 'x' 03 '2.0'"),
        make_case<CNMSClientLogonResponse>(
            "login-server refusal",
            +[](CNMSClientLogonResponse& m) {
                // The refusal replaces both server texts by the one error text, so a reader has to
                // look at the result before it knows how many texts come next.
                m.result = 5;
                m.error_text = "no";
                m.highest_version = "2.0";
            },
            "u32:5 02 'no' 03 '2.0'"),
        make_case<CClientOperationLog>(
            "operation log without data",
            +[](CClientOperationLog& m) {
                m.first_text = "a";
                m.second_text = "b";
                // The code sits between the second and third text as a 16-bit number, low byte
                // first: 0102 becomes 02 01. With no data set, the body ends at the length u32:0.
                m.code = 0x0102;
                m.third_text = "c";
            },
            "01 'a' 01 'b' 0201 01 'c' u32:0"),
        make_case<CClientOperationLog>(
            "operation log whose data do not pack smaller",
            +[](CClientOperationLog& m) {
                m.data = kOneByte;
                // One byte cannot shrink by packing, so it travels plain: length u32:1, then u32:0
                // in place of a packed length, then the byte itself.
                m.data_length = 1;
            },
            "00 00 0000 00 u32:1 u32:0 'Z'"),
        make_case<CMemoryBroadcast>(
            "memory broadcast", +[](CMemoryBroadcast& m) { m.record = quote_set(1234, 5); },
            "01 u16:2 u16:125 04 u16:3 04 u32:1234 u32:5"),
        make_case<CSignalBroadcast>(
            "signal broadcast", +[](CSignalBroadcast& m) { m.record = price_set(99); },
            "01 u16:1 u16:125 04 u32:99"),
        make_case<CMemoryRequest>(
            "memory request",
            +[](CMemoryRequest& m) {
                m.symbols = {{1, "600000"}};
            },
            "u16:1 01 06 '600000'"),
        make_case<CMemoryResponse>(
            "memory response without entries", +[](CMemoryResponse&) {}, "01"),
        make_case<CMemoryResponse>(
            "memory response declares each layout once",
            +[](CMemoryResponse& m) {
                // Entries one and three share a layout and the second has its own. The writer puts
                // an 'I' block with index, field count and field table before the first use of a
                // layout, and each 'D' block names its index. The third entry therefore has only
                // 'D' with index 0, and no second declaration of that layout.
                m.entries = {{1, "600000", quote_set(1234, 5)},
                             {2, "000001", price_set(99)},
                             {1, "600001", quote_set(1, 2)}};
            },
            "01 'I' u16:0 u16:2 u16:125 04 u16:3 04 'D' u16:0 01 06 '600000' u32:1234 u32:5"
            " 'I' u16:1 u16:1 u16:125 04 'D' u16:1 02 06 '000001' u32:99"
            " 'D' u16:0 01 06 '600001' u32:1 u32:2"),
        make_case<CMultiMemoryRequest>(
            "multi-memory request",
            +[](CMultiMemoryRequest& m) {
                m.symbols = {{1, "600000"}};
                // Items go out as bare 16-bit numbers in the order given, without the length byte
                // that a field table has.
                m.items = {125, 3};
                m.update_memory = true;
            },
            "u16:1 01 06 '600000' u16:2 u16:125 u16:3 01"),
        make_case<CMultiMemoryResponse>(
            "multi-memory response",
            +[](CMultiMemoryResponse& m) {
                m.symbols = {{1, "600000"}};
                // The set starts with its 32-bit record count and then the 16-bit field count. The
                // closing 00 is update_memory, which this case leaves false.
                m.records = quote_set(1234, 5);
            },
            "u16:1 01 06 '600000' u32:1 u16:2 u16:125 04 u16:3 04 u32:1234 u32:5 00"),
        make_case<CSignalRequest>(
            "signal request", +[](CSignalRequest& m) { m.signal_date = 20240105; }, "u32:20240105"),
        make_case<CSignalResponse>(
            "signal response",
            +[](CSignalResponse& m) {
                m.signal_date = 20240105;
                // Here the 16-bit field count comes before the 32-bit record count, the reverse of
                // the multi-memory response. Two fields and two records would hide a swap by
                // value, but the different widths still show it in the bytes.
                m.records = testsets::make({{125, 4}, {3, 4}}, {"u32:1 u32:2", "u32:3 u32:4"});
            },
            "u32:20240105 u16:2 u32:2 u16:125 04 u16:3 04 u32:1 u32:2 u32:3 u32:4"),
        make_case<CSignalResponse>(
            "signal response without records keeps the layout",
            +[](CSignalResponse& m) {
                // The field table goes out although the record count is 0, so the layout survives
                // the round trip for expect_same to compare.
                m.records = testsets::make({{125, 4}}, {});
            },
            "u32:0 u16:1 u32:0 u16:125 04"),
        make_case<CTradeSignalBroadcast>(
            "trade-signal broadcast",
            +[](CTradeSignalBroadcast& m) {
                m.records = {trade_signal()};
                // Must repeat service and symbol of the record above; the golden holds them once,
                // inside the 34-byte record.
                m.symbols = {{1, "600000"}};
            },
            "01 u16:1 01 '600000' 00 02 00 u32:20240105 00000000 00002841 u32:0 "
            "00000000 00000000"),
        make_case<CTradeSignalResponse>(
            "trade-signal response", +[](CTradeSignalResponse&) {}, "01 u16:0"),
        make_case<CTradeSignalRequest>(
            "trade-signal request has no body", +[](CTradeSignalRequest&) {}, ""),
        make_case<CRankDataBroadcast>(
            "rank broadcast",
            +[](CRankDataBroadcast& m) {
                m.records = {rank_row()};
                // Names the symbol that rank_row() puts into its row, since the parsed list is
                // built from the row.
                m.symbols = {{2, "000001"}};
            },
            "01 u16:1 02 '000001' 000000000000000000"),
        make_case<CRankDataResponse>(
            "rank response",
            +[](CRankDataResponse& m) {
                m.records = {rank_row(), rank_row()};
                // Equal rows are not merged: two rows give two equal symbols.
                m.symbols = {{2, "000001"}, {2, "000001"}};
            },
            "01 u16:2 02 '000001' 000000000000000000 02 '000001' 000000000000000000"),
        make_case<CRankDataRequest>(
            "rank request has no body", +[](CRankDataRequest&) {}, ""),
        make_case<CTickFileRequest>(
            "tick request",
            +[](CTickFileRequest& m) {
                // from_time is left unset and shows as the u32:0 between the wanted count 100 and
                // the client's first time. The leading 00 is the version byte.
                m.trade_date = 20240105;
                m.wanted_count = 100;
                m.client_first = 93000;
                m.client_last = 150000;
                m.client_count = 10;
            },
            "00 u32:20240105 u32:100 u32:0 u32:93000 u32:150000 u32:10"),
        make_case<CTickFileResponse>(
            "tick response with an empty B1",
            +[](CTickFileResponse& m) {
                m.trade_date = 20240105;
                m.clean = true;
                m.server_first = 93000;
                m.server_last = 150000;
                m.server_count = 2;
                // Only B2 is filled. The untouched B1 still takes its place as u32:0 u16:0 u16:0:
                // no records, no fields and then a 16-bit record length, which is written when
                // there is no field table.
                m.b2 = tick_set();
            },
            "00 u32:20240105 01 u32:93000 u32:150000 u32:2 u32:0 u16:0 u16:0"
            " u32:1 u16:2 u16:143 04 u16:125 04 u32:93000 u32:1234"),
        make_case<CHistoryRequest>(
            "history request for days has no multiplier",
            +[](CHistoryRequest& m) {
                // With 'D' the 32-bit wanted count follows the type at once; it is unset here and
                // gives the first u32:0.
                m.history_type = 'D';
                m.from_date = 20240101;
                m.client_first = 20230101;
                m.client_last = 20231231;
                m.client_count = 250;
            },
            "00 'D' u32:0 u32:20240101 u32:20230101 u32:20231231 u32:250"),
        make_case<CHistoryRequest>(
            "history request for 'U' carries the multiplier",
            +[](CHistoryRequest& m) {
                m.history_type = 'U';
                // Adds the two bytes u16:3 between the type and the wanted count, so each later
                // field moves by two.
                m.multiplier = 3;
                m.wanted_count = 80;
            },
            "00 'U' u16:3 u32:80 u32:0 u32:0 u32:0 u32:0"),
        make_case<CHistoryResponse>(
            "history response for days: clean flag after the type",
            +[](CHistoryResponse& m) {
                m.history_type = 'D';
                m.clean = true;
                m.server_first = 20230101;
                m.server_last = 20240105;
                m.server_count = 1;
                m.b2 = price_set(1234);
                // Goes out last, after B2, and is separate from server_last although both hold the
                // same date here.
                m.b21_date = 20240105;
            },
            "00 'D' 01 u32:20230101 u32:20240105 u32:1 u32:0 u16:0 u16:0"
            " u32:1 u16:1 u16:125 04 u32:1234 u32:20240105"),
        make_case<CHistoryResponse>(
            "history response for 'U': multiplier, 'U' flag, clean flag",
            +[](CHistoryResponse& m) {
                m.history_type = 'U';
                m.multiplier = 3;
                // Set while clean stays false, so that the golden's 01 00 tells the order of the
                // two flags; with equal values a swap would go unnoticed.
                m.u_flag = true;
            },
            "00 'U' u16:3 01 00 u32:0 u32:0 u32:0 u32:0 u16:0 u16:0 u32:0 u16:0 u16:0 u32:0"),
        make_case<CHistoryResponse>(
            "history response for 'V': multiplier, clean flag",
            +[](CHistoryResponse& m) {
                m.history_type = 'V';
                m.multiplier = 5;
                // Type 'V' has the multiplier but no 'U' flag, so the single 01 after u16:5 is the
                // clean flag.
                m.clean = true;
            },
            "00 'V' u16:5 01 u32:0 u32:0 u32:0 u32:0 u16:0 u16:0 u32:0 u16:0 u16:0 u32:0"),
        make_case<CMinFileRequest>(
            "minute request",
            +[](CMinFileRequest& m) {
                // Unlike the tick and history messages, the minute messages start with the date
                // and have no version byte.
                m.date = 20240105;
                m.begin_time = 93000;
                m.end_time = 113000;
            },
            "u32:20240105 u32:93000 u32:113000"),
        make_case<CMinFileResponse>(
            "minute response",
            +[](CMinFileResponse& m) {
                m.date = 20240105;
                m.begin_time = 93000;
                m.end_time = 113000;
                // The set follows the two times directly, record count first: u32:1, then two
                // fields with their table and one 8-byte record.
                m.records = tick_set();
            },
            "u32:20240105 u32:93000 u32:113000 u32:1 u16:2 u16:143 04 u16:125 04 u32:93000 "
            "u32:1234"),
        make_case<CTmkFileRequest>(
            "TMK request",
            +[](CTmkFileRequest& m) {
                m.date = 20240105;
                m.client_count = 12;
            },
            "u32:20240105 u32:12"),
        make_case<CTmkFileResponse>(
            "TMK response",
            +[](CTmkFileResponse& m) {
                m.date = 20240105;
                // The smallest filled set: one record, one field, and 4 bytes of data.
                m.records = price_set(7);
            },
            "u32:20240105 u32:1 u16:1 u16:125 04 u32:7"),
        make_case<CMarketStatusRequest>(
            "market-status request as this client sends it", +[](CMarketStatusRequest&) {}, "0000"),
        make_case<CMarketStatusRequest>(
            "market-status request with names",
            +[](CMarketStatusRequest& m) {
                // Names are texts with a length byte behind a 16-bit count; without names only the
                // count 0000 remains.
                m.markets = {"SH", "SZ"};
            },
            "u16:2 02 'SH' 02 'SZ'"),
        make_case<CMarketStatusResponse>(
            "market-status response: no second date on the wire",
            +[](CMarketStatusResponse& m) {
                // The second status stays as constructed and goes out as an empty text, two zero
                // numbers and a zero state, which shows that no entry is skipped for being empty.
                m.statuses.resize(2);
                m.statuses[0].status_text = "open";
                m.statuses[0].market_date = 20240105;
                m.statuses[0].time = 93000;
                // The state is a single byte and ends the entry, so the next status begins
                // immediately after the 02.
                m.statuses[0].state = 2;
            },
            "u16:2 04 'open' u32:20240105 u32:93000 02 00 u32:0 u32:0 00"),
        make_case<CMarketStatusResponse>(
            "market-status response without statuses", +[](CMarketStatusResponse&) {}, "0000"),
        make_case<CMarketStatusBroadcast>(
            "market-status broadcast",
            +[](CMarketStatusBroadcast& m) {
                CMarketStatus s;
                s.status_text = "open";
                s.market_date = 20240105;
                s.time = 93000;
                s.state = 2;
                // Differs from market_date so that the two dates cannot be mistaken for each
                // other; it comes last, behind the state byte.
                s.second_date = 20240104;
                m.SetMarketStatus(s);
            },
            "04 'open' u32:20240105 u32:93000 02 u32:20240104"),
    };
}

TEST(MessageBodies, CombineGivesTheGoldenBytesAndParsesBackToTheOriginal) {
    // The table is a temporary that lives until the loop ends, so the references to its cases stay
    // valid.
    for (const Case& c : cases()) {
        bodycases::check(c);
    }
}

TEST(MessageBodies, DefaultConstructorsSetTheFunctionNumberAndNothingElse) {
    struct Expect {
        // Held through the base class so that one list can take all the message types.
        std::unique_ptr<CSPacket> packet;
        uint16_t funcid;
    };
    // Filled by push_back because the entries own their packet and can only be moved; an
    // initializer list would have to copy them.
    std::vector<Expect> all;
    // Where a request has a response in this list, the response number is the request number plus
    // one, as in 0x140 and 0x141. A new pair can be checked against that.
    all.push_back({std::make_unique<CLogonRequest>(), 0x140});
    all.push_back({std::make_unique<CLogonResponse>(), 0x141});
    all.push_back({std::make_unique<CAliveRequest>(), 0x144});
    all.push_back({std::make_unique<CAliveResponse>(), 0x145});
    all.push_back({std::make_unique<CRegisterSymbolRequest>(), 0x146});
    all.push_back({std::make_unique<CNMSClientLogonRequest>(), 0x150});
    all.push_back({std::make_unique<CNMSClientLogonResponse>(), 0x151});
    all.push_back({std::make_unique<CClientOperationLog>(), 0x1FE});
    all.push_back({std::make_unique<CMemoryBroadcast>(), 0x2000});
    all.push_back({std::make_unique<CSignalBroadcast>(), 0x200A});
    all.push_back({std::make_unique<CTradeSignalBroadcast>(), 0x200B});
    all.push_back({std::make_unique<CRankDataBroadcast>(), 0x200C});
    all.push_back({std::make_unique<CMemoryRequest>(), 0x2040});
    all.push_back({std::make_unique<CMemoryResponse>(), 0x2041});
    all.push_back({std::make_unique<CMultiMemoryRequest>(), 0x2042});
    all.push_back({std::make_unique<CMultiMemoryResponse>(), 0x2043});
    all.push_back({std::make_unique<CTickFileRequest>(), 0x2044});
    all.push_back({std::make_unique<CTickFileResponse>(), 0x2045});
    all.push_back({std::make_unique<CHistoryRequest>(), 0x2048});
    all.push_back({std::make_unique<CHistoryResponse>(), 0x2049});
    all.push_back({std::make_unique<CMinFileRequest>(), 0x204A});
    all.push_back({std::make_unique<CMinFileResponse>(), 0x204B});
    all.push_back({std::make_unique<CTmkFileRequest>(), 0x204C});
    all.push_back({std::make_unique<CTmkFileResponse>(), 0x204D});
    all.push_back({std::make_unique<CSignalRequest>(), 0x204E});
    all.push_back({std::make_unique<CSignalResponse>(), 0x204F});
    all.push_back({std::make_unique<CTradeSignalRequest>(), 0x2050});
    all.push_back({std::make_unique<CTradeSignalResponse>(), 0x2051});
    all.push_back({std::make_unique<CRankDataRequest>(), 0x2052});
    all.push_back({std::make_unique<CRankDataResponse>(), 0x2053});
    all.push_back({std::make_unique<CMarketStatusBroadcast>(), 0x2F08});
    all.push_back({std::make_unique<CMarketStatusRequest>(), 0x2F40});
    all.push_back({std::make_unique<CMarketStatusResponse>(), 0x2F41});
    for (const Expect& e : all) {
        EXPECT_EQ(e.packet->GetFunctionNo(), e.funcid);
        // The function number in hex names the class at fault, since the loop itself does not know
        // the type.
        EXPECT_EQ(e.packet->GetTxSeq(), 0u) << std::hex << e.funcid;
        EXPECT_EQ(e.packet->GetSymbolInfo(), CSymbolInfo()) << std::hex << e.funcid;
    }
    // The one default that is not zero or empty in this test; the 'D' request case above relies on
    // it, because its body carries no multiplier.
    EXPECT_EQ(CHistoryRequest().multiplier, 1) << "a new history request asks for one unit per bar";
}

}  // namespace
