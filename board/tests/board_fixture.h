// The quote board in a frame against the real feed: an install root with the shipped Sys
// configuration and two small markets (0x1A, 0x1B), the settings loaded by the settings manager,
// the market-data module logged on to the quote-server peer on loopback, and a layout frame whose
// manager makes "CQVBoard" through the plug-in's export, as the main program does. The test pumps
// the data events to the views as the main frame's timer does.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/des.h"
#include "board/qv_board.h"
#include "base/item_rw.h"
#include "base/record_info.h"
#include "clientdata/session/qv_session.h"
#include "feed/dm_api.h"
#include "feed/nm_api.h"
#include "feed/session/messages/quote_messages.h"
#include "feed/session/messages/session_messages.h"
#include "include/qv_param.h"
#include "include/qv_section_info.h"
#include "pane/base_view.h"
#include "pane/tests/support/layout_harness.h"
#include "platform/sys/dynlib.h"
#include "platform/sys/sync.h"
#include "platform/sys/tick.h"
#include "platform/ui/headless_driver.h"
#include "prefs/prefs.h"
#include "tests/peers/quote_sim.h"
#include "tests/support/install_tree.h"
#include "util/message_records.h"
#include "util/settings_functions.h"
#include "util/view_messages.h"

namespace boardtest {

// Prices of the test markets have two decimals; the items are those the shipped lists show.
inline qvtest::MarketFiles BoardMarket(uint8_t service, int stocks) {
    qvtest::MarketFiles m = qvtest::TwoPeriodMarket(service);
    m.config =
        "[CONFIG]\nSHORT_NAME=Board\nEX_NAME=Board Exchange\n"
        "[TIME]\nPREOPEN_TIME=09:15\nOPEN_TIME=09:30\nCLOSE_TIME=15:00\nCLOSEMARKET_TIME=15:05\n"
        "SECTION_1=09:30-11:30\nSECTION_2=13:00-15:00\n"
        "[ITEMNO]\n"
        "ACTIVEMEMORY=125,126,129,130,131,401,420,410,182,101,102,143,144\n"
        "ACTIVEMEMORY_MI=505,126,129,130,131,401,420,143,144\n"
        "STATICMEMORY=127,1018,2020\nSTATICMEMORY_MI=127,1018,2020\n"
        "MIN=143,125\nMIN_MI=143,505\nHIS_DAILY=144,125\nHIS_DAILY_MI=144,505\n"
        "HIS_MDAY=144,125\nHIS_MDAY_MI=144,505\nHIS_1M=144,143,125\nHIS_1M_MI=144,143,505\n"
        "TICK=143,125\nTICK_MI=143,505\n";
    m.sections = {{1, "A股", 2}, {9, "指数", 3}};
    m.symbols.clear();
    for (const auto& [id, name] : std::vector<std::pair<std::string, std::string>>{
             {"000001", "综合指数"}, {"000002", "A股指数"}, {"000003", "B股指数"}, {"000010", "180指数"},
             {"000016", "50指数"}})
        m.symbols.push_back({id, name, 9, 1});
    for (int i = 0; i < stocks; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "6%05d", i + 1);
        m.symbols.push_back({id, "股票" + std::to_string(i + 1), 1, 0});
    }
    return m;
}

inline CSymbolInfo Stock(int n, uint8_t service = 0x1A) {
    char id[16];
    std::snprintf(id, sizeof id, "6%05d", n);
    return CSymbolInfo(service, id);
}

// One quote: item and value as shown (prices in units).
using Quote = std::vector<std::pair<uint16_t, double>>;

// A one-record set of the items in order, prices scaled by two digits.
inline qvb::recordset QuoteRecord(const Quote& values) {
    std::vector<uint16_t> items;
    for (const auto& [item, value] : values)
        items.push_back(item);
    const CRecordInfo layout(items);
    qvb::recordset set = layout.CreateRecordSet(1);
    set.set_reccount(1);
    set.set_record_blank(0);
    for (const auto& [item, value] : values) {
        CItemInfo info{};
        layout.GetItemInfoByItemno(item, info);
        CItemWriter writer(const_cast<uint8_t*>(set.get_record(0)) + info.offset, info.type, info.length, 2);
        writer.Write(value);
    }
    return set;
}

template <class Message>
std::string Body(Message& message) {
    qvb::bbdata_t payload;
    message.vCombine(payload);
    return std::string(reinterpret_cast<const char*>(payload.get_ptr()), payload.get_len());
}

