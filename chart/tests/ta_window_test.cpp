// The chart pane over a real series: rectangles in the normal and compact layouts, studies set,
// refused and stepped through, and the title row's pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fstr.h"
#include "chart/internal/ta_study.h"
#include "chart/tests/chart_fixture.h"

namespace {

using charttest::ChartInstall;
using charttest::UserStudy;

struct Rects {
    CRect coord, title, study, icon;
};

void ExpectRects(const CTAWindow& w, const Rects& want) {
    EXPECT_EQ(w.GetCoordRect(), want.coord);
    EXPECT_EQ(w.GetTitleRect(), want.title);
    EXPECT_EQ(w.GetStudyRect(), want.study);
    EXPECT_EQ(w.GetIconRect(), want.icon);
}

using ChartPane = ChartInstall;

// A 300 x 200 pane at (0, 0) with a 12-pixel title font.
TEST_F(ChartPane, Rectangles) {
    struct Case {
        const char* what;
        bool main, mini;
        Rects want;
    };
    const std::vector<Case> cases = {
        {"study pane", false, false, {{240, 0, 300, 200}, {0, 0, 239, 15}, {0, 15, 239, 199}, {0, 15, 239, 199}}},
        {"main pane", true, false, {{240, 0, 300, 200}, {0, 0, 239, 15}, {0, 15, 239, 191}, {0, 183, 239, 199}}},
        {"compact study pane: no title row", false, true,
         {{240, 0, 300, 200}, {0, 0, 239, 0}, {0, 0, 239, 199}, {0, 0, 239, 199}}},
        {"compact main pane", true, true, {{240, 0, 300, 200}, {0, 0, 239, 15}, {0, 15, 239, 191}, {0, 191, 239, 199}}},
    };
    CTAState state;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTAWindow w(nullptr, &state, "0");
        w.SetMark("0", c.main ? 1 : 0);
        if (c.mini) {
            w.SetMini();
        }
        w.SetRect(CRect(0, 0, 300, 200));
        EXPECT_EQ(w.GetWindowRect(), CRect(0, 0, 300, 200));
        ExpectRects(w, c.want);
    }
}

TEST(CTAWindowLayout, WithoutATitleFontTheRowIs16Pixels) {
    charttest::SettingsStore store;
    CTAState state;
    CTAWindow w(nullptr, &state, nullptr);
    w.SetRect(CRect(0, 0, 300, 200));
    EXPECT_EQ(w.GetTitleRect(), CRect(0, 0, 239, 16));
    EXPECT_EQ(w.GetStudyRect(), CRect(0, 16, 239, 199));
}

