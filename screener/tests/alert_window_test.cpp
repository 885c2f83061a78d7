// The alert window and the library's exports: rows from fired alerts, sounds, the engine's
// toggle, the save menu's entries, the double click, and the five exports around InitAlert.
#include "screener/tests/alert_fixture.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "screener/pv_set_dlg.h"
#include "screener/screener_api.h"

namespace alerttest {
namespace {

// Time and volume are fixed and the price has a default, so the exported lines in the tests below
// can be written out in full.
tagAlertResult Result(const CSymbolInfo& symbol, const std::string& name, uint8_t kind, const std::string& text,
                      const std::string& price = "10.00") {
    tagAlertResult r;
    r.kind = kind;
    r.market = symbol.service_id;
    r.symbol = symbol.symbol_id;
    r.name = name;
    r.time = "10:00";
    r.price = price;
    r.volume = "500";
    r.text = text;
    return r;
}

TEST_F(AlertWindow, TwentyResultsMakeTwentyRowsNewestFirst) {
    CQVAlertDlg& dlg = Open();
    EXPECT_EQ(Text(dlg.m_hWnd), "条件预警[运行中]");
    // Symbols repeat in a cycle of five while prices rise from 10.00 to 29.00, so the price tells
    // which result a row came from. The last one, i = 19, is symbol 1 + 19 % 5 = 5 at 29.00.
    for (int i = 0; i < 20; ++i)
        Fire(Result(Stock(1 + i % 5), "股票" + std::to_string(1 + i % 5), kAlertUpBreak, "价位上破",
                    std::to_string(10 + i) + ".00"));
    const std::vector<std::string> prices = Column(2);
    ASSERT_EQ(prices.size(), 20u);
    EXPECT_EQ(prices.front(), "29.00");
    EXPECT_EQ(prices.back(), "10.00");
    // Twenty rows hold five different symbols, four rows for each; the newest result puts symbol 5
    // at the top.
    EXPECT_EQ(dlg.RowSymbols().size(), 5u) << "each symbol once when saved as a block";
    EXPECT_EQ(dlg.RowSymbols().front(), Stock(5)) << "in row order, top first";
    // A null result adds nothing.
    ::PostMessage(dlg.m_hWnd, WM_ALERT_RESULT, 0, 0);
    driver_.RunUntilIdle();
    EXPECT_EQ(dlg.List().GetItemCount(), 20);
}

TEST_F(AlertWindow, RowsOfSeveralKindsAsTheUserSeesThem) {
    CQVAlertDlg& dlg = Open();
    Fire(Result(Stock(1), "股票1", kAlertUpBreak + 1, "价位上破", "11.50"));
    Fire(Result(Stock(2), "股票2", kAlertDownBreak, "价位下破", "8.90"));
    Fire(Result(Stock(3), "股票3", kAlertTurnover, "换手突破"));
    Fire(Result(Stock(11), "股票11", kAlertGoldenCross, "分时出现金叉"));
    Fire(Result(Stock(12), "股票12", kAlertFormula, "收盘价不低于"));
    // The texts appear in the reverse of the order in which they were fired, since a new row goes
    // in at the top.
    EXPECT_EQ(Column(4), (std::vector<std::string>{"收盘价不低于", "分时出现金叉", "换手突破", "价位下破", "价位上破"}));
    EXPECT_EQ(Column(0).front(), "股票12");
    // This price has nine characters where the others have at most five, so the price column has
    // to fit a text longer than those before it.
    Fire(Result(Stock(13), "股票13", kAlertFormula, "收盘价不低于", "12345.678"));
    // Every text shows whole: no column is narrower than the list itself would size it.
    for (int column = 0; column < 5; ++column) {
        // LVSCW_AUTOSIZE fits the column to its longest text, which gives the smallest width that
        // cuts nothing off. The window's own width is noted first and put back afterwards, so the
        // picture shows the window's layout and not the measured one.
        const int width = dlg.List().GetColumnWidth(column);
        dlg.List().SetColumnWidth(column, LVSCW_AUTOSIZE);
        EXPECT_LE(dlg.List().GetColumnWidth(column), width) << column;
        dlg.List().SetColumnWidth(column, width);
    }
    Artifact(dlg.m_hWnd, "alert_window.png");
}

TEST_F(AlertWindow, SoundsFollowTheSettings) {
    const std::string wav = QV_GetSysPath(0) + "/ding.wav";
    WriteSilentWav(wav);
    struct Case {
        const char* name;
        int type;
        std::string file;
        std::vector<std::string> heard;
    };
    // The file cases differ in what stands at the path: a real file, no name, a name where no file
    // exists, and a folder, which exists but cannot be played.
    const std::vector<Case> cases = {
        {"no sound", 0, "", {}},
        {"the speaker at 600 Hz for 100 ms", 1, "", {"beep:600:100"}},
        {"the sound file", 2, wav, {"file:" + wav}},
        {"an empty file name plays nothing", 2, "", {}},
        {"a missing file plays nothing", 2, wav + ".gone", {}},
        {"a folder plays nothing", 2, QV_GetSysPath(0), {}},
    };
    CQVAlertDlg& dlg = Open();
    (void)dlg;
    for (const Case& c : cases) {
        // The settings change while the window is already open, so the cases pass only if the
        // window reads them when a result arrives, not once at creation.
        QVS_SetIntAttr(alert_key_, "SoundType", c.type);
        QVS_SetStringAttr(alert_key_, "UserSoundFile", c.file);
        qvp::ClearRecordedSounds();
        Fire(Result(Stock(1), "股票1", kAlertUpBreak, "价位上破"));
        std::vector<std::string> heard;
        // Sounds are gathered in playing order, so the comparison also catches a sound too many,
        // for example a beep before the file.
        for (const qvp::PlayedSound& s : qvp::RecordedSounds()) {
            heard.push_back(s.what);
            EXPECT_TRUE(s.async) << c.name << ": the pump does not wait for a sound";
        }
        EXPECT_EQ(heard, c.heard) << c.name;
    }
}

TEST_F(AlertWindow, ToggleAndSettingsKeepTheEngineAsTheCaptionSays) {
    CQVAlertDlg& dlg = Open();
    HWND toggle = ::GetDlgItem(dlg.m_hWnd, 25001);
    EXPECT_TRUE(dlg.Engine().IsStarted());
    Click(dlg.m_hWnd, 25001);
    // The button names what it will do next, so it offers to start once the engine is stopped,
    // while the caption tells the present state.
    EXPECT_EQ(Text(toggle), "启动预警");
    EXPECT_EQ(Text(dlg.m_hWnd), "条件预警[已关闭]");
    EXPECT_FALSE(dlg.Engine().IsStarted());
    // Must be called before the click on the settings button, because that click returns only
    // after the sheet is closed.
    const auto cancel_sheet = [this] {
        driver_.Script([] { qvp::AnswerDialog(qvp::ActiveModalDialog(), IDCANCEL); });
    };
    cancel_sheet();
    Click(dlg.m_hWnd, 25004);
    // Together with the running case below this shows that the engine's state from before the
    // sheet is restored, not simply set to started.
    EXPECT_FALSE(dlg.Engine().IsStarted()) << "the settings do not restart a stopped engine";
    Click(dlg.m_hWnd, 25001);
    EXPECT_EQ(Text(toggle), "关闭预警");
    EXPECT_EQ(Text(dlg.m_hWnd), "条件预警[运行中]");
    EXPECT_TRUE(dlg.Engine().IsStarted());
    cancel_sheet();
    Click(dlg.m_hWnd, 25004);
    EXPECT_TRUE(dlg.Engine().IsStarted()) << "a running engine runs again after the settings";
    EXPECT_TRUE(std::filesystem::exists(PVFile())) << "the settings end with a save";
}

TEST_F(AlertWindow, ExportWritesTheRowsTopFirst) {
    CQVAlertDlg& dlg = Open();
    Fire(Result(Stock(1), "股票1", kAlertUpBreak, "价位上破", "11.50"));
    Fire(Result(Stock(2), "股票2", kAlertDownBreak, "价位下破", "8.90"));
    const std::string path = QV_GetSysPath(0) + "/rows.txt";
    qvp::CommonDialogQuestion question;
    // Queued before the export, which waits for the file dialog to be answered. The question is
    // copied out so that its kind can be checked later.
    driver_.Script([&] {
        question = qvp::ActiveCommonDialog();
        qvp::CommonDialogAnswer a;
        a.paths = {path};
        EXPECT_TRUE(qvp::AnswerCommonDialog(a));
    });
    dlg.ExportRows();
    EXPECT_EQ(question.kind, qvp::CommonDialogKind::Save) << "the save form, which asks before replacing a file";
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // Fields are separated by tabs and rows end in a line feed. The newest row comes first, as in
    // the window, and no heading line is written.
    EXPECT_EQ(text, "股票2\t10:00\t8.90\t500\t价位下破\n股票1\t10:00\t11.50\t500\t价位上破\n");

    // Cancelled: the file stays as it was.
    driver_.Script([] {
        qvp::CommonDialogAnswer a;
        a.ok = false;
        qvp::AnswerCommonDialog(a);
    });
    dlg.ExportRows();
    // A second stream is needed, as the first has already been read to its end.
    std::ifstream again(path);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), text);
}

