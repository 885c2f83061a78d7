// The study editor and its password prompt through TAF_DoStudyEdit: what the editor shows of a
// record, what OK writes back, failing formulas, the description cut by a test compile, typing
// and colouring, and the password that guards it.
#include <gtest/gtest.h>

#include "controls/grid/grid_ctrl.h"
#include "study/tests/dialogs/study_dialogs_fixture.h"

namespace {

using studydlg::ColourOf;
using studydlg::Text;

// Drives the study editor and its password prompt through TAF_DoStudyEdit, mostly on a record
// built by Rsi. Each test queues steps that read or change the dialog's controls, then makes the
// blocking call and compares the record and the returned flag with what the steps did. The helpers
// here read the parameter grid, the lists and the formula box. For colouring, a second rich edit
// is painted by simple full recolouring and serves as the reference for the editor's own. A step
// must be queued before the call, and variables it captures by reference must live until the call
// returns.
CGridCtrl* GridOf(HWND dialog) {
    return static_cast<CGridCtrl*>(CWnd::FromHandlePermanent(::GetDlgItem(dialog, 4016)));
}

// Gives the selected entry, or an empty string when CB_GETCURSEL returns its negative error value
// for no selection.
std::string ListText(HWND dialog, int id) {
    const LRESULT at = ::SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0);
    if (at < 0)
        return "";
    // CB_GETLBTEXT is not told the buffer's size, so an entry has to fit into these 128 bytes with
    // its terminator.
    char text[128] = {};
    ::SendDlgItemMessage(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
    return text;
}

// Fills the optional fields with distinct non-zero values, so that a field lost or reset by the
// editor shows up in a comparison.
TAStudyInfo Rsi() {
    TAStudyInfo s = studydlg::Study("RSI", "相对强弱", STUDY_PLACE_SUB | STUDY_SYSTEM | STUDY_INDICATOR,
                                    "LC:=REF(C,1);\r\nRSI:SMA(MAX(C-LC,0),N,1)/SMA(ABS(C-LC),N,1)*100;");
    // The values are name, minimum, maximum and default, the same order as the grid's columns 1 to
    // 4.
    s.params = {{"N", 2, 100, 14}};
    s.axisLines = {20, 80};
    s.criticalLines = {50};
    s.overlayType = 6;
    s.reserved = 7;
    s.reserved2 = 9;
    return s;
}

// Needs no InstallStudies, as the record is handed to the editor directly and not looked up in the
// table.
class StudyEditDialog : public studydlg::DialogTest {};

TEST_F(StudyEditDialog, ShowsTheRecordAndCancelLeavesItAlone) {
    TAStudyInfo study = Rsi();
    // A copy to compare with, because the editor works on the record through a pointer.
    const TAStudyInfo before = study;
    Step([](HWND dlg) {
        EXPECT_EQ(studydlg::Caption(dlg), "指标编辑器 - 技术指标公式");
        EXPECT_EQ(Text(dlg, 4003), "RSI");
        EXPECT_EQ(Text(dlg, 4004), "相对强弱");
        EXPECT_EQ(::IsDlgButtonChecked(dlg, 4005), static_cast<UINT>(BST_UNCHECKED));
        // Line values are shown with two decimals and joined by commas, so 20 and 80 read
        // "20.00,80.00".
        EXPECT_EQ(Text(dlg, 4009), "20.00,80.00");
        EXPECT_EQ(Text(dlg, 4010), "50.00");
        EXPECT_EQ(ListText(dlg, 4012), "副图指标");
        EXPECT_EQ(ListText(dlg, 4011), "美国线");
        CGridCtrl* grid = GridOf(dlg);
        ASSERT_NE(grid, nullptr);
        // One heading row and ten parameter rows, whatever the number of parameters; RSI has one.
        EXPECT_EQ(grid->GetRowCount(), 11);
        EXPECT_EQ(grid->GetColumnCount(), 5);
        const std::vector<std::string> heads = {grid->GetItemText(0, 0), grid->GetItemText(0, 1), grid->GetItemText(0, 2),
                                                grid->GetItemText(0, 3), grid->GetItemText(0, 4)};
        EXPECT_EQ(heads, (std::vector<std::string>{"序号", "参数", "最小值", "最大值", "默认值"}));
        EXPECT_EQ(grid->GetItemText(10, 0), "10");
        const std::vector<std::string> row = {grid->GetItemText(1, 1), grid->GetItemText(1, 2), grid->GetItemText(1, 3),
                                              grid->GetItemText(1, 4)};
        EXPECT_EQ(row, (std::vector<std::string>{"N", "2", "100", "14"}));
        for (int id : {4009, 4010, 4011, 4012, 4015})
            EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(dlg, id))) << id;
        for (int id : {4013, 4014})
            EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dlg, id))) << "a button without action: " << id;
        // The last argument of TAF_DoStudyEdit is 0 here, which leaves the name open to change;
        // with 1 the box is disabled.
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dlg, 4003)));
        qvp::AnswerDialog(dlg, IDCANCEL);
    });
    EXPECT_FALSE(TAF_DoStudyEdit(host_.m_hWnd, &study, 0));
    EXPECT_EQ(study, before);
}

