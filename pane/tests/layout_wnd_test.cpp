// The layout window against the table view manager and the test frame: scheme file reading and
// writing, the edit commands, full screen and the symbol broadcast.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "clientdata/session/qv_session.h"
#include "controls/tests/theme_holder.h"
#include "include/qv_message.h"
#include "include/qv_param.h"
#include "pane/layout_dialogs.h"
#include "pane/pane_spt_wnd.h"
#include "pane/tests/support/layout_harness.h"
#include "platform/controls/dialog.h"
#include "platform/controls/menu.h"
#include "platform/ui/headless_driver.h"
#include "tests/support/checkout_paths.h"
#include "tests/support/child_windows.h"
#include "tests/support/install_tree.h"
#include "util/message_records.h"
#include "util/settings_functions.h"
#include "util/settings_tree.h"
#include "util/view_messages.h"

namespace layouttest {
namespace {

// A scheme element in the file's own words: Splitter rows x cols with Grids of views.
std::string Grid(int r, int c, const std::string& inner) {
    // Fixed attributes for every cell: minimum 20 x 20 and no fixed size.
    // ThreeLevelSchemeSavesAsTheModelWritesIt searches the saved file for these same values, so
    // changing them here means changing that literal too. An empty inner gives a cell without a
    // view, written as an open and a close tag, whereas the program saves such a cell as one
    // self-closing element.
    return "<Grid Row=\"" + std::to_string(r) + "\" Col=\"" + std::to_string(c) +
           "\" MinWidth=\"20\" MinHeight=\"20\" FixedWidth=\"0\" FixedHeight=\"0\">" + inner + "</Grid>";
}
std::string View(const std::string& name) {
    // The name goes in without escaping, so a caller passes names free of quotes, ampersands and
    // angle brackets, or the file stops being well-formed.
    return "<View Name=\"" + name + "\"/>";
}
std::string Splitter(int rows, int cols, const std::string& grids) {
    // The rectangle is fixed at 400 x 300, the default window size of LayoutTest::Open. Rows and
    // cols are not checked against grids, so a test can leave cells out or place them outside the
    // table.
    return "<Splitter Rows=\"" + std::to_string(rows) + "\" Cols=\"" + std::to_string(cols) +
           "\" L=\"0\" T=\"0\" R=\"400\" B=\"300\">" + grids + "</Splitter>";
}
std::string Scheme(const std::string& name, const std::string& body) {
    // An empty body gives a scheme without a table, which the "no splitter" case and scheme V of
    // the view-name test need.
    return "<Scheme Name=\"" + name + "\">" + body + "</Scheme>";
}
std::string File(const std::string& schemes) {
    // Takes the schemes already joined, in the order they are to stand in the file. The V1 root is
    // the one the layout window reads; AnotherRootIsKeptAsBakBeforeTheFirstWrite builds its own
    // text to get a different root.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><ViewSplitterScheme_V1>" + schemes +
           "</ViewSplitterScheme_V1>";
}

// 2 x 1: a recording view on top, a 1 x 2 table of plain views below.
std::string NestedScheme(const std::string& name) {
    // Tests index into the views of this tree: 0 is the upper CRecordingView, 1 the CQVBaseView at
    // the lower left, 2 the CRecordingView at the lower right. In a dump they carry the numbers 1,
    // 2 and 3.
    return Scheme(name, Splitter(2, 1,
                                 Grid(0, 0, View("CRecordingView")) +
                                     Grid(1, 0, Splitter(1, 2, Grid(0, 0, View("CQVBaseView")) +
                                                                   Grid(0, 1, View("CRecordingView"))))));
}

// Fixture for one install folder, one message driver, one view manager and one frame at a time. A
// test queues its dialog answers first and then makes the call that opens the dialogs, because
// that call returns only after the dialogs are closed. Tests that run several cases close and
// delete the frame themselves before the next Open.
class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The current symbol belongs to the session class and not to the fixture, so a symbol set
        // by one test would otherwise still be there in the next.
        CQVSession::SetCurrentSymbol(CSymbolInfo{});
    }
    void TearDown() override {
        // frame_ is null when a test opened no window or closed its last one itself. The IsWindow
        // check covers a frame whose window is gone while its object remains.
        if (frame_ && IsWindow(frame_->m_hWnd))
            frame_->DestroyWindow();
        // Messages still queued after the window's destruction are handled while the frame object
        // exists; the delete comes after them.
        driver.RunUntilIdle();
        delete frame_;
    }
    // The scheme file first (when given), then the frame and its layout window.
    CQVPaneSptWnd& Open(const std::string& file = {}, int w = 400, int h = 300) {
        // Without a file argument nothing is written and whatever stands at that place stays. The
        // failed-write test uses this for its folder, and the cell-size test to reopen the file it
        // has just saved.
        if (!file.empty())
            qvtest::WriteFile(install.sys("VSptScheme.xml"), file);
        // The previous pointer is overwritten, so a caller that opens a second time must first
        // have destroyed and deleted the frame it had.
        frame_ = new CLayoutTestFrame;
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
        // method returns a reference.
        EXPECT_TRUE(frame_->CreateWithLayout(man, w, h));
        driver.RunUntilIdle();
        return *frame_->Layout();
    }
    // Answers every modal dialog or box that opens with the given ids, in order.
    void Answer(std::vector<int> ids) {
        // One step is queued per id, and each looks up the dialog that is active when its turn
        // comes. The id is captured by value because the steps run after this loop has ended.
        for (int id : ids)
            driver.Script([id] { qvp::AnswerDialog(qvp::ActiveModalDialog(), id); });
    }
    // Types name into the scheme-name prompt that opens next and answers it with OK.
    void TypeSchemeName(const std::string& name) {
        // The name is copied into the step, since the argument may be a temporary that is gone
        // when the prompt opens. Control 7001 is the prompt's edit field.
        driver.Script([name] {
            HWND d = qvp::ActiveModalDialog();
            ::SetDlgItemText(d, 7001, name.c_str());
            qvp::AnswerDialog(d, IDOK);
        });
    }
    // Reads like "[2x1 (0,0)X#1 (1,0)[...]]": rows x columns, then each cell with its view and
    // number, an inner table in its own brackets. Views loaded from a scheme count from 1; one put
    // in by an edit or a new scheme shows #-1. During full screen this is the one-cell table on
    // show, not the real layout.
    std::string Dump() { return DumpTable(frame_->Layout()->GetRootTable()); }
    // The raw bytes of the file, which may begin with a UTF-8 byte order mark; a test that
    // compares the whole text has to strip it first.
    std::string Disk() { return qvtest::ReadFile(install.sys("VSptScheme.xml")); }

    qvtest::InstallTree install;
    qvp::HeadlessDriver driver;
    // Lives through all the frames of a test, so its log and its list of live views carry over
    // from one Open to the next unless the test clears the log or closes the frame.
    CTableViewMan man;
    // Owned by the fixture. After deleting it a test sets it back to null, or TearDown would use
    // and delete it a second time.
    CLayoutTestFrame* frame_ = nullptr;
};

// ---- scheme file -------------------------------------------------------------------------------

TEST_F(LayoutTest, LoadsNestedSchemeNumberingViewsInDocumentOrder) {
    CQVPaneSptWnd& layout = Open(File(NestedScheme("A")));
    ASSERT_TRUE(layout.LoadScheme("A"));
    // Numbers follow a walk that goes into an inner table before moving on: the cell (1,0) that
    // holds the table gets no number itself, its two views get 2 and 3.
    EXPECT_EQ(Dump(), "[2x1 (0,0)CRecordingView#1 (1,0)[1x2 (0,0)CQVBaseView#2 (0,1)CRecordingView#3]]");
    EXPECT_EQ(layout.GetCurrentSchemeName(), "A");
    EXPECT_FALSE(layout.IsChanged());
    // A name that is not in the file fails without a dialog and leaves the current scheme and its
    // name as they were.
    EXPECT_FALSE(layout.LoadScheme("absent"));
    EXPECT_EQ(layout.GetCurrentSchemeName(), "A");
}

