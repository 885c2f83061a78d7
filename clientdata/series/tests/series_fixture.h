// Price-series test helpers: a series that lets a test place its symbol, decimals and ex-rights
// records directly, bars from readable tables, and one-record real-time sets.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/event_queue.h"
#include "base/item_rw.h"
#include "base/record_info.h"
#include "base/recordset.h"
#include "clientdata/series/ta_symbol_data.h"
#include "feed/dm_api.h"
#include "tests/support/install_tree.h"

namespace seriestest {

// A series whose protected state a test sets up without the market-data module.
class SeriesProbe : public CTASymbolData {
public:
    // The symbol without registering it, so that no real-time record is read back.
    void adopt(const CSymbolInfo& symbol) { m_SymbolInfo = symbol; }
    void set_digits(int digits) { m_iDotNum = digits; }
    void set_unit(int unit) { m_iBaseUnit = unit; }
    void set_his_xdr(std::vector<XdrData> records) { m_vecHisXdrData = std::move(records); }
    void set_total(unsigned total) { m_uTotalCount = total; }
    void set_signals(std::vector<_tag_TradeSignal> signals) { m_vecTradeSignal = std::move(signals); }
    void parse(const qvb::recordset& records) { _ParseRecordSet(records); }
    bool same_group(history_t type, uint32_t a, uint32_t b) const {
        return _IsSameDateGroup(type, qvb::xdate(a), qvb::xdate(b));
    }
    static unsigned tmk_skip(unsigned char service, uint32_t date, int minutes, unsigned records) {
        return _TmkSkipCount(service, qvb::xdate(date), minutes, records);
    }
    static void price_forward(TABaseData& bar, const std::vector<XdrData>& records) {
        _Xdr_PriceForward(bar, records);
    }
};

struct BarRow {
    uint32_t date;
    float open, high, low, close, volume, amount;
    uint32_t time = 0;
    uint32_t date2 = 0;
};

inline TABaseData Bar(const BarRow& r) {
    TABaseData b;
    b.date = qvb::xdate(r.date);
    b.time = qvb::xtime(r.time);
    b.date2 = qvb::xdate(r.date2);
    b.open = r.open;
    b.high = r.high;
    b.low = r.low;
    b.close = r.close;
    b.volume = r.volume;
    b.amount = r.amount;
    return b;
}

inline std::vector<TABaseData> Bars(const std::vector<BarRow>& rows) {
    std::vector<TABaseData> out;
    for (const BarRow& r : rows) {
        out.push_back(Bar(r));
    }
    return out;
}

// One item and its value (prices in units; text items take `text`).
struct ItemValue {
    uint16_t item;
    double value;
    std::string text = "";
};

// A record set of n records of the items in order, every record holding the values, prices
// scaled by digits.
inline qvb::recordset Records(const std::vector<ItemValue>& values, uint8_t digits, unsigned n = 1) {
    std::vector<uint16_t> items;
    for (const ItemValue& v : values) {
        items.push_back(v.item);
    }
    const CRecordInfo layout(items);
    qvb::recordset set = layout.CreateRecordSet(n);
    set.set_reccount(n);
    for (unsigned r = 0; r < n; ++r) {
        set.set_record_blank(static_cast<int>(r));
        for (const ItemValue& v : values) {
            CItemInfo info{};
            layout.GetItemInfoByItemno(v.item, info);
            CItemWriter writer(const_cast<uint8_t*>(set.get_record(static_cast<int>(r))) + info.offset, info.type,
                               info.length, digits);
            if (info.type == IDT_XTIME) {
                writer.Write(qvb::xtime(static_cast<uint32_t>(v.value)));
            } else if (info.type == IDT_XDATE) {
                writer.Write(qvb::xdate(static_cast<uint32_t>(v.value)));
            } else if (info.type == IDT_TEXT) {
                writer.Write(v.text);
            } else {
                writer.Write(v.value);
            }
        }
    }
    return set;
}

inline std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += std::string("\\x") + digits[c >> 4] + digits[c & 15];
        }
    }
    return out;
}

// The market-data module, offline, on markets 1A (with a fund section of three decimals) and 1B.
class SeriesModule : public ::testing::Test {
protected:
    void SetUp() override {
        qvtest::MarketFiles a = qvtest::TwoPeriodMarket(0x1A);
        a.sections.push_back({8, "Funds", 3});
        a.symbols.push_back({"500001", "Fund", 8, 0});
        tree_.write_market(a);
        tree_.write_market(qvtest::TwoPeriodMarket(0x1B));
        tree_.write(tree_.sys("QVDM.INI"), "[CONFIG]\nSERVICE=1A,1B\n[LOG]\nLOGLEVEL=5\n");
        QvInitEventQueue();
        ASSERT_TRUE(DM_bInitialize());
    }
    void TearDown() override { DM_bUninitialize(); }

public:
    static int count(const CSymbolInfo& s) { return DM_iGetSymbolRegisterCount(s.service_id, s.symbol_id); }

    qvtest::InstallTree tree_;
};

}  // namespace seriestest
