// The pane painted into a memory DC and checked on its pixels: the main chart types with their
// extreme labels, the output styles, bars with missing values, icons, critical lines, cursor
// and ex-rights marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <type_traits>
#include <string>
#include <vector>

#include "base/fstr.h"
#include "chart/internal/ta_study.h"
#include "chart/tests/chart_fixture.h"

namespace {

using charttest::Canvas;
using charttest::ChartInstall;
using charttest::UserStudy;

constexpr int kWidth = 500;
constexpr int kHeight = 300;

class PaneDrawing : public ChartInstall {
protected:
    void SetUp() override {
        ChartInstall::SetUp();
        ReadSeries(data_);
        state_.ResetState(&data_);
        state_.from = 250;
        state_.to = 299;
        state_.barWidth = 8;
        state_.firstBarOffset = 4;
    }
    // A pane of the study drawn into a fresh canvas; main pane in chart type `type`.
    std::unique_ptr<CTAWindow> Paint(const std::string& study, bool main, int type = 0) {
        auto pane = std::make_unique<CTAWindow>(nullptr, &state_, main ? "0" : "1");
        pane->SetMark(main ? "0" : "1", main ? 1 : 0);
        pane->SetRect(CRect(0, 0, kWidth, kHeight));
        EXPECT_TRUE(pane->SetStudy(study.c_str())) << study;
        if (main) {
            state_.mainChartType = type;
        }
        pane->CalcStudy();
        pane->CalcMaxMin();
        canvas_ = std::make_unique<Canvas>(kWidth, kHeight);
        pane->Draw(canvas_->dc());
        if (std::getenv("CHART_DEBUG_PNG") != nullptr) {
            canvas_->Save("debug_" + std::to_string(++painted_) + ".png");
        }
        return pane;
    }
    std::unique_ptr<CTAWindow> PaintFormula(const std::string& formula, bool main = false, int type = 0) {
        const std::string name = "D" + std::to_string(++studies_);
        AddStudy(UserStudy(name, formula, main ? STUDY_PLACE_MAIN : STUDY_PLACE_SUB));
        return Paint(name, main, type);
    }
    int X(const CTAWindow& pane, int i) const {
        return static_cast<int>(pane.GetStudyRect().left + state_.firstBarOffset + (i - state_.from) * state_.barWidth);
    }
    const TABaseData& Bar(int i) const { return data_.GetBaseDataVec()[static_cast<size_t>(i)]; }
    // A visible bar that rises (or falls) with a body at least `rows` pixels tall.
    int FindBar(const CTAWindow& pane, bool rising, int rows = 5) const {
        for (int i = state_.from + 1; i < state_.to; ++i) {
            const TABaseData& b = Bar(i);
            if ((rising ? b.open < b.close : b.open > b.close) &&
                std::abs(pane.LpToDp(b.open) - pane.LpToDp(b.close)) >= rows) {
                return i;
            }
        }
        ADD_FAILURE() << "no such bar";
        return state_.from;
    }
    CRect Column(const CTAWindow& pane, int i) const {
        const CRect study = pane.GetStudyRect();
        return CRect(X(pane, i), study.top, X(pane, i) + 1, study.bottom);
    }