// Each file fails to load (a new scheme is then offered and cancelled here) or loads the tree.
TEST_F(LayoutTest, BoundsOnNumbersFromTheFile) {
    std::string deep = View("CQVBaseView");
    // Each turn puts the tree so far into the first cell of a new 1 x 2 table, so 40 turns give 40
    // tables one inside another with a single view at the bottom.
    for (int i = 0; i < 40; ++i)
        deep = Splitter(1, 2, Grid(0, 0, deep) + Grid(0, 1, View("CQVBaseView")));
    // body is what stands inside the scheme element. dump is compared only when loads is true.
    struct Case {
        const char* what;
        std::string body;
        bool loads;
        std::string dump;
    };
    // Rules the cases pin down: a hexadecimal count is read (0x2 gives 2 rows), a count that is no
    // number, negative or 101 and above refuses the scheme, and so does nesting that goes too
    // deep. A cell at (5,0) or (-1,0) of a 1 x 1 table is dropped and the rest still loads.
    // Extreme pixel sizes do not stop a load. The view name "A" comes out as a CQVBaseView.
    const std::vector<Case> cases = {
        {"hex rows", "<Splitter Rows=\"0x2\" Cols=\"1\" L=\"0\" T=\"0\" R=\"10\" B=\"10\">" +
                         Grid(0, 0, View("A")) + Grid(1, 0, View("CQVBaseView")) + "</Splitter>",
         true, "[2x1 (0,0)CQVBaseView#1 (1,0)CQVBaseView#2]"},
        {"non-numeric rows", "<Splitter Rows=\"two\" Cols=\"1\"/>", false, ""},
        {"a million rows", "<Splitter Rows=\"1000000\" Cols=\"1\"/>", false, ""},
        {"101 columns", "<Splitter Rows=\"1\" Cols=\"101\"/>", false, ""},
        {"negative", "<Splitter Rows=\"-3\" Cols=\"1\"/>", false, ""},
        {"nested 41 deep", deep, false, ""},
        {"no splitter", "", false, ""},
        {"grid outside", Splitter(1, 1, Grid(0, 0, View("CRecordingView")) + Grid(5, 0, View("CRecordingView")) +
                                            Grid(-1, 0, View("CRecordingView"))),
         true, "[1x1 (0,0)CRecordingView#1]"},
        {"huge sizes", "<Splitter Rows=\"1\" Cols=\"1\" L=\"-99999999\" T=\"0\" R=\"99999999999\" B=\"0x7fffffff\">"
                       "<Heights><Height Row=\"0\" Height=\"2147483647\"/><Height Row=\"9\" Height=\"5\"/></Heights>" +
                           Grid(0, 0, View("CQVBaseView")) + "</Splitter>",
         true, "[1x1 (0,0)CQVBaseView#1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQVPaneSptWnd& layout = Open(File(Scheme("S", c.body)));
        if (!c.loads)
            Answer({IDOK, IDCANCEL});  // the failure box, then the new-scheme name prompt
        // True also for a body that is refused, unlike a name missing from the file, which gives
        // false. The refusal shows in the changed flag instead, which is set because the window no
        // longer matches what is on disk.
        ASSERT_TRUE(layout.LoadScheme("S"));
        EXPECT_EQ(layout.IsChanged(), !c.loads);
        if (c.loads) {
            EXPECT_EQ(Dump(), c.dump);
        }
        // Each case needs a fresh frame that reads its own file. If an ASSERT above leaves the
        // test early, frame_ is still set and TearDown does this work.
        frame_->DestroyWindow();
        driver.RunUntilIdle();
        delete frame_;
        frame_ = nullptr;
    }
}

// A scheme's views as the file lists them, tables within tables included, read from the file's
// document without loading the scheme.
TEST_F(LayoutTest, ASchemesViewNamesAreReadWithoutLoadingIt) {
    // N has a table within a table, E one table whose only cell is empty, V no table at all. The
    // last two must both give an empty list, not an error.
    CQVPaneSptWnd& layout =
        Open(File(NestedScheme("N") + Scheme("E", Splitter(1, 1, Grid(0, 0, ""))) + Scheme("V", "")));
    const struct Case {
        const char* scheme;
        std::vector<std::string> views;
    } cases[] = {
        {"N", {"CRecordingView", "CQVBaseView", "CRecordingView"}},
        {"E", {}},
        {"V", {}},
        {"missing", {}},
    };
    for (const Case& c : cases) {
        // The list starts with an entry of its own to show that it is emptied first, even when the
        // scheme is missing from the file.
        std::vector<std::string> views{"left over"};
        layout.GetSchemeViewNames(c.scheme, views);
        EXPECT_EQ(views, c.views) << c.scheme;
    }
}

TEST_F(LayoutTest, AnotherRootIsKeptAsBakBeforeTheFirstWrite) {
    // Well-formed, but under a V2 root, so its scheme X must not be listed. The exact text is kept
    // for the comparison with the .bak copy.
    const std::string later = "<?xml version=\"1.0\"?><ViewSplitterScheme_V2><Scheme Name=\"X\"/></ViewSplitterScheme_V2>";
    CQVPaneSptWnd& layout = Open(later);
    std::vector<std::string> names;
    layout.GetSchemeNameList(names);
    EXPECT_TRUE(names.empty());
    // Accepts the name prompt as it opens, without typing, so the scheme is created with an empty
    // name.
    Answer({IDOK});
    ASSERT_TRUE(layout.CreateScheme());
    ASSERT_TRUE(layout.IsChanged());
    // The prompt left the name empty: Save asks again.
    Answer({IDOK});
    ASSERT_TRUE(layout.Save());
    // The copy must equal the old file byte for byte, and it is made by the save, before the V1
    // file takes its place.
    EXPECT_EQ(qvtest::ReadFile(install.sys("VSptScheme.xml.bak")), later);
    EXPECT_NE(Disk().find("ViewSplitterScheme_V1"), std::string::npos);
}

// The user's 50 layouts in a damaged file, then another damaged file: the second start keeps its
// copy beside the first one's, never over it.
TEST_F(LayoutTest, EveryDamagedStartKeepsItsOwnCopy) {
    std::string fifty;
    // Fifty schemes with different names make a file whose loss would matter; the loop only joins
    // them into one text.
    for (int i = 0; i < 50; ++i)
        fifty += NestedScheme("L" + std::to_string(i));
    const std::string whole = File(fifty);
    // The first text loses its last 10 characters, which leaves the closing root tag as
    // "</ViewSplitter". The second keeps 90 bytes: 38 of declaration, 23 of root tag, 17 of scheme
    // tag and the first 12 of a Splitter tag. Neither is well-formed.
    const std::string damaged[] = {whole.substr(0, whole.size() - 10), File(NestedScheme("A")).substr(0, 90)};
    for (const std::string& bytes : damaged) {
        // In the second turn this writes over the good file saved by the first, as if that one had
        // been damaged in its turn. The .bak of the first turn is still in the folder.
        CQVPaneSptWnd& layout = Open(bytes);
        // A name that is not empty, so that the Save below has nothing to ask.
        TypeSchemeName("N");
        ASSERT_TRUE(layout.CreateScheme());
        ASSERT_TRUE(layout.Save());
        frame_->DestroyWindow();
        driver.RunUntilIdle();
        delete frame_;
        frame_ = nullptr;
    }
    // The first copy keeps the plain .bak name. As that is taken in the second turn, the next copy
    // goes to .bak2 and the first is not touched.
    EXPECT_EQ(qvtest::ReadFile(install.sys("VSptScheme.xml.bak")), damaged[0]) << "the 50 layouts are still kept";
    EXPECT_EQ(qvtest::ReadFile(install.sys("VSptScheme.xml.bak2")), damaged[1]);
}

// A scheme holding 200,000 nested elements (as an unsigned skin package could ship) is not read:
// the file is kept as .bak, and saving and removing layouts go on without walking it.
TEST_F(LayoutTest, ASchemeFileNestedPastTheBoundIsKeptAsBakAndNotWalked) {
    std::string deep;
    // The two loops balance, 200,000 opening tags and as many closing ones, about 2.6 million
    // characters. The text is therefore well-formed, and depth alone is the reason to refuse it.
    for (int i = 0; i < 200000; ++i)
        deep += "<Deep>";
    for (int i = 0; i < 200000; ++i)
        deep += "</Deep>";
    // An ordinary scheme S stands before the deep one. It is not listed either, because the bound
    // applies to the file as a whole and not to single schemes.
    const std::string file = File(Scheme("S", Splitter(1, 1, Grid(0, 0, View("CRecordingView")))) +
                                  Scheme("D", deep));
    CQVPaneSptWnd& layout = Open(file);
    std::vector<std::string> names;
    layout.GetSchemeNameList(names);
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(layout.LoadScheme("D"));
    // The new scheme takes the name of the deep one. That works because nothing of the refused
    // file was taken over, and the list afterwards holds one D, not two.
    TypeSchemeName("D");
    ASSERT_TRUE(layout.CreateScheme());
    ASSERT_TRUE(layout.Save());
    EXPECT_EQ(qvtest::ReadFile(install.sys("VSptScheme.xml.bak")), file);
    layout.GetSchemeNameList(names);
    EXPECT_EQ(names, std::vector<std::string>{"D"});
    Answer({IDOK, IDCANCEL});  // the removal's question, then the new scheme's name
    // True although the prompt for a new scheme is cancelled: the result tells whether the scheme
    // was removed, not whether another followed.
    EXPECT_TRUE(layout.RemoveScheme("D"));
    // Drops whatever answer is still queued, so that none is left for a later dialog.
    driver.ClearScript();
    layout.GetSchemeNameList(names);
    EXPECT_TRUE(names.empty());
}

// What stands at the file's place cannot be kept as .bak (here a folder): nothing is written,
// the save reports failure and the changed flag stays.
TEST_F(LayoutTest, AFailedWriteKeepsTheFileAndTheChangedFlag) {
    // A folder where the file should be lets the test make a write fail without touching file
    // permissions.
    std::filesystem::create_directories(install.sys("VSptScheme.xml"));
    // The file inside makes the folder non-empty and gives the test something to look for at the
    // end: the failed save must not have cleared the folder away.
    qvtest::WriteFile(install.sys("VSptScheme.xml/keep"), "x");
    // Opened without a file text, since writing one would fail at the folder.
    CQVPaneSptWnd& layout = Open();
    TypeSchemeName("N");
    ASSERT_TRUE(layout.CreateScheme());
    Answer({IDOK});  // "保存窗口布局方案失败！"
    EXPECT_FALSE(layout.Save());
    // The flag has to survive the failure, or the user's unsaved layout would count as stored.
    EXPECT_TRUE(layout.IsChanged());
    EXPECT_EQ(qvtest::ReadFile(install.sys("VSptScheme.xml/keep")), "x");
}

TEST_F(LayoutTest, SchemeNamesRenameAndNext) {
    CQVPaneSptWnd& layout = Open(File(NestedScheme("A") + NestedScheme("B") + NestedScheme("A")));
    std::vector<std::string> names;
    layout.GetSchemeNameList(names);
    // The file may hold the same name twice; both are listed, in file order.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "A"}));
    // An empty name gives the first scheme, B gives the A that stands after it, and a name not in
    // the list gives an empty string.
    EXPECT_EQ(layout.GetNextScheme(""), "A");
    EXPECT_EQ(layout.GetNextScheme("B"), "A");
    EXPECT_EQ(layout.GetNextScheme("C"), "");
    ASSERT_TRUE(layout.LoadScheme("B"));
    // The refused renames return false and set no flag. Renaming to the same name counts as
    // success but is no change either; the rename to C is the first that sets it.
    EXPECT_FALSE(layout.RenameScheme("B", "A"));  // A is taken
    EXPECT_FALSE(layout.IsChanged());
    EXPECT_FALSE(layout.RenameScheme("none", "C"));
    EXPECT_TRUE(layout.RenameScheme("B", "B"));
    EXPECT_FALSE(layout.IsChanged());
    EXPECT_TRUE(layout.RenameScheme("B", "C"));
    EXPECT_TRUE(layout.IsChanged());
    layout.GetSchemeNameList(names);
    // Renaming keeps the scheme's place in the list: C stands where B stood, between the two A
    // entries.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "C", "A"}));
}

TEST_F(LayoutTest, SaveAsWritesANewSchemeAndKeepsTheOld) {
    CQVPaneSptWnd& layout = Open(File(NestedScheme("A")));
    ASSERT_TRUE(layout.LoadScheme("A"));
    // Types a Chinese name into the prompt, so the name has to come through the dialog, the file
    // and the list unaltered to pass the checks below.
    driver.Script([] {
        HWND dlg = qvp::ActiveModalDialog();
        ::SetDlgItemText(dlg, 7001, "新版面");
        qvp::AnswerDialog(dlg, IDOK);
    });
    ASSERT_TRUE(layout.SaveAs());
    EXPECT_EQ(layout.GetCurrentSchemeName(), "新版面");
    EXPECT_FALSE(layout.IsChanged());
    // The same window as layout under a second name. The list of schemes is loaded again first,
    // and both the old and the new scheme must be in it.
    CQVPaneSptWnd& again = *frame_->Layout();
    ASSERT_TRUE(again.LoadAllSchemes());
    std::vector<std::string> names;
    again.GetSchemeNameList(names);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "新版面"}));
    const std::string before = Dump();
    ASSERT_TRUE(again.LoadScheme("新版面"));
    EXPECT_EQ(Dump(), "[2x1 (0,0)CRecordingView#1 (1,0)[1x2 (0,0)CQVBaseView#2 (0,1)CRecordingView#3]]");
    (void)before;
}

TEST_F(LayoutTest, RemovingTheCurrentSchemeLoadsTheNext) {
    CQVPaneSptWnd& layout = Open(File(NestedScheme("A") + Scheme("B", Splitter(1, 1, Grid(0, 0, View("CQVBaseView"))))));
    ASSERT_TRUE(layout.LoadScheme("A"));
    // The removal asks first. Cancel returns false and leaves A current, which is why the second
    // call can remove the same scheme.
    Answer({IDCANCEL});
    EXPECT_FALSE(layout.RemoveScheme("A"));
    Answer({IDOK});
    ASSERT_TRUE(layout.RemoveScheme("A"));
    EXPECT_EQ(layout.GetCurrentSchemeName(), "B");
    EXPECT_EQ(Dump(), "[1x1 (0,0)CQVBaseView#1]");
    // No Save is called in this test: the removal itself writes the file. The quotes in the search
    // text match a whole attribute value, not a letter A inside another word.
    EXPECT_EQ(Disk().find("\"A\""), std::string::npos);
}

