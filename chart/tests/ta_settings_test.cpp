// The chart settings: the colour table and the new-chart values read once from "TA", written
// back, and the per-layout state of Guest.ini with its checked values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/tests/chart_settings_fixture.h"
#include "platform/sys/profile.h"
#include "tests/support/install_tree.h"

namespace {

using charttest::SettingsStore;

// Colours are COLORREF values, with red in the low byte, so 0xFF0000 is blue and 0x0000FF is red.
// The values checked here are also what a load leaves in place when the store holds no colours for
// the mode.
TEST(TASettings, ConstructionHoldsTheInitialColourTable) {
    const TASettings s;
    EXPECT_EQ(s.loaded, 0);
    EXPECT_EQ(s.maxVisible, 300);
    EXPECT_EQ(s.paneCount, 3);
    EXPECT_EQ(s.Color(1), 0xC0C0C0u);
    EXPECT_EQ(s.Color(9), 0xFFFF00u);
    EXPECT_EQ(s.Color(19), 0xFF0000u);
    EXPECT_EQ(s.Color(23), 0x000000u);
    EXPECT_EQ(s.Color(32), 0xC0C0C0u);
    // Overlays 0 to 12 take colours 20 to 32, later ones the background colour.
    EXPECT_EQ(s.OverlayColor(0), 0xC0C000u);
    EXPECT_EQ(s.OverlayColor(12), s.Color(32));
    EXPECT_EQ(s.OverlayColor(13), s.Color(0));
}

// "colors_v%d" of the theme's colour mode: present, absent, and present without "Cursor".
TEST(TASettings, ColoursOfTheThemesColourMode) {
    // The mode picks which colour key the load looks for, while the colours themselves are stored
    // under mode 0 in every row. A row with mode 1 therefore has colours in the store that the
    // load must not pick up.
    struct Case {
        const char* what;
        int mode;
        std::vector<std::pair<std::string, COLORREF>> keyColours;  // written under colors_v0
        COLORREF cursor, grid, kUp, line6;
    };
    // A missing "Cursor" has two outcomes. With no key for the mode, the cursor keeps its initial
    // 0xC0C0C0; with the key present but "Cursor" left out, it becomes 0x0000C0. The grid shows
    // the plain case: 0x000080 until a stored value replaces it.
    const std::vector<Case> cases = {
        {"present", 0, {{"Cursor", 0x404040}, {"grid", 0x0000FF}, {"K_UP", 0x0000DC}, {"Line6", 0x123456}},
         0x404040, 0x0000FF, 0x0000DC, 0x123456},
        {"absent for the mode: the initial table", 1, {{"Cursor", 0x404040}}, 0xC0C0C0, 0x000080, 0x0000C0,
         0xFF0000},
        {"present without Cursor: the read default", 0, {{"grid", 0x00FF00}}, 0x0000C0, 0x00FF00, 0x0000C0,
         0xFF0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Loading happens once per g_TASettings, so each row depends on its new store starting
        // with settings not yet loaded. One store shared by the whole loop would leave the first
        // row's colours in place.
        SettingsStore store;
        store.ColorMode(c.mode, 0x102030);
        store.Colors(0, c.keyColours);
        LoadTASettings();
        EXPECT_EQ(g_TASettings.loaded, 1);
        // This holds for the mode 1 row too: the background comes from the theme even when no
        // colour key matches.
        EXPECT_EQ(g_TASettings.Color(TACLR_BK), 0x102030u) << "colour 0 is the theme's ViewBk";
        EXPECT_EQ(g_TASettings.Color(TACLR_CURSOR), c.cursor);
        EXPECT_EQ(g_TASettings.Color(TACLR_GRID), c.grid);
        EXPECT_EQ(g_TASettings.Color(TACLR_K_UP), c.kUp);
        EXPECT_EQ(g_TASettings.Color(19), c.line6);
        EXPECT_EQ(g_TASettings.Color(TACLR_COORD_PEN), 0x0000C0u) << "colours without a key stay";
    }
}

// The new-chart values: converted like atoi, then checked; a value out of range takes its default.
TEST(TASettings, WindowValuesAreChecked) {
    // The inputs are text, as the store keeps them, so the conversion is tested together with the
    // range check.
    struct Case {
        const char* cycle;
        const char* dividend;
        const char* shownum;
        int wantCycle, wantDividend, wantPanes;
    };
    // The rows sit on the limits: cycle 11 is kept and 12 becomes 0, dividend 2 is kept and 3
    // becomes 0, and pane count 10 is kept while 11 and 0 become 3. "x" and the empty string
    // convert to 0, which is a valid cycle and dividend. 99999999999 does not fit a 32-bit int and
    // still has to end as the default of 3 panes.
    const std::vector<Case> cases = {
        {"5", "2", "4", 5, 2, 4},   {"11", "1", "10", 11, 1, 10}, {"12", "3", "11", 0, 0, 3},
        {"-1", "-1", "0", 0, 0, 3}, {"x", "", "99999999999", 0, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cycle) + "/" + c.dividend + "/" + c.shownum);
        SettingsStore store;
        store.Window(c.cycle, c.dividend, c.shownum);
        LoadTASettings();
        EXPECT_EQ(g_TASettings.cycle, c.wantCycle);
        EXPECT_EQ(g_TASettings.dividend, c.wantDividend);
        EXPECT_EQ(g_TASettings.paneCount, c.wantPanes);
    }
}

TEST(TASettings, ReadOnceAndWrittenBackIntoTheExistingStudyKeys) {
    SettingsStore store;
    store.Window("0", "0", "3");
    store.Studies({"MA", "VOL", "MACD"});
    LoadTASettings();
    EXPECT_EQ(g_TASettings.studies, (std::vector<std::string>{"MA", "VOL", "MACD"}));

    // 9 is a valid pane count, so the 3 expected below can only mean the store was not read again,
    // not that the value was refused.
    store.Window("9", "9", "9");  // read once: a second load changes nothing
    LoadTASettings();
    EXPECT_EQ(g_TASettings.paneCount, 3);

    g_TASettings.paneCount = 5;
    g_TASettings.cycle = 2;
    g_TASettings.dividend = 1;
    // Index 1 replaces "VOL" in place. Index 4 lies past the end of the three names, so the list
    // grows to five and index 3 is filled with an empty name.
    g_TASettings.RememberStudy(1, "KDJ");
    g_TASettings.RememberStudy(4, "BOLL");  // beyond the three study keys: not written
    EXPECT_EQ(g_TASettings.studies, (std::vector<std::string>{"MA", "KDJ", "MACD", "", "BOLL"}));
    SaveTASettings();
    CQVAttrTreeNode* window = store.TA("tawindow");
    EXPECT_EQ(QVS_GetStringAttr(window, "shownum", ""), "5");
    EXPECT_EQ(QVS_GetStringAttr(window, "cycle", ""), "2");
    EXPECT_EQ(QVS_GetStringAttr(window, "dividend", ""), "1");
    // Walks the study keys in sibling order. Three names show that saving renamed the existing
    // keys and added none for indexes 3 and 4; a key without a name would show up as "?".
    std::vector<std::string> names;
    for (CQVAttrTreeNode* child = QVS_GetKeyFirstChild(store.TA("study")); child; child = QVS_GetKeySibling(child)) {
        names.push_back(QVS_GetStringAttr(child, "name", "?"));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"MA", "KDJ", "MACD"}));
}