TEST_F(StudyEditDialog, AScreeningFormulaHidesItsListsAndLinesAndKeepsTheHiddenPlacement) {
    // A placement of 0 is stored as 1, and the others come back unchanged. The lists are hidden,
    // so the user could not notice or correct a placement altered by OK.
    struct Case {
        int32_t placement;
        int32_t stored;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}};
    for (const Case& c : cases) {
        TAStudyInfo study = studydlg::Study("XG", "选股", c.placement | STUDY_USER | STUDY_SCREENING, "C>O;");
        // Queued once per pass, since a step is used up by the dialog it answers. Capturing c by
        // reference holds because the editor call is in the same pass.
        Step([&](HWND dlg) {
            EXPECT_EQ(studydlg::Caption(dlg), "指标编辑器 - 条件选股公式");
            for (int id : {4009, 4010, 4011, 4012, 4017, 4018, 4019, 4020})
                EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dlg, id))) << id;
            if (c.placement == 1)
                qvp::HeadlessDriver::SavePng(dlg, "study_editor_screening.png");
            qvp::AnswerDialog(dlg, IDOK);
        });
        ASSERT_TRUE(TAF_DoStudyEdit(host_.m_hWnd, &study, 0));
        EXPECT_EQ(study.flags, c.stored | STUDY_USER | STUDY_SCREENING) << c.placement;
    }
}

