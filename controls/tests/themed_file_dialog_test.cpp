// The themed file dialog answered by the script: its window carries the themed caption while
// it asks (file_dialog.png); when the theme cannot take it a message box says so and the dialog
// still answers.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "controls/layout/themed_file_dialog.h"
#include "controls/layout/themed_property_sheet.h"
#include "controls/tests/theme_holder.h"
#include "controls/tests/widget_host.h"
#include "platform/controls/dialog.h"
#include "platform/ui/headless_driver.h"
#include "tests/support/install_tree.h"

namespace {

// Runs the dialog's modal loop on the test thread while scripted steps answer from inside it. A
// test queues its steps first and then calls DoModal, which returns once a step has answered the
// file question. The window is gone by then, so AnswerFile copies what it sees into the fixture's
// members and the test checks those afterwards. Where a message box is expected too, its step has
// to be queued before the file answer, because steps are used in order.
class ThemedFileDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.CreateHost(600, 400, 40, 40));
        chosen = folder.path("sh600000.day");
        // The temporary stream closes at the end of the statement, so the file exists on disk
        // before a dialog that demands an existing file is answered with it.
        std::ofstream(chosen) << "600000\n";
    }
    void TearDown() override {
        driver.ClearScript();
        host.DestroyWindow();
        driver.RunUntilIdle();
    }
    // Answers the file question with `chosen`, noting what the dialog's window looked like.
    void AnswerFile(CSFileDialog& dlg, const char* png = nullptr) {
        // The step runs later, inside DoModal, and holds `dlg` by reference, so the dialog must
        // outlive that call.
        driver.Script([this, &dlg, png] {
            window = dlg.m_hWnd;
            themed = GetProp(dlg.m_hWnd, "_MXCustomNCPointer") != nullptr;
            question = qvp::ActiveCommonDialog();
            if (png)
                qvp::HeadlessDriver::SavePng(dlg.m_hWnd, png);
            // The frame is the dialog's own and stays under the theme: its outer ring is dark at
            // the right.
            RECT r;
            // A window DC starts at the outer corner of the frame, not at the screen's origin, so
            // the screen rectangle is turned into a width and a height. For a width of 400 the
            // last column is 399, sampled halfway down.
            GetWindowRect(dlg.m_hWnd, &r);
            HDC wdc = GetWindowDC(dlg.m_hWnd);
            right_edge = GetPixel(wdc, r.right - r.left - 1, (r.bottom - r.top) / 2);
            ReleaseDC(dlg.m_hWnd, wdc);
            qvp::CommonDialogAnswer a;
            a.paths = {chosen};
            EXPECT_TRUE(qvp::AnswerCommonDialog(a));
        });
    }

    qvtest::TempFolder folder;
    std::string chosen;
    qvctest::CRecordingHost host;
    qvp::HeadlessDriver driver;
    HWND window = nullptr;
    bool themed = false;
    // Starts as a value no real pixel has, so a step that never ran cannot pass the colour check.
    COLORREF right_edge = CLR_INVALID;
    qvp::CommonDialogQuestion question;
};

TEST_F(ThemedFileDialogTest, TheDialogAsksUnderTheThemedCaption) {
    CSFileDialog dlg(TRUE, "day", nullptr, OFN_FILEMUSTEXIST, "日线数据 (*.day)|*.day|全部文件 (*.*)|*.*||", &host);
    dlg.m_ofn.lpstrTitle = "导入日线";
    AnswerFile(dlg, "file_dialog.png");
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetPathName(), chosen);
    EXPECT_EQ(question.kind, qvp::CommonDialogKind::Open);
    EXPECT_EQ(question.title, "导入日线");
    EXPECT_NE(window, nullptr);
    EXPECT_TRUE(themed) << "the caption theme held the dialog's window";
    EXPECT_EQ(right_edge, GetSysColor(COLOR_3DDKSHADOW)) << "the border ring";
    EXPECT_EQ(driver.PendingSteps(), 0u) << "no message box";
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(ThemedFileDialogTest, ACaptionThatCannotBeThemedIsReportedAndTheDialogStillAnswers) {
    // Its constructor returns only after the other thread has tried to take the theme, and it
    // holds it until the end of the test, so the dialog below meets a theme already in use.
    qvctest::ForeignThemedWindow foreign;
    ASSERT_EQ(foreign.themed(), 1);

    CSFileDialog dlg(FALSE, "csv", "报表", 0, "数据|*.csv||", &host);
    std::string box;
    driver.Script([&] {
        HWND w = qvp::ActiveModalDialog();
        // A failed ASSERT leaves only this lambda, not the test.
        ASSERT_NE(w, nullptr);
        box = qvctest::ChildTexts(w);
        qvp::AnswerDialog(w, IDOK);
    });
    AnswerFile(dlg);
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_NE(box.find("Create custom caption failed."), std::string::npos) << box;
    EXPECT_FALSE(themed);
    EXPECT_EQ(dlg.Title().IsSubClassed(), 0);
    EXPECT_EQ(dlg.GetPathName(), chosen);
    EXPECT_EQ(question.kind, qvp::CommonDialogKind::Save);
}

TEST_F(ThemedFileDialogTest, CarriesItsClassInformation) {
    // The dialog is never shown; the class chain can be checked on the bare object.
    CSFileDialog dlg(TRUE);
    EXPECT_TRUE(dlg.IsKindOf(RUNTIME_CLASS(CSFileDialog)));
    EXPECT_TRUE(dlg.IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_STREQ(dlg.GetRuntimeClass()->m_lpszClassName, "CSFileDialog");
}

}  // namespace
