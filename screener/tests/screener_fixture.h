// The screening tests' world: a temporary install root with two markets (26 and 27, twenty
// stocks in the three default sections and the two index symbols), their daily and 5-minute
// history written in the history store's format, real block tables, the shipped system studies
// with three screening formulas saved through TAF_, and the market-data module logged on to the
// quote-server peer on loopback. A top-level window records the messages that end a run and
// frees their records. The test pumps the data events as the main frame's timer does.
#pragma once

#include <gtest/gtest.h>

#include "feed/tests/exports/export_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/des.h"
#include "base/event_queue.h"
#include "base/market_status.h"
#include "clientdata/session/qv_session.h"
#include "feed/dm_api.h"
#include "feed/dm_market_api.h"
#include "feed/dm_memory_api.h"
#include "feed/dms_api.h"
#include "feed/nm_api.h"
#include "feed/tests/dbf_fixture.h"
#include "feed/tests/history_fixture.h"
#include "platform/afx/wnd.h"
#include "platform/sys/sync.h"
#include "platform/ui/headless_driver.h"
#include "qv_block_info.h"
#include "screener/condition_sel_dlg.h"
#include "screener/screening_range.h"
#include "study/study_info.h"
#include "tests/peers/quote_sim.h"
#include "tests/support/install_tree.h"
#include "tests/support/modal_watch.h"
#include "util/message_records.h"
#include "util/profile_helpers.h"
#include "util/view_messages.h"

namespace screentest {

inline constexpr uint8_t kShenzhen = 0x1A;  // 26
inline constexpr uint8_t kShanghai = 0x1B;  // 27
// The market day of the tests (a Friday) and the two trade days before it.
inline constexpr uint32_t kDay = 20240315;
inline constexpr uint32_t kDayBefore = 20240314;
inline constexpr uint32_t kTwoDaysBefore = 20240313;

// The twenty stocks in the order of the default range (深证A股, 中小企业板, 上证A股); stock k
// (1-based) closes at 10 + k on the market day.
inline std::vector<CSymbolInfo> Stocks() {
    std::vector<CSymbolInfo> out;
    for (int i = 1; i <= 5; ++i)
        out.emplace_back(kShenzhen, "00000" + std::to_string(i));
    for (int i = 1; i <= 5; ++i)
        out.emplace_back(kShenzhen, "00200" + std::to_string(i));
    for (int i = 1; i <= 9; ++i)
        out.emplace_back(kShanghai, "60000" + std::to_string(i));
    out.emplace_back(kShanghai, "600010");
    return out;
}
// The last stock has no history at all.
inline constexpr int kNoHistory = 20;

inline qvtest::MarketFiles Market(uint8_t service) {
    qvtest::MarketFiles m = feedtest::HistoryMarket(service);
    m.holidays = "[weekend]\nweekend=6,7\n[holidays]\n20240101-20240101\n";
    m.symbols.clear();
    const std::vector<CSymbolInfo> stocks = Stocks();
    if (service == kShenzhen) {
        m.sections = {{1, "深证A股", 2}, {2, "中小企业板", 2}, {9, "指数", 3}};
        m.symbols.push_back({"399001", "成份指数", 9, 1});
    } else {
        m.sections = {{7, "上证A股", 2}, {9, "指数", 3}};
        m.symbols.push_back({"000001", "综合指数", 9, 1});
    }
    for (size_t k = 0; k < stocks.size(); ++k) {
        if (stocks[k].service_id != service)
            continue;
        const std::string& id = stocks[k].symbol_id;
        const uint8_t section = service == kShanghai ? 7 : id[2] == '2' ? 2 : 1;
        m.symbols.push_back({id, "股票" + std::to_string(k + 1), section, 0});
    }
    return m;
}

// Daily bars of stock k: thirty weekdays up to the market day, closing at 10.00 except the last
// two: the day before closes 0.50 below the market day's 10 + k when k is a multiple of 3 (a
// rise on the market day), else 0.50 above it.
inline std::vector<feedtest::HistoryBar> DailyOf(int k) {
    std::vector<uint32_t> days = feedtest::TradingDays(20240205, 30);
    std::vector<feedtest::HistoryBar> bars;
    for (size_t i = 0; i < days.size(); ++i) {
        feedtest::HistoryBar b;
        b.date = b.first = days[i];
        b.open = b.close = b.high = b.low = 1000;
        b.volume = 1000;
        b.amount = 10000;
        bars.push_back(b);
    }
    bars.back().close = 1000 + 100 * k;
    bars[bars.size() - 2].close = bars.back().close + (k % 3 == 0 ? -50 : 50);
    for (feedtest::HistoryBar& b : bars) {
        b.high = std::max(b.open, b.close);
        b.low = std::min(b.open, b.close);
    }
    return bars;
}

// 5-minute bars of the last three trade days, open equal to close, except that stock k with k
// a multiple of 4 closes above its open in one bar of the day before the market day.
inline std::vector<feedtest::HistoryBar> MinutesOf(int k) {
    std::vector<feedtest::HistoryBar> bars;
    for (uint32_t day : {kTwoDaysBefore, kDayBefore, kDay}) {
        for (int n = 0; n < 48; ++n) {
            int m = (n + 1) * 5;
            m += m > 120 ? 90 : 0;
            feedtest::HistoryBar b;
            b.date = b.first = day;
            b.time = static_cast<uint32_t>((9 + (30 + m) / 60) * 10000 + (30 + m) % 60 * 100);
            b.open = b.close = b.high = b.low = 1000;
            b.volume = 10;
            b.amount = 100;
            if (k % 4 == 0 && day == kDayBefore && n == 20)
                b.close = b.high = 1010;
            bars.push_back(b);
        }
    }
    return bars;
}

// A screening formula of the user's study file.
inline TAStudyInfo Screening(const std::string& name, const std::string& description, const std::string& formula,
                             std::vector<TAStudyParam> params = {}) {
    TAStudyInfo info;
    info.name = name;
    info.description = description;
    info.formula = formula;
    info.params = std::move(params);
    info.flags = STUDY_USER | STUDY_SCREENING;
    return info;
}

// A top-level window standing for the main frame: notes the layout and parameters the dialog
// sends at the end of a run and frees the records.
class CTopWindow : public CWnd {
public:
    bool Make() {
        return CreateEx(0, nullptr, "main", WS_OVERLAPPEDWINDOW, CRect(0, 0, 900, 700), nullptr, 0) != FALSE;
    }
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        if ((message == QVRWM_CHANGE_LAYOUT || message == QVRWM_CHANGE_PARAM) && lparam) {
            std::unique_ptr<tagQVMessageStr> record = TakeOwned<tagQVMessageStr>(lparam);
            for (int i = 0; i < record->params.GetCount(); ++i) {
                const CQVParam* p = record->params.GetParam(i);
                if (p && p->GetType() == QVPT_LAYOUT)
                    received.push_back("layout " + static_cast<const TQVParam<std::string, QVPT_LAYOUT>*>(p)->m_value);
                if (p && p->GetType() == QVPT_BLOCK) {
                    const CBlockInfo& b = static_cast<const TQVParam<CBlockInfo, QVPT_BLOCK>*>(p)->m_value;
                    received.push_back("block " + b.GetBlockType() + "/" + b.GetBlockName());
                }
            }
            return 0;
        }
        return CWnd::WindowProc(message, wparam, lparam);
    }
    std::vector<std::string> received;
};

