// The quote board in a frame against the real feed: an install root with the shipped Sys
// configuration and two small markets (0x1A, 0x1B), the settings loaded by the settings manager,
// the market-data module logged on to the quote-server peer on loopback, and a layout frame whose
// manager makes "CQVBoard" through the plug-in's export, as the main program does. The test pumps
// the data events to the views as the main frame's timer does.
#pragma once

#include <gtest/gtest.h>

#include "feed/tests/exports/export_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/des.h"
#include "base/market_status.h"
#include "board/qv_board.h"
#include "board/rank_quote_view.h"
#include "board/vornak_trade_view.h"
#include "platform/controls/dialog.h"
#include "platform/controls/menu.h"
#include "base/item_rw.h"
#include "base/record_info.h"
#include "clientdata/session/qv_session.h"
#include "feed/dm_api.h"
#include "feed/nm_api.h"
#include "feed/session/messages/data_events.h"
#include "feed/session/messages/quote_messages.h"
#include "feed/session/messages/session_messages.h"
#include "include/qv_event_codes.h"
#include "include/qv_param.h"
#include "include/qv_section_info.h"
#include "pane/base_view.h"
#include "pane/tests/support/layout_harness.h"
#include "platform/sys/dynlib.h"
#include "platform/sys/sync.h"
#include "platform/sys/tick.h"
#include "platform/ui/headless_driver.h"
#include "tests/peers/quote_sim.h"
#include "tests/support/install_tree.h"
#include "util/message_records.h"
#include "util/settings_functions.h"
#include "util/view_messages.h"
#include "tests/support/checkout_paths.h"
#include "tests/support/modal_watch.h"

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

// A tracked menu as the user sees it: "text#id" per item, "~" after a grey one, "*" after a
// checked one, "|" before one that starts a column, "-" for a separator, a popup's items in [].
inline std::string DumpMenu(HMENU menu) {
    std::string out;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        if (i)
            out += " ";
        if (state & MF_SEPARATOR) {
            out += "-";
            continue;
        }
        char text[128] = {};
        GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        if (state & MF_MENUBARBREAK)
            out += "|";
        out += text;
        if (HMENU sub = GetSubMenu(menu, i)) {
            out += std::string(state & MF_GRAYED ? "~" : "") + "[" + DumpMenu(sub) + "]";
            continue;
        }
        out += "#" + std::to_string(GetMenuItemID(menu, i));
        if (state & MF_GRAYED)
            out += "~";
        if (state & MF_CHECKED)
            out += "*";
    }
    return out;
}

// The keys that choose command `id` from the menu: down to its item (or to the popup holding
// it, which the right arrow opens on its first item), then Enter. Empty when the id is missing.
inline std::vector<int> MenuKeys(HMENU menu, UINT id) {
    int stops = 0;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR)
            continue;
        ++stops;
        if (HMENU sub = GetSubMenu(menu, i)) {
            std::vector<int> inner = MenuKeys(sub, id);
            if (inner.empty())
                continue;
            std::vector<int> keys(static_cast<size_t>(stops), VK_DOWN);
            keys.push_back(VK_RIGHT);
            keys.insert(keys.end(), inner.begin() + 1, inner.end());  // the popup opens on its first item
            return keys;
        }
        if (GetMenuItemID(menu, i) == id) {
            std::vector<int> keys(static_cast<size_t>(stops), VK_DOWN);
            keys.push_back(VK_RETURN);
            return keys;
        }
    }
    return {};
}

// Answers the next menu the view tracks: notes it in *seen, saves it as png when named, then
// chooses command id (0: dismisses it with Escape).
inline void AnswerMenu(qvp::HeadlessDriver& driver, UINT id, std::string* seen = nullptr, const std::string& png = "") {
    driver.Script([&driver, id, seen, png] {
        const std::vector<HMENU> open = qvp::TrackedPopupMenus();
        if (open.empty())
            return;
        if (seen)
            *seen = DumpMenu(open.front());
        if (!png.empty())
            qvp::HeadlessDriver::SavePng(qvp::TrackedPopupWindow(), png);
        const std::vector<int> keys = id ? MenuKeys(open.front(), id) : std::vector<int>{VK_ESCAPE};
        for (int key : keys.empty() ? std::vector<int>{VK_ESCAPE} : keys)
            driver.Key(key);
    });
}