TEST(TASettings, NoStoreLeavesTheDefaults) {
    // No store is set up here, and g_TASettings is global, so it is reset first; values loaded by
    // an earlier test would otherwise make the load do nothing.
    g_TASettings = TASettings();
    LoadTASettings();
    EXPECT_EQ(g_TASettings.loaded, 1);
    EXPECT_EQ(g_TASettings.paneCount, 3);
    EXPECT_TRUE(g_TASettings.studies.empty());
    EXPECT_EQ(g_TASettings.Color(TACLR_CURSOR), 0xC0C0C0u);
    // The load marks the settings as loaded even without a store, so they are reset again to let a
    // later load in this process read its own.
    g_TASettings = TASettings();
}

// GoogleTest builds a new fixture for each test, so every test gets its own tree_ and the
// Guest.ini path that comes from it.
class LayoutState : public ::testing::Test {
protected:
    std::string Guest(const std::string& key) {
        char value[4096] = {};
        GetPrivateProfileString("QVCHART", key.c_str(), "<none>", value, sizeof value, tree_.sys("Guest.ini").c_str());
        return value;
    }
    qvtest::InstallTree tree_;
};

// Round trips through Guest.ini; empty names keep their places both ways.
TEST_F(LayoutState, RoundTrips) {
    std::vector<std::string> many;
    for (int i = 0; i < 10; ++i) {
        // Each name has 42 characters, so ten names and nine commas make 429, well past 255.
        many.push_back("用户指标_很长的名字_" + std::to_string(i) + std::string(30, 'x'));
    }
    // A null ind skips the check of the stored text; the round trip is still compared.
    struct Case {
        const char* what;
        TALayoutState written;
        const char* ind;  // the stored "%s_IND"
    };
    // The initialisers run pane count, dividend, cycle, studies, chart type, coordinate command,
    // overlays, index overlay. Dividend comes before cycle here, the reverse of
    // SettingsStore::Window. Fields left out keep their defaults and must read back as such.
    const std::vector<Case> cases = {
        {"three studies", {3, 1, 2, {"MA", "VOL", "MACD"}}, "MA,VOL,MACD"},
        {"the main pane's look", {2, 0, 1, {"MA", "VOL"}, 6, 32910, {CSymbolInfo(27, "000001")}, true}, "MA,VOL"},
        {"three overlays, percent coordinates",
         {1, 0, 0, {"MA"}, 0, 32909, {CSymbolInfo(26, "000002"), CSymbolInfo(27, "600009"), CSymbolInfo(26, "399001")}, false},
         "MA"},
        {"an empty pane in the middle", {3, 0, 0, {"MA", "", "MACD"}}, "MA,,MACD"},
        {"empty panes at both ends", {4, 2, 11, {"", "VOL", "KDJ", ""}}, ",VOL,KDJ,"},
        {"one empty pane", {1, 0, 0, {""}}, ""},
        {"a list longer than 255 characters", {10, 0, 5, many}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row reuses one layout name, so a write must also replace what the row before it
        // saved: the row after the three overlays expects none. A failed write ends the test,
        // since the read would return older data.
        ASSERT_TRUE(WriteLayoutState("我的版面", c.written));
        if (c.ind != nullptr) {
            EXPECT_EQ(Guest("我的版面_IND"), c.ind);
        }
        const TALayoutState read = ReadLayoutState("我的版面");
        EXPECT_EQ(read.paneCount, c.written.paneCount);
        EXPECT_EQ(read.dividend, c.written.dividend);
        EXPECT_EQ(read.cycle, c.written.cycle);
        EXPECT_EQ(read.studies, c.written.studies);
        EXPECT_EQ(read.chartType, c.written.chartType);
        EXPECT_EQ(read.coordCommand, c.written.coordCommand);
        EXPECT_EQ(read.overlays, c.written.overlays);
        EXPECT_EQ(read.indexOverlay, c.written.indexOverlay);
    }
}

// The main pane's look as stored: a type or coordinate command that names none, and overlays
// that name no symbol or pass three, read as nothing saved; a layout saved before the look was
// kept reads the same.
TEST_F(LayoutState, TheMainPanesLookReadIsChecked) {
    struct Case {
        const char* typ;
        const char* crd;
        const char* ovl;
        int type;
        int coord;
        std::vector<CSymbolInfo> overlays;
    };
    // Types 0 and 7 are kept, but 1, 8 and -1 read as -1, so a plain range check from 0 to 7 would
    // not do. The limit of three counts accepted overlays, not positions: in the fourth row four
    // bad entries are dropped and the fifth, 26:399001, is kept. Market 0 and market 256 are both
    // refused.
    const std::vector<Case> cases = {
        {nullptr, nullptr, nullptr, -1, 0, {}},
        {"7", "32911", "27:000001", 7, 32911, {CSymbolInfo(27, "000001")}},
        {"1", "32906", "", -1, 0, {}},
        {"8", "32904", "0:000001,27:,:1,x,26:399001", -1, 0, {CSymbolInfo(26, "399001")}},
        {"-1", "32912", "1:A,2:B,3:C,4:D", -1, 0, {CSymbolInfo(1, "A"), CSymbolInfo(2, "B"), CSymbolInfo(3, "C")}},
        {"0", "", "256:1", 0, 0, {}},
    };
    const std::string guest = tree_.sys("Guest.ini");
    for (const Case& c : cases) {
        // The null checks are needed because building a std::string from a null pointer is
        // undefined.
        SCOPED_TRACE(std::string(c.typ ? c.typ : "-") + "/" + (c.crd ? c.crd : "-") + "/" + (c.ovl ? c.ovl : "-"));
        // A valid pane count is stored so that the layout does not count as never saved.
        WritePrivateProfileString("QVCHART", "L_WIN", "1", guest.c_str());
        // WritePrivateProfileString deletes the key when the value is null, which is how the first
        // row stands for a layout without these keys. Writing all three in each row leaves nothing
        // over from the one before.
        WritePrivateProfileString("QVCHART", "L_TYP", c.typ, guest.c_str());
        WritePrivateProfileString("QVCHART", "L_CRD", c.crd, guest.c_str());
        WritePrivateProfileString("QVCHART", "L_OVL", c.ovl, guest.c_str());
        const TALayoutState read = ReadLayoutState("L");
        EXPECT_EQ(read.chartType, c.type);
        EXPECT_EQ(read.coordCommand, c.coord);
        EXPECT_EQ(read.overlays, c.overlays);
        EXPECT_FALSE(read.indexOverlay);
    }
}

TEST_F(LayoutState, TheIntradayLayoutSharesThePeriodChartsKeys) {
    // Both names lead to the same keys, so whichever layout is saved last is what both read back.
    ASSERT_TRUE(WriteLayoutState("系统分时图", {2, 1, 3, {"VOL", "KDJ"}}));
    EXPECT_EQ(Guest("系统技术分析_WIN"), "2");
    EXPECT_EQ(Guest("系统分时图_WIN"), "<none>");
    const TALayoutState period = ReadLayoutState("系统技术分析");
    EXPECT_EQ(period.paneCount, 2);
    EXPECT_EQ(period.studies, (std::vector<std::string>{"VOL", "KDJ"}));
    // The name is replaced wherever it occurs within the layout name, and the text around it
    // stays.
    EXPECT_EQ(TALayoutKey("我的系统分时图2"), "我的系统技术分析2");
}

// Values out of range: a pane count outside 0 to 10 means no state; cycle and ex-rights mode
// fall back to 0; a list shorter than the pane count is padded with empty names.
TEST_F(LayoutState, ValuesReadAreChecked) {
    struct Case {
        const char* win;
        const char* div;
        const char* cle;
        const char* ind;
        TALayoutState want;
    };
    // A bad pane count drops the whole state, including a dividend and cycle of 1 that are valid
    // on their own. A bad dividend or cycle only resets itself: "2", "3", "12" keeps both panes
    // and their studies. With three panes and the list "MA", two empty names are added.
    const std::vector<Case> cases = {
        {"11", "1", "1", "MA", {0, 0, 0, {}}},
        {"-2", "1", "1", "MA", {0, 0, 0, {}}},
        {"100000", "1", "1", "MA", {0, 0, 0, {}}},
        {"2", "3", "12", "MA,VOL", {2, 0, 0, {"MA", "VOL"}}},
        {"2", "-1", "-1", "MA,VOL", {2, 0, 0, {"MA", "VOL"}}},
        {"3", "2", "11", "MA", {3, 2, 11, {"MA", "", ""}}},
        {"3", "0", "0", "", {3, 0, 0, {"", "", ""}}},
    };
    const std::string guest = tree_.sys("Guest.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.win) + "/" + c.div + "/" + c.cle + "/" + c.ind);
        WritePrivateProfileString("QVCHART", "L_WIN", c.win, guest.c_str());
        WritePrivateProfileString("QVCHART", "L_DIV", c.div, guest.c_str());
        WritePrivateProfileString("QVCHART", "L_CLE", c.cle, guest.c_str());
        WritePrivateProfileString("QVCHART", "L_IND", c.ind, guest.c_str());
        const TALayoutState read = ReadLayoutState("L");
        EXPECT_EQ(read.paneCount, c.want.paneCount);
        EXPECT_EQ(read.dividend, c.want.dividend);
        EXPECT_EQ(read.cycle, c.want.cycle);
        EXPECT_EQ(read.studies, c.want.studies);
    }
    // A name that was never saved reads like a refused pane count, so 0 panes is the one sign of
    // no saved state.
    EXPECT_EQ(ReadLayoutState("never saved").paneCount, 0);
}

}  // namespace