    CTAData data_{false};
    CTAState state_;
    std::unique_ptr<Canvas> canvas_;
    int studies_ = 0;
    int painted_ = 0;
};

const TASettings& S() {
    return g_TASettings;
}

TEST_F(PaneDrawing, CandlesRiseHollowOrSolidAndFall) {
    for (int type : {2, 3}) {
        SCOPED_TRACE(type);
        const auto pane = PaintFormula("X:C,NODRAW;", true, type);
        const int up = FindBar(*pane, true);
        const int down = FindBar(*pane, false);
        const int upMid = (pane->LpToDp(Bar(up).open) + pane->LpToDp(Bar(up).close)) / 2;
        const int downMid = (pane->LpToDp(Bar(down).open) + pane->LpToDp(Bar(down).close)) / 2;
        EXPECT_EQ(canvas_->At(X(*pane, up) - 3, pane->LpToDp(Bar(up).close)), S().Color(TACLR_K_UP)) << "top edge";
        EXPECT_EQ(canvas_->At(X(*pane, up) - 1, upMid), type == 2 ? S().Color(TACLR_BK) : S().Color(TACLR_K_UP));
        EXPECT_EQ(canvas_->At(X(*pane, down) - 1, downMid), S().Color(TACLR_K_DN));
        // The wick runs from the body to the high.
        EXPECT_EQ(canvas_->At(X(*pane, up), pane->LpToDp(Bar(up).high) + 1), S().Color(TACLR_K_UP));
    }
    // The level bar: a tick at its price in the level colour.
    state_.from = 230;
    state_.to = 270;
    const auto pane = PaintFormula("X:C,NODRAW;", true, 3);
    const int level = static_cast<int>(charttest::kLevelBar);
    EXPECT_EQ(canvas_->At(X(*pane, level) - 2, pane->LpToDp(Bar(level).close)), S().Color(TACLR_K_EQ));
}

TEST_F(PaneDrawing, CloseLineBarsAndTower) {
    {
        const auto pane = PaintFormula("X:C,NODRAW;", true, 4);
        const int i = state_.from + 10;
        EXPECT_GT(canvas_->Count(CRect(X(*pane, i) - 1, pane->LpToDp(Bar(i).close) - 1, X(*pane, i) + 2,
                                       pane->LpToDp(Bar(i).close) + 2),
                                 S().Color(TACLR_CLOSE_LINE)),
                  0);
    }
    {
        const auto pane = PaintFormula("X:C,NODRAW;", true, 6);
        const int up = FindBar(*pane, true);
        EXPECT_EQ(canvas_->At(X(*pane, up) - 2, pane->LpToDp(Bar(up).open)), S().Color(TACLR_K_UP)) << "open tick";
        EXPECT_EQ(canvas_->At(X(*pane, up) + 2, pane->LpToDp(Bar(up).close)), S().Color(TACLR_K_UP)) << "close tick";
    }
    {
        const auto pane = PaintFormula("X:C,NODRAW;", true, 7);
        EXPECT_FALSE(pane->GetTAStudyPtr()->towerRows.empty());
        EXPECT_GT(canvas_->Count(pane->GetStudyRect(), S().Color(TACLR_TOWER_UP)), 100);
        EXPECT_GT(canvas_->Count(pane->GetStudyRect(), S().Color(TACLR_TOWER_DN)), 100);
    }
    // A study pane that asks for the tower draws none: the rows exist only in the main pane.
    {
        TAStudyInfo tower = UserStudy("TOWERSUB", "X:C,NODRAW;", STUDY_PLACE_SUB);
        tower.overlayType = 7;
        AddStudy(tower);
        const auto pane = Paint("TOWERSUB", false);
        EXPECT_EQ(canvas_->Count(pane->GetStudyRect(), S().Color(TACLR_TOWER_UP)), 0);
    }
}

// The extreme labels sit right of their bar, and flip to its left near the right edge.
TEST_F(PaneDrawing, ExtremeLabelsFlipAtTheRightEdge) {
    const COLORREF white = RGB(255, 255, 255);
    const int high = static_cast<int>(charttest::kHighBar);
    struct Case {
        int from, to;
        bool flipped;
    };
    for (const Case& c : std::vector<Case>{{250, 299, false}, {226, 281, true}}) {
        SCOPED_TRACE(c.to);
        state_.from = c.from;
        state_.to = c.to;
        const auto pane = PaintFormula("X:C,NODRAW;", true, 3);
        const int x = X(*pane, high);
        const int y = pane->LpToDp(Bar(high).high);
        const CRect right(x + 3, y, pane->GetStudyRect().right, y + 14);
        const CRect left(pane->GetStudyRect().left, y, x - 3, y + 14);
        EXPECT_EQ(canvas_->Count(right, white) > 0, !c.flipped);
        EXPECT_EQ(canvas_->Count(left, white) > 0, c.flipped);
    }
}

TEST_F(PaneDrawing, NoExtremeLabelsWhenBothFallOnBarZero) {
    std::vector<TABaseData> bars(data_.GetBaseDataVec().begin(), data_.GetBaseDataVec().begin() + 5);
    bars[0].high = 100;
    bars[0].low = 1;
    CTAData few(false);
    few.SetBaseDataVec(bars);
    state_.ResetState(&few);
    state_.barWidth = 8;
    const auto pane = PaintFormula("X:C,NODRAW;", true, 3);
    EXPECT_EQ(canvas_->Count(pane->GetStudyRect(), RGB(255, 255, 255)), 0);
}

// One output style per case: what must and must not appear in the study rectangle.
TEST_F(PaneDrawing, OutputStyles) {
    const COLORREF red = RGB(255, 0, 0);
    const COLORREF yellow = RGB(255, 255, 0);
    struct Case {
        const char* what;
        const char* formula;
        COLORREF colour;  // that must be drawn
        int atLeast;
        COLORREF absent = 0xFFFFFFFF;  // that must not be drawn
    };
    const std::vector<Case> cases = {
        {"line", "X:C,COLORBLUE;", RGB(0, 0, 255), 100},
        {"STICK with one colour: non-positive sticks in colour 9", "X:C-O,STICK,COLORBLUE;", S().Color(TACLR_K_DN), 20},
        {"COLORSTICK positive part", "X:C-O,COLORSTICK,COLORBLUE;", RGB(0, 0, 255), 20},
        {"VOLSTICK", "X:VOL,VOLSTICK;", S().Color(TACLR_K_DN), 100},
        {"STICKLINE filled", "STICKLINE(C>O,C,O,4,0),COLORBLUE;", RGB(0, 0, 255), 50},
        {"CIRCLEDOT", "X:C,CIRCLEDOT,COLORBLUE;", RGB(0, 0, 255), 50},
        {"CROSSDOT", "X:C,CROSSDOT,COLORBLUE;", RGB(0, 0, 255), 50},
        {"POINTDOT", "X:C,POINTDOT,COLORBLUE;", RGB(0, 0, 255), 40},
        {"PLOYLINE", "PLOYLINE(C>O,C),COLORBLUE;", RGB(0, 0, 255), 100},
        {"DRAWLINE", "DRAWLINE(C>O,H,C<O,L,0),COLORBLUE;", RGB(0, 0, 255), 50},
        {"DRAWBAND", "DRAWBAND(C,255,O,16711680);", red, 20},
        {"DRAWTEXT", "DRAWTEXT(C>O,C,'UP'),COLORBLUE;", RGB(0, 0, 255), 20},
        {"DRAWNUMBER", "DRAWNUMBER(C>O,C,123),COLORBLUE;", RGB(0, 0, 255), 20},
        {"DRAWTRADETEXT", "DRAWTRADETEXT(C>O,1,C,'BUY,1'),COLORBLUE;", RGB(0, 0, 255), 10},
        {"DRAWICON 50 draws image 0", "DRAWICON(C>O,C,50);", RGB(230, 40, 40), 20},
        {"DRAWICON 0 draws nothing", "DRAWICON(C>O,C,0);X:C,NODRAW;", RGB(230, 40, 40), 0, RGB(230, 40, 40)},
        {"LINESTICK", "X:C-13,LINESTICK,COLORYELLOW;", yellow, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto pane = PaintFormula(c.formula);
        ASSERT_TRUE(pane->GetTAStudyPtr()->calcOk);
        EXPECT_GE(canvas_->Count(pane->GetStudyRect(), c.colour), c.atLeast);
        if (c.absent != 0xFFFFFFFF) {
            EXPECT_EQ(canvas_->Count(pane->GetStudyRect(), c.absent), 0);
        }
    }
}

// A missing value ends a line's piece; styles that read several slots skip the bar.
TEST_F(PaneDrawing, MissingValuesAreSkipped) {
    const COLORREF blue = RGB(0, 0, 255);
    const auto line = PaintFormula("X:IF(C>O,DRAWNULL,C),COLORBLUE;");
    const int up = FindBar(*line, true, 1);
    EXPECT_EQ(canvas_->Count(Column(*line, up), blue), 0) << "no line through the missing bar";
    EXPECT_GT(canvas_->Count(line->GetStudyRect(), blue), 20);

    // Each with the colour it draws in.
    struct Skipping {
        const char* formula;
        COLORREF colour;
    };
    const std::vector<Skipping> skipping = {
        {"STICKLINE(C>0,IF(C>O,DRAWNULL,C),O-0.5,4,0),COLORBLUE;", blue},
        {"DRAWTEXT(IF(C>O,DRAWNULL,1),C,'T'),COLORBLUE;", blue},
        {"DRAWNUMBER(C>0,IF(C>O,DRAWNULL,C),7),COLORBLUE;", blue},
        {"DRAWICON(C>0,IF(C>O,DRAWNULL,C),1);X:1,NODRAW;", RGB(230, 40, 40)},
        {"X:IF(C>O,DRAWNULL,C-O),STICK,COLORBLUE;", S().Color(TACLR_K_DN)},  // what is left is not positive
        {"X:IF(C>O,DRAWNULL,VOL),VOLSTICK;", S().Color(TACLR_K_DN)},
        {"DRAWLINE(C>0,IF(C>O,DRAWNULL,H),C>0,L,0),COLORBLUE;", blue},
        {"DRAWTRADETEXT(C>0,1,IF(C>O,DRAWNULL,C),'S'),COLORBLUE;", blue},
    };
    for (const Skipping& c : skipping) {
        SCOPED_TRACE(c.formula);
        const auto pane = PaintFormula(c.formula);
        EXPECT_GT(canvas_->Count(pane->GetStudyRect(), c.colour), 0) << "the other bars are drawn";
        const int bar = FindBar(*pane, true, 0);
        const CRect column(X(*pane, bar) - 1, pane->GetStudyRect().top, X(*pane, bar) + 2, pane->GetStudyRect().bottom);
        EXPECT_EQ(canvas_->Count(column, c.colour), 0) << "nothing of bar " << bar;
    }
    // The band passes over a bar without values from its neighbours; it still ends.
    const auto band = PaintFormula("DRAWBAND(IF(C>O,DRAWNULL,C),255,O,255);");
    EXPECT_GT(canvas_->Count(band->GetStudyRect(), RGB(255, 0, 0)), 0);
}

// A repaint of part of a pane, as a real-time record repaints the newest bar's column, must give
// inside that part the pixels of the whole pane: bars and lines drawn from outside it, thick pens
// and the candles' bodies included.
TEST_F(PaneDrawing, APartialRepaintGivesThePixelsOfTheWholePane) {
    struct Case {
        const char* what;
        const char* formula;
        bool main;
        int type;
    };
    const Case cases[] = {
        {"hollow candles", "X:C,NODRAW;", true, 2},
        {"candles", "X:C,NODRAW;", true, 3},
        {"close line", "X:C,NODRAW;", true, 4},
        {"bars", "X:C,NODRAW;", true, 6},
        {"thick line", "X:C,LINETHICK7,COLORBLUE;", false, 0},
        {"volume sticks", "X:VOL,VOLSTICK;", false, 0},
        {"thick sticks", "X:C-O,STICK,LINETHICK5,COLORBLUE;", false, 0},
        {"line and sticks", "X:C-13,LINESTICK,LINETHICK3,COLORYELLOW;", false, 0},
    };
    constexpr COLORREF kUnpainted = RGB(255, 0, 255);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto pane = PaintFormula(c.formula, c.main, c.type);
        const int i = state_.from + 20;
        const int x = X(*pane, i);
        // Between two bars, on a bar, and the newest bar's column to the pane's edge.
        const CRect parts[] = {CRect(x + 1, 0, x + 4, kHeight), CRect(x - 5, 0, x - 3, kHeight),
                               CRect(x - 1, 0, x + 2, kHeight),
                               CRect(X(*pane, state_.to) - 9, 0, kWidth, kHeight)};
        for (const CRect& part : parts) {
            Canvas again(kWidth, kHeight);
            again.dc()->FillSolidRect(0, 0, kWidth, kHeight, kUnpainted);
            {
                ScopedSaveDC saved(*again.dc());
                again.dc()->IntersectClipRect(&part);
                pane->Draw(again.dc());
            }
            int differ = 0;
            for (int y = part.top; y < part.bottom; ++y)
                for (int px = part.left; px < part.right; ++px)
                    differ += again.At(px, y) != canvas_->At(px, y);
            EXPECT_EQ(differ, 0) << "columns " << part.left << " to " << part.right;
        }
    }
}

TEST_F(PaneDrawing, PolylineConnectsAcrossFalseConditions) {
    const auto pane = PaintFormula("PLOYLINE(C>O,C),COLORBLUE;");
    const auto rises = [&](int i) { return Bar(i).open < Bar(i).close; };
    int up = state_.from;
    while (up + 2 <= state_.to && !(rises(up) && !rises(up + 1))) {
        ++up;
    }
    int next = up + 1;
    while (next < state_.to && !rises(next)) {
        ++next;
    }
    ASSERT_TRUE(rises(next)) << "a false condition lies between two true ones";
    EXPECT_GT(canvas_->Count(CRect(X(*pane, up) + 1, 0, X(*pane, next), kHeight), RGB(0, 0, 255)), 0);
}

TEST_F(PaneDrawing, StickLineWidthAndDottedOutline) {
    // Width -1: a half width of barWidth / 2.5; empty -1 at bar 0: dotted outline, filled with the
    // background.
    const auto solid = PaintFormula("STICKLINE(C>0,C+0.3,C-0.3,-1,0),COLORBLUE;");
    const int i = state_.from + 3;
    const int y = (solid->LpToDp(Bar(i).close + 0.3) + solid->LpToDp(Bar(i).close - 0.3)) / 2;
    EXPECT_EQ(canvas_->At(X(*solid, i) - 3, y), RGB(0, 0, 255));
    EXPECT_EQ(canvas_->At(X(*solid, i) + 2, y), RGB(0, 0, 255));
    EXPECT_NE(canvas_->At(X(*solid, i) + 3, y), RGB(0, 0, 255)) << "no wider than barWidth / 2.5";

    const auto hollow = PaintFormula("STICKLINE(C>0,C+0.3,C-0.3,-1,-1),COLORBLUE;");
    EXPECT_EQ(canvas_->At(X(*hollow, i), y), S().Color(TACLR_BK)) << "filled with the background";
}

TEST_F(PaneDrawing, DrawLineContinuesToTheLastBar) {
    // One segment from bar 260 to bar 270, continued with its slope to the last visible bar.
    const char* formula = "DRAWLINE(DATE=%u,14.5,DATE=%u,14.6,%d),COLORBLUE;X:C,COLORWHITE;";
    for (int expand : {0, 1}) {
        SCOPED_TRACE(expand);
        const auto pane = PaintFormula(qvb::fstr_format(formula, Bar(260).date.get_date(), Bar(270).date.get_date(), expand));
        ASSERT_TRUE(pane->GetTAStudyPtr()->calcOk);
        const CRect beyond(X(*pane, 275), 0, X(*pane, 299), kHeight);
        EXPECT_EQ(canvas_->Count(beyond, RGB(0, 0, 255)) > 0, expand == 1);
        EXPECT_GT(canvas_->Count(CRect(X(*pane, 261), 0, X(*pane, 269), kHeight), RGB(0, 0, 255)), 0);
    }
}

TEST_F(PaneDrawing, CriticalLinesCursorAndExRightsMarks) {
    TAStudyInfo critical = UserStudy("CRIT", "X:C,NODRAW;", STUDY_PLACE_SUB | STUDY_PLACE_MAIN);
    critical.criticalLines = {14.0f};
    AddStudy(critical);
    {
        const auto pane = Paint("CRIT", false);
        EXPECT_GT(canvas_->Count(CRect(0, pane->LpToDp(14), kWidth, pane->LpToDp(14) + 1), S().Color(TACLR_CRITICAL)),
                  20);
    }
    // The cursor at to + 1 is outside the range: no cursor lines.
    g_TASettings.colors[TACLR_CURSOR] = RGB(1, 2, 3);
    state_.cursorShown = true;
    state_.cursor = state_.to + 1;
    {
        const auto pane = Paint("CRIT", false);
        EXPECT_EQ(canvas_->Count(pane->GetStudyRect(), S().Color(TACLR_CURSOR)), 0);
    }
    state_.cursor = state_.to - 5;
    {
        const auto pane = Paint("CRIT", true, 3);
        EXPECT_GT(canvas_->Count(Column(*pane, state_.cursor), S().Color(TACLR_CURSOR)), 100);
    }
    // The mouse on the coordinate strip: nothing of the cursor.
    state_.mouseCursorMode = true;
    state_.mouseX = kWidth - 30;
    state_.mouseY = 100;
    {
        const auto pane = Paint("CRIT", true, 3);
        EXPECT_EQ(canvas_->Count(pane->GetStudyRect(), S().Color(TACLR_CURSOR)), 0);
        EXPECT_EQ(canvas_->Count(pane->GetCoordRect(), S().Color(TACLR_BOX_FILL)), 0);
    }
    state_.mouseCursorMode = false;
    state_.cursorShown = false;
    // The ex-rights mark of bar 290 in the icon row.
    const auto main = Paint("CRIT", true, 3);
    const int x = X(*main, static_cast<int>(charttest::kXdrBars[1]));
    EXPECT_GT(canvas_->Count(CRect(x - 8, main->GetIconRect().top, x + 8, main->GetIconRect().top + 16), RGB(255, 140, 0)),
              50);
}

// The intraday views' study pane ("TV") leaves a one-pixel border and writes its labels in white.
TEST_F(PaneDrawing, TheIntradayStudyPane) {
    CTAWindow pane(nullptr, &state_, "TV");
    pane.SetRect(CRect(0, 0, kWidth, kHeight));
    ASSERT_TRUE(pane.SetStudy("VOL"));
    pane.CalcStudy();
    pane.CalcMaxMin();
    Canvas canvas(kWidth, kHeight);
    pane.Draw(canvas.dc());
    EXPECT_EQ(canvas.Count(CRect(kWidth - 1, 0, kWidth, kHeight), RGB(255, 255, 255)), kHeight)
        << "the right border is not painted";
    EXPECT_EQ(canvas.Count(CRect(0, kHeight - 1, kWidth - 60, kHeight), RGB(255, 255, 255)), kWidth - 60)
        << "nor the bottom one left of the strip's line";
    EXPECT_EQ(canvas.At(kWidth - 2, kHeight - 2), S().Color(TACLR_BK));
    EXPECT_GT(canvas.Count(pane.GetCoordRect(), RGB(255, 255, 255)), 50) << "white labels";
    EXPECT_GT(canvas.Count(CRect(pane.GetCoordRect().left, 0, pane.GetCoordRect().left + 1, kHeight), RGB(0x80, 0, 0)),
              kHeight / 2)
        << "the strip's line in 0x80";
}

// A drag in progress: its rectangle in the cursor colour.
TEST_F(PaneDrawing, DragRectangle) {
    g_TASettings.colors[TACLR_CURSOR] = RGB(1, 2, 3);
    state_.dragging = true;
    state_.dragStartX = 50;
    state_.dragStartY = 60;
    state_.dragCurX = 150;
    state_.dragCurY = 200;
    Paint("VOL", false);
    EXPECT_EQ(canvas_->Count(CRect(50, 60, 151, 61), RGB(1, 2, 3)), 101);
    EXPECT_EQ(canvas_->Count(CRect(150, 60, 151, 201), RGB(1, 2, 3)), 141);
    EXPECT_EQ(canvas_->Count(CRect(51, 61, 150, 200), RGB(1, 2, 3)), 0) << "an outline only";
}

// Without a study a pane says so in the middle: the study it was given and that no longer
// exists, or else that one is to be chosen.
TEST_F(PaneDrawing, APaneWithoutAStudyNamesWhatIsMissing) {
    struct Case {
        const char* restored;
        const char* text;
    };
    for (const Case& c : std::vector<Case>{{nullptr, "请选择指标 TAWindow:2"}, {"GONE", "指标不存在:GONE"}}) {
        SCOPED_TRACE(c.text);
        CTAWindow pane(nullptr, &state_, "2");
        pane.SetRect(CRect(0, 0, kWidth, kHeight));
        if (c.restored != nullptr) {
            ASSERT_TRUE(pane.RestoreStudy(c.restored));
        }
        Canvas canvas(kWidth, kHeight);
        pane.Draw(canvas.dc());
        // The text's columns, centred in the pane.
        const COLORREF ink = S().Color(TACLR_SYMBOL_NAME);
        int left = kWidth;
        int right = -1;
        for (int x = 0; x < kWidth; ++x) {
            if (canvas.Count(CRect(x, 0, x + 1, kHeight), ink) > 0) {
                left = std::min(left, x);
                right = x;
            }
        }
        const int width = canvas.dc()->GetTextExtent(std::string(c.text)).cx;
        EXPECT_NEAR(right + 1 - left, width, 3) << "as wide as the text";
        EXPECT_NEAR(left + right + 1, kWidth, 3) << "centred";
    }
    CTAWindow pane(nullptr, &state_, "2");
    EXPECT_FALSE(pane.SetStudy("NO_SUCH"));
}

}  // namespace