// Answers the next message box with OK and notes its text.
inline void AnswerMessageBox(qvp::HeadlessDriver& driver, std::string* text) {
    driver.Script([text] {
        HWND box = qvp::ActiveModalDialog();
        char buffer[256] = {};
        GetWindowText(GetDlgItem(box, 0xFFFF), buffer, sizeof buffer);
        if (text)
            *text = buffer;
        qvp::AnswerDialog(box, IDOK);
    });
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
        if ((message == QVRWM_CHANGE_SYMBOL || message == QVRWM_CHANGE_PARAM) && lparam) {
            const auto* record = reinterpret_cast<const tagQVMessageStr*>(lparam);
            for (int i = 0; i < record->params.GetCount(); ++i) {
                const CQVParam* p = record->params.GetParam(i);
                if (p && p->GetType() == QVPT_SYMBOL)
                    posted.push_back("symbol " + static_cast<const TQVParam<CSymbolInfo, 2>*>(p)->m_value.symbol_id);
                if (p && p->GetType() == QVPT_BLOCK) {
                    const CBlockInfo& b = static_cast<const TQVParam<CBlockInfo, QVPT_BLOCK>*>(p)->m_value;
                    posted.push_back("block " + b.GetBlockType() + "/" + b.GetBlockName());
                }
                if (p && p->GetType() == QVPT_NAMENUMBER)
                    posted.push_back("param " + static_cast<const TQVParam<std::string, QVPT_NAMENUMBER>*>(p)->m_value);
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
        std::filesystem::copy(qvtest::DistSysDir(), tree_.path("Sys"),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        for (uint8_t id : {0x1A, 0x1B})
            tree_.write_market(Market(id));
        for (const char* lib : {"libQVPrefs.so", "libQVBoard.so"})
            std::filesystem::create_symlink(qvtest::BinDir() + "/" + lib, tree_.path(std::string("Bin/") + lib));
        LogOn();
        if (HasFatalFailure())
            return;

        board_module_ = LoadLibrary("QVBoard");
        ASSERT_NE(board_module_, nullptr);
        make_ = reinterpret_cast<CQVBaseView* (*)(const std::string&)>(GetProcAddress(board_module_, "GetBaseViewPointer"));
        ASSERT_NE(make_, nullptr);
        man_.Add("CQVBoard", [this] { return make_("CQVBoard"); });
        man_.Add("LocalBoard", [] { return static_cast<CQVBaseView*>(new CQVBoard); });
        man_.Add("LocalRank", [] { return static_cast<CQVBaseView*>(new CQVRankQuoteView); });
        man_.Add("LocalTrade", [] { return static_cast<CQVBaseView*>(new CVornakTradeView); });
    }

    // The test markets; a fixture that needs other items in the quote memory widens them.
    virtual qvtest::MarketFiles Market(uint8_t id) { return BoardMarket(id, kStocks); }

    // The shipped settings loaded, the quote peer started and the market-data module logged on to
    // it, with the peer holding the data connection that requests and messages go on.
    void LogOn() {
        ASSERT_NE(Settings(), nullptr);
        QVS_Init(Settings());
        tree_.write(tree_.sys("QVDM.INI"), "[CONFIG]\nSERVICE=1A 1B\n[LOG]\nLOGLEVEL=3\n");
        ASSERT_TRUE(sim_.Start(Keys())) << sim_.LastError();
        tree_.write(tree_.sys("QVSOCK.INI"), SockIni());
        ASSERT_TRUE(DM_bInitialize());
        ASSERT_TRUE(NM_InitNetPlatform("trader1", "s3cret", "17", "2.5.1"));
        ASSERT_TRUE(PumpUntil([] { return DM_bIsConnect(); })) << "logon";
        // Requests and peer messages go on the data connection: wait until the peer has it.
        ASSERT_TRUE(PumpUntil([&] {
            for (const qvtest::QuoteSimRequest& r : sim_.Requests())
                if (r.conn == "data")
                    return true;
            return false;
        })) << "data connection";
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
            // Found by name, as the main program finds them.
            auto load = reinterpret_cast<int (*)()>(GetProcAddress(prefs, "LoadSettings"));
            auto handle = reinterpret_cast<CQVSettings* (*)()>(GetProcAddress(prefs, "GetSettingsHandle"));
            return load && handle && load() == 1 ? handle() : nullptr;
        }();
        return store;
    }

    static qvtest::QuoteSimKeys Keys() { return exporttest::Keys(); }
    std::string SockIni() const { return exporttest::SockIni(sim_); }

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
        while (DM_bGetQueueEvent(e)) {
            if (e->type_code == QVEV_UPDATE_MARKET_STATUS) {
                ++status_events_;
                if (const auto* status = dynamic_cast<const CUpdateMarketStatusEvent*>(e.get()))
                    status_days_[e->service_id] = status->market_date.get_date();
            }
            CQVSession::ProcessDataEvent(e);
        }
        driver_.RunUntilIdle();
    }
    // Market status events handed to the views so far.
    int status_events_ = 0;
    // The market date of the last status event of each market handed to the views. A market's
    // date is read back as soon as it is set, before its stores have turned to the new day; the
    // event goes out after they have.
    std::map<uint8_t, uint32_t> status_days_;

    // The frame with a one-cell layout whose view is a board, made through the plug-in ("CQVBoard")
    // or from the test's own copy of the library's objects ("LocalBoard"). `given` runs on the
    // board in the turn that loaded the layout, as the frame and the hosting views hand a new
    // view its parameters, before the windows run.
    CQVBaseView& OpenBoard(int w, int h, const std::string& view = "CQVBoard",
                           const std::function<void(CQVBaseView&)>& given = {}) {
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
        std::vector<CView*> views;
        frame_->Layout()->GetCurrentSchemeViews(views);
        for (CView* v : views)
            if (auto* base = dynamic_cast<CQVBaseView*>(v))
                board_ = base;
        if (given && board_)
            given(*board_);
        driver_.RunUntilIdle();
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
    // The symbols every registration added, leaving out the signal blocks' streams, which each
    // board registers apart.
    std::vector<CSymbolInfo> RegisteredRows() {
        std::vector<CSymbolInfo> out;
        for (const CRegisterSymbolRequest& r : Registrations())
            for (const CSymbolInfo& s : r.added)
                if (s.symbol_id != "SIGNAL_UPSTOP")
                    out.push_back(s);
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
    // A broadcast of the price and of an item number this client's dictionary does not hold: the
    // session can read nothing back for it and hands every observer an empty record set.
    bool BroadcastWithUnknownItem(const CSymbolInfo& symbol, double price) {
        CItemInfo known{};
        CRecordInfo({125}).GetItemInfoByItemno(125, known);
        const qvb::fieldinfo fields[] = {{125, 0, static_cast<uint8_t>(known.length), known.type},
                                         {9999, 0, 4, IDT_DWORD}};
        qvb::recordset set(2, fields, 1, 0);
        set.set_reccount(1);
        set.set_record_blank(0);
        CItemWriter(const_cast<uint8_t*>(set.get_record(0)) + set.get_fieldinfobyitem(125)->offset, known.type,
                    known.length, 2)
            .Write(price);
        CMemoryBroadcast broadcast(0, symbol);
        broadcast.record = set;
        return sim_.Send(CMemoryBroadcast::FUNCID, symbol.service_id, symbol.symbol_id, Body(broadcast));
    }

    qvtest::InstallTree tree_;
    qvtest::QuoteSim sim_;
    qvp::HeadlessDriver driver_;
    // A modal dialog or menu whose script failed, or ran out with it still open, is ended.
    qvtest::ModalWatch watch_{driver_};
    HMODULE board_module_ = nullptr;
    CQVBaseView* (*make_)(const std::string&) = nullptr;
    layouttest::CTableViewMan man_;
    std::unique_ptr<CBoardFrame> frame_;
    CQVBaseView* board_ = nullptr;
};

// The board of a one-cell layout made from the test's own copy of the library's objects, with
// the helpers the board tests share: cell texts, peer answers for the visible rows, status
// broadcasts and points of the sheet.
class BoardView : public BoardPeer {
protected:
    CQVBoard& Open(int w, int h, const CQVParamSet& params) {
        OpenBoard(w, h, "LocalBoard", [&](CQVBaseView& view) {
            board = dynamic_cast<CQVBoard*>(&view);
            if (board)
                board->ChangeParam(nullptr, params);
        });
        EXPECT_NE(board, nullptr);
        Pump();
        return *board;
    }
    CQVQuoteSheetWnd& Sheet() { return board->Sheet(); }
    int Column(uint16_t item) { return Sheet().FindItemColumn(item); }
    std::string Text(int row, uint16_t item) { return Sheet().GetItemText(row, Column(item)); }

    // The visible rows answered by the peer; waits until the last one shows its price.
    void AnswerVisible(const std::function<Quote(int n)>& quote) {
        std::vector<std::pair<CSymbolInfo, Quote>> answers;
        CSymbolInfo symbol;
        for (int row : board->VisibleRows())
            if (board->RowSymbol(row, symbol))
                answers.push_back({symbol, quote(std::stoi(symbol.symbol_id.substr(1)))});
        ASSERT_TRUE(PumpUntil([&] { return MemoryAsked().size() >= answers.size(); }));
        ASSERT_TRUE(AnswerMemory(answers));
        const int last = board->VisibleRows().back();
        ASSERT_TRUE(PumpUntil([&] { return Text(last, 1018) != "-" && Text(last, 125) != "-"; }));
    }
    // A quote around 10.00 whose change follows n: rising, falling and unchanged symbols.
    static Quote Mixed(int n) {
        const double change = (n % 3 == 0 ? 0 : n % 3 == 1 ? 0.01 * n : -0.01 * n);
        return {{125, 10 + change}, {129, 10}, {126, 10 + change}, {130, 10.5 + change}, {131, 9.5},
                {401, 1000.0 * n}, {420, 150000.0 * n}, {410, 10.0 * (n % 7 + 1)}, {182, 10 + change - 0.01},
                {101, 10 - 0.01}, {102, 10 + 0.02}};
    }

    // The multi-memory requests the peer received so far.
    std::vector<CMultiMemoryRequest> MultiAsked() {
        std::vector<CMultiMemoryRequest> asked;
        for (const qvtest::QuoteSimRequest& r : sim_.Requests()) {
            CMultiMemoryRequest m;
            if (r.function_no == CMultiMemoryRequest::FUNCID &&
                m.bParse(r.payload.data(), static_cast<unsigned>(r.payload.size())))
                asked.push_back(m);
        }
        return asked;
    }
    // Answers a multi-memory request for item 185 as the quotes of Mixed give it, but every fifth
    // symbol without a value.
    void AnswerChangePercent(const CMultiMemoryRequest& asked) {
        CMultiMemoryResponse response;
        response.symbols = asked.symbols;
        const CRecordInfo layout(std::vector<uint16_t>{185});
        response.records = layout.CreateRecordSet(static_cast<unsigned>(asked.symbols.size()));
        response.records.set_reccount(static_cast<unsigned>(asked.symbols.size()));
        CItemInfo info{};
        layout.GetItemInfoByItemno(185, info);
        for (size_t i = 0; i < asked.symbols.size(); ++i) {
            response.records.set_record_blank(static_cast<int>(i));
            const int n = std::stoi(asked.symbols[i].symbol_id.substr(1));
            CItemWriter writer(const_cast<uint8_t*>(response.records.get_record(static_cast<int>(i))) + info.offset,
                               info.type, info.length, 2);
            writer.Write(n % 5 == 0 ? std::nan("") : n % 3 == 0 ? 0.0 : n % 3 == 1 ? 0.1 * n : -0.1 * n);
        }
        ASSERT_TRUE(sim_.Send(CMultiMemoryResponse::FUNCID, 0, "^MULTI", Body(response)));
    }
    bool SendStatus(uint8_t service, uint32_t date, uint8_t state) {
        CMarketStatusBroadcast message(0, CSymbolInfo(service, "^MKTSTAT"));
        CMarketStatus status;
        status.status_text = state ? "Trading" : "Closed";
        status.market_date = qvb::xdate(date);
        status.time = qvb::xtime(100000);
        status.state = state;
        message.SetMarketStatus(status);
        return sim_.Send(CMarketStatusBroadcast::FUNCID, service, "^MKTSTAT", Body(message));
    }

    POINT HeaderPoint(int column) {
        int x = 0;
        for (int c = 0; c < column; ++c)
            x += Sheet().GetColumnWidth(c);
        return POINT{x + Sheet().GetColumnWidth(column) / 2, Sheet().GetHeaderHeight() / 2};
    }
    POINT RowPoint(int row) { return POINT{20, Sheet().GetHeaderHeight() + row * 24 + 12}; }
    void Click(POINT p, UINT down = WM_LBUTTONDOWN, UINT up = WM_LBUTTONUP) {
        Sheet().SendMessage(down, 0, MAKELPARAM(p.x, p.y));
        if (up)
            Sheet().SendMessage(up, 0, MAKELPARAM(p.x, p.y));
        driver_.RunUntilIdle();
    }
    std::vector<std::string> Codes() {
        std::vector<std::string> out;
        for (int row = 0; row < Sheet().GetItemCount(); ++row)
            out.push_back(Text(row, 1018));
        return out;
    }

    CQVBoard* board = nullptr;
};

}  // namespace boardtest
