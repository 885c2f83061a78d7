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

class CommonDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner = qvtest::MakeControlHost("CommonDialogOwner", DialogOwnerProc, 200, 100);
        dir = ::testing::TempDir() + "common_dialogs";
        std::string mk = "mkdir -p '" + dir + "'";
        ASSERT_EQ(std::system(mk.c_str()), 0);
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
    EXPECT_EQ(std::string(file + ofn.nFileOffset), "quotes.csv");
    EXPECT_EQ(std::string(file + ofn.nFileExtension), "csv");
    EXPECT_EQ(ofn.nFilterIndex, 2u);

    // Cancelled: false without an error; a buffer too small: false with one.
    Answer({}, 0, false);
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    char tiny[8] = "";
    ofn.lpstrFile = tiny;
    ofn.nMaxFile = sizeof tiny;
    Answer({existing});
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
}

TEST_F(CommonDialogTest, SeveralFilesComeBackAsAFolderAndTheirNames) {
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT, "K线 (*.day)|*.day|全部|*.*||", CWnd::FromHandle(owner));
    Answer({dir + "/sh600000.day", dir + "/sz000001.day"});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(questions[0].multiple);
    EXPECT_EQ(dlg.GetPathNames(), (std::vector<std::string>{dir + "/sh600000.day", dir + "/sz000001.day"}));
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
    questions.clear();
    Answer({dir + "/missing.csv"});
    AnswerMessageBox(IDOK);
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
    EXPECT_EQ(font.m_lf.lfHeight, -16);
    EXPECT_EQ(font.GetColor(), RGB(0, 0, 255));

    driver.Script([&] {
        qvp::CommonDialogAnswer cancel;
        cancel.ok = false;
        EXPECT_TRUE(qvp::AnswerCommonDialog(cancel));
    });
    EXPECT_EQ(colour.DoModal(), IDCANCEL);
    EXPECT_FALSE(qvp::AnswerCommonDialog(qvp::CommonDialogAnswer{})) << "nothing waits now";
}

}  // namespace
