// Property sheets: two pages with Apply, OK and Cancel, a page that refuses to be left, and a
// wizard stepped with Back, Next and Finish; each answered by the headless script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/property_sheet.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/headless_driver.h"

namespace property_sheet_test {

// Runs property sheets and a wizard modally and checks what reaches their pages. Small page
// classes record the calls they get, refuse to be left or cancelled, or close the sheet
// themselves. DoModal blocks, so the script steps are queued before it and run inside the sheet's
// loop; a step that ends in a click leaves the checking to a later step or to the code after
// DoModal. Pages are given the addresses of templates declared ahead of them in the test, which
// therefore outlive the pages.
constexpr int kIntervalEdit = 1001, kRedUpCheck = 2001;

// with_edit picks the control a page class exchanges data with: the edit for IntervalPage, the
// check box for ColourPage. The wizard's pages exchange nothing and can use either form.
qvp::DialogTemplate PageTemplate(const char* caption, bool with_edit) {
    qvp::DialogTemplate t;
    t.style = WS_CHILD;
    t.caption = caption;
    t.cx = 180;
    t.cy = 80;
    if (with_edit) {
        t.items.push_back({WC_STATIC, "刷新间隔(秒):", IDC_STATIC, SS_LEFT, 0, 7, 9, 60, 10});
        t.items.push_back({WC_EDIT, "", kIntervalEdit, WS_BORDER | WS_TABSTOP | ES_NUMBER, 0, 70, 7, 50, 14});
    } else {
        t.items.push_back(
            {WC_BUTTON, "红涨绿跌", kRedUpCheck, BS_AUTOCHECKBOX | WS_TABSTOP, 0, 7, 7, 80, 12});
    }
    return t;
}

// Keeps a number that must be positive; records what reached it.
class IntervalPage : public CPropertyPage {
public:
    explicit IntervalPage(const qvp::DialogTemplate* t) : CPropertyPage(t) {}
    int interval = 3;
    int applied = 0;
    std::vector<std::string> trail;
    BOOL OnSetActive() override {
        trail.push_back("set");
        return CPropertyPage::OnSetActive();
    }
    BOOL OnKillActive() override {
        trail.push_back("kill");
        // The base call copies the edit's text into interval, so it has to come first; the other
        // way round the old number would be judged. A FALSE result keeps the page active.
        return CPropertyPage::OnKillActive() && interval > 0;
    }
    BOOL OnApply() override {
        trail.push_back("apply");
        // Relies on OnKillActive having fetched the text already: the trail shows "kill" ahead of
        // the first "apply".
        applied = interval;
        return TRUE;
    }
    void OnReset() override { trail.push_back("reset"); }

protected:
    void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, kIntervalEdit, interval); }
};

class ColourPage : public CPropertyPage {
public:
    explicit ColourPage(const qvp::DialogTemplate* t) : CPropertyPage(t) {}
    int red_up = 0;
    // -1 tells a page that was never applied from one applied with its box clear, which gives 0.
    int applied = -1;
    bool allow_cancel = true;
    BOOL OnApply() override {
        applied = red_up;
        return TRUE;
    }
    BOOL OnQueryCancel() override { return allow_cancel; }

protected:
    void DoDataExchange(CDataExchange* dx) override { DDX_Check(dx, kRedUpCheck, red_up); }
};