// Placement bits decide which pane may take a study; a refusal leaves the previous one.
TEST_F(ChartPane, SetStudyHonoursPlacement) {
    AddStudy(UserStudy("SUBONLY", "X:C;", STUDY_PLACE_SUB));
    CTAData data(false);
    ReadSeries(data);
    CTAState state;
    state.ResetState(&data);
    CTAWindow main(nullptr, &state, "0");
    main.SetMark("0", 1);
    CTAWindow sub(nullptr, &state, "1");
    sub.SetMark("1", 0);

    ASSERT_TRUE(main.SetStudy("MA"));
    EXPECT_EQ(state.mainChartType, 2) << "the main pane takes the study's chart type";
    const CTAStudy* ma = main.GetTAStudyPtr();
    struct Case {
        CTAWindow* pane;
        const char* name;
        bool ok;
    };
    const std::vector<Case> cases = {
        {&main, "VOL", false},       {&main, "SUBONLY", false}, {&main, "NO_SUCH", false}, {&sub, "MA", false},
        {&sub, "VOL", true},         {&sub, "MACD", true},      {&sub, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = c.pane->GetStudyName();
        EXPECT_EQ(c.pane->SetStudy(c.name), c.ok);
        EXPECT_EQ(std::string(c.pane->GetStudyName()), c.ok ? std::string(c.name) : before);
    }
    EXPECT_EQ(main.GetTAStudyPtr(), ma) << "refusals keep the study object";
    EXPECT_STREQ(main.GetStudyName(), "MA");
}

// A name read back from settings: a study the table knows is set as SetStudy sets it; a name it
// does not know (a study deleted since) stays on the pane without a study; a known study the pane
// may not show, or no name, leaves the pane as it was.
TEST_F(ChartPane, RestoreStudyKeepsTheNameOfADeletedStudy) {
    AddStudy(UserStudy("SUBONLY", "X:C;", STUDY_PLACE_SUB));
    CTAState state;
    CTAWindow main(nullptr, &state, "0");
    main.SetMark("0", 1);
    ASSERT_TRUE(main.SetStudy("MA"));
    struct Case {
        const char* name;
        bool kept;
        const char* after;
        bool study;
    };
    const std::vector<Case> cases = {
        {"SUBONLY", false, "MA", true}, {"", false, "MA", true},   {"GONE", true, "GONE", false},
        {"VOL", false, "GONE", false},  {"MA", true, "MA", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(main.RestoreStudy(c.name), c.kept);
        EXPECT_STREQ(main.GetStudyName(), c.after);
        EXPECT_EQ(main.GetTAStudyPtr() != nullptr, c.study);
    }
    EXPECT_FALSE(main.RestoreStudy(nullptr));
    EXPECT_STREQ(main.GetStudyName(), "MA");
}

// The names wrap around the table: a pane that no study fits stops after one pass, and the
// pane keeps what it had.
TEST_F(ChartPane, NextAndPreviousStudyStopAfterOnePass) {
    // A table of main-pane studies only.
    qvtest::TempFolder folder("chartstudies");
    std::vector<TAStudyInfo> only;
    for (const char* name : {"M1", "M2", "M3"}) {
        only.push_back(UserStudy(name, "X:C;", STUDY_PLACE_MAIN));
    }
    std::string error;
    ASSERT_TRUE(TAF_WriteTAStudyInfoFile(folder.path() + "/TAStudySys.dat", only, error)) << error;
    ASSERT_TRUE(TAF_InitTAStudyInfo(folder.path() + "/", true));

    CTAState state;
    CTAWindow sub(nullptr, &state, "1");
    sub.SetMark("1", 0);
    sub.GoNextStudy();
    sub.GoPrevStudy();
    EXPECT_EQ(sub.GetTAStudyPtr(), nullptr);
    EXPECT_STREQ(sub.GetStudyName(), "");

    CTAWindow main(nullptr, &state, "0");
    main.SetMark("0", 1);
    ASSERT_TRUE(main.SetStudy("M1"));
    main.GoNextStudy();
    EXPECT_STREQ(main.GetStudyName(), "M2");
    main.GoPrevStudy();
    main.GoPrevStudy();
    EXPECT_STREQ(main.GetStudyName(), "M3") << "the names wrap";

    // A pane that only its own study fits keeps it, the same object, after a whole pass.
    only.push_back(UserStudy("LONE", "X:C;", STUDY_PLACE_SUB));
    ASSERT_TRUE(TAF_WriteTAStudyInfoFile(folder.path() + "/TAStudySys.dat", only, error)) << error;
    ASSERT_TRUE(TAF_InitTAStudyInfo(folder.path() + "/", true));
    ASSERT_TRUE(sub.SetStudy("LONE"));
    const CTAStudy* lone = sub.GetTAStudyPtr();
    sub.GoNextStudy();
    sub.GoPrevStudy();
    EXPECT_EQ(sub.GetTAStudyPtr(), lone);
    EXPECT_STREQ(sub.GetStudyName(), "LONE");
}

TEST_F(ChartPane, NextStudySkipsStudiesThatDoNotFit) {
    CTAState state;
    CTAWindow sub(nullptr, &state, "1");
    sub.SetMark("1", 0);
    ASSERT_TRUE(sub.SetStudy("VOL"));
    std::string expected = "VOL";
    // The next name the table gives that a study pane may show.
    do {
        ASSERT_TRUE(TAF_GetNextStudyName(expected));
    } while ((TAF_GetTAStudyInfoPtr(expected)->flags & STUDY_PLACE_SUB) == 0);
    sub.GoNextStudy();
    EXPECT_EQ(std::string(sub.GetStudyName()), expected);
    sub.GoPrevStudy();
    EXPECT_STREQ(sub.GetStudyName(), "VOL");
}

TEST(CTAWindowTitle, OutputLineNames) {
    struct Case {
        std::string name;
        std::vector<int> params;
        int shown;
        std::string after;
    };
    const std::vector<Case> cases = {
        {"", {5}, 1, ""},
        {"@HIDDEN", {5}, 0, "@HIDDEN"},
        {"MA#1", {5, 10}, 1, "MA5"},
        {"MA#2", {5, 10}, 1, "MA10"},
        {"X#1Y#1", {7}, 1, "X7Y7"},
        {"MA#3", {5, 10}, 1, "MA#3"},
        {"MA#0", {5}, 1, "MA#0"},
        {"MA#", {5}, 1, "MA#"},
        {"PLAIN", {}, 1, "PLAIN"},
    };
    for (const Case& c : cases) {
        std::string name = c.name;
        EXPECT_EQ(CTAWindow::_CheckOutLineName(name, c.params), c.shown) << c.name;
        EXPECT_EQ(name, c.after) << c.name;
    }
}

std::vector<std::string> Texts(const std::vector<TATitlePiece>& pieces) {
    std::vector<std::string> out;
    for (const TATitlePiece& p : pieces) {
        out.push_back(p.text);
    }
    return out;
}

// The title lists the symbol, the study with its parameters and each shown line's value at the
// cursor (or the last bar); a bar without a value shows "--".
TEST_F(ChartPane, TitlePieces) {
    // The unnamed second output gets a generated "@" name, hidden from the title.
    AddStudy(UserStudy("TT", "MA#1:MA(C,N);C;LATE:IF(C>0,DRAWNULL,C);", STUDY_PLACE_SUB | STUDY_PLACE_MAIN,
                       {{"N", 1, 100, 5}}));
    CTAData data(false);
    ReadSeries(data);
    CTAState state;
    state.ResetState(&data);
    CTAWindow sub(nullptr, &state, "1");
    sub.SetMark("1", 0);
    sub.SetRect(CRect(0, 0, 600, 200));
    ASSERT_TRUE(sub.SetStudy("TT"));
    sub.CalcStudy();
    const CTAStudy& study = *sub.GetTAStudyPtr();
    ASSERT_TRUE(study.calcOk);
    ASSERT_EQ(study.compiled.outputs.size(), 3u);
    EXPECT_EQ(study.compiled.outputs[1].name.substr(0, 1), "@");
    const double ma = study.GetLineValue(0, state.to);
    EXPECT_EQ(Texts(sub.TitlePieces()),
              (std::vector<std::string>{"TT(5)", qvb::fstr_format("MA5:%.2f", ma), "LATE:--"}));

    state.cursorShown = true;
    state.cursor = 10;
    EXPECT_EQ(Texts(sub.TitlePieces())[1], qvb::fstr_format("MA5:%.2f", study.GetLineValue(0, 10)));
    EXPECT_EQ(sub.TitlePieces()[1].colour, g_TASettings.Color(14));

    CTAWindow main(nullptr, &state, "0");
    main.SetMark("0", 1);
    ASSERT_TRUE(main.SetStudy("TT"));
    main.CalcStudy();
    const std::string symbol = data.GetSymbolDataPtr()->GetSymbolName() + "(日线)";
    EXPECT_EQ(Texts(main.TitlePieces())[0], symbol);
    state.showMainStudy = false;
    EXPECT_EQ(Texts(main.TitlePieces()), (std::vector<std::string>{symbol}));

    // Compact: study panes have no title; the main pane's title is the symbol.
    CTAWindow mini(nullptr, &state, "0");
    mini.SetMark("0", 1);
    mini.SetMini();
    ASSERT_TRUE(mini.SetStudy("TT"));
    EXPECT_EQ(Texts(mini.TitlePieces()), (std::vector<std::string>{symbol}));
    CTAWindow miniSub(nullptr, &state, "1");
    miniSub.SetMini();
    EXPECT_TRUE(miniSub.TitlePieces().empty());
}

}  // namespace