// The frame of the harness that also notes the symbols and layouts the views post. Layouts are
// noted and dropped: the test's one layout would stay in place of the intraday layout asked for.
class CBoardFrame : public layouttest::CLayoutTestFrame {
public:
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == QVRWM_CHANGE_LAYOUT) {
            std::unique_ptr<tagQVMessageStr> record = TakeOwned<tagQVMessageStr>(lparam);
            for (int i = 0; record && i < record->params.GetCount(); ++i)
                if (const CQVParam* p = record->params.GetParam(i); p && p->GetType() == QVPT_LAYOUT)
                    posted.push_back("layout " + static_cast<const TQVParam<std::string, 7>*>(p)->m_value);
            return 0;
        }
        if ((message == QVRWM_CHANGE_SYMBOL || message == QVRWM_CHANGE_LAYOUT) && lparam) {
            const auto* record = reinterpret_cast<const tagQVMessageStr*>(lparam);
            for (int i = 0; i < record->params.GetCount(); ++i) {
                const CQVParam* p = record->params.GetParam(i);
                if (p && p->GetType() == QVPT_SYMBOL)
                    posted.push_back("symbol " + static_cast<const TQVParam<CSymbolInfo, 2>*>(p)->m_value.symbol_id);
                if (p && p->GetType() == QVPT_LAYOUT)
                    posted.push_back("layout " + static_cast<const TQVParam<std::string, 7>*>(p)->m_value);
            }
        }
        return CLayoutTestFrame::WindowProc(message, wparam, lparam);
    }
    std::vector<std::string> posted;
};

class BoardPeer : public ::testing::Test {
protected:
    static constexpr int kStocks = 80;