TEST_F(LayoutTest, SystemSchemeAsksBeforeSaving) {
    for (int answer : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(answer);
        // GBK names in a file without a declaration (these GBK bytes would also pass as UTF-8).
        std::string file = File(NestedScheme("系统一") + NestedScheme("B"));
        // Cuts everything up to and including the "?>", so the file begins directly with the root
        // element.
        file.erase(0, file.find("?>") + 2);
        CQVPaneSptWnd& layout = Open(file);
        ASSERT_TRUE(layout.LoadScheme("系统一"));
        // No pane is made active here, so the edit works on the cell the load left active. That
        // cell is in the outer table, which grows from 2 rows to 3.
        layout.OnInsertRowAfter();
        // Answers the question that leaving the changed scheme brings up when B is loaded.
        Answer({answer});
        ASSERT_TRUE(layout.LoadScheme("B"));
        // NestedScheme writes tables of 2 rows and of 1 row, so Rows="3" can come only from the
        // inserted row. It must be on disk after OK and absent after Cancel, while B is loaded
        // either way.
        EXPECT_EQ(Disk().find("Rows=\"3\"") != std::string::npos, answer == IDOK);
        EXPECT_EQ(layout.GetCurrentSchemeName(), "B");
        frame_->DestroyWindow();
        driver.RunUntilIdle();
        delete frame_;
        frame_ = nullptr;
    }
}

// ---- edits -------------------------------------------------------------------------------------

TEST_F(LayoutTest, RemoveOptionsTable) {
    struct Case {
        int rows, cols, r, c;
        uint16_t options;
    };
    // The result is a bit mask: 1, 2, 4 and 8 stand for a neighbour to the left, right, above and
    // below, and 48 (16 and 32, deleting the row or column) is there for each cell. Cell (0,0) of
    // a 3 x 3 table has neighbours to the right and below: 48 + 2 + 8 = 58. The middle cell has
    // all four: 48 + 15 = 63.
    const Case cases[] = {
        {1, 1, 0, 0, 48},          {1, 2, 0, 0, 48 | 2}, {1, 2, 0, 1, 48 | 1},     {3, 3, 1, 1, 48 | 15},
        {3, 3, 0, 0, 48 | 8 | 2}, {3, 3, 2, 2, 48 | 4 | 1}, {2, 1, 1, 0, 48 | 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CQVPaneSptWnd::RemoveOptions(c.rows, c.cols, c.r, c.c), c.options)
            << c.rows << "x" << c.cols << " at " << c.r << "," << c.c;
}

TEST_F(LayoutTest, EditCommandsOnTheActiveCell) {
    // run gets the layout after the scheme is loaded and the chosen view is active; the commands
    // take no cell and work on the active one.
    struct Case {
        const char* what;
        std::string scheme;
        int activeIndex;  // among the views of the tree
        std::function<void(CQVPaneSptWnd&)> run;
        std::string dump;
    };
    const std::string twoByOne =
        Scheme("S", Splitter(2, 1, Grid(0, 0, View("CRecordingView")) + Grid(1, 0, View("CQVBaseView"))));
    const std::string single = Scheme("S", Splitter(1, 1, Grid(0, 0, View("CRecordingView"))));
    // Cells an edit does not touch keep their numbers. Removing the only cell leaves one fresh
    // CQVBaseView, as a table is not left empty. In the Optimize case the inner 1 x 2 table loses
    // a column and, being down to one cell, gives way to view 3 placed straight in the outer cell.
    // ChangeView looks for the named view whatever cell is active. It returns 1 for two equal
    // names and 0 otherwise, even when no such view exists.
    const std::vector<Case> cases = {
        {"remove the only cell", single, 0, [](CQVPaneSptWnd& l) { l.OnRemoveRow(); }, "[1x1 (0,0)CQVBaseView#-1]"},
        {"remove row 1 of 2", twoByOne, 1, [](CQVPaneSptWnd& l) { l.OnRemoveRow(); }, "[1x1 (0,0)CRecordingView#1]"},
        {"insert row after", twoByOne, 0, [](CQVPaneSptWnd& l) { l.OnInsertRowAfter(); },
         "[3x1 (0,0)CRecordingView#1 (1,0)CQVBaseView#-1 (2,0)CQVBaseView#2]"},
        {"insert column before", single, 0, [](CQVPaneSptWnd& l) { l.OnInsertColBefore(); },
         "[1x2 (0,0)CQVBaseView#-1 (0,1)CRecordingView#1]"},
        {"removal folded by Optimize", NestedScheme("S"), 1, [](CQVPaneSptWnd& l) { l.OnRemoveCol(); },
         "[2x1 (0,0)CRecordingView#1 (1,0)CRecordingView#3]"},
        {"set grid view", twoByOne, 1, [](CQVPaneSptWnd& l) { l.SetGridView("CRecordingView"); },
         "[2x1 (0,0)CRecordingView#1 (1,0)CRecordingView#-1]"},
        {"change view found", twoByOne, 0, [](CQVPaneSptWnd& l) { EXPECT_EQ(l.ChangeView("CQVBaseView", "CRecordingView"), 0); },
         "[2x1 (0,0)CRecordingView#1 (1,0)CRecordingView#-1]"},
        {"change view absent", twoByOne, 0, [](CQVPaneSptWnd& l) { EXPECT_EQ(l.ChangeView("X", "CRecordingView"), 0); },
         "[2x1 (0,0)CRecordingView#1 (1,0)CQVBaseView#2]"},
        {"change view equal", twoByOne, 0, [](CQVPaneSptWnd& l) { EXPECT_EQ(l.ChangeView("CQVBaseView", "CQVBaseView"), 1); },
         "[2x1 (0,0)CRecordingView#1 (1,0)CQVBaseView#2]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQVPaneSptWnd& layout = Open(File(c.scheme));
        ASSERT_TRUE(layout.LoadScheme("S"));
        std::vector<CView*> views;
        layout.GetCurrentSchemeViews(views);
        ASSERT_LT(c.activeIndex, static_cast<int>(views.size()));
        // Must come before run, because the edit commands have no other way to know their cell.
        layout.SetActivePane(views[c.activeIndex]);
        c.run(layout);
        driver.RunUntilIdle();
        EXPECT_EQ(Dump(), c.dump);
        frame_->DestroyWindow();
        driver.RunUntilIdle();
        delete frame_;
        frame_ = nullptr;
    }
}

TEST_F(LayoutTest, InsertAndRemoveFromASender) {
    CQVPaneSptWnd& layout = Open(File(Scheme("S", Splitter(1, 2, Grid(0, 0, View("CRecordingView")) +
                                                                     Grid(0, 1, View("CQVBaseView"))))));
    ASSERT_TRUE(layout.LoadScheme("S"));
    std::vector<CView*> views;
    layout.GetCurrentSchemeViews(views);
    CView* sender = views[0];
    layout.SetActivePane(views[1]);
    // A request is taken only from the active pane. The sender is not active here, so neither this
    // insert nor the removal below changes anything.
    layout.InsertRowAfter(sender, "CRecordingView", 0);  // not the active pane
    layout.RemoveGrid(sender);
    EXPECT_FALSE(layout.IsChanged());
    layout.SetActivePane(sender);
    layout.InsertRowAfter(sender, "CQVBaseView", 0);  // the table holds one already
    EXPECT_FALSE(layout.IsChanged());
    // The check for a view already present goes by the name asked for: "CNew" passes, although the
    // view made for it is a CQVBaseView and one of those stands in the table. The sender's cell is
    // split into its own 2 x 1 table, so the outer table keeps its single row.
    layout.InsertRowAfter(sender, "CNew", 0);
    EXPECT_TRUE(layout.IsChanged());
    EXPECT_EQ(Dump(), "[1x2 (0,0)[2x1 (0,0)CRecordingView#1 (1,0)CQVBaseView#-1] (0,1)CQVBaseView#2]");
    // The sender is moved into the new inner table, not made again: its window lives on and its
    // number stays 1.
    EXPECT_TRUE(IsWindow(sender->m_hWnd));
}

// ---- full screen -------------------------------------------------------------------------------

TEST_F(LayoutTest, FullScreenBroadcastAndSave) {
    CQVPaneSptWnd& layout = Open(File(NestedScheme("S")));
    ASSERT_TRUE(layout.LoadScheme("S"));
    std::vector<CView*> views;
    layout.GetCurrentSchemeViews(views);
    CView* shown = views[2];
    layout.FullScreen(shown, 0);  // off while off: nothing
    EXPECT_EQ(Dump(), "[2x1 (0,0)CRecordingView#1 (1,0)[1x2 (0,0)CQVBaseView#2 (0,1)CRecordingView#3]]");
    layout.FullScreen(shown, 1);
    // A second view does not take over while one is on show. The request is ignored and the dump
    // still has view 3.
    layout.FullScreen(views[0], 1);  // on while on: nothing
    EXPECT_EQ(Dump(), "[1x1 (0,0)CRecordingView#3]");
    // Drops what the views recorded while loading, so that the entries counted below come from the
    // one symbol change.
    man.sharedLog.clear();
    layout.ChangeSymbol(nullptr, CSymbolInfo(1, "600000"));
    ASSERT_EQ(man.sharedLog.size(), 2u);
    // The view on show is told first, although it comes last in the file, and the hidden one still
    // gets the change. The CQVBaseView makes no entry in this log.
    EXPECT_EQ(man.sharedLog[0].first, shown);
    EXPECT_EQ(man.sharedLog[1].first, views[0]);
    // A save now writes the real layout.
    Answer({IDOK});
    ASSERT_TRUE(layout.SaveAs());
    EXPECT_NE(Disk().find("Rows=\"1\" Cols=\"2\""), std::string::npos);
    layout.FullScreen(shown, 0);
    // Leaving twice is harmless, the second call finds full screen already off.
    layout.FullScreen(shown, 0);
    // All three views have lived through the round trip, and the hidden ones are visible again.
    EXPECT_EQ(man.Live().size(), 3u);
    EXPECT_TRUE(IsWindowVisible(views[0]->m_hWnd));
}

// Every view of the layout sits in a cell and every cell holds a live view: nothing freed stays
// in the tree and no view window is left in no cell.
void ExpectWhole(CQVPaneSptWnd& layout, const CTableViewMan& man) {
    // GetCurrentSchemeViews walks the real layout, also during full screen, when the root table
    // has one cell. Both lists are sorted by address because their orders differ for no reason
    // that matters; a view held by two cells would show as a difference too. The manager must hold
    // no views of another frame, so earlier frames have to be closed first.
    std::vector<CView*> inTree;
    layout.GetCurrentSchemeViews(inTree);
    std::vector<CView*> live = man.Live();
    std::sort(inTree.begin(), inTree.end());
    std::sort(live.begin(), live.end());
    EXPECT_EQ(inTree, live) << "views in the layout differ from the live views";
}

// A cell edit while a view is shown full screen is refused: the one-cell table on show is not the
// layout, which still holds that view. Leaving full screen then finds the layout whole, and a
// symbol change, a save and a reload go through it.
TEST_F(LayoutTest, CellEditsWhileFullScreenAreRefused) {
    struct Case {
        const char* what;
        std::function<void(CQVPaneSptWnd&, CView* shown)> run;
    };
    // The edits come in by three ways: direct calls, WM_COMMAND messages and requests from the
    // view itself. Each way has to be refused, not only the menu commands.
    const std::vector<Case> cases = {
        {"remove row", [](CQVPaneSptWnd& l, CView*) { l.OnRemoveRow(); }},
        {"remove column", [](CQVPaneSptWnd& l, CView*) { l.OnRemoveCol(); }},
        {"remove cell", [](CQVPaneSptWnd& l, CView*) { l.OnRemoveGrid(); }},
        {"insert row after", [](CQVPaneSptWnd& l, CView*) { l.OnInsertRowAfter(); }},
        {"insert column before", [](CQVPaneSptWnd& l, CView*) { l.OnInsertColBefore(); }},
        {"cell type", [](CQVPaneSptWnd& l, CView*) { l.SetGridView("CRecordingView"); }},
        {"cell type command", [](CQVPaneSptWnd& l, CView*) { l.SendMessage(WM_COMMAND, ID_QV_VIEW_FIRST, 0); }},
        {"remove command", [](CQVPaneSptWnd& l, CView*) { l.SendMessage(WM_COMMAND, ID_QV_REMOVE_GRID, 0); }},
        {"sender removes itself", [](CQVPaneSptWnd& l, CView* shown) { l.RemoveGrid(shown); }},
        {"sender inserts below", [](CQVPaneSptWnd& l, CView* shown) { l.InsertRowAfter(shown, "CNew", 0); }},
    };
    const std::string whole = "[2x1 (0,0)CRecordingView#1 (1,0)[1x2 (0,0)CQVBaseView#2 (0,1)CRecordingView#3]]";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQVPaneSptWnd& layout = Open(File(NestedScheme("S")));
        ASSERT_TRUE(layout.LoadScheme("S"));
        // Edit mode is on, so that its being off cannot be what stops an edit.
        layout.SetEditModel(true);
        std::vector<CView*> views;
        layout.GetCurrentSchemeViews(views);
        CView* shown = views[2];
        layout.FullScreen(shown, 1);
        // Requests from a sender are taken only from the active pane. With the shown view active,
        // the two sender cases get past that check and meet the full-screen one.
        layout.SetActivePane(shown);
        driver.ClearScript();
        Answer({IDOK, IDOK});  // any dialog an edit would open
        c.run(layout, shown);
        driver.RunUntilIdle();
        // A refused edit opens no dialog and leaves its answers queued. They are dropped here so
        // that they cannot stand in for the answer to the SaveAs prompt below.
        driver.ClearScript();
        EXPECT_EQ(Dump(), "[1x1 (0,0)CRecordingView#3]");
        EXPECT_FALSE(layout.IsChanged());
        layout.FullScreen(shown, 0);
        EXPECT_EQ(Dump(), whole);
        ExpectWhole(layout, man);
        // Goes to every view of the layout, so a view that was freed but left in a cell would be
        // reached here.
        layout.ChangeSymbol(nullptr, CSymbolInfo(1, "600000"));
        Answer({IDOK});
        ASSERT_TRUE(layout.SaveAs());
        driver.ClearScript();
        // Loads the scheme again from what was saved, so a layout damaged in memory or on disk
        // would give another dump.
        ASSERT_TRUE(layout.LoadScheme("S"));
        EXPECT_EQ(Dump(), whole);
        frame_->DestroyWindow();
        driver.RunUntilIdle();
        delete frame_;
        frame_ = nullptr;
    }
}

// A view change during full screen finds the view in the real layout and replaces it in both
// tables: the shown one stays on show (its successor ends the full screen), a hidden one stays
// hidden.
TEST_F(LayoutTest, ChangeViewWhileFullScreenReplacesInBothTables) {
    // shownIndex picks the view that goes full screen. fullDump is the table on show after the
    // change, afterDump the real layout once full screen has ended.
    struct Case {
        const char* what;
        int shownIndex;
        std::string fullDump;
        std::string afterDump;
        bool replacesShown;
    };
    // ChangeView replaces the CQVBaseView, index 1. In the first case that is the view on show, so
    // the one-cell table gets the new view with number -1. In the second, index 2 is on show and
    // keeps its number 3 while the hidden cell changes. The real layout ends up the same in both.
    const std::vector<Case> cases = {
        {"the shown view", 1, "[1x1 (0,0)CRecordingView#-1]",
         "[2x1 (0,0)CRecordingView#1 (1,0)[1x2 (0,0)CRecordingView#-1 (0,1)CRecordingView#3]]", true},
        {"a hidden view", 2, "[1x1 (0,0)CRecordingView#3]",
         "[2x1 (0,0)CRecordingView#1 (1,0)[1x2 (0,0)CRecordingView#-1 (0,1)CRecordingView#3]]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQVPaneSptWnd& layout = Open(File(NestedScheme("S")));
        ASSERT_TRUE(layout.LoadScheme("S"));
        std::vector<CView*> views;
        layout.GetCurrentSchemeViews(views);
        auto* shown = static_cast<CQVBaseView*>(views[c.shownIndex]);
        shown->OnFullScreen();  // through the frame, as the zoom button does
        // The request travels through the frame as a message, so the layout is full screen only
        // after the queue has run.
        driver.RunUntilIdle();
        ASSERT_TRUE(layout.IsFullScreen());
        layout.ChangeView("CQVBaseView", "CRecordingView");
        driver.RunUntilIdle();
        EXPECT_EQ(Dump(), c.fullDump);
        ExpectWhole(layout, man);
        // Asked for again because the view on show may now be a successor. In the first case shown
        // has been replaced, so from here on that pointer is compared and no longer called
        // through.
        auto* onShow = static_cast<CQVBaseView*>(layout.GetFullScreenView());
        ASSERT_NE(onShow, nullptr);
        EXPECT_TRUE(IsWindowVisible(onShow->m_hWnd));
        // The successor has to take over the full-screen state as well; otherwise its button would
        // try to start full screen instead of ending it.
        EXPECT_TRUE(onShow->IsFullScreen());
        std::vector<CView*> now;
        layout.GetCurrentSchemeViews(now);
        // Of all the views in the real layout only the one on show may be visible, so a
        // replacement for a hidden view must be created hidden.
        for (CView* v : now)
            EXPECT_EQ(IsWindowVisible(v->m_hWnd) != 0, v == onShow);
        EXPECT_EQ(onShow == shown, !c.replacesShown);
        onShow->OnFullScreen();  // the zoom button of whichever view is on show ends it
        driver.RunUntilIdle();
        EXPECT_FALSE(layout.IsFullScreen());
        EXPECT_EQ(Dump(), c.afterDump);
        ExpectWhole(layout, man);
        layout.ChangeSymbol(nullptr, CSymbolInfo(1, "600000"));
        frame_->DestroyWindow();
        driver.RunUntilIdle();
        delete frame_;
        frame_ = nullptr;
    }
}

// ---- track mode --------------------------------------------------------------------------------

// In track mode every left-button release marks the layout changed, also a click that moved no
// border; outside it the mouse changes nothing.
TEST_F(LayoutTest, TrackModeReleaseSetsTheChangedFlag) {
    for (bool track : {true, false}) {
        SCOPED_TRACE(track);
        CQVPaneSptWnd& layout = Open(File(Scheme("S", Splitter(1, 2, Grid(0, 0, View("CQVBaseView")) +
                                                                         Grid(0, 1, View("CQVBaseView"))))));
        ASSERT_TRUE(layout.LoadScheme("S"));
        layout.SetTrackMode(track);
        driver.RunUntilIdle();
        const std::string before = Dump();
        // Sent straight to the layout window. The table starts at (1,1) inside the frame line, so
        // the point (0,0) lies on no border and nothing can move.
        layout.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(0, 0));
        layout.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(0, 0));
        driver.RunUntilIdle();
        // The flag follows the mode alone here, since the dump is the same before and after in
        // both turns.
        EXPECT_EQ(layout.IsChanged(), track);
        EXPECT_EQ(Dump(), before);
        frame_->DestroyWindow();
        driver.RunUntilIdle();
        delete frame_;
        frame_ = nullptr;
    }
}

