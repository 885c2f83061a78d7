// The text input dialog through its export: what OK and Cancel give back, the caption and prompt
// it shows, and a caption the theme cannot take.
#include <gtest/gtest.h>

#include <string>

#include "controls/tests/theme_holder.h"
#include "forms/forms_functions.h"
#include "forms/internal/input_string_dlg.h"
#include "forms/tests/forms_fixture.h"
#include "platform/controls/dialog.h"
#include "platform/ui/headless_driver.h"

namespace {

// A test queues its step with Answer before it calls the export, because ShowInputStringDlg is
// modal and returns once a button is pressed. The step runs inside that call, so shown_ and
// focus_on_edit_ are to be read after it.
class InputStringDialog : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host_.CreateHost(640, 480)); }
    // The script is cleared first, so that a step left over from a failed test cannot run while
    // the last messages are drained.
    void TearDown() override {
        driver_.ClearScript();
        host_.DestroyWindow();
        driver_.RunUntilIdle();
    }
    // The next step: what the dialog shows is noted, the edit box gets `text` and `button` is pressed.
    void Answer(const std::string& text, int button, const std::string& picture = "") {
        // Captured by value because the step runs after Answer has returned and its parameters are
        // gone; the results go into the fixture through `this`.
        driver_.Script([=, this] {
            HWND dialog = qvp::ActiveModalDialog();
            ASSERT_NE(dialog, nullptr);
            char caption[128] = {}, prompt[128] = {}, edit[128] = {};
            ::GetWindowText(dialog, caption, sizeof caption);
            ::GetDlgItemText(dialog, 1028, prompt, sizeof prompt);
            ::GetDlgItemText(dialog, 1029, edit, sizeof edit);
            // Noted before the edit box is overwritten, so shown_[2] is the initial text and not
            // the typed one.
            shown_ = {caption, prompt, edit};
            focus_on_edit_ = ::GetFocus() == ::GetDlgItem(dialog, 1029);
            ::SetDlgItemText(dialog, 1029, text.c_str());
            if (!picture.empty())
                qvp::HeadlessDriver::SavePng(dialog, picture);
            qvp::AnswerDialog(dialog, button);
        });
    }

    qvctest::CRecordingHost host_;
    qvp::HeadlessDriver driver_;
    std::vector<std::string> shown_;
    bool focus_on_edit_ = false;
};

TEST_F(InputStringDialog, OkGivesTheTextAsTyped) {
    // The empty text must replace "old" as well, and the blanks at both ends must come back
    // untrimmed.
    for (const char* typed : {"我的板块", "", "  两边有空格  "}) {
        std::string result = "old";
        Answer(typed, IDOK, *typed == '\0' ? "" : "input_string.png");
        EXPECT_EQ(ShowInputStringDlg(host_.m_hWnd, "新建板块", "请输入板块名称:", "自选", result), 1);
        EXPECT_EQ(result, typed);
        EXPECT_EQ(shown_, (std::vector<std::string>{"新建板块", "请输入板块名称:", "自选"}));
        EXPECT_TRUE(focus_on_edit_);
    }
}

TEST_F(InputStringDialog, CancelLeavesTheCallersStringAlone) {
    std::string result = "原来的名字";
    Answer("改过的名字", IDCANCEL);
    EXPECT_EQ(ShowInputStringDlg(host_.m_hWnd, "改名", "名称:", "初始", result), 0);
    EXPECT_EQ(result, "原来的名字");

    // The same string as initial text and result.
    std::string both = "同一个";
    Answer("改过的名字", IDCANCEL);
    EXPECT_EQ(ShowInputStringDlg(host_.m_hWnd, "改名", "名称:", both, both), 0);
    EXPECT_EQ(both, "同一个");
    // Now OK with one string in both roles: the result is replaced, while the dialog still showed
    // the old value.
    Answer("改过的名字", IDOK);
    EXPECT_EQ(ShowInputStringDlg(host_.m_hWnd, "改名", "名称:", both, both), 1);
    EXPECT_EQ(both, "改过的名字");
    EXPECT_EQ(shown_[2], "同一个");
}

TEST_F(InputStringDialog, AnEmptyTitleGivesAnEmptyCaption) {
    std::string result;
    Answer("x", IDOK);
    EXPECT_EQ(ShowInputStringDlg(nullptr, "", "", "", result), 1);
    // If the step never ran, shown_ is empty and the index below would be out of range.
    ASSERT_EQ(shown_.size(), 3u);
    EXPECT_EQ(shown_[0], "");
}

TEST_F(InputStringDialog, ACaptionTheThemeRefusesIsReportedAndOkStillGivesTheText) {
    qvctest::ForeignThemedWindow foreign;
    ASSERT_EQ(foreign.themed(), 1);
    std::string box;
    // Two steps are queued in the order the windows appear: the message box about the caption,
    // then the dialog itself.
    formstest::AnswerMessageBox(driver_, box);
    Answer("typed anyway", IDOK);
    std::string result;
    EXPECT_EQ(ShowInputStringDlg(host_.m_hWnd, "新建板块", "请输入板块名称:", "自选", result), 1);
    EXPECT_NE(box.find("Create custom caption failed."), std::string::npos) << box;
    EXPECT_EQ(shown_, (std::vector<std::string>{"Dialog", "", ""})) << "the template's texts stay";
    EXPECT_EQ(result, "typed anyway");
}

}  // namespace
