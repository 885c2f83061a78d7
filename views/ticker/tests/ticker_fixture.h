// Test hosts of the information bar: a frame that records and frees the view messages posted to
// it, with the bar as its bottom bar; a settings store the grid tests fill from small tables; and,
// for the objects that show live data, an install root with two markets holding one index each,
// the shipped settings and the market-data module logged on to the quote-server peer on loopback.
// UI thread only.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/event_queue.h"
#include "base/item_rw.h"
#include "base/record_info.h"
#include "feed/dm_api.h"
#include "feed/session/messages/quote_messages.h"
#include "include/qv_message.h"
#include "include/qv_param.h"
#include "platform/afx/frame_wnd.h"
#include "platform/afx/wnd_dc.h"
#include "platform/sys/tick.h"
#include "platform/ui/headless_driver.h"
#include "tests/peers/quote_sim.h"
#include "tests/support/install_tree.h"
#include "tests/support/logged_on_feed.h"
#include "util/message_records.h"
#include "util/settings_functions.h"
#include "util/view_messages.h"
#include "views/ticker/base_ib_obj.h"
#include "views/ticker/info_status_bar.h"
#include "views/ticker/ticker_splitter.h"
#include "tests/support/checkout_paths.h"

namespace tickertest {

constexpr uint8_t kShanghai = 0x1B, kShenzhen = 0x1A;
constexpr UINT kBarId = 0xE800;

// Notes every layout and symbol the bar asks the frame for, as "layout 系统分时图" and
// "symbol 27:000001", and frees the records.
class CBarFrame : public CFrameWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == QVRWM_CHANGE_LAYOUT || message == QVRWM_CHANGE_SYMBOL) {
            std::unique_ptr<tagQVMessageStr> record = TakeOwned<tagQVMessageStr>(lparam);
            for (int i = 0; record && i < record->params.GetCount(); ++i) {
                const CQVParam* p = record->params.GetParam(i);
                if (p && p->GetType() == QVPT_LAYOUT)
                    posted.push_back("layout " + static_cast<const TQVParam<std::string, QVPT_LAYOUT>*>(p)->m_value);
                if (p && p->GetType() == QVPT_SYMBOL) {
                    const CSymbolInfo& s = static_cast<const TQVParam<CSymbolInfo, QVPT_SYMBOL>*>(p)->m_value;
                    posted.push_back("symbol " + std::to_string(s.service_id) + ":" + s.symbol_id);
                }
            }
            return 0;
        }
        return CFrameWnd::WindowProc(message, wparam, lparam);
    }
    std::vector<std::string> posted;
};

// A frame of w x h pixels with the bar along its bottom, laid out as the main frame lays out.
struct BarHost {
    bool Make(int w = 1024, int h = 200) {
        frame = new CBarFrame;  // frees itself with its window
        if (!frame->Create(nullptr, "bar host", WS_POPUP | WS_VISIBLE, CRect(0, 0, w, h)))
            return false;
        bar = std::make_unique<CQVInfoStatusBar>();
        if (!bar->Create(frame, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, kBarId))
            return false;
        frame->RecalcLayout();
        return true;
    }
    void Destroy() {
        if (bar && bar->GetSafeHwnd())
            bar->DestroyWindow();
        bar.reset();
        if (frame && IsWindow(frame->m_hWnd))
            frame->DestroyWindow();
        frame = nullptr;
    }
    CRect BarRect() const {
        CRect r;
        bar->GetWindowRect(&r);
        frame->ScreenToClient(&r);
        return r;
    }
    // Paints the bar now (after the frame's own first paint) and answers its pixel at a bar point.
    COLORREF Pixel(qvp::HeadlessDriver& driver, int x, int y) {
        driver.RunUntilIdle();
        bar->Invalidate(FALSE);
        bar->UpdateWindow();
        driver.RunUntilIdle();
        CClientDC dc(bar.get());
        return dc.GetPixel(x, y);
    }
    template <class T>
    std::vector<T*> ObjectsOf() const {
        std::vector<T*> out;
        for (const auto& o : bar->Objects())
            if (auto* t = dynamic_cast<T*>(o.get()))
                out.push_back(t);
        return out;
    }

    CBarFrame* frame = nullptr;
    std::unique_ptr<CQVInfoStatusBar> bar;
};