TEST_F(StudyEditDialog, OkWritesWhatTheBoxesHold) {
    TAStudyInfo study = Rsi();
    study.params.clear();
    // One more than the ten rows of the grid. Parameter i gets minimum i, maximum 10i and default
    // 2i, so P2 starts as 2, 20, 4 and its later zeros can only come from the emptied cells.
    for (int i = 1; i <= 11; ++i)
        study.params.push_back({"P" + std::to_string(i), i, i * 10, i * 2});
    Step([](HWND dlg) {
        ::SetDlgItemText(dlg, 4004, "改过的描述");
        ::SetDlgItemText(dlg, 4009, "20;50,,80");
        ::SetDlgItemText(dlg, 4010, "");
        ::SendDlgItemMessage(dlg, 4012, CB_SETCURSEL, 2, 0);
        ::SendDlgItemMessage(dlg, 4011, CB_SETCURSEL, 1, 0);
        CGridCtrl* grid = GridOf(dlg);
        EXPECT_EQ(grid->GetItemText(10, 1), "P10") << "ten parameters shown";
        // Empty number cells count as 0 and do not drop the row, as long as it has a name.
        grid->SetItemText(2, 2, "");
        grid->SetItemText(2, 3, "");
        grid->SetItemText(2, 4, "");
        // A name of blanks alone makes the row count as empty, so P3 is left out.
        grid->SetItemText(3, 1, "  ");
        ::SetWindowText(::GetDlgItem(dlg, 4007), "X:=MA(C,P1);");
        qvp::AnswerDialog(dlg, IDOK);
    });
    ASSERT_TRUE(TAF_DoStudyEdit(host_.m_hWnd, &study, 0));
    EXPECT_EQ(study.description, "改过的描述");
    // Typed as "20;50,,80": semicolon and comma both separate values, and the empty piece between
    // the two commas adds none.
    EXPECT_EQ(study.axisLines, (std::vector<float>{20, 50, 80}));
    EXPECT_TRUE(study.criticalLines.empty());
    // The placement list was set to index 2 and is stored as 3, one above the index. CB_SETCURSEL
    // sends no selection notice, so OK has to read the list itself.
    EXPECT_EQ(study.flags, 3 | STUDY_SYSTEM | STUDY_INDICATOR) << "a system study stays one";
    // Index 1 of the other list is stored as 2 by the same shift, in place of the 6 from Rsi.
    EXPECT_EQ(study.overlayType, 2);
    // OK resets this field from 7 to 0, while reserved2 below passes through untouched.
    EXPECT_EQ(study.reserved, 0);
    EXPECT_EQ(study.reserved2, 9);
    EXPECT_EQ(study.formula, "X:=MA(C,P1);");
    // Eleven less P11, which has no row, and less P3 leaves nine: P1, P2, P4 and so on up to P10.
    // Hence index 2 is P4 and index 8 is P10.
    ASSERT_EQ(study.params.size(), 9u) << "the eleventh is gone and the blank row skipped";
    EXPECT_EQ(study.params[1], (TAStudyParam{"P2", 0, 0, 0}));
    EXPECT_EQ(study.params[2].name, "P4");
    EXPECT_EQ(study.params[8].name, "P10");
    EXPECT_TRUE(study.password.empty());

    // Shown again as stored; a study that was no system study becomes a user study.
    study.flags = STUDY_INDICATOR | STUDY_PLACE_MAIN;
    Step([](HWND dlg) {
        EXPECT_EQ(Text(dlg, 4009), "20.00,50.00,80.00");
        EXPECT_EQ(ListText(dlg, 4012), "主图指标");
        qvp::AnswerDialog(dlg, IDOK);
    });
    ASSERT_TRUE(TAF_DoStudyEdit(host_.m_hWnd, &study, 0));
    EXPECT_EQ(study.flags, STUDY_PLACE_MAIN | STUDY_USER | STUDY_INDICATOR);
}

TEST_F(StudyEditDialog, AFormulaThatFailsKeepsTheEditorOpenWithTheMessage) {
    TAStudyInfo study = Rsi();
    const TAStudyInfo before = study;
    std::string box;
    Step([](HWND dlg) {
        ::SetWindowText(::GetDlgItem(dlg, 4007), "A:=C;\r\nB:=NOSUCH(C);");
        qvp::AnswerDialog(dlg, IDOK);
    });
    AnswerBox(box);
    // Starts as false so that the test also fails when the step that sets it does not run.
    bool stillOpen = false;
    Step([&](HWND dlg) {
        // Compares only the start of the caption, because the kind of formula is appended to it.
        stillOpen = studydlg::Caption(dlg).rfind("指标编辑器", 0) == 0;
        qvp::AnswerDialog(dlg, IDCANCEL);
    });
    EXPECT_FALSE(TAF_DoStudyEdit(host_.m_hWnd, &study, 0));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(study, before);
    // Names the second statement alone, without the valid one before it.
    EXPECT_NE(box.find("出错语句:B:=NOSUCH(C);"), std::string::npos) << box;
    EXPECT_NE(box.find("<<NOSUCH>>"), std::string::npos) << box;
    EXPECT_NE(box.find("出错代码:"), std::string::npos) << box;
    EXPECT_NE(box.find("错误描述:"), std::string::npos) << box;
}