namespace {

using charttest::ChartInstall;

// A pane owns its study: copying one would delete the study twice.
static_assert(!std::is_copy_constructible_v<CTAWindow> && !std::is_copy_assignable_v<CTAWindow>);

// The shipped studies in the panes they allow: each calculates and draws its lines.
TEST_F(PaneDrawing, ShippedStudies) {
    struct Case {
        const char* name;
        bool main;
    };
    for (const Case& c : std::vector<Case>{{"MA", true}, {"BOLL", true}, {"VOL", false}, {"MACD", false},
                                           {"KDJ", false}}) {
        SCOPED_TRACE(c.name);
        const auto pane = Paint(c.name, c.main, 3);
        const CTAStudy& study = *pane->GetTAStudyPtr();
        ASSERT_TRUE(study.calcOk);
        ASSERT_FALSE(study.compiled.outputs.empty());
        const COLORREF first = static_cast<COLORREF>(study.compiled.outputs[0].colors[0]);
        EXPECT_GT(canvas_->Count(pane->GetStudyRect(), first) + canvas_->Count(pane->GetStudyRect(), S().Color(TACLR_K_DN)),
                  50);
        double max = 0;
        double min = 0;
        pane->GetMaxMin(max, min);
        EXPECT_LT(min, max);
    }
}

// Slot values far outside any pixel range reach the DC saturated: icon numbers, text indexes,
// colours, widths and the expand flag.
TEST_F(PaneDrawing, HugeSlotValuesReachPixelsSaturated) {
    const char* formulas[] = {
        "DRAWICON(C>0,C,POW(10,300));",
        "DRAWICON(C>0,C,-POW(10,300));X:C;",
        "DRAWTEXT(C>0,C,POW(10,300));X:C;",
        "DRAWNUMBER(C>0,C,POW(10,300)),COLORBLUE;",
        "STICKLINE(C>0,C,O,POW(10,300),0),COLORBLUE;",
        "STICKLINE(C>0,C,O,-POW(10,300),POW(10,300)),COLORBLUE;",
        "DRAWBAND(C,POW(10,300),O,-POW(10,300));",
        "DRAWLINE(C>O,C,C<O,O,POW(10,300)),COLORBLUE;",
        "DRAWLINE(C>O,POW(10,300),C<O,-POW(10,300),1),COLORBLUE;",
        "X:POW(10,300)*C,COLORBLUE;Y:C;",
        "X:C*0+POW(10,300),STICK;",
    };
    for (const char* formula : formulas) {
        SCOPED_TRACE(formula);
        const auto pane = PaintFormula(formula);
        EXPECT_TRUE(pane->GetTAStudyPtr()->calcOk);
    }
    // Axis and critical lines far outside the range, and a cursor value beyond it.
    TAStudyInfo far = UserStudy("FAR", "X:C;", STUDY_PLACE_SUB | STUDY_PLACE_MAIN);
    far.axisLines = {1e30f, -1e30f, 15};
    far.criticalLines = {1e30f, -1e30f};
    AddStudy(far);
    state_.cursorShown = true;
    state_.cursor = state_.to;
    state_.cursorValue = 1e300;
    for (bool main : {false, true}) {
        const auto pane = Paint("FAR", main, 3);
        EXPECT_EQ(pane->GetGridValues().size(), 3u);
    }
}

}  // namespace