// One cell entry of a grid table: its place, sizes and content (a key name, "" for none, or a
// nested grid).
struct Grid;
struct Cell {
    Cell(int r, int c, std::string what = {}, int fixedW = 0, int fixedH = 0, std::shared_ptr<Grid> inner = nullptr)
        : row(r), col(c), content(std::move(what)), fw(fixedW), fh(fixedH), nested(std::move(inner)) {}
    int row = 0, col = 0;
    std::string content;
    int fw = 0, fh = 0;
    std::shared_ptr<Grid> nested;
};
struct Grid {
    int rows = 1, cols = 1;
    CRect rect{0, 0, 1023, 21};
    std::vector<std::pair<int, int>> widths;   // column, width
    std::vector<std::pair<int, int>> heights;  // row, height
    std::vector<Cell> cells;
};

// Writes the grid's keys below parent as the settings manager stores them ("W%d", "H%d",
// "G%d%d").
inline void WriteGrid(CQVAttrTreeNode* parent, const Grid& g) {
    CQVAttrTreeNode* spt = QVS_CreateKey(parent, "Spt");
    QVS_SetIntAttr(spt, "Rows", g.rows);
    QVS_SetIntAttr(spt, "Cols", g.cols);
    QVS_SetIntAttr(spt, "L", g.rect.left);
    QVS_SetIntAttr(spt, "T", g.rect.top);
    QVS_SetIntAttr(spt, "R", g.rect.right);
    QVS_SetIntAttr(spt, "B", g.rect.bottom);
    for (const auto& [col, w] : g.widths) {
        CQVAttrTreeNode* k = QVS_CreateKey(spt, "W" + std::to_string(col));
        QVS_SetIntAttr(k, "Col", col);
        QVS_SetIntAttr(k, "W", w);
    }
    for (const auto& [row, h] : g.heights) {
        CQVAttrTreeNode* k = QVS_CreateKey(spt, "H" + std::to_string(row));
        QVS_SetIntAttr(k, "Row", row);
        QVS_SetIntAttr(k, "H", h);
    }
    for (const Cell& c : g.cells) {
        CQVAttrTreeNode* k = QVS_CreateKey(spt, "G" + std::to_string(c.row) + std::to_string(c.col));
        QVS_SetIntAttr(k, "Row", c.row);
        QVS_SetIntAttr(k, "Col", c.col);
        QVS_SetIntAttr(k, "FW", c.fw);
        QVS_SetIntAttr(k, "FH", c.fh);
        if (c.nested)
            WriteGrid(k, *c.nested);
        else if (!c.content.empty())
            QVS_CreateKey(k, c.content);
    }
}

// The grid tests: a store of their own with the "InfoBar" key written from a table; no feed.
class BarGridTest : public ::testing::Test {
protected:
    void SetUp() override { QVS_Init(&store_); }
    void TearDown() override {
        host_.Destroy();
        driver_.RunUntilIdle();
        QVS_Init(nullptr);
    }
    // The bar's colours and the grid, then the bar made over a frame of that width.
    bool Make(const Grid& grid, int width = 1024) {
        CQVAttrTreeNode* root = QVS_CreateRootKey("InfoBar");
        QVS_SetColorAttr(root, "BkColor", RGB(0, 0, 64));
        QVS_SetIntAttr(root, "Border", 1);
        QVS_SetColorAttr(root, "BorderColor", RGB(0, 128, 0));
        QVS_SetColorAttr(root, "TBColor", RGB(200, 0, 0));
        WriteGrid(root, grid);
        return host_.Make(width);
    }

    CQVSettings store_;
    qvp::HeadlessDriver driver_;
    BarHost host_;
};

template <class T>
void WriteField(qvb::recordset& set, int index, const qvb::fieldinfo* field, const T& value) {
    CItemWriter(const_cast<uint8_t*>(set.get_record(index)) + field->offset, field->type, field->length, 2).Write(value);
}

// A one-record quote of the items in order.
inline qvb::recordset QuoteRecord(const std::vector<std::pair<uint16_t, double>>& values, const std::string& name) {
    std::vector<uint16_t> items{2020};
    for (const auto& [item, value] : values)
        items.push_back(item);
    const CRecordInfo layout(items);
    qvb::recordset set = layout.CreateRecordSet(1);
    set.set_reccount(1);
    set.set_record_blank(0);
    WriteField(set, 0, set.get_fieldinfobyitem(2020), name);
    for (const auto& [item, value] : values)
        WriteField(set, 0, set.get_fieldinfobyitem(item), value);
    return set;
}