TEST_F(AlertWindow, ExportAsksBeforeReplacingAFile) {
    CQVAlertDlg& dlg = Open();
    Fire(Result(Stock(1), "股票1", kAlertUpBreak, "价位上破", "11.50"));
    const std::string path = QV_GetSysPath(0) + "/kept.txt";
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the export starts.
    std::ofstream(path) << "mine\n";
    // The helpers below just queue a step. The path is a local of the test and outlives the runs,
    // so it is held by reference.
    const auto save_as = [this, &path] {
        driver_.Script([&path] {
            qvp::CommonDialogAnswer a;
            a.paths = {path};
            EXPECT_TRUE(qvp::AnswerCommonDialog(a));
        });
    };
    std::string asked;
    // The button id is captured by value, because this helper has returned by the time its step
    // runs.
    const auto answer_box = [this, &asked](int id) {
        driver_.Script([&asked, id] {
            const HWND box = qvp::ActiveModalDialog();
            asked = Text(::GetDlgItem(box, 0xFFFF));
            qvp::AnswerDialog(box, id);
        });
    };
    // Opens the file anew on each call, so it reports what is there now.
    const auto read = [&path] {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    // "No" goes back to the dialog, which is then cancelled: the file stays.
    save_as();
    // Three steps for one export: the dialog gives the path, the box says No, and the dialog comes
    // back and is cancelled. Without the third step the returning dialog would have no answer.
    answer_box(IDNO);
    driver_.Script([] {
        qvp::CommonDialogAnswer a;
        a.ok = false;
        qvp::AnswerCommonDialog(a);
    });
    dlg.ExportRows();
    EXPECT_EQ(asked, path + " 已存在。\n要替换它吗？");
    EXPECT_EQ(read(), "mine\n");
    // "Yes" replaces it.
    asked.clear();
    save_as();
    answer_box(IDYES);
    dlg.ExportRows();
    // The text was emptied before this export, so it can be filled only if the question was asked
    // a second time.
    EXPECT_FALSE(asked.empty());
    // The old content is gone entirely; the rows are not appended to it.
    EXPECT_EQ(read(), "股票1\t10:00\t11.50\t500\t价位上破\n");
}

TEST_F(AlertWindow, DoubleClickPostsTheRowsSymbolToTheParentSignedByTheWindow) {
    CQVAlertDlg& dlg = Open();
    Fire(Result(Stock(12), "股票12", kAlertUpBreak, "价位上破"));
    Fire(Result(Stock(3), "股票3", kAlertUpBreak, "价位上破"));
    // The newest row is on top, so row 1 is symbol 12. A handler that always took the top row
    // would send symbol 3.
    dlg.List().SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    // The notification is built by hand and names no row, so the selection set above is what picks
    // the symbol.
    NMHDR header{dlg.List().m_hWnd, 25000, static_cast<UINT>(NM_DBLCLK)};
    ::SendMessage(dlg.m_hWnd, WM_NOTIFY, 25000, reinterpret_cast<LPARAM>(&header));
    // The symbol is posted to the parent, so it arrives only once the message loop has run.
    driver_.RunUntilIdle();
    ASSERT_EQ(main_.symbols.size(), 1u);
    EXPECT_EQ(main_.symbols[0], Stock(12));
    // Unsigned, the quote board would take it for the user's own pick and leave the layout.
    ASSERT_EQ(main_.senders.size(), 1u);
    // The dialog is converted to its CWnd base first, so the address compared is that of the CWnd
    // part. The CView pointer serves as an identity and is never dereferenced here.
    EXPECT_EQ(main_.senders[0], reinterpret_cast<const CView*>(static_cast<CWnd*>(&dlg)))
        << "the alert window is the record's sender";
}

TEST_F(AlertWindow, CloseHidesAndDestroyFreesTheRows) {
    CQVAlertDlg& dlg = Open();
    Fire(Result(Stock(1), "股票1", kAlertUpBreak, "价位上破"));
    ::SendMessage(dlg.m_hWnd, WM_CLOSE, 0, 0);
    // Closing leaves the window alive but hidden, so it can still take results afterwards.
    EXPECT_TRUE(::IsWindow(dlg.m_hWnd));
    EXPECT_FALSE(::IsWindowVisible(dlg.m_hWnd));
    // Results still queued when the window goes are freed by the failed post or the destroy
    // (the leak checker of the sanitizer build watches both).
    CQVAlertResult(&dlg).OnAlert(Result(Stock(2), "股票2", kAlertUpBreak, "价位上破"));
    // The message loop does not run between the alert and this call, so the result is still
    // waiting when the window goes.
    dlg.DestroyWindow();
    driver_.RunUntilIdle();
}

TEST_F(AlertWindow, ExportsAroundInitAlert) {
    // With -1 as the start value the two kinds of refusal can be told apart: before InitAlert the
    // arguments stay untouched at -1, while with a window but no record for the symbol both become
    // 0.
    float up = -1, down = -1;
    EXPECT_FALSE(GetAlertPriceBySymbolInfo(Stock(1), up, down)) << "before InitAlert";
    EXPECT_EQ(up, -1);
    EXPECT_EQ(down, -1);
    ShowAlertDialog(1);  // nothing to show yet

    ASSERT_EQ(InitAlert(main_.m_hWnd), 1);
    // The leading colons are needed: in this scope the plain name AlertWindow means the fixture
    // class and hides the library's function.
    CQVAlertDlg* made = ::AlertWindow();
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(::IsWindowVisible(made->m_hWnd)) << "made hidden";
    EXPECT_EQ(InitAlert(main_.m_hWnd), 1);
    EXPECT_EQ(::AlertWindow(), made) << "one window";

    EXPECT_FALSE(GetAlertPriceBySymbolInfo(Stock(1), up, down));
    EXPECT_EQ(up, 0);
    EXPECT_EQ(down, 0);
    // The engine is stopped while a record is added and its prices are set, then started with the
    // finished record.
    made->Engine().Stop();
    tagPVAlert* record = made->Engine().AddPVAlert(Stock(1));
    record->upPrice = 12.5f;
    record->downPrice = 9.5f;
    made->Engine().Start();
    EXPECT_TRUE(GetAlertPriceBySymbolInfo(Stock(1), up, down));
    // 12.5 and 9.5 have exact float values, so a plain comparison is enough.
    EXPECT_EQ(up, 12.5f);
    EXPECT_EQ(down, 9.5f);

    ShowAlertDialog(1);
    EXPECT_TRUE(::IsWindowVisible(made->m_hWnd));
    ShowAlertDialog(0);
    EXPECT_FALSE(::IsWindowVisible(made->m_hWnd));

    std::string caption;
    // The editor runs inside the call below, so its answer has to be queued first.
    driver_.Script([&] {
        HWND editor = qvp::ActiveModalDialog();
        caption = Text(editor);
        qvp::AnswerDialog(editor, IDCANCEL);
    });
    // Symbol 2 has no record yet. One is made for the editor to work on, and cancelling the editor
    // does not remove it.
    ShowSetSymbolPVAlertDialog(Stock(2));
    EXPECT_EQ(caption, "修改价量条件预警");
    EXPECT_NE(made->Engine().FindPVAlert(Stock(2)), nullptr) << "a record made for the editor stays";
    EXPECT_TRUE(made->Engine().IsStarted()) << "the engine runs again after the editor";
    const size_t records = made->Engine().PVAlerts().size();
    // No step is queued for this call, since no dialog is expected to open.
    ShowSetSymbolPVAlertDialog(CSymbolInfo(0, ""));
    EXPECT_EQ(made->Engine().PVAlerts().size(), records) << "an empty symbol opens nothing";

    // The window object deletes itself, so the pointer must not be used from here on; what follows
    // asks the exported functions instead.
    made->DestroyWindow();
    driver_.RunUntilIdle();
    EXPECT_EQ(::AlertWindow(), nullptr) << "the window deletes itself and is forgotten";
    EXPECT_FALSE(GetAlertPriceBySymbolInfo(Stock(1), up, down));
}

// The price/volume editor, opened without its own loop so that the test reads it between steps.
class PVEditor : public AlertWindow {
protected:
    // The editor works on the caller's own record, so a test reads the outcome in the variable it
    // passed in. An editor still open from an earlier call is closed first, which lets a loop open
    // one after another.
    CQVPVSetDlg& OpenEditor(tagPVAlert& record) {
        CloseEditor();
        editor_ = std::make_unique<CQVPVSetDlg>(record, &main_);
        EXPECT_TRUE(editor_->Create(&main_));
        editor_->ShowWindow(SW_SHOW);
        driver_.RunUntilIdle();
        return *editor_;
    }
    void TearDown() override {
        // The editor was opened on main_, so it is closed before the base class takes its own
        // parts down.
        CloseEditor();
        AlertWindow::TearDown();
    }
    // The window goes before the object, as a modal run ends.
    void CloseEditor() {
        // Copes with no editor at all and with one whose window is already gone, so it may be
        // called repeatedly, as a test that closes its editor and the TearDown after it do.
        if (editor_ && editor_->m_hWnd != nullptr)
            editor_->DestroyWindow();
        editor_.reset();
    }
    std::string Item(int id) { return Text(::GetDlgItem(editor_->m_hWnd, id)); }
    // Sets the text and then sends the change notification itself, so the dialog has worked out
    // the dependent field before this returns and a test can read it on the next line.
    void Type(int id, const std::string& text) {
        HWND edit = ::GetDlgItem(editor_->m_hWnd, id);
        ::SetWindowText(edit, text.c_str());
        ::SendMessage(editor_->m_hWnd, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), reinterpret_cast<LPARAM>(edit));
    }
    // An arrow key in the spin's buddy, as a person steps it.
    void Arrow(int buddy, bool up) {
        ::SendMessage(::GetDlgItem(editor_->m_hWnd, buddy), WM_KEYDOWN, up ? VK_UP : VK_DOWN, 0);
        ::SendMessage(::GetDlgItem(editor_->m_hWnd, buddy), WM_KEYUP, up ? VK_UP : VK_DOWN, 0);
    }
    // Describes the symbol that Stock(1) names, with hint, cross and turnover values other than
    // zero so that their controls have something to show.
    static tagPVAlert Record(float reference, float up, float down) {
        tagPVAlert r;
        r.market = kShenzhen;
        std::snprintf(r.symbol, sizeof r.symbol, "%s", "000001");
        r.name = "股票1";
        r.referencePrice = reference;
        r.upPrice = up;
        r.downPrice = down;
        r.upHint = 1;
        r.cross = 1;
        r.turnover = 5;
        return r;
    }
    // Empty while no editor is open; it owns the dialog object but the window is destroyed
    // separately, in CloseEditor.
    std::unique_ptr<CQVPVSetDlg> editor_;
};