// A Chinese character takes two bytes here. Fifteen of them make 30 bytes and are cut to ten; A
// with ten of them makes 21, and as byte 20 would be half a character, the cut falls back to A and
// nine, 19 bytes.
TEST_F(StudyEditDialog, TestCutsTheDescriptionToTwentyBytesOnACharacterBoundary) {
    struct Case {
        std::string typed, kept;
    } cases[] = {
        {"一二三四五六七八九十甲乙丙丁戊", "一二三四五六七八九十"},  // 30 bytes
        {"A一二三四五六七八九十", "A一二三四五六七八九"},            // 21 bytes: no half character
    };
    for (const Case& c : cases) {
        TAStudyInfo study = Rsi();
        std::string box;
        std::string shown;
        Step([&](HWND dlg) {
            ::SetDlgItemText(dlg, 4004, c.typed.c_str());
            ::SendMessage(dlg, WM_COMMAND, MAKEWPARAM(4015, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dlg, 4015)));
        });
        AnswerBox(box);
        Step([&](HWND dlg) {
            // The cut is visible in the box after the test run, and OK then stores what the box
            // shows.
            shown = Text(dlg, 4004);
            qvp::AnswerDialog(dlg, IDOK);
        });
        ASSERT_TRUE(TAF_DoStudyEdit(host_.m_hWnd, &study, 0));
        EXPECT_NE(box.find("编译成功"), std::string::npos) << box;
        EXPECT_EQ(shown, c.kept);
        EXPECT_EQ(study.description, c.kept);
    }
}

TEST_F(StudyEditDialog, TypingArrivesUpperCaseAndIsColouredAsTyped) {
    TAStudyInfo study = Rsi();
    study.formula = "";
    std::string seen;
    // A value that ColourOf does not return for a mixed range, which is -1, so a step that did not
    // run can be told from mixed colouring.
    long keyword = -2, number = -2, comment = -2, plain = -2;
    Step([](HWND dlg) {
        HWND box = ::GetDlgItem(dlg, 4007);
        ::SetFocus(box);
        ::SendMessage(box, EM_SETSEL, 0, 0);
        qvp::HeadlessDriver().Commit(reinterpret_cast<const char*>(
            u8"dif:ema(c,12)-ema(c,26);{快线}\rdea:ema(dif,9);\rmacd:(dif-dea)*2,colorstick;"));
    });
    // A step of its own on the same dialog, so the colours are read after the typing step has
    // returned.
    Step([&](HWND dlg) {
        HWND box = ::GetDlgItem(dlg, 4007);
        seen = Text(dlg, 4007);
        // In "DIF:EMA(C,12)-EMA(C,26);{快线}" positions 4 to 7 hold EMA, 10 to 12 the number 12 and
        // 24 to 28 the comment with its braces. A Chinese character counts as one position, not as
        // two bytes.
        keyword = ColourOf(box, 4, 7);
        number = ColourOf(box, 10, 12);
        comment = ColourOf(box, 24, 28);
        plain = ColourOf(box, 0, 3);
        ::SendMessage(box, EM_SETSEL, 0, 0);
        qvp::HeadlessDriver::SavePng(dlg, "study_editor.png");
        qvp::AnswerDialog(dlg, IDOK);
    });
    ASSERT_TRUE(TAF_DoStudyEdit(host_.m_hWnd, &study, 0));
    // Letters arrive in upper case, the Chinese text is unchanged, and each typed return reads
    // back as a carriage return and line feed.
    EXPECT_EQ(seen, "DIF:EMA(C,12)-EMA(C,26);{快线}\r\nDEA:EMA(DIF,9);\r\nMACD:(DIF-DEA)*2,COLORSTICK;");
    EXPECT_EQ(study.formula, seen);
    EXPECT_EQ(keyword, static_cast<long>(kXSearchKeywordColour));
    EXPECT_EQ(number, static_cast<long>(kXSearchNumberColour));
    EXPECT_EQ(comment, static_cast<long>(kXSearchCommentColour));
    EXPECT_EQ(plain, 0);
}

