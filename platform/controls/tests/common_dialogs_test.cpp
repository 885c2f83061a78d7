// Common dialogs answered by the script: file open and save with filters, several files, the
// default extension, the overwrite and must-exist prompts, a small buffer; colour and font.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/controls/common_dialogs.h"
#include "platform/controls/tests/control_host.h"
#include "platform/ui/headless_driver.h"

namespace {

LRESULT DialogOwnerProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProc(hwnd, message, wparam, lparam);
}

// Dialogs block inside DoModal or GetOpenFileName, so each test queues its answers first and then
// opens the dialog. Steps run in the order queued, which must match the order in which dialogs and
// message boxes appear.
class CommonDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner = qvtest::MakeControlHost("CommonDialogOwner", DialogOwnerProc, 200, 100);
        dir = ::testing::TempDir() + "common_dialogs";
        // The -p lets later tests find the folder already there, and the quotes keep a path with
        // spaces in one piece.
        std::string mk = "mkdir -p '" + dir + "'";
        ASSERT_EQ(std::system(mk.c_str()), 0);
        // A file really on disk, needed by the must-exist and overwrite checks.
        existing = dir + "/quotes.csv";
        if (FILE* f = std::fopen(existing.c_str(), "w")) {
            std::fputs("600000\n", f);
            std::fclose(f);
        }
        driver.RunUntilIdle();
    }
    void TearDown() override {
        driver.ClearScript();
        DestroyWindow(owner);
        driver.RunUntilIdle();
    }
    // Queues one reply to a file dialog. The question is recorded before the reply, since replying
    // ends it, and the arguments are captured by value because the step runs after this method has
    // returned.
    void Answer(std::vector<std::string> paths, int filter = 0, bool ok = true) {
        driver.Script([this, paths, filter, ok] {
            questions.push_back(qvp::ActiveCommonDialog());
            qvp::CommonDialogAnswer a;
            a.ok = ok;
            a.paths = paths;
            a.filter_index = filter;
            EXPECT_TRUE(qvp::AnswerCommonDialog(a));
        });
    }
    // Queues a reply to a message box. The id also picks the picture's name: IDOK stands for the
    // missing-file notice, other ids for the overwrite question.
    void AnswerMessageBox(int id) {
        driver.Script([this, id] {
            HWND box = qvp::ActiveModalDialog();
            ASSERT_NE(box, nullptr);
            boxes.push_back(qvp::HeadlessDriver::SavePng(
                box, id == IDOK ? "controls_missing_file_prompt.png" : "controls_overwrite_prompt.png"));
            qvp::AnswerDialog(box, id);
        });
    }
    HWND owner = nullptr;
    std::string dir, existing;
    std::vector<qvp::CommonDialogQuestion> questions;
    std::vector<std::string> boxes;
    qvp::HeadlessDriver driver;
};

// Label and pattern alternate, each ended by a NUL, and an empty string closes the list: the
// written NUL ends "*.*" and the literal's own NUL is the empty string.
const char kFilter[] = "文本 (*.txt)\0*.txt\0数据 (*.csv;*.dat)\0*.csv;*.dat\0全部\0*.*\0";

TEST_F(CommonDialogTest, OpenAsksWithItsFiltersAndWritesThePathBack) {
    char file[260] = "";
    char title[64] = "";
    OPENFILENAME ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = kFilter;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = sizeof title;
    ofn.lpstrTitle = "导入";
    ofn.Flags = OFN_FILEMUSTEXIST;
    bool owner_disabled = false;
    // A step of its own, queued ahead of the answer, because the owner is disabled only while the
    // dialog is up.
    driver.Script([&] { owner_disabled = !IsWindowEnabled(owner); });
    Answer({existing}, 2);
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_TRUE(owner_disabled) << "the owner waits for the dialog";
    EXPECT_TRUE(IsWindowEnabled(owner));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].kind, qvp::CommonDialogKind::Open);
    EXPECT_EQ(questions[0].title, "导入");
    EXPECT_EQ(questions[0].filters, (std::vector<std::string>{"*.txt", "*.csv;*.dat", "*.*"}));
    EXPECT_EQ(std::string(file), existing);
    EXPECT_EQ(std::string(title), "quotes.csv");
    // Both offsets index into the path buffer: one points just past the last slash, the other just
    // past the dot.
    EXPECT_EQ(std::string(file + ofn.nFileOffset), "quotes.csv");
    EXPECT_EQ(std::string(file + ofn.nFileExtension), "csv");
    // Filter indexes count from 1, so 2 is the csv and dat pair.
    EXPECT_EQ(ofn.nFilterIndex, 2u);

    // Cancelled: false without an error; a buffer too small: false with one.
    Answer({}, 0, false);
    EXPECT_FALSE(GetOpenFileName(&ofn));
    // Zero tells a cancel from a real failure, as both return false.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    // Eight bytes cannot hold even "quotes.csv", let alone its folder.
    char tiny[8] = "";
    ofn.lpstrFile = tiny;
    ofn.nMaxFile = sizeof tiny;
    Answer({existing});
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
}