class ScreenerPeer : public ::testing::Test {
protected:
    void SetUp() override {
        const char* build = std::getenv("QV_TEST_BUILD_DIR");
        ASSERT_NE(build, nullptr);
        std::filesystem::copy(std::string(build) + "/Sys", tree_.path("Sys"),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        for (uint8_t id : {kShenzhen, kShanghai}) {
            if (Services().find(id == kShenzhen ? "1A" : "1B") == std::string::npos)
                continue;
            qvtest::MarketFiles market = Market(id);
            market.holidays = Holidays();
            AdjustMarket(market);
            tree_.write_market(market);
            tree_.write(tree_.db(id, "stock.xdr"), "");
        }
        tree_.write(tree_.path("DB/gstock.gd"), "");
        tree_.write(tree_.path("DB/allvo.dat"), "");
        WriteBlocks();
        const std::vector<CSymbolInfo> stocks = Stocks();
        for (size_t k = 1; k <= stocks.size(); ++k) {
            if (static_cast<int>(k) == kNoHistory)
                continue;
            feedtest::WriteHistoryFile(stocks[k - 1].service_id, stocks[k - 1].symbol_id, 'D', DailyOf(static_cast<int>(k)));
            feedtest::WriteHistoryFile(stocks[k - 1].service_id, stocks[k - 1].symbol_id, '5', MinutesOf(static_cast<int>(k)));
        }

        ASSERT_TRUE(TAF_InitTAStudyInfo(tree_.sys("TA") + "/", true));
        ASSERT_TRUE(TAF_SaveTAStudyInfo(Screening("CLOSEMIN", "收盘价不低于", "XG:C>=N;", {{"N", 1, 1000, 15}}), true));
        ASSERT_TRUE(TAF_SaveTAStudyInfo(Screening("RISE", "", "XG:C>REF(C,1);"), true));
        ASSERT_TRUE(TAF_SaveTAStudyInfo(Screening("MINUP", "分钟收阳", "XG:C>O;"), true));

        tree_.write(tree_.sys("QVDM.INI"), "[CONFIG]\nSERVICE=" + Services() + "\n[LOG]\nLOGLEVEL=3\n");
        ASSERT_TRUE(sim_.Start(Keys())) << sim_.LastError();
        tree_.write(tree_.sys("QVSOCK.INI"), SockIni());
        QvInitEventQueue();
        ASSERT_TRUE(DM_bInitialize());
        ASSERT_EQ(DMS_InitBlock(), DM_OK);
        ASSERT_TRUE(NM_InitNetPlatform("trader1", "s3cret", "17", "2.5.1"));
        ASSERT_TRUE(PumpUntil([] { return DM_bIsConnect(); })) << "logon";
        qvscreen::ScreeningRange().Clear();
        ASSERT_TRUE(top_.Make());
    }

    void TearDown() override {
        if (IsWindow(top_.m_hWnd))
            top_.DestroyWindow();
        driver_.RunUntilIdle();
        NM_CloseNetPlatform();
        DM_bUninitialize();
        sim_.Stop();
    }

    // The markets' holiday file.
    virtual std::string Holidays() const { return "[weekend]\nweekend=6,7\n[holidays]\n20240101-20240101\n"; }
    // The markets the install root has and the module loads.
    virtual std::string Services() const { return "1A 1B"; }
    // A test's changes to a market's files before they are written.
    virtual void AdjustMarket(qvtest::MarketFiles& market) const { (void)market; }

    void WriteBlocks() const {
        qvtest::DbfTableRows system;
        system.fields = {{"ID", 'N', 6}, {"TYPE", 'C', 16}, {"NAME", 'C', 20}, {"SERVICE", 'C', 2}, {"SYMBOL", 'C', 10}};
        system.rows = {{' ', {"1", "行业", "银行", "1B", "600002"}}, {' ', {"2", "行业", "银行", "1A", "000003"}}};
        qvtest::DbfTableRows self;
        self.fields = {{"ID", 'N', 6}, {"BLOCKNAME", 'C', 20}, {"SYMBOL", 'C', 10}, {"SERVICE", 'C', 2}};
        self.rows = {{' ', {"1", "我的", "600001", "1B"}}};
        qvtest::DbfTableRows sectors = self;
        sectors.rows = {{' ', {"1", "板块一", "", ""}}};
        tree_.write(tree_.path("DB/Block.dbf"), qvtest::DbfBytes(system));
        tree_.write(tree_.path("DB/SelfSymbol.dbf"), qvtest::DbfBytes(self));
        tree_.write(tree_.path("DB/SelfBlock.dbf"), qvtest::DbfBytes(sectors));
    }

    static qvtest::QuoteSimKeys Keys() { return exporttest::Keys(); }
    std::string SockIni() const { return exporttest::SockIni(sim_); }

    // The market status of market 27 as the peer broadcasts it, applied by the module.
    bool SendStatus(uint32_t date, uint8_t state) {
        CMarketStatusBroadcast message(0, CSymbolInfo(kShanghai, "^MKTSTAT"));
        CMarketStatus status;
        status.status_text = state ? "Trading" : "Closed";
        status.market_date = qvb::xdate(date);
        status.time = qvb::xtime(150500);
        status.state = state;
        message.SetMarketStatus(status);
        qvb::bbdata_t payload;
        message.vCombine(payload);
        const std::string body(reinterpret_cast<const char*>(payload.get_ptr()), payload.get_len());
        // The data connection may still be on its way when the logon is reported.
        if (!PumpUntil([&] { return sim_.Send(CMarketStatusBroadcast::FUNCID, kShanghai, "^MKTSTAT", body); })) {
            ADD_FAILURE() << "status not sent: " << sim_.LastError();
            return false;
        }
        return PumpUntil([date, state] {
            CMarketStatus now;
            return DM_bGetMarketStatus(kShanghai, "000001", now) && now.market_date.get_date() == date &&
                   now.state == state;
        });
    }

    // Counts its rounds rather than reading the tick, which a test clock may hold still.
    bool PumpUntil(const std::function<bool()>& done, uint32_t ms = 15000) {
        for (uint32_t waited = 0;; waited += 2) {
            Pump();
            if (done())
                return true;
            if (waited > ms)
                return false;
            Sleep(2);
        }
    }
    void Pump() {
        qvb::ref_ptr<CEventBase> e;
        while (DM_bGetQueueEvent(e))
            CQVSession::ProcessDataEvent(e);
        driver_.RunUntilIdle();
    }

    static std::vector<std::string> Members(const CBlockInfo& block) {
        std::vector<CSymbolInfo> symbols;
        DMS_GetBlockSymbol(block, symbols);
        std::vector<std::string> out;
        for (const CSymbolInfo& s : symbols)
            out.push_back(s.symbol_id);
        return out;
    }
    // The ids of stocks k of the list (1-based).
    static std::vector<std::string> StockIds(const std::vector<int>& ks) {
        const std::vector<CSymbolInfo> stocks = Stocks();
        std::vector<std::string> out;
        for (int k : ks)
            out.push_back(stocks[static_cast<size_t>(k - 1)].symbol_id);
        return out;
    }

    qvtest::InstallTree tree_;
    qvtest::QuoteSim sim_;
    qvp::HeadlessDriver driver_;
    // A modal dialog or menu whose script failed, or ran out with it still open, is ended.
    qvtest::ModalWatch watch_{driver_};
    CTopWindow top_;
};

// The same world on the market day, closed.
class ScreenerDay : public ScreenerPeer {
protected:
    void SetUp() override {
        ScreenerPeer::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(SendStatus(kDay, 0));
        // The daily history was completed on the market day: a run opens no download dialog.
        QV_SetLastSaveAllKLineDate(kDay);
    }
};

}  // namespace screentest