template <class Message>
std::string Body(Message& message) {
    qvb::bbdata_t payload;
    message.vCombine(payload);
    return std::string(reinterpret_cast<const char*>(payload.get_ptr()), payload.get_len());
}

inline qvtest::MarketFiles IndexMarket(uint8_t service, const std::string& index, const std::string& name) {
    qvtest::MarketFiles m = qvtest::TwoPeriodMarket(service);
    m.config =
        "[CONFIG]\nSHORT_NAME=Idx\nEX_NAME=Index Exchange\n"
        "[TIME]\nPREOPEN_TIME=09:15\nOPEN_TIME=09:30\nCLOSE_TIME=15:00\nCLOSEMARKET_TIME=15:05\n"
        "SECTION_1=09:30-11:30\nSECTION_2=13:00-15:00\n"
        "[ITEMNO]\n"
        "ACTIVEMEMORY=125,126,129,184,185,420,143,144\nACTIVEMEMORY_MI=505,126,129,184,185,420,143,144\n"
        "STATICMEMORY=127,1018,2020\nSTATICMEMORY_MI=127,1018,2020\n"
        "MIN=143,125\nMIN_MI=143,505\nHIS_DAILY=144,125\nHIS_DAILY_MI=144,505\n"
        "HIS_MDAY=144,125\nHIS_MDAY_MI=144,505\nHIS_1M=144,143,125\nHIS_1M_MI=144,143,505\n";
    m.sections = {{1, "A股", 2}, {9, "指数", 2}};
    m.symbols = {{index, name, 9, 1}, {"600001", "股票", 1, 0}};
    return m;
}

// The objects against the real feed: the shipped settings (whose bar lists "000001" of 0x1B and
// "399001" of 0x1A), the test clock for the timers, and the peer.
class BarPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy(qvtest::DistSysDir(), tree_.path("Sys"),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        tree_.write_market(IndexMarket(kShanghai, "000001", "上证指数"));
        tree_.write_market(IndexMarket(kShenzhen, "399001", "深证成指"));
        std::filesystem::create_symlink(qvtest::BinDir() + "/libQVPrefs.so", tree_.path("Bin/libQVPrefs.so"));
        ASSERT_NE(qvtest::ShippedSettings(), nullptr);
        QVS_Init(qvtest::ShippedSettings());
        index_ = QVS_GetKey(QVS_GetKey(QVS_GetKey(QVS_GetRootKey("InfoBar"), "Spt"), "G01"), "Index");
        ASSERT_NE(index_, nullptr);
        scrollWait_ = QVS_GetIntAttr(index_, "ScrollWait", 0);
    }
    void TearDown() override {
        host_.Destroy();
        driver_.RunUntilIdle();
        QVS_SetIntAttr(index_, "ScrollWait", scrollWait_);
        if (loggedOn_)
            qvtest::LogOffFromPeer(sim_);
        QVS_Init(nullptr);
    }
    void LogOn() {
        qvtest::LogOnToPeer(tree_, sim_, driver_, "1A 1B");
        loggedOn_ = true;
    }
    bool PumpUntil(const std::function<bool()>& done) { return qvtest::PumpFeedUntil(driver_, done); }
    // Moves the test clock on in one-second steps, running what became due after each.
    void Advance(uint32_t ms) {
        for (uint32_t done = 0; done < ms; done += 1000) {
            clock_.advance(1000);
            qvtest::PumpFeed(driver_);
        }
    }
    // The peer answers the symbol's memory with the quote.
    void AnswerQuote(const CSymbolInfo& symbol, const std::vector<std::pair<uint16_t, double>>& quote,
                     const std::string& name) {
        CMemoryResponse response;
        response.entries.push_back({symbol.service_id, symbol.symbol_id, QuoteRecord(quote, name)});
        ASSERT_TRUE(sim_.Send(CMemoryResponse::FUNCID, 0, "^MULTI", Body(response)));
    }

    qvp::TestClock clock_{1000};
    qvtest::InstallTree tree_;
    qvtest::QuoteSim sim_;
    qvp::HeadlessDriver driver_;
    BarHost host_;
    CQVAttrTreeNode* index_ = nullptr;
    int scrollWait_ = 0;
    bool loggedOn_ = false;
};

}  // namespace tickertest