TEST_F(CommonDialogTest, SeveralFilesComeBackAsAFolderAndTheirNames) {
    // The MFC form of a filter separates its parts with "|" and ends with "||" in place of NULs.
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT, "K线 (*.day)|*.day|全部|*.*||", CWnd::FromHandle(owner));
    Answer({dir + "/sh600000.day", dir + "/sz000001.day"});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(questions[0].multiple);
    EXPECT_EQ(dlg.GetPathNames(), (std::vector<std::string>{dir + "/sh600000.day", dir + "/sz000001.day"}));
    // With several files the buffer holds the folder, a NUL, then the names, so reading it as one
    // string stops after the folder. GetPathNames joins the parts again.
    EXPECT_EQ(std::string(dlg.m_ofn.lpstrFile), dir);
    EXPECT_EQ(dlg.GetFileName(), "sh600000.day");

    // Without multiple selection only the first is taken.
    CFileDialog single(TRUE, nullptr, nullptr, 0, nullptr, CWnd::FromHandle(owner));
    Answer({dir + "/a.day", dir + "/b.day"});
    ASSERT_EQ(single.DoModal(), IDOK);
    EXPECT_EQ(single.GetPathNames(), (std::vector<std::string>{dir + "/a.day"}));
    EXPECT_EQ(single.GetFileTitle(), "a");
    EXPECT_EQ(single.GetFileExt(), "day");
}

TEST_F(CommonDialogTest, SaveAddsTheDefaultExtensionAndAsksBeforeReplacing) {
    struct Case {
        std::vector<std::string> answers;  // each time the dialog asks
        std::vector<int> prompts;          // the answers to the overwrite prompts
        std::string path;
    };
    // The extension is added only to a name without one: "report" becomes "report.csv",
    // "report.txt" stays. In the last row IDNO brings the dialog back, and the second name,
    // "fresh", is saved as "fresh.csv".
    const Case cases[] = {
        {{dir + "/report"}, {}, dir + "/report.csv"},
        {{dir + "/report.txt"}, {}, dir + "/report.txt"},
        {{existing}, {IDYES}, existing},
        {{existing, dir + "/fresh"}, {IDNO}, dir + "/fresh.csv"},
    };
    for (const Case& c : cases) {
        questions.clear();
        boxes.clear();
        CFileDialog dlg(FALSE, "csv", "报表", OFN_OVERWRITEPROMPT, "数据|*.csv||", CWnd::FromHandle(owner));
        for (size_t i = 0; i < c.answers.size(); ++i) {
            // Replies are queued alternately, as the dialogs will appear: for the last row the
            // existing path, IDNO, then the fresh path. Queuing the prompts at the end would send
            // a box reply while the file dialog was waiting.
            Answer({c.answers[i]});
            if (i < c.prompts.size())
                AnswerMessageBox(c.prompts[i]);
        }
        ASSERT_EQ(dlg.DoModal(), IDOK) << c.path;
        EXPECT_EQ(dlg.GetPathName(), c.path);
        EXPECT_EQ(questions.size(), c.answers.size());
        EXPECT_EQ(boxes.size(), c.prompts.size());
        EXPECT_EQ(questions[0].initial, "报表");
        EXPECT_EQ(driver.PendingSteps(), 0u);
        driver.ClearScript();
    }
    // Opening a missing file says so and asks again.
    CFileDialog open(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, nullptr, CWnd::FromHandle(owner));
    // The loop's last row left its entries here, and the count below must cover this dialog alone.
    questions.clear();
    Answer({dir + "/missing.csv"});
    AnswerMessageBox(IDOK);
    // The dialog returns after the notice, so it needs a second reply; a cancel ends the round,
    // making two questions.
    Answer({}, 0, false);
    EXPECT_EQ(open.DoModal(), IDCANCEL);
    EXPECT_EQ(questions.size(), 2u);
}

