// The themed property sheet: its caption taken over by the caption theme when it is made, and,
// when the theme cannot take it, a message box (answered by the script) and a sheet that works
// with the plain caption, modeless and modal.
#include <gtest/gtest.h>

#include <string>

#include "controls/layout/themed_property_sheet.h"
#include "controls/tests/theme_holder.h"
#include "controls/tests/widget_host.h"
#include "platform/ui/headless_driver.h"

namespace {

qvp::DialogTemplate SheetPageTemplate() {
    qvp::DialogTemplate t;
    t.style = WS_CHILD;
    t.caption = "参数";
    t.cx = 160;
    t.cy = 60;
    t.items.push_back({WC_STATIC, "周期:", IDC_STATIC, SS_LEFT, 0, 7, 9, 40, 10});
    return t;
}

class ThemedSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.CreateHost(300, 200));
        page_template = SheetPageTemplate();
    }
    void TearDown() override {
        driver.ClearScript();
        host.DestroyWindow();
        driver.RunUntilIdle();
    }
    // Records the text of the message box the script finds waiting, and answers it.
    void AnswerBox() {
        driver.Script([this] {
            HWND box = qvp::ActiveModalDialog();
            ASSERT_NE(box, nullptr);
            box_texts += qvctest::ChildTexts(box);
            qvp::AnswerDialog(box, IDOK);
        });
    }

    qvctest::CRecordingHost host;
    qvp::HeadlessDriver driver;
    qvp::DialogTemplate page_template;
    std::string box_texts;
};

TEST_F(ThemedSheetTest, TheSheetGetsTheThemedCaption) {
    CPropertyPage page(&page_template);
    CSPropertySheet sheet("指标参数", &host);
    sheet.AddPage(&page);
    AnswerBox();  // must not be needed
    ASSERT_TRUE(sheet.Create(&host));
    driver.RunUntilIdle();
    EXPECT_EQ(driver.PendingSteps(), 1u) << "no message box";
    EXPECT_EQ(sheet.Title().IsSubClassed(), 1);
    EXPECT_NE(GetProp(sheet.m_hWnd, "_MXCustomNCPointer"), nullptr);
    EXPECT_EQ(sheet.GetPageCount(), 1);
    sheet.DestroyWindow();
}

TEST_F(ThemedSheetTest, ACaptionThatCannotBeThemedIsReportedAndTheSheetStillWorks) {
    qvctest::ForeignThemedWindow foreign;
    ASSERT_EQ(foreign.themed(), 1);
    CPropertyPage page(&page_template);
    CSPropertySheet sheet("指标参数", &host);
    sheet.AddPage(&page);
    AnswerBox();
    ASSERT_TRUE(sheet.Create(&host));
    driver.RunUntilIdle();
    EXPECT_EQ(driver.PendingSteps(), 0u);
    EXPECT_NE(box_texts.find("Create custom caption failed."), std::string::npos) << box_texts;
    EXPECT_EQ(sheet.Title().IsSubClassed(), 0);
    EXPECT_EQ(GetProp(sheet.m_hWnd, "_MXCustomNCPointer"), nullptr);
    EXPECT_TRUE(IsWindow(sheet.m_hWnd));
    EXPECT_TRUE(IsWindow(page.m_hWnd)) << "the page is shown";
    sheet.DestroyWindow();

    // Modal: the box first, then the sheet answers its Cancel button.
    box_texts.clear();
    CPropertyPage modal_page(&page_template);
    CSPropertySheet modal("指标参数", &host);
    modal.AddPage(&modal_page);
    AnswerBox();
    driver.Script([&] { modal.PressButton(PSBTN_CANCEL); });
    EXPECT_EQ(modal.DoModal(), IDCANCEL);
    EXPECT_NE(box_texts.find("Create custom caption failed."), std::string::npos) << box_texts;
}

}  // namespace