// Sizes the buffer by the window's text, plus one for the terminator, and then shrinks it to the
// number of bytes really copied. Unlike Text it has no fixed limit.
std::string WholeText(HWND box) {
    std::string text(static_cast<size_t>(::GetWindowTextLength(box)) + 1, '\0');
    text.resize(static_cast<size_t>(::GetWindowText(box, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Each position's colour: the colour, or -2 where the box still shows its automatic colour.
std::vector<long> Colours(HWND box) {
    std::vector<long> out;
    // Positions, not bytes: the loop selects by character, and a double-byte character takes one
    // position but two bytes.
    const long n = CXSearch::Positions(WholeText(box));
    // Moves the selection and leaves the last character selected, so whoever calls this must set
    // the caret again before typing.
    for (long p = 0; p < n; ++p) {
        ::SendMessage(box, EM_SETSEL, static_cast<WPARAM>(p), p + 1);
        CHARFORMAT cf;
        ::SendMessage(box, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
        out.push_back((cf.dwEffects & CFE_AUTOCOLOR) ? -2 : static_cast<long>(cf.crTextColor));
    }
    return out;
}

// Colours one run by selecting it, which moves the box's selection; a caller that needs the caret
// must save and restore it.
void Paint(HWND box, const XSearchRun& run) {
    ::SendMessage(box, EM_SETSEL, static_cast<WPARAM>(run.start), run.end);
    CHARFORMAT cf;
    cf.dwMask = CFM_COLOR;
    // With CFE_AUTOCOLOR cleared the explicit colour takes effect, so even black reads as 0 in
    // Colours and not as -2.
    cf.dwEffects = 0;
    cf.crTextColor = run.colour;
    ::SendMessage(box, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
}

// What the editor must leave after a change: the changed statement set black, then each of its
// runs coloured, one after the other, whatever the box showed before.
void RecolourWhole(CXSearch& search, HWND box) {
    // Taken before any painting, because Paint changes the selection and the caret tells where the
    // edit ended.
    CHARRANGE selection;
    ::SendMessage(box, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    const std::string text = WholeText(box);
    long from = 0, to = 0;
    // Fills from and to with the stretch that the edit at this caret affects; both the black and
    // the coloured runs stay within it.
    search.ChangeRange(text, selection.cpMax, from, to);
    // Black goes first, so that characters which are no longer part of a keyword, number or
    // comment lose their old colour; in the opposite order it would wipe out the runs.
    Paint(box, {from, to, 0});
    for (const XSearchRun& run : search.Colour(text, from, to))
        Paint(box, run);
    ::SendMessage(box, EM_SETSEL, static_cast<WPARAM>(selection.cpMax), selection.cpMax);
}

// Sends each byte as a WM_CHAR. The caret is placed before the first key only: a position from 0
// up, -1 for the end as the edits below use it, and anything lower to go on from where the caret
// is.
void Type(HWND box, long caret, const std::string& keys) {
    for (const char key : keys) {
        if (caret >= -1)
            ::SendMessage(box, EM_SETSEL, static_cast<WPARAM>(caret), caret);
        ::SendMessage(box, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(key)), 1);
        caret = -2;  // the next key follows this one
    }
}

// The editor skips text that already shows its colour; after any edit the box must still look
// as if each change had been recoloured in full. A plain box beside it takes the same edits
// and that full recolouring.
TEST_F(StudyEditDialog, EditsLeaveTheColoursOfAFullRecolouring) {
    TAStudyInfo study = Rsi();
    study.formula = "A:=MA(C,5);{NOTE}\r\nB:EMA(A,12)+1;";
    struct Edit {
        const char* name;
        std::function<void(HWND)> apply;
    };
    // The order matters, since each edit works on the text the one before it left. In
    // "A:=MA(C,5);" the Q at 4 gives MQA, the backspace at 5 takes it out again, the 7 at 5 gives
    // MA7, and the brace at 2 turns what follows into a comment until the delete at 2 removes it.
    const Edit edits[] = {
        {"keys typed at the end", [](HWND box) { Type(box, -1, "\rX:MA(VOL,10)+EMA(C,5);"); }},
        {"a letter inside a keyword", [](HWND box) { Type(box, 4, "Q"); }},
        {"the letter taken back", [](HWND box) { Type(box, 5, "\b"); }},
        {"a digit after a keyword", [](HWND box) { Type(box, 5, "7"); }},
        {"a comment opened mid-line", [](HWND box) { Type(box, 2, "{"); }},
        {"the comment's brace deleted",
         [](HWND box) {
             ::SendMessage(box, EM_SETSEL, 2, 2);
             ::SendMessage(box, WM_KEYDOWN, VK_DELETE, 0);
         }},
        {"a double-byte name typed", [](HWND box) { Type(box, 0, "\xD6\xB8"); }},
        {"lines pasted at the end, the first one left alone",
         [](HWND box) {
             ::SendMessage(box, EM_SETSEL, static_cast<WPARAM>(-1), -1);
             ::SendMessage(box, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("Y:=REF(C,1);\r\nZ:MA("));
         }},
        {"a line joined to the one before",
         [](HWND box) {
             const std::string text = WholeText(box);
             // The first line now starts with a double-byte character, so its length in bytes is
             // one more than the position at which it ends; Positions converts it.
             const long at = CXSearch::Positions(text.substr(0, text.find('\r')));
             ::SendMessage(box, EM_SETSEL, static_cast<WPARAM>(at), at);
             ::SendMessage(box, WM_KEYDOWN, VK_DELETE, 0);
             ::SendMessage(box, WM_KEYDOWN, VK_DELETE, 0);
         }},
        {"the text set anew with the same start",
         [](HWND box) { ::SetWindowText(box, (WholeText(box) + "K:HHV(H,9);").c_str()); }},
        {"typing after the new text", [](HWND box) { Type(box, -1, "+2"); }},
    };
    Step([&](HWND dlg) {
        HWND box = ::GetDlgItem(dlg, 4007);
        // The reference box: a bare control without the editor's own colouring, so what it shows
        // comes from Paint alone.
        CRichEditCtrl plain;
        ASSERT_TRUE(plain.Create(WS_CHILD | ES_MULTILINE | ES_WANTRETURN, CRect(0, 0, 400, 200), &host_, 99));
        CXSearch search;
        search.LoadKeywords();
        plain.SetWindowText(study.formula.c_str());
        // An end of -1 stands for the whole text, which gives the reference its colours before the
        // first edit.
        for (const XSearchRun& run : search.Colour(study.formula, 0, -1))
            Paint(plain.m_hWnd, run);
        // Without equal colours at the start, a later difference could not be blamed on an edit.
        ASSERT_EQ(Colours(box), Colours(plain.m_hWnd)) << "opened";
        for (const Edit& e : edits) {
            e.apply(box);
            e.apply(plain.m_hWnd);
            // Only the reference is recoloured here; the editor must have coloured its own box in
            // response to the same edit.
            RecolourWhole(search, plain.m_hWnd);
            // Stops at differing texts, because colours are compared position by position and
            // would mean nothing then. A difference in colour alone lets the remaining edits run.
            ASSERT_EQ(WholeText(box), WholeText(plain.m_hWnd)) << e.name;
            EXPECT_EQ(Colours(box), Colours(plain.m_hWnd)) << e.name << ": " << WholeText(box);
        }
        // Destroyed before the dialog ends and while the object still exists, as the window is a
        // child of the host and not of the dialog.
        plain.DestroyWindow();
        qvp::AnswerDialog(dlg, IDCANCEL);
    });
    TAF_DoStudyEdit(host_.m_hWnd, &study, 0);
}

TEST_F(StudyEditDialog, TheFormulaBoxIsBoldLargerAndLettered) {
    TAStudyInfo study = Rsi();
    Step([](HWND dlg) {
        HWND box = ::GetDlgItem(dlg, 4007);
        CHARFORMAT cf;
        ::SendMessage(box, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf));
        EXPECT_TRUE(cf.dwEffects & CFE_BOLD);
        // The height is in twips, 20 to a point, so 190 is 9.5 points.
        EXPECT_EQ(cf.yHeight, 190);
        PARAFORMAT pf;
        ::SendMessage(box, EM_SETSEL, 20, 20);
        ::SendMessage(box, EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
        // The first line of the formula has 13 characters, so the caret at 20 lies in the second
        // one.
        EXPECT_EQ(pf.wNumbering, PFN_UCLETTER) << "the second line too";
        qvp::AnswerDialog(dlg, IDCANCEL);
    });
    TAF_DoStudyEdit(host_.m_hWnd, &study, 0);
}

TEST_F(StudyEditDialog, AFixedNameCannotBeChanged) {
    TAStudyInfo study = Rsi();
    Step([](HWND dlg) {
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dlg, 4003)));
        qvp::AnswerDialog(dlg, IDOK);
    });
    // The 1 locks the name box, yet OK still succeeds and keeps the name.
    ASSERT_TRUE(TAF_DoStudyEdit(host_.m_hWnd, &study, 1));
    EXPECT_EQ(study.name, "RSI");
}

// A null record is allowed: the caption names no kind of formula, the grid has no rows, and OK
// returns true although there is nothing to write to.
TEST_F(StudyEditDialog, WithoutARecordTheEditorOpensEmptyAndTests) {
    std::string box;
    bool emptyBoxes = false;
    Step([&](HWND dlg) {
        // Collected into a flag that starts as false, so the check after the call fails too if the
        // step is not reached.
        emptyBoxes = Text(dlg, 4003).empty() && Text(dlg, 4007).empty() && GridOf(dlg)->GetRowCount() == 0;
        EXPECT_EQ(studydlg::Caption(dlg), "指标编辑器");
        ::SetWindowText(::GetDlgItem(dlg, 4007), "MA(C,5);");
        ::SendMessage(dlg, WM_COMMAND, MAKEWPARAM(4015, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dlg, 4015)));
    });
    AnswerBox(box);
    Step([](HWND dlg) { qvp::AnswerDialog(dlg, IDOK); });
    EXPECT_TRUE(TAF_DoStudyEdit(host_.m_hWnd, nullptr, 0));
    EXPECT_TRUE(emptyBoxes);
    EXPECT_NE(box.find("编译成功"), std::string::npos);
}

TEST_F(StudyEditDialog, APasswordGuardsTheEditorExactly) {
    struct Case {
        const char* name;
        const char* typed;  // null: the prompt is cancelled
        bool opens;
    } cases[] = {
        {"the password as stored", "Secret9", true},
        {"differing in case", "secret9", false},
        {"a prefix", "Secret", false},
        {"longer", "Secret99", false},
        {"cancelled", nullptr, false},
    };
    // Two steps are queued for each case, but a refused or cancelled prompt uses up only the
    // first.
    for (const Case& c : cases) {
        TAStudyInfo study = Rsi();
        study.password = "Secret9";
        std::vector<std::string> captions;
        Step([&](HWND dlg) {
            captions.push_back(studydlg::Caption(dlg));
            EXPECT_TRUE(::GetWindowLongPtr(::GetDlgItem(dlg, 4023), GWL_STYLE) & ES_PASSWORD);
            if (!c.typed) {
                qvp::AnswerDialog(dlg, IDCANCEL);
                return;
            }
            ::SetDlgItemText(dlg, 4023, c.typed);
            if (c.opens) {
                ::UpdateWindow(::GetDlgItem(dlg, 4023));
                qvp::HeadlessDriver::SavePng(dlg, "password_prompt.png");
            }
            qvp::AnswerDialog(dlg, IDOK);
        });
        // Notes the caption of whatever dialog follows the prompt, so a message box after a wrong
        // password would also break the expected list.
        Step([&](HWND dlg) {
            captions.push_back(studydlg::Caption(dlg));
            EXPECT_EQ(::IsDlgButtonChecked(dlg, 4005), static_cast<UINT>(BST_CHECKED));
            EXPECT_TRUE(::GetWindowLongPtr(::GetDlgItem(dlg, 4006), GWL_STYLE) & ES_PASSWORD);
            qvp::AnswerDialog(dlg, IDCANCEL);
        });
        // False in every case, as an opened editor is cancelled as well; the captions are what
        // tells an accepted password from a refused one.
        EXPECT_FALSE(TAF_DoStudyEdit(host_.m_hWnd, &study, 1)) << c.name;
        const std::vector<std::string> expected =
            c.opens ? std::vector<std::string>{"请输入密码", "指标编辑器 - 技术指标公式"} : std::vector<std::string>{"请输入密码"};
        EXPECT_EQ(captions, expected) << c.name;
        // Drops the editor step left over from a refused case, which would otherwise answer the
        // next case's prompt.
        driver_.ClearScript();
    }
}

TEST_F(StudyEditDialog, NeitherPasswordBoxGivesItsTextToTheClipboard) {
    TAStudyInfo study = Rsi();
    study.password = "Secret9";
    // A known text put there first, so that both a copy and an emptied clipboard would be noticed.
    studydlg::SetClipboardText("before");
    // Tries copy and then cut on the whole text; a cut that worked would also empty the box, which
    // the later check of its text would reveal.
    auto tryCopy = [](HWND edit) {
        ::SetFocus(edit);
        ::SendMessage(edit, EM_SETSEL, 0, -1);
        ::SendMessage(edit, WM_COPY, 0, 0);
        ::SendMessage(edit, WM_CUT, 0, 0);
    };
    std::string afterPrompt, afterEditor, editorPassword;
    Step([&](HWND dlg) {
        HWND edit = ::GetDlgItem(dlg, 4023);
        ::SetWindowText(edit, "Secret9");
        tryCopy(edit);
        // Read while the prompt is still open, so that the editor's attempt cannot blur the
        // result.
        afterPrompt = studydlg::ClipboardText();
        qvp::AnswerDialog(dlg, IDOK);
    });
    Step([&](HWND dlg) {
        HWND edit = ::GetDlgItem(dlg, 4006);
        tryCopy(edit);
        afterEditor = studydlg::ClipboardText();
        // Reading the window text still gives the password; it is the clipboard route that yields
        // nothing.
        editorPassword = Text(dlg, 4006);
        qvp::AnswerDialog(dlg, IDOK);
    });
    ASSERT_TRUE(TAF_DoStudyEdit(host_.m_hWnd, &study, 1));
    EXPECT_EQ(afterPrompt, "before");
    EXPECT_EQ(afterEditor, "before");
    EXPECT_EQ(editorPassword, "Secret9") << "the box still holds it";
    EXPECT_EQ(study.password, "Secret9");
}

TEST_F(StudyEditDialog, UntickingTheProtectionClearsThePassword) {
    TAStudyInfo study = Rsi();
    study.password = "pw";
    Step([](HWND dlg) {
        ::SetDlgItemText(dlg, 4023, "pw");
        qvp::AnswerDialog(dlg, IDOK);
    });
    // Leaves the password box alone and takes away only the tick. CheckDlgButton sends no click
    // notice, so the empty password must come from OK reading the tick.
    Step([](HWND dlg) {
        ::CheckDlgButton(dlg, 4005, BST_UNCHECKED);
        qvp::AnswerDialog(dlg, IDOK);
    });
    ASSERT_TRUE(TAF_DoStudyEdit(host_.m_hWnd, &study, 1));
    EXPECT_TRUE(study.password.empty());
}

}  // namespace