TEST_F(CommonDialogTest, ColourAndFontComeFromTheAnswer) {
    CColorDialog colour(RGB(1, 2, 3), CC_FULLOPEN, CWnd::FromHandle(owner));
    driver.Script([&] {
        questions.push_back(qvp::ActiveCommonDialog());
        qvp::CommonDialogAnswer a;
        a.color = RGB(200, 10, 20);
        qvp::AnswerCommonDialog(a);
    });
    ASSERT_EQ(colour.DoModal(), IDOK);
    EXPECT_EQ(questions.back().kind, qvp::CommonDialogKind::Color);
    EXPECT_EQ(colour.GetColor(), RGB(200, 10, 20));

    LOGFONTA initial;
    std::snprintf(initial.lfFaceName, LF_FACESIZE, "%s", "宋体");
    CFontDialog font(&initial, CF_EFFECTS | CF_SCREENFONTS, nullptr, CWnd::FromHandle(owner));
    driver.Script([&] {
        questions.push_back(qvp::ActiveCommonDialog());
        qvp::CommonDialogAnswer a;
        std::snprintf(a.font.lfFaceName, LF_FACESIZE, "%s", "黑体");
        a.font.lfWeight = FW_BOLD;
        a.point_size10 = 120;
        a.color = RGB(0, 0, 255);
        qvp::AnswerCommonDialog(a);
    });
    ASSERT_EQ(font.DoModal(), IDOK);
    EXPECT_EQ(questions.back().kind, qvp::CommonDialogKind::Font);
    EXPECT_EQ(questions.back().initial, "宋体");
    EXPECT_EQ(font.GetFaceName(), "黑体");
    EXPECT_EQ(font.GetSize(), 120);
    EXPECT_TRUE(font.IsBold());
    // Sizes are in tenths of a point: 120 is 12 points, and 12 * 96 / 72 gives 16 pixels at 96
    // dots per inch. The minus sign means character height rather than cell height.
    EXPECT_EQ(font.m_lf.lfHeight, -16);
    EXPECT_EQ(font.GetColor(), RGB(0, 0, 255));

    driver.Script([&] {
        qvp::CommonDialogAnswer cancel;
        cancel.ok = false;
        EXPECT_TRUE(qvp::AnswerCommonDialog(cancel));
    });
    // The same dialog object is opened a second time, now to be cancelled.
    EXPECT_EQ(colour.DoModal(), IDCANCEL);
    EXPECT_FALSE(qvp::AnswerCommonDialog(qvp::CommonDialogAnswer{})) << "nothing waits now";
}

}  // namespace

namespace {

// The texts of a window's children (a message box's message among them).
std::string FileDialogChildTexts(HWND w) {
    std::string out;
    // Walks the direct children and puts "|" after each text, so neighbouring texts cannot run
    // together in a search. A text over 511 bytes is cut to fit.
    for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char text[512] = {};
        GetWindowText(c, text, sizeof text);
        out += text;
        out += '|';
    }
    return out;
}