TEST_F(PVEditor, ShowsTheRecordWithPercentDistances) {
    tagPVAlert record = Record(10, 11, 9);
    OpenEditor(record);
    EXPECT_EQ(Item(25021), "股票1 [000001]");
    EXPECT_EQ(Item(25005), "11.00");
    // The distance is (price - reference) / reference: (11 - 10) / 10 gives 10.00, and for the
    // down price (9 - 10) / 10 gives -10.00.
    EXPECT_EQ(Item(25007), "10.00");
    EXPECT_EQ(Item(25014), "-10.00");
    EXPECT_EQ(Item(25019), "5.00");
    EXPECT_EQ(Item(25010), "买入");
    EXPECT_EQ(Item(25017), "无");
    EXPECT_EQ(::IsDlgButtonChecked(editor_->m_hWnd, 25018), BST_CHECKED);
    struct Case {
        const char* typed;
        const char* percent;
    };
    // Against a reference of 10, typing 12 gives 20.00. Zero, a negative price and plain letters
    // have no distance and leave the field blank; the valid 10.5 comes last to show that the field
    // fills again after a blank.
    for (const Case& c : std::vector<Case>{{"12", "20.00"}, {"0", ""}, {"-3", ""}, {"abc", ""}, {"10.5", "5.00"}}) {
        Type(25005, c.typed);
        EXPECT_EQ(Item(25007), c.percent) << c.typed;
    }
    driver_.RunUntilIdle();
    Artifact(editor_->m_hWnd, "alert_pv_editor.png");
}