// ---- dialogs -----------------------------------------------------------------------------------

TEST_F(LayoutTest, SplitDialogStartsAtTwoAndRefusesOutOfRange) {
    CQVSplitGridDlg dlg;
    std::vector<std::string> seen;
    // The first of three steps: note the starting values, ask for 11 columns, press OK. 7004 holds
    // the columns and 7005 the rows.
    driver.Script([&] {
        HWND d = qvp::ActiveModalDialog();
        seen.push_back(std::to_string(::GetDlgItemInt(d, 7004, nullptr, FALSE)) + "," +
                       std::to_string(::GetDlgItemInt(d, 7005, nullptr, FALSE)));
        ::SetDlgItemText(d, 7004, "11");
        qvp::AnswerDialog(d, IDOK);
    });
    driver.Script([] { qvp::AnswerDialog(qvp::ActiveModalDialog(), IDOK); });  // the range message
    // The same dialog is still open after the message. 10 is accepted where 11 was refused, so the
    // upper limit is 10.
    driver.Script([] {
        HWND d = qvp::ActiveModalDialog();
        ::SetDlgItemText(d, 7004, "10");
        ::SetDlgItemText(d, 7005, "3");
        qvp::AnswerDialog(d, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // One entry, because the values are noted in the first step alone.
    EXPECT_EQ(seen, (std::vector<std::string>{"2,2"}));
    EXPECT_EQ(dlg.m_nCols, 10u);
    EXPECT_EQ(dlg.m_nRows, 3u);
}

TEST_F(LayoutTest, RemoveDialogSelectsByPreference) {
    struct Case {
        uint16_t allowed;
        int selectedId;
        uint16_t chosen;
    };
    // A single bit comes back: the left merge (1) when it is allowed, merging up (4) before
    // merging down (8), and deleting the row (16) when no neighbour is there to merge with. For
    // example 48 | 8 | 4 selects button 7006 and returns 4.
    const Case cases[] = {{48, 7008, 16}, {48 | 2, 7005, 2}, {48 | 15, 7003, 1}, {48 | 8 | 4, 7006, 4}};
    for (const Case& c : cases) {
        CQVRemoveGridDlg dlg;
        // The same field carries the allowed choices in and, after OK, the chosen one out. It has
        // to be set before DoModal.
        dlg.m_nOption = c.allowed;
        std::vector<int> enabled;
        driver.Script([&] {
            HWND d = qvp::ActiveModalDialog();
            for (int id : {7003, 7005, 7006, 7007})
                if (::IsWindowEnabled(::GetDlgItem(d, id)))
                    enabled.push_back(id);
            EXPECT_EQ(::IsDlgButtonChecked(d, c.selectedId), BST_CHECKED) << c.allowed;
            qvp::AnswerDialog(d, IDOK);
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.m_nOption, c.chosen) << c.allowed;
    }
}

TEST_F(LayoutTest, InputNameAcceptsEmptyAndCancelKeeps) {
    std::string name = "old";
    // OK on an empty field is accepted and stored, so a caller that needs a name has to check for
    // it. Cancel, tested below, leaves the string as it was.
    TypeSchemeName("");
    EXPECT_EQ(InputSchemeName(name, "T", "P"), IDOK);
    EXPECT_EQ(name, "");
    name = "kept";
    Answer({IDCANCEL});
    EXPECT_EQ(InputSchemeName(name, "T", "P"), IDCANCEL);
    EXPECT_EQ(name, "kept");
}

// While another thread's window holds the caption theme, this thread's dialogs cannot take it: the
// user is told once, the dialog keeps its template's caption, and still takes input.
TEST_F(LayoutTest, ACaptionTheThemeRefusesIsReportedAndTheDialogStillWorks) {
    qvctest::ForeignThemedWindow foreign;
    // The test means something only while the foreign window really holds the theme, so it stops
    // here otherwise.
    ASSERT_EQ(foreign.themed(), 1);
    // Queues a step that collects the text of the next message box and closes it. The text is
    // appended, so a box the test did not clear would show up in the comparison.
    auto told = [this](std::string& box) {
        driver.Script([&box] {
            HWND shown = qvp::ActiveModalDialog();
            ASSERT_NE(shown, nullptr);
            box += qvctest::ChildTexts(shown);
            qvp::AnswerDialog(shown, IDOK);
        });
    };

    std::string box, caption;
    // Queued before the dialog's own step: the message box comes up while the dialog is still
    // being set up.
    told(box);
    driver.Script([&] {
        HWND d = qvp::ActiveModalDialog();
        char buf[128] = {};
        ::GetWindowText(d, buf, sizeof buf);
        caption = buf;
        ::SetDlgItemText(d, 7001, "typed anyway");
        qvp::AnswerDialog(d, IDOK);
    });
    std::string name = "old";
    EXPECT_EQ(InputSchemeName(name, "另存方案", "方案名称"), IDOK);
    EXPECT_NE(box.find("Create custom caption failed."), std::string::npos) << box;
    EXPECT_EQ(caption, "Dialog") << "the title is set only after the caption";
    EXPECT_EQ(name, "typed anyway");

    // The second dialog reports the refusal again, so its text is collected from an empty string.
    box.clear();
    told(box);
    std::string fields;
    driver.Script([&] {
        HWND d = qvp::ActiveModalDialog();
        fields = std::to_string(::GetDlgItemInt(d, 7004, nullptr, FALSE)) + "," +
                 std::to_string(::GetDlgItemInt(d, 7005, nullptr, FALSE));
        ::SetDlgItemText(d, 7004, "3");
        ::SetDlgItemText(d, 7005, "4");
        qvp::AnswerDialog(d, IDOK);
    });
    CQVSplitGridDlg split;
    EXPECT_EQ(split.DoModal(), IDOK);
    EXPECT_NE(box.find("Create custom caption failed."), std::string::npos) << box;
    EXPECT_EQ(fields, "0,0") << "the fields as constructed, not the starting 2 and 2";
    // The typed 3 and 4 arrive although the start values were not set, so OK still reads the
    // fields.
    EXPECT_EQ(split.m_nCols, 3u);
    EXPECT_EQ(split.m_nRows, 4u);
}

// The face and height of the font a dialog's controls are laid out and drawn with.
std::string DialogFont(HWND dialog) {
    LOGFONTA lf{};
    // WM_GETFONT gives null when a window uses the system font, and GetObject gives 0 when it
    // fails. Both become a text that no expected font equals, so the failure is readable.
    const auto font = reinterpret_cast<HFONT>(::SendMessage(dialog, WM_GETFONT, 0, 0));
    if (font == nullptr || ::GetObject(font, sizeof lf, &lf) == 0)
        return "no font";
    // A negative height means the height of the characters without the leading above them, which
    // is how a size in points is given.
    return std::string(lf.lfFaceName) + " " + std::to_string(lf.lfHeight);
}

TEST_F(LayoutTest, EveryLayoutDialogUsesTheShellDialogFontAtEightPoints) {
    HDC screen = ::GetDC(nullptr);
    // Points to pixels, with 36 (half of 72) added to round to the nearest. At 96 dots per inch:
    // (8 * 96 + 36) / 72 = 804 / 72 = 11, so the height is -11.
    const int height = -(8 * ::GetDeviceCaps(screen, LOGPIXELSY) + 36) / 72;
    ::ReleaseDC(nullptr, screen);
    const std::string expected = "MS Shell Dlg " + std::to_string(height);
    std::vector<std::string> fonts;
    // Queues one step that notes the font of the next dialog and cancels it, so no dialog has any
    // effect here.
    auto seen = [&] {
        driver.Script([&] {
            HWND d = qvp::ActiveModalDialog();
            fonts.push_back(DialogFont(d));
            qvp::AnswerDialog(d, IDCANCEL);
        });
    };
    std::string name;
    seen();
    InputSchemeName(name, "T", "P");
    CQVRemoveGridDlg remove;
    remove.m_nOption = 48;
    seen();
    remove.DoModal();
    CQVSplitGridDlg split;
    seen();
    split.DoModal();
    CQVSetGridDlg cell;
    cell.m_nMinWidth = cell.m_nMinHeight = 20;
    seen();
    cell.DoModal();
    CQVPaneSptWnd& layout = Open(File(NestedScheme("A")));
    CQVSchemeManSheet sheet(&layout);
    driver.Script([&] {
        // The scheme manager is a sheet with a page, and the controls sit on the page. Its font is
        // the one noted, while the answer goes to the sheet.
        fonts.push_back(DialogFont(sheet.Page().m_hWnd));
        qvp::AnswerDialog(qvp::ActiveModalDialog(), IDCANCEL);
    });
    sheet.DoModal();
    // One entry each for the name prompt, the remove, split and cell dialogs and the manager's
    // page, so a dialog that did not open would make the list too short.
    EXPECT_EQ(fonts, std::vector<std::string>(5, expected));
}

TEST_F(LayoutTest, CellPropertiesRefuseOutOfRangeAndShowTheId) {
    CQVSetGridDlg dlg;
    dlg.m_nViewId = 7;
    dlg.m_nMinWidth = 20;
    dlg.m_nMinHeight = 20;
    std::string title;
    // Dialog steps and message steps alternate: 9 is refused, 1025 is refused, 1024 is accepted.
    // The dialog stays open through both refusals and needs one DoModal. Field 7005 is the minimum
    // width here.
    driver.Script([&] {
        HWND d = qvp::ActiveModalDialog();
        char buf[64] = {};
        ::GetWindowText(d, buf, sizeof buf);
        title = buf;
        ::SetDlgItemText(d, 7005, "9");
        qvp::AnswerDialog(d, IDOK);
    });
    driver.Script([] { qvp::AnswerDialog(qvp::ActiveModalDialog(), IDOK); });
    driver.Script([] {
        HWND d = qvp::ActiveModalDialog();
        ::SetDlgItemText(d, 7005, "1025");
        qvp::AnswerDialog(d, IDOK);
    });
    driver.Script([] { qvp::AnswerDialog(qvp::ActiveModalDialog(), IDOK); });
    driver.Script([] {
        HWND d = qvp::ActiveModalDialog();
        ::SetDlgItemText(d, 7005, "1024");
        qvp::AnswerDialog(d, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(title, "设置单元格属性(id:7)");
    EXPECT_EQ(dlg.m_nMinWidth, 1024);
}

}  // namespace
}  // namespace layouttest

namespace layouttest {
namespace {

// ---- scheme manager and pictures ---------------------------------------------------------------

TEST_F(LayoutTest, SchemeManagerDeletesTheCurrentSchemeAndLoadsTheNextWhileOpen) {
    CQVPaneSptWnd& layout = Open(File(NestedScheme("A") + Scheme("B", Splitter(1, 1, Grid(0, 0, View("CQVBaseView"))))));
    ASSERT_TRUE(layout.LoadScheme("A"));
    CQVSchemeManSheet sheet(&layout);
    // Start at -1, a count no list can have, so a step that did not run is told apart from an
    // empty list.
    int itemsBefore = -1, itemsAfter = -1;
    std::string nameWhileOpen;
    driver.Script([&] {
        CListCtrl& list = sheet.Page().m_list;
        itemsBefore = list.GetItemCount();
        list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
        qvp::HeadlessDriver::SavePng(qvp::ActiveModalDialog(), "scheme_manager.png");
        // Presses the page's delete button, 7010, for the selected item 0, scheme A. The command
        // goes to the page, since ending the sheet would close the manager.
        qvp::AnswerDialog(sheet.Page().m_hWnd, 7010);
    });
    driver.Script([] { qvp::AnswerDialog(qvp::ActiveModalDialog(), IDOK); });  // "你确定要删除该方案吗？"
    // Runs after the question is answered, with the manager still open: the list is one shorter
    // and B is already the current scheme.
    driver.Script([&] {
        itemsAfter = sheet.Page().m_list.GetItemCount();
        nameWhileOpen = layout.GetCurrentSchemeName();
        qvp::AnswerDialog(qvp::ActiveModalDialog(), IDCANCEL);
    });
    sheet.DoModal();
    EXPECT_EQ(itemsBefore, 2);
    EXPECT_EQ(itemsAfter, 1);
    EXPECT_EQ(nameWhileOpen, "B");
    // Closed by Cancel, the manager reports no chosen scheme, although the window did change
    // schemes through the deletion.
    EXPECT_EQ(sheet.ChosenName(), "");
}

TEST_F(LayoutTest, PicturesOfTheLayoutAndTheRemoveDialog) {
    CQVPaneSptWnd& layout = Open(File(Scheme("P", Splitter(1, 2, Grid(0, 0, View("CQVBaseView")) +
                                                                     Grid(0, 1, Splitter(2, 1, Grid(0, 0, View("CQVBaseView")) +
                                                                                                   Grid(1, 0, Splitter(1, 2, Grid(0, 0, View("CQVBaseView")) + Grid(0, 1, View("CQVBaseView"))))))))),
                                 640, 400);
    ASSERT_TRUE(layout.LoadScheme("P"));
    std::vector<CView*> views;
    layout.GetCurrentSchemeViews(views);
    // Four views in a 1 x 2 table that holds a 2 x 1 table that holds a 1 x 2 table. The captions
    // below are given out in this order.
    ASSERT_EQ(views.size(), 4u);
    const char* captions[] = {"走势图", "K线图", "分笔成交", "买卖盘"};
    for (size_t i = 0; i < views.size(); ++i)
        static_cast<CQVBaseView*>(views[i])->SetCaption(captions[i]);
    layout.SetActivePane(views[1]);
    layout.Invalidate();
    driver.RunUntilIdle();
    // Each view shows its caption's text in the caption colour, side by side without overlap.
    const COLORREF text = QV_GetSysColor("ViewCptText", RGB(255, 255, 0));
    std::vector<CRect> placed;
    for (CView* v : views) {
        auto* view = static_cast<CQVBaseView*>(v);
        // Makes the view paint now, so that the pixels read next are those of the finished
        // caption.
        view->UpdateWindow();
        int inked = 0;
        {
            CClientDC dc(view);
            const CRect caption = view->GetCaptionRect();
            for (int y = caption.top; y < caption.bottom; ++y)
                for (int x = caption.left; x < caption.right; ++x)
                    inked += dc.GetPixel(x, y) == text ? 1 : 0;
        }
        EXPECT_GT(inked, 3) << view->GetCaption();
        CRect r;
        // Window rectangles are in screen coordinates, so those of views from different tables can
        // be compared. Two that merely share an edge do not intersect.
        view->GetWindowRect(&r);
        for (const CRect& other : placed) {
            CRect both;
            EXPECT_FALSE(both.IntersectRect(r, other)) << view->GetCaption() << " overlaps another view";
        }
        placed.push_back(r);
    }
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(frame_->m_hWnd, "layout_four_views.png").empty());

    // The remove dialog for the middle of a 3 x 3 table offers everything.
    CQVRemoveGridDlg dlg;
    // Gives 48 + 15 = 63, so the merges in all four directions and both deletions are allowed.
    dlg.m_nOption = CQVPaneSptWnd::RemoveOptions(3, 3, 1, 1);
    driver.Script([] {
        HWND d = qvp::ActiveModalDialog();
        EXPECT_FALSE(qvp::HeadlessDriver::SavePng(d, "layout_remove_dialog.png").empty());
        qvp::AnswerDialog(d, IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

}  // namespace
}  // namespace layouttest

namespace layouttest {
namespace {

// The model's tokens for a live table (see scheme_file_model.py).
std::string Tokens(CSSplitter* table) {
    // The order of the words is a contract with the script: "S", rows, columns, rectangle, row
    // heights, column widths, then the cells, then "E". A 1 x 1 table filling 1..399 x 1..299
    // gives "S 1 1 1 1 399 299 298 398 G 0 0 20 20 0 0 V CQVBaseView E". An inner table stands in
    // its cell as a whole "S ... E" group, which is why the closing "E" is needed.
    const CRect rc = table->GetRect();
    std::string out = "S " + std::to_string(table->GetRows()) + " " + std::to_string(table->GetColumns()) + " " +
                      std::to_string(rc.left) + " " + std::to_string(rc.top) + " " + std::to_string(rc.right) + " " +
                      std::to_string(rc.bottom);
    for (int i = 0; i < table->GetRows(); ++i)
        out += " " + std::to_string(table->GetRowHeight(i));
    for (int j = 0; j < table->GetColumns(); ++j)
        out += " " + std::to_string(table->GetColumnWidth(j));
    for (int i = 0; i < table->GetRows(); ++i)
        for (int j = 0; j < table->GetColumns(); ++j) {
            auto* cell = dynamic_cast<CSSplitterGrid*>(table->GetGrid(i, j));
            if (!cell)
                continue;
            // Position, minimum size and fixed size, width before height. What the cell holds
            // follows: an inner table, "V" and a class name, or "-" for an empty cell.
            out += " G " + std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(cell->GetMinSize().cx) +
                   " " + std::to_string(cell->GetMinSize().cy) + " " + std::to_string(cell->GetFixedSize().cx) + " " +
                   std::to_string(cell->GetFixedSize().cy);
            if (cell->IsChildTable())
                out += " " + Tokens(static_cast<CSSplitter*>(cell->GetChildTable()));
            else if (auto* view = dynamic_cast<CQVBaseView*>(cell->GetView()))
                out += " V " + view->GetClassName();
            else
                out += " -";
        }
    return out + " E";
}

TEST_F(LayoutTest, ThreeLevelSchemeSavesAsTheModelWritesIt) {
    // Three levels of tables, the innermost with an empty last cell, so the saved text has to
    // cover a view, a table and nothing as the content of a cell.
    const std::string three = Scheme(
        "M", Splitter(1, 2, Grid(0, 0, View("CQVBaseView")) +
                                Grid(0, 1, Splitter(2, 1, Grid(0, 0, View("CRecordingView")) +
                                                              Grid(1, 0, Splitter(1, 2, Grid(0, 0, View("CQVBaseView")) +
                                                                                            Grid(0, 1, "")))))));
    CQVPaneSptWnd& layout = Open(File(three));
    ASSERT_TRUE(layout.LoadScheme("M"));
    // Outside track mode the release sent next would not mark the layout changed.
    layout.SetTrackMode(true);
    layout.SendMessage(WM_LBUTTONUP, 0, 0);  // marks it changed
    ASSERT_TRUE(layout.Save());
    qvtest::TempFolder folder("qvscheme");
    // The tokens are not quoted, so the shell splits them at the spaces and the script gets each
    // as its own argument. They hold only numbers, single marks and class names. The folder path
    // is quoted.
    const std::string command = "/usr/bin/python3 " + qvtest::SourceDir() +
                                "/pane/tests/scheme_file_model.py '" + folder.path("model.xml") + "' M " +
                                Tokens(layout.GetRootTable());
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::string saved = Disk();
    // rfind with position 0 tests whether the text begins with the three bytes of a UTF-8 byte
    // order mark. They are taken off because the comparison covers the whole file.
    if (saved.rfind("\xEF\xBB\xBF", 0) == 0)
        saved.erase(0, 3);
    EXPECT_EQ(saved, qvtest::ReadFile(folder.path("model.xml")));
    // The empty cell is written as one self-closing element that still carries all its size
    // attributes.
    EXPECT_NE(saved.find("<Grid Row=\"0\" Col=\"1\" MinWidth=\"20\" MinHeight=\"20\" FixedWidth=\"0\" FixedHeight=\"0\"/>"),
              std::string::npos);
}

}  // namespace
}  // namespace layouttest

namespace layouttest {
namespace {

// Edits that go through a dialog, each answered by the script.
TEST_F(LayoutTest, EditCommandsThroughTheirDialogs) {
    // The views are indexed row by row: 0 at (0,0), 1 at (0,1), 2 at (1,0), 3 at (1,1), with
    // numbers 1 to 4 in the dumps.
    const std::string twoByTwo =
        Scheme("S", Splitter(2, 2, Grid(0, 0, View("CRecordingView")) + Grid(0, 1, View("CQVBaseView")) +
                                       Grid(1, 0, View("CQVBaseView")) + Grid(1, 1, View("CRecordingView"))));
    // answer handles the one dialog the command opens. The dialogs reuse control ids: 7005 is the
    // row count in the split dialog, the merge to the right in the remove dialog and the minimum
    // width in the cell dialog.
    struct Case {
        const char* what;
        int active;  // index among the views
        UINT command;
        std::function<void(HWND)> answer;
        std::string dump;
        bool changed;
    };
    // Makes an answer that selects one button and presses OK. 7003, 7005, 7006 and 7007 merge to
    // the left, right, up and down; 7004 deletes the column and 7008 the row.
    auto radio = [](int id) {
        return [id](HWND d) {
            ::CheckRadioButton(d, 7003, 7008, id);
            if (id == 7004) {
                for (int other : {7003, 7005, 7006, 7007, 7008})
                    ::CheckDlgButton(d, other, BST_UNCHECKED);
                ::CheckDlgButton(d, 7004, BST_CHECKED);
            }
            qvp::AnswerDialog(d, IDOK);
        };
    };
    // A merge gives the removed cell's place to the neighbour. Merging (1,1) to the left lets view
    // 3 fill the lower row, so the table becomes 2 x 1 with the upper two views in an inner 1 x 2
    // table. Merging it up does the same by columns. Deleting the row of (0,0) also takes view 2
    // with it. Splitting replaces view 4 by six new views, each numbered -1.
    const std::vector<Case> cases = {
        {"split 3 x 2", 3, ID_QV_SPLIT_GRID,
         [](HWND d) {
             ::SetDlgItemText(d, 7004, "2");
             ::SetDlgItemText(d, 7005, "3");
             qvp::AnswerDialog(d, IDOK);
         },
         "[2x2 (0,0)CRecordingView#1 (0,1)CQVBaseView#2 (1,0)CQVBaseView#3 (1,1)[3x2 (0,0)CQVBaseView#-1 "
         "(0,1)CQVBaseView#-1 (1,0)CQVBaseView#-1 (1,1)CQVBaseView#-1 (2,0)CQVBaseView#-1 (2,1)CQVBaseView#-1]]",
         true},
        {"split cancelled", 3, ID_QV_SPLIT_GRID, [](HWND d) { qvp::AnswerDialog(d, IDCANCEL); },
         "[2x2 (0,0)CRecordingView#1 (0,1)CQVBaseView#2 (1,0)CQVBaseView#3 (1,1)CRecordingView#4]", false},
        {"merge left", 3, ID_QV_REMOVE_GRID, radio(7003),
         "[2x1 (0,0)[1x2 (0,0)CRecordingView#1 (0,1)CQVBaseView#2] (1,0)CQVBaseView#3]", true},
        {"merge up", 3, ID_QV_REMOVE_GRID, radio(7006),
         "[1x2 (0,0)[2x1 (0,0)CRecordingView#1 (1,0)CQVBaseView#3] (0,1)CQVBaseView#2]", true},
        {"merge right", 0, ID_QV_REMOVE_GRID, radio(7005),
         "[2x1 (0,0)CQVBaseView#2 (1,0)[1x2 (0,0)CQVBaseView#3 (0,1)CRecordingView#4]]", true},
        {"merge down", 0, ID_QV_REMOVE_GRID, radio(7007),
         "[1x2 (0,0)CQVBaseView#3 (0,1)[2x1 (0,0)CQVBaseView#2 (1,0)CRecordingView#4]]", true},
        {"delete the row", 0, ID_QV_REMOVE_GRID, radio(7008), "[1x2 (0,0)CQVBaseView#3 (0,1)CRecordingView#4]", true},
        {"delete the column", 0, ID_QV_REMOVE_GRID, radio(7004), "[2x1 (0,0)CQVBaseView#2 (1,0)CRecordingView#4]",
         true},
        {"cell properties", 0, ID_QV_SET_GRID,
         [](HWND d) {
             ::SetDlgItemText(d, 7005, "50");
             ::SetDlgItemText(d, 7006, "60");
             ::CheckDlgButton(d, 7007, BST_CHECKED);
             qvp::AnswerDialog(d, IDOK);
         },
         "[2x2 (0,0)CRecordingView#1 (0,1)CQVBaseView#2 (1,0)CQVBaseView#3 (1,1)CRecordingView#4]", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQVPaneSptWnd& layout = Open(File(twoByTwo));
        ASSERT_TRUE(layout.LoadScheme("S"));
        std::vector<CView*> views;
        layout.GetCurrentSchemeViews(views);
        layout.SetActivePane(views[c.active]);
        // The step may refer to c because SendMessage returns only after the dialog has closed,
        // within the same turn of the loop.
        driver.Script([&] { c.answer(qvp::ActiveModalDialog()); });
        layout.SendMessage(WM_COMMAND, c.command, 0);
        driver.RunUntilIdle();
        // No step left over means that the command did open its dialog; a command that did nothing
        // would leave the answer waiting.
        EXPECT_EQ(driver.PendingSteps(), 0u);
        driver.ClearScript();
        EXPECT_EQ(Dump(), c.dump);
        EXPECT_EQ(layout.IsChanged(), c.changed);
        // The dump shows no sizes, so the cell is read directly. Ticking 7007 fixes the width, to
        // some value above 0, while the height stays free at 0.
        if (c.command == ID_QV_SET_GRID) {
            auto* cell = dynamic_cast<CSSplitterGrid*>(layout.GetRootTable()->GetGrid(0, 0));
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->GetMinSize(), CSize(50, 60));
            EXPECT_GT(cell->GetFixedSize().cx, 0);
            EXPECT_EQ(cell->GetFixedSize().cy, 0);
        }
        frame_->DestroyWindow();
        driver.RunUntilIdle();
        delete frame_;
        frame_ = nullptr;
    }
}

// The views' own messages reach the layout window through the test frame.
TEST_F(LayoutTest, ViewMessagesThroughTheFrame) {
    CQVPaneSptWnd& layout = Open(File(NestedScheme("S")));
    ASSERT_TRUE(layout.LoadScheme("S"));
    layout.SetEditModel(true);
    std::vector<CView*> views;
    layout.GetCurrentSchemeViews(views);
    auto* top = static_cast<CQVBaseView*>(views[0]);
    layout.SetActivePane(top);
    ASSERT_TRUE(top->SendChangeSymbol(CSymbolInfo(1, "600036")));
    // The view's request reaches the frame through the message queue, so the symbol is current
    // only after the queue has run.
    driver.RunUntilIdle();
    EXPECT_EQ(frame_->CurrentSymbol().symbol_id, "600036");
    // The log holds at least the two CRecordingViews of the scheme, so the change came back from
    // the frame to the views, the sender included.
    ASSERT_GE(man.sharedLog.size(), 2u);
    ASSERT_TRUE(top->SendInsertView("CNewView", 0));
    driver.RunUntilIdle();
    EXPECT_EQ(Dump(), "[2x1 (0,0)[2x1 (0,0)CRecordingView#1 (1,0)CQVBaseView#-1] (1,0)[1x2 (0,0)CQVBaseView#2 "
                      "(0,1)CRecordingView#3]]");
    EXPECT_FALSE(layout.IsChanged());  // the frame saved after the insert
    // The first and the last place differ only if the text occurs at least twice: once for the
    // outer 2 x 1 table, once for the new inner one. If it were missing, both searches would give
    // the same npos and the check would fail.
    EXPECT_NE(Disk().find("<Splitter Rows=\"2\" Cols=\"1\""), Disk().rfind("<Splitter Rows=\"2\" Cols=\"1\""));
    top->OnFullScreen();
    driver.RunUntilIdle();
    EXPECT_TRUE(layout.IsFullScreen());
    // The same call ends full screen; the view decides by its own state whether it asks for on or
    // off.
    top->OnFullScreen();
    driver.RunUntilIdle();
    EXPECT_FALSE(layout.IsFullScreen());
    EXPECT_FALSE(frame_->activeNotices.empty());
}

}  // namespace
}  // namespace layouttest

namespace layouttest {
namespace {

std::string SideBySide(const std::string& left, const std::string& right) {
    // Returns a complete file with one scheme S, so it goes straight to Open without Scheme or
    // File around it.
    return File(Scheme("S", Splitter(1, 2, Grid(0, 0, View(left)) + Grid(0, 1, View(right)))));
}

// ---- the mouse on a border ---------------------------------------------------------------------

// The border between two columns dragged 60 pixels to the right with the driver's mouse: in track
// mode it moves and the release marks the layout changed; outside it nothing moves.
TEST_F(LayoutTest, TrackModeDragsABorderAndOnlyThen) {
    for (bool track : {true, false}) {
        SCOPED_TRACE(track);
        CQVPaneSptWnd& layout = Open(SideBySide("CQVBaseView", "CQVBaseView"));
        ASSERT_TRUE(layout.LoadScheme("S"));
        layout.SetTrackMode(track);
        driver.RunUntilIdle();
        CSSplitter* root = layout.GetRootTable();
        const int before = root->GetColumnWidth(0);
        // One pixel past the end of the first column, at half the height of the 300 pixel window,
        // far from the upper and lower edges.
        const CPoint border(root->GetRect().left + before + 1, 150);
        driver.MoveTo(layout.m_hWnd, border);
        driver.Press(layout.m_hWnd, border);
        driver.RunUntilIdle();
        // The drag goes over a halfway point, as a real mouse would. The width must follow the
        // last position, 60, and not add up to 90.
        driver.MoveTo(layout.m_hWnd, border + CPoint(30, 0));
        driver.RunUntilIdle();
        driver.MoveTo(layout.m_hWnd, border + CPoint(60, 0));
        driver.RunUntilIdle();
        driver.Release(layout.m_hWnd, border + CPoint(60, 0));
        driver.RunUntilIdle();
        if (track) {
            // Two pixels of play allow for the point within the border where the mouse took hold.
            EXPECT_NEAR(layout.GetRootTable()->GetColumnWidth(0), before + 60, 2);
        } else {
            EXPECT_EQ(layout.GetRootTable()->GetColumnWidth(0), before);
        }
        EXPECT_EQ(layout.IsChanged(), track);
        // A capture left behind would keep sending the mouse to the layout window; it must be free
        // in both modes.
        EXPECT_EQ(GetCapture(), nullptr);
        frame_->DestroyWindow();
        driver.RunUntilIdle();
        delete frame_;
        frame_ = nullptr;
    }
}

// ---- keys --------------------------------------------------------------------------------------

// A key pressed in the layout window goes on to its parent with the key, the repeat count and
// the flags.
TEST_F(LayoutTest, KeysGoOnToTheParentWindow) {
    CQVPaneSptWnd& layout = Open(SideBySide("CQVBaseView", "CQVBaseView"));
    ASSERT_TRUE(layout.LoadScheme("S"));
    // The low word, 3, is the repeat count and the high word, 0x3F, the flags. Distinct values
    // show that both halves arrive, and one message must give one forwarded key, not three.
    layout.SendMessage(WM_KEYDOWN, VK_F2, MAKELPARAM(3, 0x3F));
    driver.RunUntilIdle();
    ASSERT_EQ(frame_->forwardedKeys, 1);
    EXPECT_EQ(frame_->lastKey, std::make_pair(WPARAM(VK_F2), LPARAM(MAKELPARAM(3, 0x3F))));
}

// ---- a view asked for that is already there ----------------------------------------------------

// A singleton already in the active cell: the cell keeps it (alive, not made twice) and the
// layout is still marked changed.
TEST_F(LayoutTest, SetGridViewWithTheSingletonAlreadyInTheCell) {
    // The last argument registers the view as a singleton; the view made is a CRecordingView
    // listed under the name COnlyOne.
    man.Add("COnlyOne", [] { return new CRecordingView; }, true);
    CQVPaneSptWnd& layout = Open(SideBySide("COnlyOne", "CQVBaseView"));
    ASSERT_TRUE(layout.LoadScheme("S"));
    std::vector<CView*> views;
    layout.GetCurrentSchemeViews(views);
    layout.SetActivePane(views[0]);
    // Taken after loading, so a second instance made by SetGridView would raise the count.
    const size_t live = man.Live().size();
    layout.SetGridView("COnlyOne");
    driver.RunUntilIdle();
    // The number stays 1; a newly made view would show -1.
    EXPECT_EQ(Dump(), "[1x2 (0,0)COnlyOne#1 (0,1)CQVBaseView#2]");
    EXPECT_TRUE(IsWindow(views[0]->m_hWnd));
    EXPECT_EQ(man.Live().size(), live);
    EXPECT_TRUE(layout.IsChanged());
}

// ---- menus -------------------------------------------------------------------------------------

// The settings' views with a caption make the view menu, in settings order; one without a
// caption is left out.
class ViewInfoSettings {
public:
    ViewInfoSettings() {
        // Makes store_ the settings the program reads, so the object must live as long as a test
        // looks up view captions.
        QVS_Init(&store_);
        CQVAttrTreeNode* info = QVS_CreateKey(QVS_CreateRootKey("Sys"), "ViewInfo");
        for (const auto& [name, caption] : std::vector<std::pair<std::string, std::string>>{
                 {"CQVBaseView", "空白视图"}, {"CHidden", ""}, {"CRecordingView", "记录视图"}}) {
            CQVAttrTreeNode* key = QVS_CreateKey(info, name);
            // A view without a caption still gets its key but no Caption attribute, which is the
            // case the menu has to leave out.
            if (!caption.empty())
                QVS_SetStringAttr(key, "Caption", caption);
        }
    }
    // Unhooks the store before it is destroyed, as a destructor's body runs before the members go.
    ~ViewInfoSettings() { QVS_Init(nullptr); }
    // Not copyable: the program holds the address of this object's store, and the end of a copy
    // would unhook the settings while the first is still in use.
    ViewInfoSettings(const ViewInfoSettings&) = delete;
    ViewInfoSettings& operator=(const ViewInfoSettings&) = delete;

private:
    CQVSettings store_;
};

std::vector<std::string> MenuTexts(HMENU menu) {
    std::vector<std::string> out;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[64] = {};
        GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        // Each item becomes "id:text", so one comparison covers both the command and its caption.
        // Texts longer than 63 bytes are cut by the buffer.
        out.push_back(std::to_string(GetMenuItemID(menu, i)) + ":" + text);
    }
    return out;
}

TEST_F(LayoutTest, ThePopupMenuCarriesTheEditCommandsAndTheViewsOfTheSettings) {
    ViewInfoSettings settings;
    CQVPaneSptWnd& layout = Open(SideBySide("CQVBaseView", "CQVBaseView"));
    ASSERT_TRUE(layout.LoadScheme("S"));
    HMENU popup = layout.GetPopupMenu();
    ASSERT_NE(popup, nullptr);
    const std::vector<std::string> texts = MenuTexts(popup);
    ASSERT_EQ(texts.size(), 12u);
    EXPECT_EQ(texts[0], "8021:插入行（上）");
    EXPECT_EQ(texts[4], "8025:拆分单元格");
    EXPECT_EQ(texts[8], "8028:删除单元格");
    EXPECT_EQ(texts[11], "8029:单元格属性");
    // Item 10 is not a command but the cascade with the cell types.
    HMENU views = GetSubMenu(popup, 10);
    ASSERT_NE(views, nullptr) << texts[10];
    // The ids run on without a gap: CHidden takes none, so the third view of the settings gets
    // 8052 and not 8053.
    EXPECT_EQ(MenuTexts(views), (std::vector<std::string>{"8051:空白视图", "8052:记录视图"}));

    // Chosen by keys: the cell type's cascade, its second entry, into the active cell.
    std::vector<CView*> cells;
    layout.GetCurrentSchemeViews(cells);
    layout.SetActivePane(cells[1]);
    // Up from no selection goes to the last item, 11, and up again to item 10, the cascade. Right
    // opens it on its first entry, down moves to the second, and Return chooses 8052, the
    // recording view.
    for (int key : {VK_UP, VK_UP, VK_RIGHT, VK_DOWN, VK_RETURN})
        driver.Script([this, key] { driver.Key(key); });
    // Runs the menu's own loop and returns when the menu closes, so the keys had to be queued
    // beforehand.
    layout.PopupMenu(CPoint(100, 100));
    driver.RunUntilIdle();
    EXPECT_EQ(driver.PendingSteps(), 0u);
    EXPECT_EQ(Dump(), "[1x2 (0,0)CQVBaseView#1 (0,1)CRecordingView#-1]");
    EXPECT_TRUE(layout.IsChanged());
}

// ---- scheme manager and removal ----------------------------------------------------------------

// Closed with OK on another scheme, the manager loads it; Cancel keeps the current one.
TEST_F(LayoutTest, OpenSchemeManLoadsTheChosenSchemeOnOk) {
    for (int answer : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(answer);
        CQVPaneSptWnd& layout = Open(File(NestedScheme("A") + Scheme("B", Splitter(1, 1, Grid(0, 0, View("CQVBaseView"))))));
        ASSERT_TRUE(layout.LoadScheme("A"));
        driver.Script([answer] {
            HWND sheet = qvp::ActiveModalDialog();
            HWND found = qvtest::DescendantWithId(sheet, 7009);  // the page's list of schemes
            ASSERT_NE(found, nullptr);
            auto* list = dynamic_cast<CListCtrl*>(CWnd::FromHandlePermanent(found));
            ASSERT_NE(list, nullptr);
            // Item 1 is scheme B, since the list follows the order of the file. The selection
            // alone does nothing; the answer to the sheet decides.
            list->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
            qvp::AnswerDialog(sheet, answer);
        });
        // True for Cancel as well, so the result does not tell whether a scheme was loaded; the
        // current name does.
        EXPECT_TRUE(layout.OpenSchemeMan());
        EXPECT_EQ(layout.GetCurrentSchemeName(), answer == IDOK ? "B" : "A");
        frame_->DestroyWindow();
        driver.RunUntilIdle();
        delete frame_;
        frame_ = nullptr;
    }
}

// A double click on a scheme of the manager's list chooses it as OK does; one below the last item
// chooses nothing and leaves the manager open.
TEST_F(LayoutTest, ADoubleClickInTheSchemeManagerLoadsTheSchemeClicked) {
    CQVPaneSptWnd& layout = Open(File(NestedScheme("A") + Scheme("B", Splitter(1, 1, Grid(0, 0, View("CQVBaseView"))))));
    ASSERT_TRUE(layout.LoadScheme("A"));
    bool openAfterBlankClick = false;
    driver.Script([&] {
        HWND sheet = qvp::ActiveModalDialog();
        auto* list = dynamic_cast<CListCtrl*>(CWnd::FromHandlePermanent(qvtest::DescendantWithId(sheet, 7009)));
        ASSERT_NE(list, nullptr);
        RECT item{};
        list->GetItemRect(1, &item, LVIR_BOUNDS);
        // 30 pixels under item 1, the last one, so inside the list but on no item.
        const POINT below{item.left + 10, item.bottom + 30};
        // Two clicks at the same point, one right after the other, make the double click.
        driver.Click(list->m_hWnd, below);
        driver.Click(list->m_hWnd, below);
        driver.RunUntilIdle();
        openAfterBlankClick = qvp::ActiveModalDialog() == sheet;
        const POINT on{item.left + 10, (item.top + item.bottom) / 2};
        driver.Click(list->m_hWnd, on);
        driver.Click(list->m_hWnd, on);
    });
    bool openAfterItemClick = false;
    // A way out if the double click did not close the manager: this step then cancels it, so that
    // the test fails on its flag instead of waiting for ever in the open dialog.
    driver.Script([&] {
        if (HWND sheet = qvp::ActiveModalDialog()) {
            openAfterItemClick = true;
            qvp::AnswerDialog(sheet, IDCANCEL);
        }
    });
    EXPECT_TRUE(layout.OpenSchemeMan());
    driver.ClearScript();  // the second step finds nothing to close once the double click closed it
    EXPECT_TRUE(openAfterBlankClick);
    EXPECT_FALSE(openAfterItemClick);
    EXPECT_EQ(layout.GetCurrentSchemeName(), "B");
}

// The only scheme removed while current: a new one is offered under a name prompt; cancelled,
// the window keeps its views under the removed name. The removal question cancelled removes
// nothing.
TEST_F(LayoutTest, RemovingTheOnlySchemeOffersANewOne) {
    // name is null when nothing is to be typed. current and dump describe the window afterwards,
    // while removed is checked against both the return value and the file.
    struct Case {
        const char* what;
        std::vector<int> answers;  // the question, then the name prompt
        const char* name;          // typed into the prompt
        bool removed;
        std::string current;
        std::string dump;
    };
    const std::vector<Case> cases = {
        {"question cancelled", {IDCANCEL}, nullptr, false, "A",
         "[2x1 (0,0)CRecordingView#1 (1,0)[1x2 (0,0)CQVBaseView#2 (0,1)CRecordingView#3]]"},
        {"new scheme named", {IDOK, IDOK}, "新方案", true, "新方案", "[1x1 (0,0)CQVBaseView#-1]"},
        {"name prompt cancelled", {IDOK, IDCANCEL}, nullptr, true, "A",
         "[2x1 (0,0)CRecordingView#1 (1,0)[1x2 (0,0)CQVBaseView#2 (0,1)CRecordingView#3]]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQVPaneSptWnd& layout = Open(File(NestedScheme("A")));
        ASSERT_TRUE(layout.LoadScheme("A"));
        driver.Script([&c] { qvp::AnswerDialog(qvp::ActiveModalDialog(), c.answers[0]); });
        // The second step is queued only where a name prompt is expected. With the check for no
        // pending steps this pins the exact number of dialogs each case opens.
        if (c.answers.size() > 1)
            driver.Script([&c] {
                HWND d = qvp::ActiveModalDialog();
                if (c.name)
                    ::SetDlgItemText(d, 7001, c.name);
                qvp::AnswerDialog(d, c.answers[1]);
            });
        EXPECT_EQ(layout.RemoveScheme("A"), c.removed);
        EXPECT_EQ(driver.PendingSteps(), 0u);
        driver.ClearScript();
        // The file no longer has A once the question is confirmed, even where the prompt is then
        // cancelled and the window goes on showing A's views under that name.
        EXPECT_EQ(Disk().find("\"A\"") == std::string::npos, c.removed);
        EXPECT_EQ(layout.GetCurrentSchemeName(), c.current);
        EXPECT_EQ(Dump(), c.dump);
        frame_->DestroyWindow();
        driver.RunUntilIdle();
        delete frame_;
        frame_ = nullptr;
    }
}

}  // namespace
}  // namespace layouttest

namespace layouttest {
namespace {

std::string Rects(CSSplitter* table) {
    std::string out;
    for (int i = 0; i < table->GetRows(); ++i)
        for (int j = 0; j < table->GetColumns(); ++j) {
            CRect r;
            // A cell for which the table gives no rectangle is left out. Each entry is
            // "(row,column)left,top,right,bottom" and ends with a space, so the expected texts end
            // with one too.
            if (table->GetRect(i, j, r))
                out += "(" + std::to_string(i) + "," + std::to_string(j) + ")" + std::to_string(r.left) + "," +
                       std::to_string(r.top) + "," + std::to_string(r.right) + "," + std::to_string(r.bottom) + " ";
        }
    return out;
}

// Every size attribute of a cell has its own value, so an attribute read or written under
// another's name shows in the cell rectangles or in the saved file.
TEST_F(LayoutTest, ACellsSizesAreEachReadAndWrittenUnderTheirOwnNames) {
    // 21, 23, 90 and 60 are all different and differ from the 20 and 0 that Grid writes for the
    // other cells, so two attributes swapped on the way cannot cancel out.
    const std::string fixedCell = "<Grid Row=\"0\" Col=\"0\" MinWidth=\"21\" MinHeight=\"23\" FixedWidth=\"90\" "
                                  "FixedHeight=\"60\">" + View("CRecordingView") + "</Grid>";
    const std::string body =
        "<Splitter Rows=\"2\" Cols=\"2\" L=\"0\" T=\"0\" R=\"400\" B=\"300\">" + fixedCell +
        Grid(0, 1, View("CQVBaseView")) + Grid(1, 0, View("CQVBaseView")) + Grid(1, 1, View("CRecordingView")) +
        "</Splitter>";
    CQVPaneSptWnd& layout = Open(File(Scheme("F", body)));
    ASSERT_TRUE(layout.LoadScheme("F"));
    // The window's client is 1..399 x 1..299: the first column keeps 90, the first row 60.
    EXPECT_EQ(Rects(layout.GetRootTable()),
              "(0,0)1,1,91,61 (0,1)91,1,399,61 (1,0)1,61,91,299 (1,1)91,61,399,299 ");
    // Only a changed layout is worth saving here, and in track mode a button release is enough to
    // set the flag without moving a border.
    layout.SetTrackMode(true);
    layout.SendMessage(WM_LBUTTONUP, 0, 0);  // marks it changed
    ASSERT_TRUE(layout.Save());
    // The saved rectangle is the real one, 1..399 x 1..299, not the 400 x 300 of the input. The
    // sizes add up to it: 60 + 238 = 298 in height, 90 + 308 = 398 in width. The search takes this
    // as one piece of text, so the order of attributes and elements counts: heights, widths, then
    // the cells row by row.
    const std::string saved =
        "<Splitter Rows=\"2\" Cols=\"2\" L=\"1\" T=\"1\" R=\"399\" B=\"299\">"
        "<Heights><Height Row=\"0\" Height=\"60\"/><Height Row=\"1\" Height=\"238\"/></Heights>"
        "<Widths><Width Col=\"0\" Width=\"90\"/><Width Col=\"1\" Width=\"308\"/></Widths>" +
        fixedCell + Grid(0, 1, View("CQVBaseView")) + Grid(1, 0, View("CQVBaseView")) +
        Grid(1, 1, View("CRecordingView")) + "</Splitter>";
    const std::string disk = Disk();
    EXPECT_NE(disk.find(saved), std::string::npos) << disk;

    // The saved file lays out the same again.
    frame_->DestroyWindow();
    driver.RunUntilIdle();
    delete frame_;
    frame_ = nullptr;
    // No file text is given, so the window reads the file saved above. It has the same default
    // size as the first one, which is why the rectangles can be expected to match exactly.
    CQVPaneSptWnd& again = Open();
    ASSERT_TRUE(again.LoadScheme("F"));
    EXPECT_EQ(Rects(again.GetRootTable()),
              "(0,0)1,1,91,61 (0,1)91,1,399,61 (1,0)1,61,91,299 (1,1)91,61,399,299 ");
}

}  // namespace
}  // namespace layouttest