namespace {

using charttest::ChartInstall;

// An overlapping symbol in the main pane: its bars widen the range (or, in percent mode, its
// moves from its first visible open), draw in overlay colour 0 and name it in the title.
TEST_F(ChartInstall, OverlappingSymbols) {
    CTAData data(false);
    data.AddOverlapSymbol(charttest::kVanke);
    ReadSeries(data);
    ASSERT_EQ(data.GetOverlapSymbolVec().size(), 1u);
    const CTASymbolData& overlay = *data.GetOverlapSymbolVec()[0];
    ASSERT_EQ(overlay.GetBaseDataVec().size(), charttest::kBars);
    AddStudy(UserStudy("QUIET", "X:C,NODRAW;", STUDY_PLACE_MAIN));

    CTAState state;
    state.ResetState(&data);
    state.from = 250;
    state.to = 299;
    state.barWidth = 8;
    state.firstBarOffset = 4;
    double high = 0;
    double low = 1e9;
    double mainHigh = 0;
    double mainLow = 1e9;
    for (int i = state.from; i <= state.to; ++i) {
        high = std::max<double>(high, overlay.GetBaseDataVec()[static_cast<size_t>(i)].high);
        low = std::min<double>(low, overlay.GetBaseDataVec()[static_cast<size_t>(i)].low);
        mainHigh = std::max<double>(mainHigh, data.GetBaseDataVec()[static_cast<size_t>(i)].high);
        mainLow = std::min<double>(mainLow, data.GetBaseDataVec()[static_cast<size_t>(i)].low);
    }
    struct Case {
        int coord;
        double max, min;
    };
    // Percent mode: the overlay's moves from its first visible open, put on the main open.
    const double base = data.GetBaseDataVec()[250].open;
    const double o = overlay.GetBaseDataVec()[250].open;
    const double percentMax = (std::max((mainHigh - base) / base, (high - o) / o) + 1) * base;
    const double percentMin = (std::min((mainLow - base) / base, (low - o) / o) + 1) * base;
    for (const Case& c : std::vector<Case>{{TA_COORD_NORMAL, high, mainLow}, {TA_COORD_PERCENT, percentMax, percentMin}}) {
        SCOPED_TRACE(c.coord);
        state.coordCommand = c.coord;
        CTAWindow pane(nullptr, &state, "0");
        pane.SetMark("0", 1);
        pane.SetRect(CRect(0, 0, 500, 300));
        ASSERT_TRUE(pane.SetStudy("QUIET"));
        state.mainChartType = 3;
        pane.CalcStudy();
        pane.CalcMaxMin();
        double max = 0;
        double min = 0;
        pane.GetMaxMin(max, min);
        EXPECT_NEAR(max, c.max, 1e-4);
        EXPECT_NEAR(min, c.min, 1e-4);
        charttest::Canvas canvas(500, 300);
        pane.Draw(canvas.dc());
        EXPECT_GT(canvas.Count(pane.GetStudyRect(), g_TASettings.OverlayColor(0)), 100) << "the overlay's candles";
        const std::vector<TATitlePiece> title = pane.TitlePieces();
        ASSERT_FALSE(title.empty());
        EXPECT_EQ(title.back().text, "[" + overlay.GetSymbolName() + "]");
        EXPECT_EQ(title.back().colour, g_TASettings.OverlayColor(0));
        if (c.coord == TA_COORD_PERCENT) {
            canvas.Save("chart_overlay_percent.png");
        }
    }
}

// A compact pane drawn piece by piece in the order of a full pane, without a kept surface.
class PlainOrderPane : public CTAWindow {
public:
    using CTAWindow::CTAWindow;
    void DrawPlain(CDC* dc) {
        const CRect back = GetWindowRect();
        dc->FillSolidRect(&back, g_TASettings.Color(TACLR_BK));
        DrawTitle(dc);
        DrawGrid(dc);
        DrawStudy(dc);
        DrawCoord(dc);
        if (IsMainWindow())
            _DrawDivIcon(dc);
    }
};

// A compact pane keeps its background, grid and coordinate strip between pictures. Drawn again
// after each change of what those show, it must give the picture of a pane drawn the plain way.
TEST_F(PaneDrawing, CompactPanesRedrawTheirKeptPartsWhenWhatTheyShowChanges) {
    struct Step {
        const char* what;
        std::function<void(CTAWindow&)> change;
    };
    const std::vector<Step> steps = {
        {"first picture", [](CTAWindow&) {}},
        {"again, unchanged", [](CTAWindow&) {}},
        {"another range of bars",
         [this](CTAWindow& p) {
             state_.from = 150;
             state_.to = 199;
             p.CalcMaxMin();
         }},
        {"activated", [](CTAWindow& p) { p.SetActiveWindow(1); }},
        {"grid and label colours", [](CTAWindow&) {
             g_TASettings.colors[TACLR_GRID] = RGB(0, 200, 0);
             g_TASettings.colors[TACLR_COORD_TEXT] = RGB(255, 255, 0);
         }},
        {"smaller", [](CTAWindow& p) { p.SetRect(CRect(0, 0, kWidth - 70, kHeight - 40)); }},
        {"moved down", [](CTAWindow& p) { p.SetRect(CRect(0, 60, kWidth, kHeight)); }},
        {"logarithmic",
         [this](CTAWindow& p) {
             state_.coordCommand = TA_COORD_LOG;
             p.CalcMaxMin();
         }},
    };
    for (const bool main : {true, false}) {
        SCOPED_TRACE(main ? "main pane" : "study pane");
        const TASettings saved = g_TASettings;
        state_.coordCommand = TA_COORD_NORMAL;
        state_.from = 250;
        state_.to = 299;
        CTAWindow kept(nullptr, &state_, main ? "0" : "1");
        PlainOrderPane plain(nullptr, &state_, main ? "0" : "1");
        for (CTAWindow* p : {&kept, static_cast<CTAWindow*>(&plain)}) {
            p->SetMark(main ? "0" : "1", main ? 1 : 0);
            p->SetMini();
            p->SetRect(CRect(0, 0, kWidth, kHeight));
            ASSERT_TRUE(p->SetStudy(main ? "MA" : "VOL"));
            p->CalcStudy();
            p->CalcMaxMin();
        }
        Canvas a(kWidth, kHeight);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.change(kept);
            step.change(plain);
            Canvas b(kWidth, kHeight);
            kept.Draw(a.dc());
            plain.DrawPlain(b.dc());
            // Outside the pane the kept canvas holds earlier pictures.
            const CRect pane = kept.GetWindowRect();
            int differ = 0;
            for (int y = pane.top; y < pane.bottom; ++y)
                for (int x = pane.left; x < pane.right; ++x)
                    differ += a.At(x, y) != b.At(x, y);
            EXPECT_EQ(differ, 0);
            if (differ != 0) {
                a.Save("compact_pane_kept.png");
                b.Save("compact_pane_plain.png");
            }
        }
        g_TASettings = saved;
    }
}

}  // namespace