TEST_F(PVEditor, SpinsStepByACentAndByAPercent) {
    tagPVAlert record = Record(10, 11, 0.005f);
    // With three decimals a price of 0.005 can be shown exactly; the usual two would round it and
    // hide the steps tested below.
    record.decimals = 3;
    OpenEditor(record);
    Arrow(25005, true);
    EXPECT_EQ(Item(25005), "11.010");
    Arrow(25005, false);
    Arrow(25005, false);
    EXPECT_EQ(Item(25005), "10.990");
    // The percent spin moves the price by one percent of the reference, here 0.10, so 10.990
    // becomes 11.090. It is not one percent of the price itself.
    Arrow(25007, true);
    EXPECT_EQ(Item(25005), "11.090") << "one percent of the reference price";
    // A step of 0.01 is larger than the 0.005 left, so the price spin does nothing.
    Arrow(25012, false);
    EXPECT_EQ(Item(25012), "0.005") << "below a cent the down arrow leaves the price";
    // The percent step takes 0.10 from 0.005, which would be -0.095, and the price ends at zero.
    // The two spins thus treat the lower end differently.
    Arrow(25014, false);
    EXPECT_EQ(Item(25012), "0.000") << "a step below zero stops at zero";
}

TEST_F(PVEditor, WithoutAReferencePriceAPercentStepsByThePriceItself) {
    tagPVAlert record = Record(0, 20, 0);
    record.market = 0;  // a symbol the feed does not know: no reference price arrives
    std::snprintf(record.symbol, sizeof record.symbol, "%s", "X");
    OpenEditor(record);
    // The distance cannot be worked out without a reference, yet the field shows 0.00 and not a
    // blank, as it would for a price that is not positive.
    EXPECT_EQ(Item(25007), "0.00");
    Arrow(25007, true);
    // One percent of the price of 20 is 0.20. Based on the missing reference, the step would be
    // zero and the arrow would do nothing.
    EXPECT_EQ(Item(25005), "20.20");
}