class PropertySheetTest : public ::testing::Test {
protected:
    void TearDown() override { driver.RunUntilIdle(); }
    // Clicks the middle of a window (a button, a tab) as a person would.
    void ClickWindow(HWND w) {
        RECT r;
        GetClientRect(w, &r);
        driver.Click(w, POINT{r.right / 2, r.bottom / 2});
    }
    void ClickTab(HWND sheet, int index) {
        HWND tab = reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETTABCONTROL, 0, 0));
        RECT r{};
        SendMessage(tab, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
        // A tab's rectangle need not start at 0, so its middle is the average of the edges, unlike
        // the client rectangle in ClickWindow.
        driver.Click(tab, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    qvp::HeadlessDriver driver;
};

TEST_F(PropertySheetTest, TwoPagesApplyThenOk) {
    qvp::DialogTemplate t1 = PageTemplate("行情", true), t2 = PageTemplate("颜色", false);
    IntervalPage interval(&t1);
    ColourPage colour(&t2);
    CPropertySheet sheet("系统设置");
    sheet.AddPage(&interval);
    sheet.AddPage(&colour);
    // Filled in by the first step and used by the later ones, so it has to live outside the
    // lambdas.
    HWND d = nullptr;
    driver.Script([&] {
        d = qvp::ActiveModalDialog();
        ASSERT_NE(d, nullptr);
        char title[32];
        GetWindowText(d, title, sizeof title);
        EXPECT_STREQ(title, "系统设置");
        HWND tab = reinterpret_cast<HWND>(SendMessage(d, PSM_GETTABCONTROL, 0, 0));
        EXPECT_EQ(SendMessage(tab, TCM_GETITEMCOUNT, 0, 0), 2);
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        EXPECT_EQ(colour.GetSafeHwnd(), nullptr) << "pages are made when first shown";
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, ID_APPLY_NOW)));
        SetDlgItemText(interval.GetSafeHwnd(), kIntervalEdit, "5");
        // The sheet learns of the change through SetModified, which enables Apply; once the change
        // is applied the button is greyed again, as the next step checks.
        interval.SetModified();
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, ID_APPLY_NOW)));
        ClickWindow(GetDlgItem(d, ID_APPLY_NOW));
    });
    driver.Script([&] {
        EXPECT_EQ(interval.applied, 5);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, ID_APPLY_NOW))) << "applied: nothing left to apply";
        EXPECT_TRUE(IsWindow(d)) << "Apply keeps the sheet open";
        // A page that does not validate cannot be left.
        SetDlgItemText(interval.GetSafeHwnd(), kIntervalEdit, "0");
        ClickTab(d, 1);
    });
    driver.Script([&] {
        // A refused change has to leave the sheet's own index and the tab control's selection both
        // on the first page.
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        EXPECT_EQ(SendMessage(sheet.GetTabControl(), TCM_GETCURSEL, 0, 0), 0);
        SetDlgItemText(interval.GetSafeHwnd(), kIntervalEdit, "7");
        ClickTab(d, 1);
    });
    driver.Script([&] {
        EXPECT_EQ(sheet.GetActiveIndex(), 1);
        EXPECT_TRUE(IsWindowVisible(colour.GetSafeHwnd()));
        EXPECT_FALSE(IsWindowVisible(interval.GetSafeHwnd()));
        ClickWindow(GetDlgItem(colour.GetSafeHwnd(), kRedUpCheck));
    });
    driver.Script([&] {
        RedrawWindow(d, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        qvp::HeadlessDriver::SavePng(d, "property_sheet.png");
        qvp::AnswerDialog(d, IDOK);
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(driver.PendingSteps(), 0u);
    EXPECT_EQ(interval.applied, 7);
    EXPECT_EQ(colour.applied, 1);
    // "set" is the first showing, and Apply adds "kill" and "apply". The refused and the accepted
    // tab click add one "kill" each. OK adds "apply" alone, because by then the other page is the
    // active one.
    EXPECT_EQ(interval.trail, (std::vector<std::string>{"set", "kill", "apply", "kill", "kill", "apply"}));
    EXPECT_FALSE(IsWindow(d));
}

TEST_F(PropertySheetTest, CancelResetsPagesUnlessAPageObjects) {
    qvp::DialogTemplate t1 = PageTemplate("行情", true), t2 = PageTemplate("颜色", false);
    IntervalPage interval(&t1);
    ColourPage colour(&t2);
    CPropertySheet sheet("系统设置", nullptr, 1);
    sheet.AddPage(&interval);
    sheet.AddPage(&colour);
    colour.allow_cancel = false;
    driver.Script([&] {
        HWND d = qvp::ActiveModalDialog();
        EXPECT_EQ(sheet.GetActiveIndex(), 1) << "the start page asked for";
        qvp::AnswerDialog(d, IDCANCEL);
    });
    driver.Script([&] {
        HWND d = qvp::ActiveModalDialog();
        ASSERT_NE(d, nullptr) << "the page kept the sheet open";
        colour.allow_cancel = true;
        // The sheet opened on the second page, and pages are made when first shown. This brings
        // the interval page up, so that it has a window and a trail whose last entry can be
        // checked after the cancel.
        EXPECT_TRUE(sheet.SetActivePage(0));
        qvp::AnswerDialog(d, IDCANCEL);
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    // 0 and -1 are the start values, so neither page was applied.
    EXPECT_EQ(interval.applied, 0);
    EXPECT_EQ(colour.applied, -1);
    EXPECT_EQ(interval.trail.back(), "reset");
}

// Page templates are written disabled, as the resource tools write them: the sheet shows the page
// enabled, and a click on its check box ticks it.
TEST_F(PropertySheetTest, APageWrittenDisabledTakesClicks) {
    qvp::DialogTemplate t = PageTemplate("颜色", false);
    t.style |= WS_DISABLED;
    ColourPage colour(&t);
    CPropertySheet sheet("系统设置");
    sheet.AddPage(&colour);
    driver.Script([&] {
        EXPECT_TRUE(IsWindowEnabled(colour.GetSafeHwnd()));
        ClickWindow(GetDlgItem(colour.GetSafeHwnd(), kRedUpCheck));
    });
    driver.Script([&] { qvp::AnswerDialog(qvp::ActiveModalDialog(), IDOK); });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(colour.applied, 1) << "the click did not reach the page's check box";
}

// A wizard step that stays once when asked to go on, then lets the user through.
class StepPage : public CPropertyPage {
public:
    StepPage(const qvp::DialogTemplate* t, DWORD buttons) : CPropertyPage(t), buttons_(buttons) {}
    int refuse_next = 0;
    int finished = 0;
    BOOL OnSetActive() override {
        // Setting the buttons here makes them follow the page being shown. The cast needs the
        // page's parent to be the sheet object itself.
        dynamic_cast<CPropertySheet*>(GetParent())->SetWizardButtons(buttons_);
        return CPropertyPage::OnSetActive();
    }
    // -1 keeps the wizard on this page, 0 lets it go on to the next one.
    LRESULT OnWizardNext() override {
        if (refuse_next > 0) {
            --refuse_next;
            return -1;
        }
        return 0;
    }
    BOOL OnWizardFinish() override {
        ++finished;
        return TRUE;
    }

private:
    DWORD buttons_;
};

TEST_F(PropertySheetTest, WizardStepsBackNextAndFinish) {
    qvp::DialogTemplate t1 = PageTemplate("第一步", false), t2 = PageTemplate("第二步", true),
                        t3 = PageTemplate("第三步", false);
    StepPage first(&t1, PSWIZB_NEXT), second(&t2, PSWIZB_BACK | PSWIZB_NEXT),
        last(&t3, PSWIZB_BACK | PSWIZB_FINISH);
    second.refuse_next = 1;
    CPropertySheet sheet("下载向导");
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    sheet.AddPage(&last);
    sheet.SetWizardMode();
    HWND d = nullptr;
    // d is captured by reference: it is still null here and gets its value in the script step.
    auto visible = [&](int id) {
        return IsWindowVisible(GetDlgItem(d, id)) && IsWindowEnabled(GetDlgItem(d, id));
    };
    struct Step {
        int press;  // PSBTN_...
        int active_after;
    };
    // The fourth press meets the second page's single refusal, so the index stays at 1; the
    // refusal is then used up and the fifth press moves on to 2.
    const Step steps[] = {
        {PSBTN_NEXT, 1}, {PSBTN_BACK, 0}, {PSBTN_NEXT, 1}, {PSBTN_NEXT, 1}, {PSBTN_NEXT, 2}};
    driver.Script([&] {
        d = qvp::ActiveModalDialog();
        EXPECT_FALSE(IsWindowVisible(sheet.GetTabControl())) << "a wizard shows no tabs";
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, ID_WIZBACK)));
        EXPECT_TRUE(visible(ID_WIZNEXT));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, ID_WIZFINISH)));
        for (const Step& s : steps) {
            // PressButton has done its work when it returns, so the index can be read straight
            // away, without a new step.
            EXPECT_TRUE(sheet.PressButton(s.press));
            EXPECT_EQ(sheet.GetActiveIndex(), s.active_after) << "after button " << s.press;
        }
        EXPECT_TRUE(visible(ID_WIZFINISH));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, ID_WIZNEXT)));
        RedrawWindow(d, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        qvp::HeadlessDriver::SavePng(d, "property_sheet_wizard.png");
        ClickWindow(GetDlgItem(d, ID_WIZFINISH));
    });
    EXPECT_EQ(sheet.DoModal(), ID_WIZFINISH);
    EXPECT_EQ(last.finished, 1);
    EXPECT_EQ(second.refuse_next, 0);
}

