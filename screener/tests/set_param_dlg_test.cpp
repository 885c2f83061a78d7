// The formula parameter grid: rows from the formula's parameters, typed values checked against
// their limits, and column widths kept across formulas.
#include <gtest/gtest.h>

#include "platform/afx/wnd.h"
#include "platform/controls/dialog.h"
#include "platform/ui/headless_driver.h"
#include "screener/set_param_dlg.h"
#include "tests/support/install_tree.h"

namespace {

// Hosts the parameter panel in a real parent window and checks what its grid shows and what
// GetParams hands back. The tests feed a formula's parameters through SetParams, may type into the
// grid cells, and then read names, values or widths back. A refused value opens a modal message
// box inside GetParams, so the script that answers it has to be queued before that call.
class SetParamDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(parent_.CreateEx(0, nullptr, "owner", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300), nullptr, 0));
        ASSERT_TRUE(panel_.Create(&parent_));
        panel_.MoveWindow(10, 10, 200, 120);
        panel_.ShowWindow(SW_SHOW);
        parent_.ShowWindow(SW_SHOW);
        driver_.RunUntilIdle();
    }
    void TearDown() override {
        parent_.DestroyWindow();
        driver_.RunUntilIdle();
    }
    // The next message box's text; answered with OK.
    void AnswerBox(std::string* text) {
        // The pointer is kept until the script runs, so the string must live that long. 0xFFFF is
        // the id a message box gives its text label.
        driver_.Script([text] {
            HWND box = qvp::ActiveModalDialog();
            char buffer[512] = {};
            ::GetWindowText(::GetDlgItem(box, 0xFFFF), buffer, sizeof buffer);
            *text = buffer;
            qvp::AnswerDialog(box, IDOK);
        });
    }
    std::vector<std::string> Column(int col) {
        std::vector<std::string> out;
        for (int row = 0; row < panel_.Grid().GetRowCount(); ++row)
            out.push_back(panel_.Grid().GetItemText(row, col));
        return out;
    }

    // Members are destroyed in reverse order, so the install tree and the driver outlive both
    // windows.
    qvtest::InstallTree tree_;
    qvp::HeadlessDriver driver_;
    CWnd parent_;
    CQVSetParamDlg panel_;
};

// Each entry is name, lowest value, highest value, default: N takes 1 to 100 and starts at 15.
const std::vector<TAStudyParam> kParams = {{"N", 1, 100, 15}, {"M", -5, 5, 0}};

TEST_F(SetParamDlgTest, AFormulaWithoutParametersShowsTheHeaderOnly) {
    EXPECT_EQ(Column(0), (std::vector<std::string>{"参数名"}));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"参数值"}));
    // The stale 7 shows that GetParams empties the caller's vector instead of appending to it.
    std::vector<int32_t> values = {7};
    EXPECT_TRUE(panel_.GetParams(values));
    EXPECT_TRUE(values.empty());
    // The grid fills the panel.
    CRect grid;
    panel_.Grid().GetClientRect(&grid);
    EXPECT_EQ(grid.Width(), 200);
    EXPECT_EQ(grid.Height(), 120);
}

TEST_F(SetParamDlgTest, RowsShowNamesAndDefaults) {
    panel_.SetParams(kParams);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"参数名", "N", "M"}));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"参数值", "15", "0"}));
    EXPECT_EQ(panel_.Grid().GetFixedRowCount(), 1);
    EXPECT_EQ(panel_.Grid().GetFixedColumnCount(), 1);
    std::vector<int32_t> values;
    ASSERT_TRUE(panel_.GetParams(values));
    EXPECT_EQ(values, (std::vector<int32_t>{15, 0}));
    driver_.RunUntilIdle();
    qvp::HeadlessDriver::SavePng(parent_.m_hWnd, "screener_params.png");
}

TEST_F(SetParamDlgTest, TypedValuesAreCheckedAgainstTheirLimits) {
    struct Case {
        const char* n;
        const char* m;
        std::vector<int32_t> values;  // empty: refused
        const char* message;
    };
    // 4294967311 is 2^32 + 15: cut to 32 bits it would become 15, which N allows, so the overflow
    // itself has to be refused. 08 fails because a leading 0 means octal, where 8 is no digit.
    const Case cases[] = {
        {"100", "-5", {100, -5}, ""},  // the limits themselves are accepted
        {"1", "5", {1, 5}, ""},
        {"010", "0x4", {8, 4}, ""},    // octal and hexadecimal
        {"101", "0", {}, "公式参照\"N\"不能大于100，请重新输入！"},
        {"0", "0", {}, "公式参照\"N\"不能小于1，请重新输入！"},
        {"50", "-6", {}, "公式参照\"M\"不能小于-5，请重新输入！"},
        {"08", "0", {}, "您输入的参数中含有非数字字符，请检查后重新输入！"},
        {"12", "x", {}, "您输入的参数中含有非数字字符，请检查后重新输入！"},
        {"4294967311", "0", {}, "您输入的参数中含有非数字字符，请检查后重新输入！"},
    };
    panel_.SetParams(kParams);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.n) + " " + c.m);
        // Row 0 is the header, so parameter k, counted from 0, sits in row k + 1 with its value in
        // column 1.
        panel_.Grid().SetItemText(1, 1, c.n);
        panel_.Grid().SetItemText(2, 1, c.m);
        std::string message;
        if (c.values.empty())
            AnswerBox(&message);
        std::vector<int32_t> values;
        EXPECT_EQ(panel_.GetParams(values), !c.values.empty());
        EXPECT_EQ(message, c.message);
        if (!c.values.empty()) {
            EXPECT_EQ(values, c.values);
        }
        // A script left unused would still point at this round's message, which ends here.
        driver_.ClearScript();
    }
}

TEST_F(SetParamDlgTest, ColumnWidthsSurviveAChangeOfFormula) {
    panel_.SetParams(kParams);
    EXPECT_EQ(panel_.Grid().GetColumnWidth(0), 80);
    EXPECT_EQ(panel_.Grid().GetColumnWidth(1), 80);
    panel_.Grid().SetColumnWidth(0, 120);
    panel_.Grid().SetColumnWidth(1, 45);
    panel_.SetParams({{"X", 0, 9, 3}});
    EXPECT_EQ(panel_.Grid().GetColumnWidth(0), 120);
    EXPECT_EQ(panel_.Grid().GetColumnWidth(1), 45);
    // A formula without parameters removes the rows; the widths must outlast that too.
    panel_.SetParams({});
    panel_.SetParams(kParams);
    EXPECT_EQ(panel_.Grid().GetColumnWidth(0), 120);
}

}  // namespace