TEST_F(PVEditor, OkRefusesAnUpPriceBelowTheDownPrice) {
    tagPVAlert record = Record(10, 11, 9);
    CQVPVSetDlg& editor = OpenEditor(record);
    Type(25005, "9");
    Type(25012, "10");
    std::string text;
    // The refusal box opens inside the OK click, so its answer is queued beforehand.
    AnswerBox(&text);
    Click(editor.m_hWnd, IDOK);
    EXPECT_EQ(text, "上破价不能小于下破价!");
    // The prices are compared before the record is written, so a refused OK leaves the old 11 in
    // place.
    EXPECT_EQ(record.upPrice, 11.0f) << "nothing taken";
    struct Case {
        const char* up;
        const char* down;
        float stored_up;
        float stored_down;
    };
    // An up price of 0 switches the up break off and passes with any down price; equal prices pass.
    for (const Case& c : std::vector<Case>{{"0", "10", 0, 10}, {"10", "10", 10, 10}}) {
        // A fresh record for each case, so a value left by the case before cannot pass for a
        // stored one.
        tagPVAlert r = Record(10, 11, 9);
        CQVPVSetDlg& dlg = OpenEditor(r);
        Type(25005, c.up);
        Type(25012, c.down);
        ::SendMessage(::GetDlgItem(dlg.m_hWnd, 25017), CB_SETCURSEL, 2, 0);
        ::CheckDlgButton(dlg.m_hWnd, 25018, BST_UNCHECKED);
        Type(25020, "1.5");
        Click(dlg.m_hWnd, IDOK);
        EXPECT_EQ(r.upPrice, c.stored_up) << c.up;
        EXPECT_EQ(r.downPrice, c.stored_down) << c.up;
        // The stored hint is the index of the chosen entry in the drop list.
        EXPECT_EQ(r.downHint, 2) << c.up;
        EXPECT_EQ(r.cross, 0) << c.up;
        EXPECT_EQ(r.premium, 1.5f) << c.up;
        // The editor works on a record that ends with this pass of the loop, so it is closed while
        // the record still exists.
        CloseEditor();
    }
}

