// Review pictures of the pane engine over the real series, written to <build>/artifacts/:
// candles with MA, VOL and MACD; every output style; the six coordinate modes; the compact
// title with its quote values. Each picture is also checked for what it must show.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/item_rw.h"
#include "base/record_info.h"
#include "chart/internal/ta_study.h"
#include "chart/tests/chart_fixture.h"

namespace {

using charttest::Canvas;
using charttest::ChartInstall;
using charttest::UserStudy;

// The panes are built without a chart window: CTAWindow gets a null parent and works from a
// CTAState that the test owns. Show has to fill that state before Pane is called, because Pane
// calculates and scales the study from it at once.
class ChartPictures : public ChartInstall {
protected:
    void SetUp() override {
        // The base set-up runs first, so the series is read into an installation that is ready.
        ChartInstall::SetUp();
        ReadSeries(data_);
    }
    // A pane over `state` at `rect`, with its study calculated and scaled.
    std::unique_ptr<CTAWindow> Pane(CTAState& state, const CRect& rect, const char* study, bool main) {
        // The pane keeps a pointer to `state`, which therefore has to outlive it. The tests
        // declare the state before the pane, so it is destroyed after it.
        auto pane = std::make_unique<CTAWindow>(nullptr, &state, main ? "0" : "1");
        pane->SetMark(main ? "0" : "1", main ? 1 : 0);
        pane->SetRect(rect);
        // EXPECT rather than ASSERT, because a function that returns a value cannot use gtest's
        // fatal assertions.
        EXPECT_TRUE(pane->SetStudy(study)) << study;
        // The scale is worked out from the study's results, so CalcMaxMin has to follow CalcStudy.
        // A caller that changes the state afterwards must repeat what depends on it.
        pane->CalcStudy();
        pane->CalcMaxMin();
        return pane;
    }
    void Show(CTAState& state, int width, int bars) {
        // Comes first, since it ties the state to the data and would undo settings made earlier.
        state.ResetState(&data_);
        state.visibleCount = bars;
        state.MoveFromTo(0);
        // For 900 pixels and 120 bars this is 839 / 120 = 6.99 pixels a bar, and the offset below
        // becomes int(3.49) + 1 = 4. The cast keeps the division from losing its fraction.
        state.barWidth = static_cast<double>(width - 61) / bars;
        state.firstBarOffset = static_cast<int>(state.barWidth / 2) + 1;
    }

