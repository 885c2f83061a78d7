/*
 * Builds the world the dialog tests run in: markets, block tables and studies are made in memory,
 * written into a temporary install tree, and then loaded by the real data module. The order
 * matters, since each part is initialised after the files it reads are written. FormsPeer adds a
 * simulated quote server and waits for the logon. CRecordingTarget stands in for the main window
 * and turns the view messages it receives into short texts a test can compare. TearDown takes
 * things down while what they depend on is still running.
 */
#include "forms/tests/forms_fixture.h"

#include <cstdio>
#include <filesystem>

#include "base/des.h"
#include "base/event_queue.h"
#include "controls/tests/theme_holder.h"
#include "feed/dm_api.h"
#include "feed/dms_api.h"
#include "feed/nm_api.h"
#include "forms/internal/key_wizzard.h"
#include "include/qv_block_info.h"
#include "include/qv_param.h"
#include "platform/controls/afx_common_controls.h"
#include "platform/controls/dialog.h"
#include "platform/sys/sync.h"
#include "study/study_info.h"
#include "tests/support/checkout_paths.h"
#include "util/message_records.h"
#include "util/view_messages.h"

namespace formstest {

namespace {

// The third value of a symbol is the number of its section, so the two lists must be changed
// together. The second section's name is longer than the 20 bytes a row of the picker shows.
qvtest::MarketFiles Shenzhen() {
    qvtest::MarketFiles m = qvtest::TwoPeriodMarket(kShenzhen);
    m.sections = {{1, "深圳A股", 2}, {2, "中小企业板块以及其他板块", 2}, {9, "深圳指数", 3}};
    m.symbols = {{"000001", "平安银行", 1, 0},
                 {"000002", "万科A", 1, 0},
                 {"002001", "新和成", 2, 0},
                 {"399001", "深证成指", 9, 1}};
    return m;
}

// 000001 is an index here and a bank's share in the Shenzhen market, so a symbol is identified by
// its service and id together.
qvtest::MarketFiles Shanghai() {
    qvtest::MarketFiles m = qvtest::TwoPeriodMarket(kShanghai);
    m.sections = {{7, "上证A股", 2}, {9, "上证指数", 3}};
    m.symbols = {{"600000", "浦发银行", 7, 0}, {"600036", "招商银行", 7, 0}, {"601988", "中国银行", 7, 0},
                 {"601318", "中国平安", 7, 0}, {"600600", "青岛啤酒", 7, 0}, {"000001", "上证指数", 9, 1}};
    return m;
}

// Services are written as two hex digits. 银行 has members in both markets, and 600000 belongs to
// two blocks of different types, so a lookup by symbol has more than one block to find.
qvtest::DbfTableRows SystemBlocks() {
    qvtest::DbfTableRows t;
    t.fields = {{"ID", 'N', 6}, {"TYPE", 'C', 16}, {"NAME", 'C', 30}, {"SERVICE", 'C', 2}, {"SYMBOL", 'C', 10}};
    const std::vector<std::vector<std::string>> rows = {
        {"行业板块", "银行", "1B", "600000"},           {"行业板块", "银行", "1B", "600036"},
        {"行业板块", "银行", "1A", "000001"},           {"行业板块", "保险", "1B", "601318"},
        {"概念板块", "中国概念", "1B", "601988"},       {"概念板块", "中国概念", "1A", "000002"},
        {"概念板块", "A股上海本地金融地产合集", "1B", "600000"}, {"地区板块", "山东", "1B", "600600"},
    };
    int id = 1;
    for (const auto& r : rows)
        t.rows.push_back({' ', {std::to_string(id++), r[0], r[1], r[2], r[3]}});
    return t;
}

// One study for the sub chart, one for the main chart and one for screening, so that code which
// sorts by flags meets each kind.
std::vector<TAStudyInfo> Studies() {
    auto study = [](const char* name, const char* description, int32_t flags) {
        TAStudyInfo s;
        s.name = name;
        s.description = description;
        s.formula = "CLOSE;\r\n";
        s.flags = flags;
        return s;
    };
    return {study("MACD", "平滑异同移动平均线", STUDY_INDICATOR | STUDY_PLACE_SUB),
            study("ZGX", "中轨线", STUDY_INDICATOR | STUDY_PLACE_MAIN),
            study("XG1", "选股一号", STUDY_SCREENING)};
}

std::string Describe(const CQVParam* p) {
    // A null parameter is switched on as 0, so GetType is not called on it. Each static_cast below
    // relies on the type just matched.
    switch (p ? p->GetType() : 0) {
        case QVPT_SYMBOL: {
            const CSymbolInfo& s = static_cast<const TQVParam<CSymbolInfo, QVPT_SYMBOL>*>(p)->m_value;
            char head[8];
            std::snprintf(head, sizeof head, "%02X:", s.service_id);
            return "symbol " + std::string(head) + s.symbol_id;
        }
        case QVPT_LAYOUT:
            return "layout " + static_cast<const TQVParam<std::string, QVPT_LAYOUT>*>(p)->m_value;
        case QVPT_BLOCK: {
            const CBlockInfo& b = static_cast<const TQVParam<CBlockInfo, QVPT_BLOCK>*>(p)->m_value;
            return "block " + b.GetBlockType() + "/" + b.GetBlockName();
        }
        case QVPT_STUDY:
            return "study " + static_cast<const TQVParam<std::string, QVPT_STUDY>*>(p)->m_value;
        default:
            return "param";
    }
}

// The simulated server starts with these keys and SockIni writes them for the client. Both must
// come from here, or the two ends would hold different keys.
qvtest::QuoteSimKeys Keys() {
    return qvtest::CountingKeys(3);
}

// The port is known only once the simulated server has started, so this text can't be prepared
// earlier.
std::string SockIni(int port) {
    return "[CONFIG]\n[CONNECT]\nCURRENT_SERVER=1\nSERVER_IP_1=127.0.0.1\nSERVER_PORT_1=" + std::to_string(port) +
           "\n" + qvtest::LogonIniSection(Keys());
}

}  // namespace

// The step runs later, when the script reaches it, and holds texts by reference, so the string
// must outlive the script. A failed ASSERT inside leaves only the step, not the calling test.
void AnswerMessageBox(qvp::HeadlessDriver& driver, std::string& texts) {
    driver.Script([&texts] {
        HWND shown = qvp::ActiveModalDialog();
        ASSERT_NE(shown, nullptr);
        // The texts must be read before the answer, which closes the box.
        texts += qvctest::ChildTexts(shown);
        qvp::AnswerDialog(shown, IDOK);
    });
}

bool CRecordingTarget::Make(int width, int height) {
    return CreateEx(0, AfxRegisterWndClass(0), "target", WS_POPUP | WS_VISIBLE, CRect(0, 0, width, height), nullptr,
                    0) != FALSE;
}

LRESULT CRecordingTarget::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == QVRWM_CHANGE_SYMBOL || message == QVRWM_CHANGE_LAYOUT || message == QVRWM_CHANGE_PARAM) {
        // The record is owned here from the start and freed on return, after its contents have
        // been noted.
        const std::unique_ptr<tagQVMessageStr> record = TakeOwned<tagQVMessageStr>(lparam);
        if (record)
            senders.push_back(record->sender);
        // A missing record is noted like an empty one but adds no sender. A record with a block
        // and a symbol adds two texts and one sender, so the two vectors can't be paired by index.
        if (!record || record->params.GetCount() == 0)
            received.push_back("layout");
        for (int i = 0; record && i < record->params.GetCount(); ++i)
            received.push_back(Describe(record->params.GetParam(i)));
        return 0;
    }
    return CWnd::WindowProc(message, wparam, lparam);
}