TEST_F(PVEditor, TheReferencePriceIsTakenFromQuotesWhenZero) {
    tagPVAlert record = Record(0, 11, 0);
    CQVPVSetDlg& editor = OpenEditor(record);
    // A reference price of zero is what makes the editor register for quotes.
    EXPECT_EQ(editor.GetRegisteredSymbols(), std::vector<CSymbolInfo>{Stock(1)}) << "it asks for the symbol's quotes";
    // The test market's real-time records do not carry item 129: the callback gets the record.
    editor.vRecvNewMemory(Stock(2), QuoteRecords({{{129, 20.0}}}));
    EXPECT_EQ(record.referencePrice, 0.0f) << "another symbol's quote";
    // The record carries two prices. Item 129 with 10.0 becomes the reference price; item 125 with
    // 10.5 does not.
    editor.vRecvNewMemory(Stock(1), QuoteRecords({{{125, 10.5}, {129, 10.0}}}));
    EXPECT_EQ(record.referencePrice, 10.0f);

    tagPVAlert known = Record(9.5f, 11, 0);
    // No window is created for this one: the answer depends on the record alone.
    CQVPVSetDlg quiet(known, &main_);
    EXPECT_TRUE(quiet.GetRegisteredSymbols().empty()) << "with a reference price it asks for nothing";
}