// A page that finds nothing to do as it first shows and closes its sheet at once.
class NothingToDoPage : public CPropertyPage {
public:
    NothingToDoPage(const qvp::DialogTemplate* t, CPropertySheet* sheet, int press)
        : CPropertyPage(t), sheet_(sheet), press_(press) {}
    int resets = 0;
    // This runs while the sheet is still being made, so the press comes before the sheet is shown
    // and before DoModal would wait in its loop. The base call goes first, so the page is set
    // active before the sheet is told to close.
    BOOL OnSetActive() override {
        CPropertyPage::OnSetActive();
        sheet_->PressButton(press_);
        return TRUE;
    }
    void OnReset() override { ++resets; }

private:
    CPropertySheet* sheet_;
    int press_;
};

class WatchedSheet : public CPropertySheet {
public:
    using CPropertySheet::CPropertySheet;
    bool shown = false;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        // A nonzero wparam means the window is about to be shown, a zero one that it is being
        // hidden, which does not count. The message goes on to the base class in both cases.
        if (message == WM_SHOWWINDOW && wparam)
            shown = true;
        return CPropertySheet::WindowProc(message, wparam, lparam);
    }
};

TEST_F(PropertySheetTest, ASheetClosedWhileItIsMadeReturnsAtOnceUnshown) {
    struct Case {
        bool wizard;
        int press;
        INT_PTR expected;
    };
    const Case cases[] = {
        {false, PSBTN_CANCEL, IDCANCEL},
        {false, PSBTN_OK, IDOK},
        {true, PSBTN_CANCEL, IDCANCEL},
    };
    for (const Case& c : cases) {
        // Template, sheet and page are made anew for each case, so that no closed sheet, shown
        // flag or reset count carries over.
        qvp::DialogTemplate t = PageTemplate("检查", false);
        WatchedSheet sheet("检查向导");
        NothingToDoPage page(&t, &sheet, c.press);
        sheet.AddPage(&page);
        if (c.wizard)
            sheet.SetWizardMode();
        // Runs only when the sheet's loop waits after all: it frees the test.
        bool stuck = false;
        driver.Script([&] {
            stuck = true;
            DestroyWindow(qvp::ActiveModalDialog());
        });
        EXPECT_EQ(sheet.DoModal(), c.expected) << "press " << c.press;
        EXPECT_FALSE(stuck) << "press " << c.press;
        // The step still waiting confirms that it never ran. ClearScript below removes it, so that
        // the next case starts with its own step alone and finds a count of 1 again.
        EXPECT_EQ(driver.PendingSteps(), 1u);
        EXPECT_FALSE(sheet.shown) << "press " << c.press;
        // Cancel resets the page exactly once, while OK must not reset it at all.
        EXPECT_EQ(page.resets, c.press == PSBTN_CANCEL ? 1 : 0) << "press " << c.press;
        EXPECT_EQ(qvp::ActiveModalDialog(), nullptr);
        driver.ClearScript();
    }
}

}  // namespace property_sheet_test