namespace screentest {

// Drives the screening dialog as a person does: picks, types, clicks; message boxes are
// answered by the driver's script.
class ScreenerDialog : public ScreenerDay {
protected:
    void Open(CQVConditionSelDlg& dlg) {
        ASSERT_TRUE(dlg.Create(&top_));
        dlg.ShowWindow(SW_SHOW);
        driver_.RunUntilIdle();
    }
    static void Click(HWND dlg, int id) {
        ::SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dlg, id)));
    }
    static std::string Text(HWND dlg, int id) {
        char text[256] = {};
        ::GetWindowText(::GetDlgItem(dlg, id), text, sizeof text);
        return text;
    }
    // The next message box is answered with `answer`; its text goes to `text`.
    void AnswerBox(std::string* text, int answer = IDOK) {
        driver_.Script([text, answer] {
            HWND box = qvp::ActiveModalDialog();
            char buffer[512] = {};
            ::GetWindowText(::GetDlgItem(box, 0xFFFF), buffer, sizeof buffer);
            if (text)
                *text = buffer;
            qvp::AnswerDialog(box, answer);
        });
    }
    // Selects the formula of that name in the drop-down, as a person's pick does.
    static bool SelectFormula(CQVConditionSelDlg& dlg, const std::string& name) {
        HWND combo = ::GetDlgItem(dlg.m_hWnd, 27000);
        const int count = static_cast<int>(::SendMessage(combo, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            char text[128] = {};
            ::SendMessage(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            const std::string item = text;
            if (item == name || item.rfind(name + " - ", 0) == 0) {
                ::SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
                ::SendMessage(dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(27000, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
                return true;
            }
        }
        return false;
    }
    // Picks the formula, types the values into the grid and the period into its drop-down, and
    // adds the condition.
    void AddCondition(CQVConditionSelDlg& dlg, const std::string& name, const std::vector<std::string>& values,
                      const std::string& period) {
        ASSERT_TRUE(SelectFormula(dlg, name)) << name;
        for (size_t i = 0; i < values.size(); ++i)
            dlg.ParamPanel().Grid().SetItemText(static_cast<int>(i) + 1, 1, values[i].c_str());
        ::SetWindowText(::GetDlgItem(dlg.m_hWnd, 27010), period.c_str());
        Click(dlg.m_hWnd, 27003);
    }
    std::vector<std::string> Rows(CQVConditionSelDlg& dlg) {
        HWND list = ::GetDlgItem(dlg.m_hWnd, 27024);
        std::vector<std::string> rows;
        const int count = static_cast<int>(::SendMessage(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            char text[128] = {};
            ::SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            rows.push_back(text);
        }
        return rows;
    }
    // Sets the history stage from..to (both set: the check box is ticked).
    void SetStage(CQVConditionSelDlg& dlg, uint32_t from, uint32_t to) {
        ::CheckDlgButton(dlg.m_hWnd, 27018, BST_CHECKED);
        Click(dlg.m_hWnd, 27018);
        for (auto [id, date] : {std::pair<int, uint32_t>{27019, from}, {27020, to}}) {
            SYSTEMTIME st;
            st.wYear = static_cast<uint16_t>(date / 10000);
            st.wMonth = static_cast<uint16_t>(date / 100 % 100);
            st.wDay = static_cast<uint16_t>(date % 100);
            ::SendMessage(::GetDlgItem(dlg.m_hWnd, id), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
        }
    }
    // Runs the screening to its end.
    bool Run(CQVConditionSelDlg& dlg) {
        Click(dlg.m_hWnd, 27022);
        return PumpUntil([&dlg] { return !dlg.RunActive(); });
    }
    static CBlockInfo ResultBlock() { return CBlockInfo(kBlockTypeSelfSymbol, "条件股"); }
};

}  // namespace screentest