    void SetUp() override {
        std::filesystem::copy(QV_DIST_SYS_DIR, tree_.path("Sys"),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        for (uint8_t id : {0x1A, 0x1B})
            tree_.write_market(BoardMarket(id, kStocks));
        for (const char* lib : {"libQVPrefs.so", "libQVBoard.so"})
            std::filesystem::create_symlink(std::string(QV_BIN_DIR) + "/" + lib, tree_.path(std::string("Bin/") + lib));
        ASSERT_NE(Settings(), nullptr);
        QVS_Init(Settings());

        tree_.write(tree_.sys("QVDM.INI"), "[CONFIG]\nSERVICE=1A 1B\n[LOG]\nLOGLEVEL=3\n");
        ASSERT_TRUE(sim_.Start(Keys())) << sim_.LastError();
        tree_.write(tree_.sys("QVSOCK.INI"), SockIni());
        ASSERT_TRUE(DM_bInitialize());
        ASSERT_TRUE(NM_InitNetPlatform("trader1", "s3cret", "17", "2.5.1"));
        ASSERT_TRUE(PumpUntil([] { return DM_bIsConnect(); })) << "logon";

        board_module_ = LoadLibrary("QVBoard");
        ASSERT_NE(board_module_, nullptr);
        make_ = reinterpret_cast<CQVBaseView* (*)(const std::string&)>(GetProcAddress(board_module_, "GetBaseViewPointer"));
        ASSERT_NE(make_, nullptr);
        man_.Add("CQVBoard", [this] { return make_("CQVBoard"); });
        man_.Add("LocalBoard", [] { return static_cast<CQVBaseView*>(new CQVBoard); });
    }

    void TearDown() override {
        if (frame_ && IsWindow(frame_->m_hWnd))
            frame_->DestroyWindow();
        driver_.RunUntilIdle();
        frame_.reset();
        NM_CloseNetPlatform();
        DM_bUninitialize();
        sim_.Stop();
        QVS_Init(nullptr);
    }

    // The settings manager loads the shipped configuration once per process (a second load of
    // the library's store is refused), from the first test's install root.
    static CQVSettings* Settings() {
        static CQVSettings* store = [] () -> CQVSettings* {
            HMODULE prefs = LoadLibrary("QVPrefs");
            if (!prefs)
                return nullptr;
            auto load = reinterpret_cast<QVPrefsLoadSettingsFn>(GetProcAddress(prefs, "LoadSettings"));
            auto handle = reinterpret_cast<QVPrefsGetSettingsHandleFn>(GetProcAddress(prefs, "GetSettingsHandle"));
            return load && handle && load() == 1 ? handle() : nullptr;
        }();
        return store;
    }

    static qvtest::QuoteSimKeys Keys() {
        qvtest::QuoteSimKeys k{};
        for (int i = 0; i < 8; ++i) {
            k.request_key[i] = static_cast<uint8_t>(i + 1);
            k.request_iv[i] = static_cast<uint8_t>(i + 9);
            k.reply_key[i] = static_cast<uint8_t>(i + 17);
            k.reply_seed[i] = static_cast<uint8_t>(i + 25);
        }
        k.fold_multiplier = qvb::kStrToKeyMultiplier;
        k.fold_addend = qvb::kStrToKeyAddend;
        return k;
    }
    std::string SockIni() const {
        const qvtest::QuoteSimKeys k = Keys();
        auto hex = [](const uint8_t (&b)[8]) {
            return qvtest::QuoteSim::Hex(std::string(reinterpret_cast<const char*>(b), 8));
        };
        return "[CONFIG]\n[CONNECT]\nCURRENT_SERVER=1\nSERVER_IP_1=127.0.0.1\nSERVER_PORT_1=" +
               std::to_string(sim_.LoginPort()) + "\n[LOGON]\nREQUEST_KEY=" + hex(k.request_key) +
               "\nREQUEST_IV=" + hex(k.request_iv) + "\nREPLY_KEY=" + hex(k.reply_key) +
               "\nREPLY_IV_SEED=" + hex(k.reply_seed) + "\n";
    }

    // Dispatches the queued data events to the observers and runs the windows, as the frame's
    // pump does, until done() or the time is up.
    // Counts its rounds rather than reading the tick, which a test clock may hold still.
    bool PumpUntil(const std::function<bool()>& done, uint32_t ms = 15000) {
        for (uint32_t waited = 0;; waited += 5) {
            Pump();
            if (done())
                return true;
            if (waited > ms)
                return false;
            Sleep(5);
        }
    }
    void Pump() {
        qvb::ref_ptr<CEventBase> e;
        while (DM_bGetQueueEvent(e))
            CQVSession::ProcessDataEvent(e);
        driver_.RunUntilIdle();
    }

    // The frame with a one-cell layout whose view is a board, made through the plug-in ("CQVBoard")
    // or from the test's own copy of the library's objects ("LocalBoard").
    CQVBaseView& OpenBoard(int w, int h, const std::string& view = "CQVBoard") {
        const std::string bounds = "L=\"0\" T=\"0\" R=\"" + std::to_string(w) + "\" B=\"" + std::to_string(h) + "\"";
        tree_.write(tree_.sys("VSptScheme.xml"),
                    "<?xml version=\"1.0\" encoding=\"utf-8\"?><ViewSplitterScheme_V1><Scheme Name=\"board\">"
                    "<Splitter Rows=\"1\" Cols=\"1\" " + bounds + "><Grid Row=\"0\" Col=\"0\" MinWidth=\"20\" "
                    "MinHeight=\"20\" FixedWidth=\"0\" FixedHeight=\"0\"><View Name=\"" + view + "\"/></Grid>"
                    "</Splitter></Scheme></ViewSplitterScheme_V1>");
        frame_ = std::make_unique<CBoardFrame>();
        EXPECT_TRUE(frame_->CreateWithLayout(man_, w, h));
        driver_.RunUntilIdle();
        EXPECT_TRUE(frame_->Layout()->LoadScheme("board"));
        driver_.RunUntilIdle();
        std::vector<CView*> views;
        frame_->Layout()->GetCurrentSchemeViews(views);
        for (CView* v : views)
            if (auto* base = dynamic_cast<CQVBaseView*>(v); base && std::string(base->GetRuntimeClass()->m_lpszClassName) == "CQVBoard")
                board_ = base;
        return *board_;
    }
    static CQVParamSet SectionParam(uint8_t service, uint8_t section, const std::string& name) {
        CQVParamSet params;
        params.Add(new TQVParam<CSectionInfo, QVPT_SECTION>(CSectionInfo(service, section, name)));
        return params;
    }

    // The symbols of every registration the peer received, added and removed.
    std::vector<CRegisterSymbolRequest> Registrations() {
        std::vector<CRegisterSymbolRequest> out;
        for (const qvtest::QuoteSimRequest& r : sim_.Requests()) {
            if (r.function_no != CRegisterSymbolRequest::FUNCID)
                continue;
            CRegisterSymbolRequest request;
            if (request.bParse(r.payload.data(), static_cast<unsigned>(r.payload.size())))
                out.push_back(request);
        }
        return out;
    }
    std::vector<CSymbolInfo> MemoryAsked() {
        std::vector<CSymbolInfo> out;
        for (const qvtest::QuoteSimRequest& r : sim_.Requests()) {
            if (r.function_no != CMemoryRequest::FUNCID)
                continue;
            CMemoryRequest request;
            if (request.bParse(r.payload.data(), static_cast<unsigned>(r.payload.size())))
                out.insert(out.end(), request.symbols.begin(), request.symbols.end());
        }
        return out;
    }
    // The peer answers the memory of the symbols with the quotes.
    bool AnswerMemory(const std::vector<std::pair<CSymbolInfo, Quote>>& answers) {
        CMemoryResponse response;
        for (const auto& [symbol, quote] : answers)
            response.entries.push_back({symbol.service_id, symbol.symbol_id, QuoteRecord(quote)});
        return sim_.Send(CMemoryResponse::FUNCID, 0, "^MULTI", Body(response));
    }
    bool Broadcast(const CSymbolInfo& symbol, const Quote& quote) {
        CMemoryBroadcast broadcast(0, symbol);
        broadcast.record = QuoteRecord(quote);
        return sim_.Send(CMemoryBroadcast::FUNCID, symbol.service_id, symbol.symbol_id, Body(broadcast));
    }

    qvtest::InstallTree tree_;
    qvtest::QuoteSim sim_;
    qvp::HeadlessDriver driver_;
    HMODULE board_module_ = nullptr;
    CQVBaseView* (*make_)(const std::string&) = nullptr;
    layouttest::CTableViewMan man_;
    std::unique_ptr<CBoardFrame> frame_;
    CQVBaseView* board_ = nullptr;
};

}  // namespace boardtest