TEST_F(CommonDialogTest, NamesGbkCannotHoldAreRefusedAndAskedAgain) {
    using qvtest::Utf8;
    const std::string outside = dir + Utf8(u8"/行情😀.csv");  // no GBK character for the face
    // The bytes FF and FE never occur in UTF-8, so this name cannot be decoded at all, while the
    // one above decodes but has no GBK form.
    const std::string not_utf8 = dir + "/\xff\xfe.csv";        // a file system in another encoding
    struct NameCase {
        const char* name;
        BOOL open;
        DWORD flags;
        // An empty inner list stands for a cancel. Native names are given in UTF-8 bytes, while
        // the expected paths are in GBK, so a row such as 行情.csv also checks the conversion.
        std::vector<std::vector<std::string>> answers;  // native names, each time the dialog asks
        int boxes;
        INT_PTR result;
        std::vector<std::string> paths;  // GBK
    };
    // In the selection row a.day is fine by itself, yet the bad name beside it sends the whole
    // selection back; keeping just the good one would lose a file without a word.
    const NameCase cases[] = {
        {"plain ASCII", TRUE, 0, {{existing}}, 0, IDOK, {existing}},
        {"Chinese, held by GBK", TRUE, 0, {{dir + Utf8(u8"/行情.csv")}}, 0, IDOK, {dir + "/行情.csv"}},
        {"outside GBK, then another", TRUE, 0, {{outside}, {existing}}, 1, IDOK, {existing}},
        {"not UTF-8, then cancelled", TRUE, 0, {{not_utf8}, {}}, 1, IDCANCEL, {}},
        {"one bad name refuses the selection", TRUE, OFN_ALLOWMULTISELECT,
         {{dir + "/a.day", outside}, {dir + "/a.day", dir + "/b.day"}}, 1, IDOK, {dir + "/a.day", dir + "/b.day"}},
        {"save", FALSE, 0, {{outside}, {dir + Utf8(u8"/报表.csv")}}, 1, IDOK, {dir + "/报表.csv"}},
    };
    for (const NameCase& c : cases) {
        questions.clear();
        std::string box_texts;
        int shown = 0;
        CFileDialog dlg(c.open, nullptr, nullptr, c.flags, nullptr, CWnd::FromHandle(owner));
        for (size_t i = 0; i < c.answers.size(); ++i) {
            // The names are copied into the step, which runs later, inside DoModal, when the loop
            // variable is gone.
            driver.Script([this, native = c.answers[i]] {
                questions.push_back(qvp::ActiveCommonDialog());
                qvp::CommonDialogAnswer a;
                a.ok = !native.empty();
                a.native_paths = native;
                EXPECT_TRUE(qvp::AnswerCommonDialog(a));
            });
            // A notice follows each refused answer and none follows the last, so the box step is
            // queued between one answer and the next.
            if (i + 1 < c.answers.size() && c.boxes)
                driver.Script([&] {
                    HWND box = qvp::ActiveModalDialog();
                    ASSERT_NE(box, nullptr);
                    ++shown;
                    box_texts += FileDialogChildTexts(box);
                    qvp::AnswerDialog(box, IDOK);
                });
        }
        EXPECT_EQ(dlg.DoModal(), c.result) << c.name;
        EXPECT_EQ(questions.size(), c.answers.size()) << c.name;
        EXPECT_EQ(shown, c.boxes) << c.name;
        // A cancelled dialog has no paths worth comparing.
        if (c.result == IDOK) {
            EXPECT_EQ(dlg.GetPathNames(), c.paths) << c.name;
        }
        if (c.boxes) {
            EXPECT_NE(box_texts.find("不能使用的字符"), std::string::npos) << c.name << ": " << box_texts;
        }
        EXPECT_EQ(driver.PendingSteps(), 0u) << c.name;
        driver.ClearScript();
    }
}

// Records when its window existed and the order of its steps.
class RecordingFileDialog : public CFileDialog {
public:
    using CFileDialog::CFileDialog;
    std::vector<std::string> trail;
    BOOL OnInitDialog() override {
        // Noted before the base class runs, so it shows that the window already exists when
        // OnInitDialog is entered.
        trail.push_back(m_hWnd && IsWindow(m_hWnd) ? "init with window" : "init without window");
        return CFileDialog::OnInitDialog();
    }
};

TEST_F(CommonDialogTest, TheFileDialogHasAWindowWhileItAsks) {
    RecordingFileDialog dlg(TRUE, nullptr, "quotes.csv", 0, "数据 (*.csv)|*.csv|全部|*.*||", CWnd::FromHandle(owner));
    // Set on the structure after construction, so it must happen before DoModal reads it.
    dlg.m_ofn.lpstrTitle = "导入数据";
    HWND seen = nullptr;
    bool visible = false, owned = false;
    std::string title;
    driver.Script([&] {
        dlg.trail.push_back("asked");
        // The handle is kept because m_hWnd is null once the dialog has closed, and the test still
        // has to ask whether that window is gone.
        seen = dlg.m_hWnd;
        visible = IsWindowVisible(seen) != 0;
        owned = GetWindow(seen, GW_OWNER) == owner;
        char text[64] = {};
        GetWindowText(seen, text, sizeof text);
        title = text;
        qvp::HeadlessDriver::SavePng(seen, "controls_file_dialog_window.png");
        qvp::CommonDialogAnswer a;
        a.paths = {existing};
        qvp::AnswerCommonDialog(a);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    // The order matters: initialisation comes before the question is put, so a derived class can
    // prepare the dialog first.
    EXPECT_EQ(dlg.trail, (std::vector<std::string>{"init with window", "asked"}));
    EXPECT_TRUE(visible);
    EXPECT_TRUE(owned);
    EXPECT_EQ(title, "导入数据");
    EXPECT_FALSE(IsWindow(seen)) << "gone once answered";
    EXPECT_EQ(dlg.m_hWnd, nullptr);

    // Closing the window cancels the question.
    driver.Script([&] { SendMessage(dlg.m_hWnd, WM_CLOSE, 0, 0); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(driver.PendingSteps(), 0u);
}

}  // namespace