void FormsMarkets::SetUp() {
    tree_.write_market(Shenzhen());
    tree_.write_market(Shanghai());
    tree_.write_qvdm_ini({kShenzhen, kShanghai}, 3);
    std::filesystem::create_directories(tree_.sys("TA"));
    CStudyFile studies;
    // The folder must exist before the study file is written, and the file before
    // TAF_InitTAStudyInfo loads it.
    ASSERT_TRUE(studies.Write(tree_.sys("TA/TAStudySys.dat"), Studies())) << studies.ErrorText();
    ASSERT_TRUE(TAF_InitTAStudyInfo(tree_.sys("TA/"), true));
    QvInitEventQueue();
    // Events left by an earlier test are dropped before the module starts.
    QvClearEvents();
    ASSERT_TRUE(DM_bInitialize());
    // The block tables have to be in place before DMS_InitBlock below. The user's own blocks
    // include 我的银行 with one symbol from each market.
    tree_.write(tree_.path("DB/Block.dbf"), qvtest::DbfBytes(SystemBlocks()));
    tree_.write(tree_.path("DB/SelfSymbol.dbf"),
                qvtest::DbfBytes(qvtest::UserBlockTable({{' ', {"1", "自选股", "600000", "1B"}}})));
    tree_.write(tree_.path("DB/SelfBlock.dbf"),
                qvtest::DbfBytes(qvtest::UserBlockTable({{' ', {"1", "我的银行", "600036", "1B"}},
                                                         {' ', {"2", "我的银行", "000001", "1A"}}})));
    ASSERT_EQ(DMS_InitBlock(), DM_OK);
    // The tree is shared by the whole process, so what an earlier test left is cleared before the
    // tables are loaded.
    KeyWizzardTreeObject().Reset();
    // The shipped tables, whatever the program's own install held when the library loaded.
    KeyWizzardTreeObject().LoadTables(qvtest::DistSysDir());
}

void FormsMarkets::TearDown() {
    // The script is cleared first, so that handling the pending messages can't start a leftover
    // step. Those messages are handled while the module is still up.
    driver_.ClearScript();
    driver_.RunUntilIdle();
    KeyWizzardTreeObject().Reset();
    DM_bUninitialize();
}

void FormsPeer::SetUp() {
    FormsMarkets::SetUp();
    // An ASSERT that fails in the base SetUp returns from that function only, so the failure has
    // to be checked here before going on.
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(sim_.Start(Keys())) << sim_.LastError();
    // The file gives the client its port and keys, so it is written after the server starts and
    // before NM_InitNetPlatform.
    tree_.write(tree_.sys("QVSOCK.INI"), SockIni(sim_.LoginPort()));
    ASSERT_TRUE(NM_InitNetPlatform("trader1", "s3cret", "17", "2.5.1"));
    // The logon completes in the background, so each round discards the queued events, handles
    // messages and sleeps 5 ms. waited adds up the sleeps alone, which allows 3000 rounds before
    // the test fails.
    for (int waited = 0; !DM_bIsConnect(); waited += 5) {
        ASSERT_LT(waited, 15000) << "logon";
        qvb::ref_ptr<CEventBase> e;
        while (DM_bGetQueueEvent(e)) {
        }
        driver_.RunUntilIdle();
        Sleep(5);
    }
}

void FormsPeer::TearDown() {
    // The client closes its connection while the server is still there, and the server stops last,
    // after the data module.
    NM_CloseNetPlatform();
    FormsMarkets::TearDown();
    sim_.Stop();
}

}  // namespace formstest
