// The tick and price-volume views in a frame against the real feed: an install root with the
// shipped Sys configuration and one market (0x1A) whose ticks carry time, price, volume,
// direction and item 480; the settings loaded by the settings manager; the market-data module
// logged on to the quote-server peer on loopback; a one-cell layout whose manager makes the view.
// The peer answers the views' tick and memory requests from tables; the test pumps the data
// events to the views as the main frame's timer does.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/item_rw.h"
#include "base/market_status.h"
#include "base/record_info.h"
#include "clientdata/session/qv_session.h"
#include "feed/dm_api.h"
#include "feed/dm_memory_api.h"
#include "feed/nm_api.h"
#include "feed/session/messages/file_messages.h"
#include "feed/session/messages/quote_messages.h"
#include "feed/session/messages/session_messages.h"
#include "include/qv_param.h"
#include "pane/tests/support/layout_harness.h"
#include "platform/sys/dynlib.h"
#include "platform/ui/headless_driver.h"
#include "tests/peers/quote_sim.h"
#include "tests/support/install_tree.h"
#include "tests/support/logged_on_feed.h"
#include "util/message_records.h"
#include "util/settings_functions.h"
#include "util/view_messages.h"
#include "views/tape/price_volume_view.h"
#include "views/tape/tick_view.h"
#include "tests/support/checkout_paths.h"

namespace tapetest {

constexpr uint8_t kMarket = 0x1A;

inline qvtest::MarketFiles TapeMarket() {
    qvtest::MarketFiles m = qvtest::TwoPeriodMarket(kMarket);
    m.config =
        "[CONFIG]\nSHORT_NAME=Tape\nEX_NAME=Tape Exchange\n"
        "[TIME]\nPREOPEN_TIME=09:15\nOPEN_TIME=09:30\nCLOSE_TIME=15:00\nCLOSEMARKET_TIME=15:05\n"
        "SECTION_1=09:30-11:30\nSECTION_2=13:00-15:00\n"
        "[ITEMNO]\n"
        "ACTIVEMEMORY=125,126,129,130,131,401,420,410,101,102,143,144\n"
        "ACTIVEMEMORY_MI=505,126,129,130,131,401,420,143,144\n"
        "STATICMEMORY=127,1018,2020\nSTATICMEMORY_MI=127,1018,2020\n"
        "MIN=143,125\nMIN_MI=143,505\nHIS_DAILY=144,125\nHIS_DAILY_MI=144,505\n"
        "HIS_MDAY=144,125\nHIS_MDAY_MI=144,505\nHIS_1M=144,143,125\nHIS_1M_MI=144,143,505\n"
        "TICK=143,125,410,179,480\nTICK_MI=143,505,410,179,480\n";
    m.sections = {{1, "A股", 2}, {9, "指数", 3}};
    m.symbols = {{"000001", "综合指数", 9, 1}, {"600001", "股票一", 1, 0}, {"600002", "股票二", 1, 0}};
    return m;
}

const CSymbolInfo kStock(kMarket, "600001");
const CSymbolInfo kIndex(kMarket, "000001");

// Pixels of the colour in the rectangle of what the view drew.
inline int InkedPixels(CDC* dc, const RECT& r, COLORREF colour) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            n += dc->GetPixel(x, y) == colour ? 1 : 0;
    return n;
}

// One tick as the table lists it: HHMMSS, price, volume, direction (1 buy, 2 sell).
struct Tick {
    uint32_t time;
    double price;
    double volume;
    uint8_t direction;
};

// The i-th tick of a generated day: 09:30:00 plus i seconds, 10.00 plus i cents, i + 1 lots of
// 100 shares, buys, sells and unmarked ticks taking turns.
inline Tick DayTick(unsigned i) {
    const unsigned s = 9 * 3600 + 30 * 60 + i;
    return {s / 3600 * 10000 + s / 60 % 60 * 100 + s % 60, 10.0 + i / 100.0, 100.0 * (i + 1), uint8_t(i % 3)};
}
inline std::vector<Tick> DayTicks(unsigned n) {
    std::vector<Tick> out;
    for (unsigned i = 0; i < n; ++i)
        out.push_back(DayTick(i));
    return out;
}

template <class T>
void WriteField(qvb::recordset& set, int index, const qvb::fieldinfo* field, const T& value) {
    CItemWriter(const_cast<uint8_t*>(set.get_record(index)) + field->offset, field->type, field->length, 2).Write(value);
}