TEST_F(AlertWindow, TheEditorsDeleteRemovesTheSymbolAndSaves) {
    CQVAlertDlg& dlg = Open();
    dlg.Engine().Stop();
    dlg.Engine().AddPVAlert(Stock(1))->upPrice = 11;
    dlg.Engine().AddPVAlert(Stock(2))->upPrice = 12;
    dlg.Engine().Start();
    driver_.Script([] {
        HWND editor = qvp::ActiveModalDialog();
        ::SendMessage(editor, WM_COMMAND, MAKEWPARAM(IDC_PV_DELETE, BN_CLICKED),
                      reinterpret_cast<LPARAM>(::GetDlgItem(editor, IDC_PV_DELETE)));
    });
    // Returns after the scripted delete has closed the editor, so the engine can be checked
    // straight away.
    dlg.EditSymbolPVAlert(Stock(1));
    EXPECT_EQ(dlg.Engine().FindPVAlert(Stock(1)), nullptr);
    ASSERT_EQ(dlg.Engine().PVAlerts().size(), 1u);
    std::ifstream in(PVFile(), std::ios::binary);
    // The test itself never saves, so the file comes from the delete. Two records would take 64
    // bytes; 32 shows that the file was written after the removal.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}).size(), 32u) << "saved with one record";
}

}  // namespace
}  // namespace alerttest