    // Shared by the states of one test, each of which is tied to it through ResetState.
    CTAData data_{false};
};

TEST_F(ChartPictures, CandlesMaVolMacd) {
    CTAState state;
    Show(state, 900, 120);
    state.cursorShown = true;
    // Twenty bars left of the newest one, so the cursor line falls inside all three panes.
    state.cursor = state.to - 20;
    state.cursorValue = data_.GetBaseDataVec()[static_cast<size_t>(state.cursor)].close;
    Canvas canvas(900, 620);
    const auto main = Pane(state, CRect(0, 0, 900, 320), "MA", true);
    // Set after Pane, which has already calculated with the earlier type. That is why the study
    // and the scale are worked out a second time.
    state.mainChartType = 3;
    main->CalcStudy();
    main->CalcMaxMin();
    main->SetActiveWindow(1);
    const auto vol = Pane(state, CRect(0, 320, 900, 470), "VOL", false);
    const auto macd = Pane(state, CRect(0, 470, 900, 620), "MACD", false);
    for (CTAWindow* pane : {main.get(), vol.get(), macd.get()}) {
        pane->Draw(canvas.dc());
    }
    canvas.Save("chart_panes_kline_vol_macd.png");
    const TASettings& s = g_TASettings;
    // The pixel counts here are lower bounds, loose enough to allow small shifts in drawing but
    // not a missing element.
    EXPECT_GT(canvas.Count(main->GetStudyRect(), s.Color(TACLR_K_UP)), 200);
    EXPECT_GT(canvas.Count(main->GetStudyRect(), s.Color(TACLR_K_DN)), 200);
    EXPECT_GT(canvas.Count(main->GetStudyRect(), s.Color(15)), 50) << "MA2 in the second line colour";
    EXPECT_GT(canvas.Count(main->GetIconRect(), RGB(255, 140, 0)), 50) << "the ex-rights mark of bar 290";
    EXPECT_GT(canvas.Count(vol->GetStudyRect(), s.Color(TACLR_K_DN)), 200);
    EXPECT_GT(canvas.Count(macd->GetStudyRect(), s.Color(TACLR_CURSOR)), 100) << "the cursor line";
}

TEST_F(ChartPictures, OutputStyles) {
    // The first string serves as the study's name, by which the pane finds it, and as the label in
    // failure messages. CRITICAL and OVERLAY are also compared by name below, so renaming them
    // would drop their special settings.
    const std::vector<std::pair<const char*, const char*>> styles = {
        {"LINE", "A:MA(C,5),COLORYELLOW;B:IF(C>O,DRAWNULL,C),COLORMAGENTA;"},
        {"VOLSTICK", "V1:VOL,VOLSTICK;"},
        {"STICK", "S1:C-O,STICK,COLORRED;"},
        {"COLORSTICK", "S2:(C-O)*2,COLORSTICK,COLORRED,COLORGREEN;"},
        {"LINESTICK", "S3:C-MA(C,10),LINESTICK,COLORYELLOW;"},
        {"STICKLINE", "STICKLINE(C>O,H,L,2,0),COLORRED;STICKLINE(C<=O,H,L,-1,1),COLORGREEN;"},
        {"DOTS", "P1:C+0.3,CROSSDOT,COLORRED;P2:C,CIRCLEDOT,COLORYELLOW;P3:C-0.3,POINTDOT,COLORGREEN;"},
        {"DRAWTEXT", "DRAWTEXT(C>REF(C,1)*1.02,H,'涨'),COLORRED;DRAWNUMBER(C<REF(C,1)*0.98,L,C*100),COLORGREEN;X:C;"},
        {"DRAWICON", "DRAWICON(CROSS(C,MA(C,5)),L,1);DRAWICON(CROSS(MA(C,5),C),H,2);X:C;"},
        {"PLOYLINE", "PLOYLINE(HHV(H,5)=H,H),COLORRED;PLOYLINE(LLV(L,5)=L,L),COLORGREEN;X:C,NODRAW;"},
        {"DRAWLINE", "DRAWLINE(LLV(L,10)=L,L,HHV(H,10)=H,H,1),COLORYELLOW;X:C,COLORWHITE;"},
        {"DRAWBAND", "DRAWBAND(MA(C,5),255,MA(C,10),65280);"},
        {"TRADETEXT", "DRAWTRADETEXT(CROSS(C,MA(C,10)),1,L,'买入,B'),COLORRED;DRAWTRADETEXT(CROSS(MA(C,10),C),1,H,'卖出↓,S'),COLORGREEN;X:C;"},
        {"CRITICAL", "K:RSV:=(C-LLV(L,9))/(HHV(H,9)-LLV(L,9))*100;K:SMA(RSV,3,1);"},
        {"NODRAW", "N:C,NODRAW;M:MA(C,20);"},
        {"OVERLAY", "X:MA(C,20),COLORYELLOW;"},
    };
    constexpr int kColumns = 4;
    constexpr int kW = 360;
    constexpr int kH = 170;
    // Rounds up to whole rows: 16 styles give (16 + 3) / 4 = 4, and a 17th would start a fifth.
    const int rows = static_cast<int>((styles.size() + kColumns - 1) / kColumns);
    Canvas canvas(kColumns * kW, rows * kH);
    CTAState state;
    Show(state, kW, 60);
    for (size_t i = 0; i < styles.size(); ++i) {
        TAStudyInfo info = UserStudy(styles[i].first, styles[i].second, STUDY_PLACE_SUB);
        if (std::string(styles[i].first) == "CRITICAL") {
            // Replaces the formula from the table, so an edit to the CRITICAL entry there has no
            // effect on the picture.
            info.formula = "RSV:=(C-LLV(L,9))/(HHV(H,9)-LLV(L,9))*100;K:SMA(RSV,3,1);";
            info.criticalLines = {20, 80};
            info.axisLines = {20, 50, 80};
        }
        if (std::string(styles[i].first) == "OVERLAY") {
            info.overlayType = 3;
        }
        // The study has to be registered before Pane looks it up by name.
        AddStudy(info);
        // Cells fill row by row: style 5 lands in column 1 of row 1, at x = 360 and y = 170.
        const int x = static_cast<int>(i % kColumns) * kW;
        const int y = static_cast<int>(i / kColumns) * kH;
        const auto pane = Pane(state, CRect(x, y, x + kW, y + kH), styles[i].first, false);
        // A formula that fails to calculate stops the test before anything is drawn from it.
        ASSERT_TRUE(pane->GetTAStudyPtr()->calcOk) << styles[i].first;
        pane->Draw(canvas.dc());
        EXPECT_GT(canvas.CountNot(pane->GetStudyRect(), g_TASettings.Color(TACLR_BK)), 100) << styles[i].first;
    }
    canvas.Save("chart_output_styles.png");
}

TEST_F(ChartPictures, CoordinateModes) {
    const std::vector<std::pair<int, const char*>> modes = {
        {TA_COORD_NORMAL, "普通坐标"}, {TA_COORD_SCALE, "等比坐标"}, {TA_COORD_PART, "等分坐标"},
        {TA_COORD_PERCENT, "百分比坐标"}, {TA_COORD_LOG, "对数坐标"}, {TA_COORD_GOLD, "黄金分割坐标"},
    };
    constexpr int kW = 420;
    constexpr int kH = 260;
    // Three columns by two rows, just enough for the six modes. A seventh would fall below the
    // canvas.
    Canvas canvas(3 * kW, 2 * kH);
    for (size_t i = 0; i < modes.size(); ++i) {
        // A new state for each mode, so no scale or setting carries over from the one before.
        CTAState state;
        Show(state, kW, 80);
        // Set before Pane, so the first scaling already uses this mode.
        state.coordCommand = modes[i].first;
        const int x = static_cast<int>(i % 3) * kW;
        const int y = static_cast<int>(i / 3) * kH;
        const auto pane = Pane(state, CRect(x, y, x + kW, y + kH), "MA", true);
        state.mainChartType = 3;
        // Repeated because mainChartType changed after Pane had scaled the study.
        pane->CalcMaxMin();
        pane->Draw(canvas.dc());
        // The mode's name in the corner of the study area.
        CDC* dc = canvas.dc();
        dc->SetTextColor(RGB(255, 255, 0));
        dc->SetBkMode(TRANSPARENT);
        dc->TextOut(x + 6, pane->GetStudyRect().bottom - 18, modes[i].second);
        EXPECT_FALSE(pane->GetGridValues().empty()) << modes[i].second;
    }
    canvas.Save("chart_coord_modes.png");
}

// A real-time record of 平安银行 for the compact title: name, last, reference, change, change
// per cent, current volume and turnover.
qvb::recordset QuoteRecord() {
    const std::vector<uint16_t> items = {2020, 125, 129, 184, 185, 410, 190};
    // Works out type, length and offset for each item, so the values below are placed by item
    // number and not by hand-counted bytes.
    const CRecordInfo layout(items);
    qvb::recordset set = layout.CreateRecordSet(1);
    set.set_reccount(1);
    set.set_record_blank(0);
    // get_record gives read-only access, and the cast lets the fields be filled in place inside
    // the set that is returned.
    uint8_t* record = const_cast<uint8_t*>(set.get_record(0));
    // An item has to be in the list above, since its place in the record comes from the layout.
    const auto put = [&](uint16_t item, auto value) {
        CItemInfo info{};
        layout.GetItemInfoByItemno(item, info);
        CItemWriter(record + info.offset, info.type, info.length, 2).Write(value);
    };
    put(2020, std::string("平安银行"));
    put(125, 15.62);
    put(129, 15.20);
    // The figures agree with one another: 15.62 - 15.20 = 0.42, and 0.42 / 15.20 is 2.76 per cent.
    put(184, 0.42);
    put(185, 2.76);
    put(410, 12345.0);
    put(190, 0.85);
    return set;
}

TEST_F(ChartPictures, CompactTitle) {
    data_.SetMemoryData(charttest::kPingAn, QuoteRecord());
    // Shows that the record was taken over before the title is tested. A float is compared with a
    // margin, not with 15.62 exactly.
    ASSERT_GT(data_.GetSymbolDataPtr()->GetRealTimeData().close, 15.0f);
    CTAState state;
    Show(state, 480, 60);
    Canvas canvas(480, 300);
    // Built by hand because Pane does not call SetMini, which here comes before the rectangle and
    // the study are set.
    auto main = std::make_unique<CTAWindow>(nullptr, &state, "0");
    main->SetMark("0", 1);
    main->SetMini();
    main->SetRect(CRect(0, 0, 480, 200));
    ASSERT_TRUE(main->SetStudy("MA"));
    state.mainChartType = 3;
    main->CalcStudy();
    main->CalcMaxMin();
    auto sub = std::make_unique<CTAWindow>(nullptr, &state, "1");
    sub->SetMini();
    sub->SetRect(CRect(0, 200, 480, 300));
    ASSERT_TRUE(sub->SetStudy("VOL"));
    sub->CalcStudy();
    sub->CalcMaxMin();
    main->Draw(canvas.dc());
    sub->Draw(canvas.dc());
    canvas.Save("chart_compact_title.png");

    std::vector<std::string> texts;
    for (const TATitlePiece& piece : main->TitlePieces()) {
        texts.push_back(piece.text);
    }
    // The current volume is two pieces, label and number, while the turnover is one. The change
    // carries an arrow in place of a sign.
    EXPECT_EQ(texts, (std::vector<std::string>{"平安银行(日线)", "15.62", "2.76%", "▲0.42", "现量 ", "12345",
                                               "换手 0.85%"}));
    EXPECT_GT(canvas.Count(main->GetTitleRect(), g_TASettings.Color(TACLR_MINI_UP)), 20) << "the price above the reference";
    // The pane's rectangle starts at 200, so an equal top means nothing is reserved above the
    // study.
    EXPECT_EQ(sub->GetStudyRect().top, 200) << "a compact study pane has no title row";
}

}  // namespace