// A one-record quote of the items in order, as a real-time record from the peer.
inline qvb::recordset QuoteRecord(const std::vector<std::pair<uint16_t, double>>& values) {
    std::vector<uint16_t> items;
    for (const auto& [item, value] : values)
        items.push_back(item);
    const CRecordInfo layout(items);
    qvb::recordset set = layout.CreateRecordSet(1);
    set.set_reccount(1);
    set.set_record_blank(0);
    for (const auto& [item, value] : values) {
        if (item == 143)
            WriteField(set, 0, set.get_fieldinfobyitem(item), qvb::xtime(static_cast<uint32_t>(value)));
        else
            WriteField(set, 0, set.get_fieldinfobyitem(item), value);
    }
    return set;
}

// The ticks in the market's TICK layout, the price item as the symbol's kind has it.
inline qvb::recordset TickRecords(const std::vector<Tick>& ticks, bool index = false) {
    const CRecordInfo layout(std::vector<uint16_t>{143, uint16_t(index ? 505 : 125), 410, 179, 480});
    qvb::recordset set = layout.CreateRecordSet(static_cast<unsigned>(ticks.size()));
    set.set_reccount(static_cast<unsigned>(ticks.size()));
    for (size_t i = 0; i < ticks.size(); ++i) {
        const int r = static_cast<int>(i);
        const Tick& t = ticks[i];
        set.set_record_blank(r);
        WriteField(set, r, set.get_fieldinfobyitem(143), qvb::xtime(t.time));
        WriteField(set, r, set.get_fieldinfo(1), t.price);
        WriteField(set, r, set.get_fieldinfobyitem(410), static_cast<float>(t.volume));
        WriteField(set, r, set.get_fieldinfobyitem(179), t.direction);
        WriteField(set, r, set.get_fieldinfobyitem(480), static_cast<float>(t.price * t.volume));
    }
    return set;
}

template <class Message>
std::string Body(Message& message) {
    qvb::bbdata_t payload;
    message.vCombine(payload);
    return std::string(reinterpret_cast<const char*>(payload.get_ptr()), payload.get_len());
}

// The harness frame, also noting the layouts the views ask for.
class CTapeFrame : public layouttest::CLayoutTestFrame {
public:
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == QVRWM_CHANGE_LAYOUT) {
            std::unique_ptr<tagQVMessageStr> record = TakeOwned<tagQVMessageStr>(lparam);
            for (int i = 0; record && i < record->params.GetCount(); ++i)
                if (const CQVParam* p = record->params.GetParam(i); p && p->GetType() == QVPT_LAYOUT)
                    layouts.push_back(static_cast<const TQVParam<std::string, 7>*>(p)->m_value);
            return 0;
        }
        return CLayoutTestFrame::WindowProc(message, wparam, lparam);
    }
    std::vector<std::string> layouts;
};

class TapePeer : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy(qvtest::DistSysDir(), tree_.path("Sys"),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        std::string services;
        for (const qvtest::MarketFiles& market : Markets()) {
            tree_.write_market(market);
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X", market.service);
            services += (services.empty() ? "" : " ") + std::string(hex);
        }
        for (const char* lib : {"libQVPrefs.so", "libQVTape.so"})
            std::filesystem::create_symlink(qvtest::BinDir() + "/" + lib, tree_.path(std::string("Bin/") + lib));
        qvtest::LogOnToPeer(tree_, sim_, driver_, services);
        if (HasFatalFailure())
            return;
        CMarketStatus status;
        ASSERT_TRUE(DM_bGetMarketStatus(kMarket, "", status));
        today_ = status.market_date;
        man_.Add("CQVTickView", [] { return static_cast<CQVBaseView*>(new CQVTickView); });
        man_.Add("CQVTickView.TradeView", [] { return static_cast<CQVBaseView*>(new CQVTickView); });
        man_.Add("CQVPriceVolumeView", [] { return static_cast<CQVBaseView*>(new CQVPriceVolumeView); });
    }

    void TearDown() override {
        if (frame_ && IsWindow(frame_->m_hWnd))
            frame_->DestroyWindow();
        driver_.RunUntilIdle();
        frame_.reset();
        qvtest::LogOffFromPeer(sim_);
    }

    // The markets the module logs on to; the views' symbols are of the first.
    virtual std::vector<qvtest::MarketFiles> Markets() const { return {TapeMarket()}; }

    bool PumpUntil(const std::function<bool()>& done) { return qvtest::PumpFeedUntil(driver_, done); }
    void Pump() { qvtest::PumpFeed(driver_); }

    // A one-cell layout of w x h pixels holding the view made under the class name.
    template <class View>
    View& Open(const std::string& className, int w, int h) {
        qvtest::WriteOneCellScheme(tree_, "tape", className, w, h);
        frame_ = std::make_unique<CTapeFrame>();
        EXPECT_TRUE(frame_->CreateWithLayout(man_, w, h));
        driver_.RunUntilIdle();
        EXPECT_TRUE(frame_->Layout()->LoadScheme("tape"));
        driver_.RunUntilIdle();
        std::vector<CView*> views;
        frame_->Layout()->GetCurrentSchemeViews(views);
        View* found = nullptr;
        for (CView* v : views)
            if (auto* view = dynamic_cast<View*>(v))
                found = view;
        EXPECT_NE(found, nullptr) << className;
        return *found;
    }

    size_t TickRequestCount(const CSymbolInfo& symbol) {
        size_t n = 0;
        for (const qvtest::QuoteSimRequest& r : sim_.Requests())
            n += r.function_no == CTickFileRequest::FUNCID && r.symbol == symbol.symbol_id ? 1 : 0;
        return n;
    }
    // True once the peer was asked for the symbol's ticks of the date.
    bool TickRequested(const CSymbolInfo& symbol, const qvb::xdate& date) {
        for (const qvtest::QuoteSimRequest& r : sim_.Requests()) {
            CTickFileRequest request;
            if (r.function_no == CTickFileRequest::FUNCID && r.symbol == symbol.symbol_id &&
                request.bParse(r.payload.data(), static_cast<unsigned>(r.payload.size())) &&
                request.trade_date == date)
                return true;
        }
        return false;
    }
    // Once asked, the peer answers the symbol's day (today unless given) with the ticks; a clean
    // answer replaces the ticks the client holds.
    void AnswerTicks(const CSymbolInfo& symbol, const std::vector<Tick>& ticks, qvb::xdate date = qvb::xdate(),
                     bool clean = false) {
        if (date.get_date() == 0)
            date = today_;
        ASSERT_TRUE(PumpUntil([&] { return TickRequested(symbol, date); })) << "tick request";
        const bool index = DM_bSymbolIsIndex(symbol.service_id, symbol.symbol_id);
        CTickFileResponse response(0, symbol);
        response.trade_date = date;
        response.clean = clean;
        response.server_count = static_cast<uint32_t>(ticks.size());
        if (!ticks.empty()) {
            response.server_first = qvb::xtime(ticks.front().time);
            response.server_last = qvb::xtime(ticks.back().time);
        }
        response.b1 = TickRecords({}, index);
        response.b2 = TickRecords(ticks, index);
        ASSERT_TRUE(sim_.Send(CTickFileResponse::FUNCID, symbol.service_id, symbol.symbol_id, Body(response)));
    }
    // The peer answers the symbol's memory with the quote.
    void AnswerQuote(const CSymbolInfo& symbol, const std::vector<std::pair<uint16_t, double>>& quote) {
        CMemoryResponse response;
        response.entries.push_back({symbol.service_id, symbol.symbol_id, QuoteRecord(quote)});
        ASSERT_TRUE(sim_.Send(CMemoryResponse::FUNCID, 0, "^MULTI", Body(response)));
    }
    void AnswerReference(const CSymbolInfo& symbol, double reference) {
        AnswerQuote(symbol, {{125, reference}, {129, reference}});
    }
    // A new-day market status for the market.
    bool SendStatus(uint32_t date, uint8_t state) {
        CMarketStatusBroadcast message(0, CSymbolInfo(kMarket, "^MKTSTAT"));
        CMarketStatus status;
        status.status_text = state ? "Trading" : "Closed";
        status.market_date = qvb::xdate(date);
        status.time = qvb::xtime(100000);
        status.state = state;
        message.SetMarketStatus(status);
        return sim_.Send(CMarketStatusBroadcast::FUNCID, kMarket, "^MKTSTAT", Body(message));
    }

    std::string SavePng(const std::string& name) { return qvp::HeadlessDriver::SavePng(frame_->m_hWnd, name); }

    qvtest::InstallTree tree_;
    qvtest::QuoteSim sim_;
    qvp::HeadlessDriver driver_;
    layouttest::CTableViewMan man_;
    std::unique_ptr<CTapeFrame> frame_;
    qvb::xdate today_;
};

}  // namespace tapetest
