// Dialogs from templates driven by keys and clicks, data exchange both ways, message-box answers
// from the driver's script, modal loops whose owner goes away or that are ended from anywhere
// (also before they start), and resources found in a second registered library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/controls/dialog.h"
#include "platform/controls/tests/control_host.h"
#include "platform/controls/text_cut.h"
#include "platform/afx/resource_scope.h"
#include "platform/ui/headless_driver.h"
#include "platform/sys/tick.h"

namespace {

constexpr int kName = 100, kCount = 101, kAgree = 102, kRadioA = 103, kRadioB = 104, kRadioC = 105,
              kTri = 106, kLabel = 107, kNotes = 108, kSecret = 109, kGroup = 110;

using qvtest::Utf8;

qvp::DialogTemplate EveryControl() {
    qvp::DialogTemplate t;
    t.caption = "条件设置";
    t.style |= DS_CENTER;
    t.cx = 220;
    t.cy = 150;
    t.items = {
        {WC_STATIC, "名称(&N):", kLabel, SS_LEFT, 0, 7, 9, 40, 10},
        {WC_EDIT, "", kName, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 50, 7, 100, 13},
        {WC_STATIC, "数量:", IDC_STATIC, SS_LEFT, 0, 7, 27, 40, 10},
        {WC_EDIT, "", kCount, WS_TABSTOP | WS_BORDER | ES_NUMBER, 0, 50, 25, 40, 13},
        {WC_BUTTON, "同意(&A)", kAgree, WS_TABSTOP | BS_AUTOCHECKBOX, 0, 100, 25, 60, 12},
        {WC_BUTTON, "周期", kGroup, BS_GROUPBOX, 0, 7, 43, 120, 40},
        {WC_BUTTON, "日线", kRadioA, WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0, 14, 55, 35, 12},
        {WC_BUTTON, "周线", kRadioB, BS_AUTORADIOBUTTON, 0, 50, 55, 35, 12},
        {WC_BUTTON, "月线", kRadioC, BS_AUTORADIOBUTTON, 0, 86, 55, 35, 12},
        {WC_BUTTON, "复权", kTri, WS_TABSTOP | WS_GROUP | BS_AUTO3STATE, 0, 14, 68, 60, 12},
        {WC_EDIT, "", kNotes, WS_TABSTOP | WS_BORDER | ES_MULTILINE | ES_WANTRETURN, 0, 7, 88, 120, 30},
        {WC_EDIT, "", kSecret, WS_TABSTOP | WS_BORDER | ES_PASSWORD, 0, 135, 88, 78, 13},
        {WC_STATIC, "", IDC_STATIC, SS_ETCHEDHORZ, 0, 7, 124, 206, 1},
        {WC_BUTTON, "确定", IDOK, WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 110, 130, 50, 14},
        {WC_BUTTON, "取消", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 0, 163, 130, 50, 14},
    };
    return t;
}

class CSettingsDialog : public CDialog {
public:
    explicit CSettingsDialog(const qvp::DialogTemplate* t, CWnd* parent = nullptr) : CDialog(t, parent) {}
    std::string name = "上证";
    int count = 5;
    int agree = 0;
    int period = 1;
    int adjust = 2;
    char secret[8] = "abc";
    std::vector<std::string> trail;

protected:
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Text(dx, kName, name);
        DDV_MaxChars(dx, name, 12);
        DDX_Text(dx, kCount, count);
        DDV_MinMaxInt(dx, count, 1, 99);
        DDX_Check(dx, kAgree, agree);
        DDX_Radio(dx, kRadioA, period);
        DDX_Check(dx, kTri, adjust);
        DDX_Text(dx, kSecret, secret, sizeof secret);
    }
    BOOL OnInitDialog() override {
        trail.push_back("init");
        return CDialog::OnInitDialog();
    }
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitCommonControls();
        owner = CreateWindowEx(0, WC_STATIC, "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 600, 400, nullptr,
                               nullptr, nullptr, nullptr);
        driver.RunUntilIdle();
    }
    void TearDown() override {
        driver.ClearScript();
        if (IsWindow(owner))
            DestroyWindow(owner);
        driver.RunUntilIdle();
    }
    // Clicks a control near its left edge (on the mark of a check or radio button).
    void Click(HWND dialog, int id) {
        RECT r;
        GetClientRect(GetDlgItem(dialog, id), &r);
        driver.Click(GetDlgItem(dialog, id), POINT{6, r.bottom / 2});
    }
    HWND owner = nullptr;
    qvp::HeadlessDriver driver;
};

// A framework dialog owned by a pop-up of the application's window (hidden, as an alert window
// waits) holds off that window too while it runs, and gives it back as it was.
TEST_F(DialogTest, ModalDialogOwnedByAPopupHoldsOffTheWindowAtTheTopOfItsOwners) {
    HWND popup = CreateWindowEx(0, WC_STATIC, "popup", WS_POPUP | WS_CAPTION, 80, 80, 200, 120, owner, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(popup, nullptr);
    qvp::DialogTemplate t = EveryControl();
    struct Case {
        const char* what;
        bool ownerEnabledBefore;
    };
    const Case cases[] = {{"an enabled window", true}, {"a window disabled already", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnableWindow(owner, c.ownerEnabledBefore);
        CWnd parent;
        parent.Attach(popup);
        CSettingsDialog dialog(&t, &parent);
        bool popupHeld = false, topHeld = false;
        driver.Script([&] {
            popupHeld = !IsWindowEnabled(popup);
            topHeld = !IsWindowEnabled(owner);
            qvp::AnswerDialog(qvp::ActiveModalDialog(), IDCANCEL);
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        parent.Detach();
        EXPECT_TRUE(popupHeld);
        EXPECT_TRUE(topHeld);
        EXPECT_TRUE(IsWindowEnabled(popup));
        EXPECT_EQ(IsWindowEnabled(owner) != FALSE, c.ownerEnabledBefore);
    }
    EnableWindow(owner, TRUE);
    DestroyWindow(popup);
}

TEST_F(DialogTest, ModalDialogLoadsMembersTakesKeysAndClicksAndSavesOnOk) {
    qvp::DialogTemplate t = EveryControl();
    CWnd parent;
    parent.Attach(owner);
    CSettingsDialog dialog(&t, &parent);
    bool owner_disabled = false;
    HWND d = nullptr;
    // Each step runs when the dialog's loop waits; the loop itself dispatches what a step injects.
    driver.Script([&] {
        d = qvp::ActiveModalDialog();
        ASSERT_NE(d, nullptr);
        owner_disabled = !IsWindowEnabled(owner);
        char text[32];
        GetDlgItemText(d, kName, text, sizeof text);
        EXPECT_STREQ(text, "上证");
        EXPECT_EQ(IsDlgButtonChecked(d, kRadioB), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(d, kTri), BST_INDETERMINATE);
        // The first tab stop has the focus with its text selected: typing replaces it.
        EXPECT_EQ(GetFocus(), GetDlgItem(d, kName));
        driver.Commit(Utf8(u8"深证成指"));
    });
    driver.Script([&] { driver.Key(VK_TAB); });
    driver.Script([&] {
        EXPECT_EQ(GetFocus(), GetDlgItem(d, kCount));
        driver.Commit(Utf8(u8"4x2"));  // the number edit drops the letter
    });
    driver.Script([&] { Click(d, kAgree); });
    driver.Script([&] { Click(d, kRadioC); });
    driver.Script([&] {
        EXPECT_EQ(IsDlgButtonChecked(d, kRadioB), BST_UNCHECKED);
        Click(d, kTri);  // indeterminate -> unchecked
    });
    driver.Script([&] { driver.Key(VK_UP); });  // arrows move inside the radio group only from a radio
    driver.Script([&] {
        qvp::HeadlessDriver::SavePng(d, "controls_dialog.png");
        driver.Key(VK_RETURN);  // the default button
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(driver.PendingSteps(), 0u);
    EXPECT_TRUE(owner_disabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(dialog.trail, std::vector<std::string>{"init"});
    EXPECT_EQ(dialog.name, "深证成指");
    EXPECT_EQ(dialog.count, 42);
    EXPECT_EQ(dialog.agree, 1);
    EXPECT_EQ(dialog.period, 2);
    EXPECT_EQ(dialog.adjust, 0);
    parent.Detach();
}

TEST_F(DialogTest, ValidationFailureKeepsTheDialogOpenAndFocusesTheField) {
    qvp::DialogTemplate t = EveryControl();
    CSettingsDialog dialog(&t);
    HWND focus_after_fail = nullptr, count_edit = nullptr;
    driver.Script([&] {
        HWND d = qvp::ActiveModalDialog();
        count_edit = GetDlgItem(d, kCount);
        SetDlgItemText(d, kCount, "500");
        qvp::AnswerDialog(d, IDOK);
    });
    // The range complaint is a message box of its own, answered here.
    driver.Script([&] {
        HWND box = qvp::ActiveModalDialog();
        char text[64];
        GetWindowText(GetDlgItem(box, 0xFFFF), text, sizeof text);
        EXPECT_STREQ(text, "请输入 1 到 99 之间的整数。");
        qvp::AnswerDialog(box, IDOK);
    });
    driver.Script([&] {
        HWND d = qvp::ActiveModalDialog();
        focus_after_fail = GetFocus();
        qvp::AnswerDialog(d, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(focus_after_fail, count_edit);
}

TEST_F(DialogTest, MessageBoxAnswersFollowTheScriptAndItsType) {
    struct Case {
        UINT type;
        int answer;  // what the script presses; 0 presses escape
        int expected;
        int default_id;
    };
    const Case cases[] = {
        {MB_OK, IDOK, IDOK, IDOK},
        {MB_OK, 0, IDOK, IDOK},
        {MB_OKCANCEL, 0, IDCANCEL, IDOK},
        {MB_YESNO | MB_ICONQUESTION, IDNO, IDNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, 0, IDNO, IDNO},  // no cancel button: escape does nothing
        {MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON3, IDYES, IDYES, IDCANCEL},
        {MB_RETRYCANCEL | MB_ICONERROR, IDRETRY, IDRETRY, IDRETRY},
        {MB_ABORTRETRYIGNORE, IDIGNORE, IDIGNORE, IDABORT},
    };
    int n = 0;
    for (const Case& c : cases) {
        int focused_id = 0;
        driver.Script([&, n] {
            HWND box = qvp::ActiveModalDialog();
            focused_id = GetDlgCtrlID(GetFocus());
            if (n == 3)
                qvp::HeadlessDriver::SavePng(box, "controls_message_box.png");
            if (c.answer)
                qvp::AnswerDialog(box, c.answer);
            else
                driver.Key(VK_ESCAPE);
        });
        // Where escape is ignored, the default button answers.
        driver.Script([&] { driver.Key(VK_RETURN); });
        EXPECT_EQ(MessageBox(owner, "数据已经更改，是否保存？", "提示", c.type), c.expected) << "case " << n;
        EXPECT_EQ(focused_id, c.default_id) << "case " << n;
        driver.ClearScript();
        ++n;
    }
}

TEST_F(DialogTest, ModalLoopEndsCleanlyWhenTheOwnerIsDestroyed) {
    qvp::DialogTemplate t = EveryControl();
    auto* dialog = new CSettingsDialog(&t);
    CWnd parent;
    parent.Attach(owner);
    dialog->m_nIDHelp = 0;
    driver.Script([&] { DestroyWindow(owner); });
    INT_PTR result = CDialog(&t, &parent).DoModal();
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(IsWindow(owner));
    parent.Detach();
    delete dialog;
}

// Where a dialog calls EndDialog: while it is being made, or from what its loop dispatches.
enum class EndFrom { Init, Button, Posted, Sent, Timer, UnderMessageBox };

constexpr int kFinish = 120;
constexpr UINT kEndNow = WM_APP + 1, kSendEnd = WM_APP + 2, kAskFirst = WM_APP + 3;

// One dialog's side of an ending: it calls EndDialog with each of `codes` in turn at `from`.
struct Ending {
    EndFrom from;
    std::vector<INT_PTR> codes;
    std::function<void(INT_PTR)> end;  // the framework's EndDialog; empty: the plain call
    HWND dialog = nullptr;
    bool shown = false;

    void EndAll(HWND d) {
        for (INT_PTR code : codes)
            end ? end(code) : (void)EndDialog(d, code);
    }
    // True when the message was the ending's own.
    bool Handle(HWND d, UINT message, WPARAM wparam) {
        switch (message) {
            case WM_INITDIALOG:
                dialog = d;
                if (from == EndFrom::Timer)
                    SetTimer(d, 1, 500, nullptr);
                if (from == EndFrom::Init)
                    EndAll(d);
                return false;
            case WM_SHOWWINDOW:
                shown = shown || wparam;
                return false;
            case WM_COMMAND:
                if (LOWORD(wparam) != kFinish)
                    return false;
                EndAll(d);
                return true;
            case WM_TIMER:
                KillTimer(d, 1);
                EndAll(d);
                return true;
            case kEndNow:
                EndAll(d);
                return true;
            case kSendEnd:
                SendMessage(d, kEndNow, 0, 0);
                return true;
            case kAskFirst:
                MessageBox(d, "继续吗？", "提示", MB_OK);
                return true;
            default:
                return false;
        }
    }
};

Ending* g_ending = nullptr;

INT_PTR EndingDialogProc(HWND d, UINT message, WPARAM wparam, LPARAM) {
    bool took = g_ending->Handle(d, message, wparam);
    return message == WM_INITDIALOG ? TRUE : took;
}

class CEndingDialog : public CDialog {
public:
    CEndingDialog(const qvp::DialogTemplate* t, Ending* ending, CWnd* parent) : CDialog(t, parent), ending_(ending) {
        ending_->end = [this](INT_PTR code) { EndDialog(static_cast<int>(code)); };
    }

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        ending_->Handle(m_hWnd, WM_INITDIALOG, 0);
        return TRUE;
    }
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message != WM_INITDIALOG && ending_->Handle(m_hWnd, message, wparam))
            return 0;
        return CDialog::WindowProc(message, wparam, lparam);
    }

private:
    Ending* ending_;
};

TEST_F(DialogTest, EndDialogEndsTheModalRunWhereverItIsCalledAndTheFirstResultHolds) {
    struct Case {
        EndFrom from;
        std::vector<INT_PTR> codes;
        bool visible_template = false;
    };
    const Case cases[] = {
        {EndFrom::Init, {IDOK}},
        {EndFrom::Init, {7, 8}},
        {EndFrom::Init, {IDCANCEL}, true},  // a template shown by its style stays hidden too
        {EndFrom::Button, {IDOK}},
        {EndFrom::Button, {5, 6}},
        {EndFrom::Posted, {9}},
        {EndFrom::Sent, {10, 3}},
        {EndFrom::Timer, {11, 12}},
        {EndFrom::UnderMessageBox, {13, 14}},
    };
    qvp::TestClock clock(1000);
    qvp::DialogTemplate t;
    t.caption = "结束";
    t.cx = 120;
    t.cy = 60;
    t.items = {{WC_BUTTON, "完成", kFinish, WS_TABSTOP | BS_PUSHBUTTON, 0, 10, 30, 50, 14},
               {WC_BUTTON, "取消", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 0, 64, 30, 50, 14}};
    CWnd parent;
    parent.Attach(owner);
    int n = 0;
    for (const Case& c : cases) {
        t.style = qvp::DialogTemplate{}.style | (c.visible_template ? WS_VISIBLE : 0);
        for (bool framework : {true, false}) {
            const std::string where = "case " + std::to_string(n) + (framework ? " CDialog" : " DialogBox");
            Ending ending{c.from, c.codes, {}};
            g_ending = &ending;
            bool box_over_dialog = false;
            switch (c.from) {
                case EndFrom::Init:
                    break;
                case EndFrom::Button:
                    driver.Script([&] { Click(ending.dialog, kFinish); });
                    break;
                case EndFrom::Posted:
                    driver.Script([&] { PostMessage(ending.dialog, kEndNow, 0, 0); });
                    break;
                case EndFrom::Sent:
                    driver.Script([&] { PostMessage(ending.dialog, kSendEnd, 0, 0); });
                    break;
                case EndFrom::Timer:
                    driver.Script([&] { clock.advance(500); });
                    break;
                case EndFrom::UnderMessageBox:
                    driver.Script([&] { PostMessage(ending.dialog, kAskFirst, 0, 0); });
                    // The box's loop dispatches the message that ends the dialog under it; the
                    // dialog's loop ends once the box is answered.
                    driver.Script([&] { PostMessage(ending.dialog, kEndNow, 0, 0); });
                    driver.Script([&] {
                        HWND box = qvp::ActiveModalDialog();
                        box_over_dialog = box && box != ending.dialog && IsWindow(ending.dialog);
                        qvp::AnswerDialog(box, IDOK);
                    });
                    break;
            }
            // Runs only when the loop outlives the ending: then it frees the test.
            bool stuck = false;
            driver.Script([&] {
                stuck = true;
                DestroyWindow(ending.dialog);
            });
            INT_PTR result = framework ? CEndingDialog(&t, &ending, &parent).DoModal()
                                       : DialogBoxIndirectParam(nullptr, &t, owner, EndingDialogProc, 0);
            EXPECT_EQ(result, c.codes.front()) << where;
            EXPECT_FALSE(stuck) << where;
            EXPECT_EQ(driver.PendingSteps(), 1u) << where;
            EXPECT_EQ(ending.shown, c.from != EndFrom::Init) << where;
            EXPECT_FALSE(IsWindow(ending.dialog)) << where;
            EXPECT_TRUE(IsWindowEnabled(owner)) << where;
            EXPECT_EQ(qvp::ActiveModalDialog(), nullptr) << where;
            EXPECT_EQ(box_over_dialog, c.from == EndFrom::UnderMessageBox) << where;
            driver.ClearScript();
            g_ending = nullptr;
        }
        ++n;
    }
    parent.Detach();
}

INT_PTR PlainDialogProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

// The window at the centre of `box`, or one of its controls, is the box: nothing covers it.
bool Uncovered(HWND box) {
    RECT r;
    GetWindowRect(box, &r);
    const HWND at = WindowFromPoint(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    return at == box || IsChild(box, at);
}

// A question the user has to answer stays above every modeless window of its thread until it is
// answered and keeps the activation and the keys, whichever way a modeless window comes forward
// (as an alert window does on every alert), also when a dialog asked it and waits under it: the
// innermost modal holds them, not the dialog; a menu or tip still shows over it, and after the
// answer the modeless window comes forward as before.
TEST_F(DialogTest, AQuestionStaysAboveModelessWindowsAndKeepsTheActivationUntilAnswered) {
    RECT ow;
    GetWindowRect(owner, &ow);
    const POINT centre{(ow.left + ow.right) / 2, (ow.top + ow.bottom) / 2};
    // Over the place of the box, centred over the owner as the box is.
    HWND modeless =
        CreateWindowEx(0, WC_STATIC, "条件预警[运行中]", WS_POPUP | WS_CAPTION | WS_SYSMENU, centre.x - 250,
                       centre.y - 150, 500, 300, owner, nullptr, nullptr, nullptr);
    ASSERT_TRUE(modeless);
    const POINT beside{centre.x - 240, centre.y - 120};  // the modeless window's, left of the box
    struct Case {
        const char* what;
        std::function<void()> forward;
    };
    const Case cases[] = {
        {"shown", [&] { ShowWindow(modeless, SW_SHOW); }},
        {"shown with its owner maximised and brought to the foreground",
         [&] {
             ShowWindow(owner, SW_SHOWMAXIMIZED);
             SetForegroundWindow(owner);
             ShowWindow(modeless, SW_SHOW);
         }},
        {"shown, then activated",
         [&] {
             ShowWindow(modeless, SW_SHOWNA);
             SetActiveWindow(modeless);
         }},
        {"shown, then brought to the top",
         [&] {
             ShowWindow(modeless, SW_SHOWNA);
             BringWindowToTop(modeless);
         }},
        {"shown, then clicked",
         [&] {
             ShowWindow(modeless, SW_SHOWNA);
             POINT p = beside;
             ScreenToClient(modeless, &p);
             driver.Click(modeless, p);
             driver.RunUntilIdle();
         }},
    };
    // The dialog that asks the question in the second round, centred over the owner as well.
    qvp::DialogTemplate asking;
    asking.caption = "条件选股";
    asking.style |= DS_CENTER;
    asking.cx = 200;
    asking.cy = 120;
    asking.items = {{WC_EDIT, "", kName, WS_TABSTOP | WS_BORDER, 0, 7, 7, 100, 13},
                    {WC_BUTTON, "确定", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 90, 100, 50, 14},
                    {WC_BUTTON, "取消", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 0, 144, 100, 50, 14}};
    for (bool from_dialog : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (from_dialog ? ", over the dialog that asked it" : ""));
            ShowWindow(modeless, SW_HIDE);
            ShowWindow(owner, SW_RESTORE);
            bool active = false, above = false, forward = false, beside_is_modeless = false, keys = false;
            bool dialog_waits = false;
            HWND box = nullptr;
            int answer = 0;
            // In the second round the dialog's loop runs this step, and the box's loop the next.
            if (from_dialog)
                driver.Script([&] {
                    HWND asker = qvp::ActiveModalDialog();
                    answer = MessageBox(asker, "公式列表中已经存在该公式！", "提示", MB_OKCANCEL | MB_ICONQUESTION);
                    dialog_waits = qvp::ActiveModalDialog() == asker;
                    EndDialog(asker, IDOK);
                });
            driver.Script([&] {
                box = qvp::ActiveModalDialog();
                c.forward();
                driver.RunUntilIdle();
                forward = IsWindowVisible(modeless) != FALSE;
                active = GetActiveWindow() == box;
                above = Uncovered(box);
                beside_is_modeless = WindowFromPoint(beside) == modeless;
                keys = GetFocus() && (GetFocus() == box || IsChild(box, GetFocus()));
                driver.Key(VK_ESCAPE);  // the box's key: it answers 取消
            });
            // Runs only when the key did not reach the box: the answer is then 确定.
            driver.Script([&] {
                if (IsWindow(box) && qvp::ActiveModalDialog() == box)
                    qvp::AnswerDialog(box, IDOK);
            });
            if (from_dialog) {
                EXPECT_EQ(DialogBoxIndirectParam(nullptr, &asking, owner, PlainDialogProc, 0), IDOK);
                EXPECT_TRUE(dialog_waits) << "the dialog ended under its question";
            } else {
                answer = MessageBox(owner, "确认要退出系统?", "退出提示", MB_OKCANCEL | MB_ICONQUESTION);
            }
            driver.ClearScript();
            EXPECT_TRUE(forward) << "the modeless window did not come forward";
            EXPECT_TRUE(active) << "the question lost the activation";
            EXPECT_TRUE(above) << "the modeless window covers the question";
            EXPECT_TRUE(beside_is_modeless) << "the modeless window is not shown where the box is not";
            EXPECT_TRUE(keys) << "the keys are not the question's";
            EXPECT_EQ(answer, IDCANCEL) << "Escape did not answer the question";
        }
    }

    // What pops up over the question (a tip, a menu, a drop-down list) still shows above it.
    bool tip_above = false;
    driver.Script([&] {
        HWND box = qvp::ActiveModalDialog();
        RECT br;
        GetWindowRect(box, &br);
        HWND tip = CreateWindowEx(0, WC_STATIC, "", WS_POPUP, br.left, br.top, br.right - br.left,
                                  br.bottom - br.top, owner, nullptr, nullptr, nullptr);
        ShowWindow(tip, SW_SHOWNA);
        tip_above = WindowFromPoint(POINT{(br.left + br.right) / 2, (br.top + br.bottom) / 2}) == tip;
        DestroyWindow(tip);
        qvp::AnswerDialog(box, IDCANCEL);
    });
    MessageBox(owner, "确认要退出系统?", "退出提示", MB_OKCANCEL);
    driver.ClearScript();
    EXPECT_TRUE(tip_above) << "a pop-up without a caption went under the question";

    // Answered: the modeless window comes forward again.
    SetActiveWindow(modeless);
    EXPECT_EQ(GetActiveWindow(), modeless);
    EXPECT_EQ(WindowFromPoint(centre), modeless);
    DestroyWindow(modeless);
}

// A dialog with one combo box that notes what its combo tells it and the commands that end it.
class CComboDialog : public CDialog {
public:
    static constexpr int kCombo = 130;
    // An edit, a combo box of the kind holding 日线, 周线 and 月线, and OK and Cancel.
    static qvp::DialogTemplate Template(DWORD kind) {
        qvp::DialogTemplate t;
        t.caption = "条件选股";
        t.cx = 160;
        t.cy = 80;
        t.items = {{WC_EDIT, "", kName, WS_TABSTOP | WS_BORDER, 0, 7, 40, 100, 13},
                   {WC_COMBOBOX, "", kCombo, WS_TABSTOP | WS_VSCROLL | kind, 0, 7, 7, 100, 60},
                   {WC_BUTTON, "确定", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 50, 60, 50, 14},
                   {WC_BUTTON, "取消", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 0, 104, 60, 50, 14}};
        return t;
    }
    explicit CComboDialog(const qvp::DialogTemplate* t, CWnd* parent) : CDialog(t, parent) {}
    std::vector<int> heard;  // the combo's drop and close-up notifications; IDOK and IDCANCEL as -1 and -2

protected:
    BOOL OnInitDialog() override {
        for (const char* item : {"日线", "周线", "月线"})
            SendDlgItemMessage(m_hWnd, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        return CDialog::OnInitDialog();
    }
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override {
        const int code = HIWORD(wparam);
        if (LOWORD(wparam) == kCombo && code != CBN_SETFOCUS && code != CBN_KILLFOCUS)
            heard.push_back(code);
        else if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)
            heard.push_back(-static_cast<int>(LOWORD(wparam)));
        return CDialog::OnCommand(wparam, lparam);
    }
};

// Escape and Return while a combo box's list is dropped close the list only, the drop list
// (focused itself) and the editable kind (focused in its field) alike, dropped by a click on its
// arrow that takes the focus from another control, also by a second quick click; with the list
// closed they reach the dialog as before: Escape cancels it, Return presses the default button.
TEST_F(DialogTest, KeysOnADroppedListCloseTheListOnly) {
    struct Case {
        const char* what;
        DWORD kind;
        int key;
        int ends_list, result;
    };
    const Case cases[] = {
        {"drop list, Escape", CBS_DROPDOWNLIST, VK_ESCAPE, CBN_SELENDCANCEL, IDCANCEL},
        {"drop list, Return", CBS_DROPDOWNLIST, VK_RETURN, CBN_SELENDOK, IDOK},
        {"editable, Escape", CBS_DROPDOWN, VK_ESCAPE, CBN_SELENDCANCEL, IDCANCEL},
        {"editable, Return", CBS_DROPDOWN, VK_RETURN, CBN_SELENDOK, IDOK},
    };
    // Held still: the second click on the arrow is a double click.
    qvp::TestClock clock(1000);
    CWnd parent;
    parent.Attach(owner);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The edit has the focus first: a click on the combo's arrow gives it to the combo.
        const qvp::DialogTemplate t = CComboDialog::Template(c.kind);
        CComboDialog dialog(&t, &parent);
        HWND combo = nullptr;
        struct Round {
            bool dropped = false, focused = false, closed = false, up = false;
            std::vector<int> heard;
        } rounds[2];
        for (Round& round : rounds) {
            driver.Script([&] {
                SetFocus(GetDlgItem(dialog.m_hWnd, kName));
                combo = GetDlgItem(dialog.m_hWnd, CComboDialog::kCombo);
                dialog.heard.clear();
                RECT r;
                GetClientRect(combo, &r);
                driver.Click(combo, POINT{r.right - 5, r.bottom / 2});  // on the arrow
            });
            driver.Script([&] {
                round.dropped = SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0) != FALSE;
                round.focused = GetFocus() == combo || IsChild(combo, GetFocus());
                driver.Key(c.key);
            });
            driver.Script([&] {
                round.closed = SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0) == FALSE;
                round.up = qvp::ActiveModalDialog() == dialog.m_hWnd;
                round.heard = dialog.heard;
            });
        }
        driver.Script([&] { driver.Key(c.key); });
        EXPECT_EQ(dialog.DoModal(), c.result);
        driver.ClearScript();
        for (const Round& round : rounds) {
            EXPECT_TRUE(round.dropped) << "the click on the arrow did not drop the list";
            EXPECT_TRUE(round.focused) << "the click on the arrow left the focus in the edit";
            EXPECT_TRUE(round.closed) << "the key left the list dropped";
            EXPECT_TRUE(round.up) << "the key went on to the dialog";
            EXPECT_EQ(round.heard, (std::vector<int>{CBN_DROPDOWN, c.ends_list, CBN_CLOSEUP}));
        }
        const int other = c.result == IDOK ? IDCANCEL : IDOK;
        EXPECT_NE(std::find(dialog.heard.begin(), dialog.heard.end(), -c.result), dialog.heard.end())
            << "the key with the list closed";
        EXPECT_EQ(std::find(dialog.heard.begin(), dialog.heard.end(), -other), dialog.heard.end());
    }
    parent.Detach();
}

// The keys of a combo box, the drop list (focused itself) and the editable kind (focused in its
// field) alike. With the list closed, Down and Up select the next or previous item, which the
// field shows and the parent hears of as it does of a pick; with the list dropped they move its
// highlight, and Return takes the highlighted item and closes the list. F4, Alt+Down and Alt+Up
// drop the list or close it. None of them reaches the dialog.
TEST_F(DialogTest, ComboKeysSelectItemsAndDropTheList) {
    struct Press {
        int vk;
        bool alt;
    };
    const Press down{VK_DOWN, false}, up{VK_UP, false}, f4{VK_F1 + 3, false}, alt_down{VK_DOWN, true},
        alt_up{VK_UP, true}, enter{VK_RETURN, false};
    struct Case {
        const char* what;
        bool dropped;  // dropped by a click on the arrow before the keys
        int from;      // the item selected before the keys
        std::vector<Press> keys;
        int selected;
        bool dropped_after;
        std::vector<int> heard;
    };
    const std::vector<int> closes{CBN_SELENDOK, CBN_CLOSEUP};
    const std::vector<int> moves_and_takes{CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP};
    const Case cases[] = {
        {"closed, Down", false, 1, {down}, 2, false, {CBN_SELCHANGE}},
        {"closed, Up", false, 1, {up}, 0, false, {CBN_SELCHANGE}},
        {"closed, Down on the last item", false, 2, {down}, 2, false, {}},
        {"closed, F4", false, 1, {f4}, 1, true, {CBN_DROPDOWN}},
        {"closed, Alt+Down", false, 1, {alt_down}, 1, true, {CBN_DROPDOWN}},
        {"closed, Alt+Up", false, 1, {alt_up}, 1, true, {CBN_DROPDOWN}},
        {"dropped, Down", true, 1, {down}, 2, true, {CBN_SELCHANGE}},
        {"dropped, Up", true, 1, {up}, 0, true, {CBN_SELCHANGE}},
        {"dropped, Down then Return", true, 1, {down, enter}, 2, false, moves_and_takes},
        {"dropped, F4", true, 1, {f4}, 1, false, closes},
        {"dropped, Alt+Down", true, 1, {alt_down}, 1, false, closes},
        {"dropped, Alt+Up", true, 1, {alt_up}, 1, false, closes},
    };
    const char* const items[] = {"日线", "周线", "月线"};
    CWnd parent;
    parent.Attach(owner);
    for (DWORD kind : {CBS_DROPDOWNLIST, CBS_DROPDOWN}) {
        SCOPED_TRACE(kind == CBS_DROPDOWN ? "editable" : "drop list");
        const qvp::DialogTemplate t = CComboDialog::Template(kind);
        CComboDialog dialog(&t, &parent);
        HWND combo = nullptr;
        struct Seen {
            bool ready = false, up = false, dropped = false;
            int selected = -1;
            std::string text, field;
            std::vector<int> heard;
        };
        std::vector<Seen> seen(std::size(cases));
        for (size_t n = 0; n < std::size(cases); ++n) {
            const Case& c = cases[n];
            Seen& s = seen[n];
            driver.Script([&] {
                combo = GetDlgItem(dialog.m_hWnd, CComboDialog::kCombo);
                SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
                SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(c.from), 0);
                if (c.dropped) {
                    SetFocus(GetDlgItem(dialog.m_hWnd, kName));
                    RECT r;
                    GetClientRect(combo, &r);
                    driver.Click(combo, POINT{r.right - 5, r.bottom / 2});  // on the arrow
                } else {
                    SetFocus(combo);
                }
            });
            driver.Script([&] {
                s.ready = (SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0) != FALSE) == c.dropped &&
                          (GetFocus() == combo || IsChild(combo, GetFocus()));
                dialog.heard.clear();
                for (const Press& p : c.keys) {
                    if (p.alt)
                        driver.KeyDown(VK_MENU);
                    driver.Key(p.vk);
                    if (p.alt)
                        driver.KeyUp(VK_MENU);
                }
            });
            driver.Script([&] {
                s.up = qvp::ActiveModalDialog() == dialog.m_hWnd;
                s.dropped = SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0) != FALSE;
                s.selected = static_cast<int>(SendMessage(combo, CB_GETCURSEL, 0, 0));
                char text[32] = {};
                GetWindowText(combo, text, sizeof text);
                s.text = text;
                if (HWND field = GetWindow(combo, GW_CHILD)) {
                    GetWindowText(field, text, sizeof text);
                    s.field = text;
                }
                // The field's own edit notifications are not what these keys are about.
                for (int code : dialog.heard)
                    if (code != CBN_EDITCHANGE && code != CBN_EDITUPDATE)
                        s.heard.push_back(code);
            });
        }
        driver.Script([&] {
            SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
            qvp::AnswerDialog(dialog.m_hWnd, IDCANCEL);
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(driver.PendingSteps(), 0u);
        driver.ClearScript();
        for (size_t n = 0; n < std::size(cases); ++n) {
            const Case& c = cases[n];
            const Seen& s = seen[n];
            SCOPED_TRACE(c.what);
            EXPECT_TRUE(s.ready) << "the list or the focus was not as the case starts";
            EXPECT_TRUE(s.up) << "the keys ended the dialog";
            EXPECT_EQ(s.dropped, c.dropped_after);
            EXPECT_EQ(s.selected, c.selected);
            EXPECT_EQ(s.text, items[c.selected]) << "the combo's text";
            if (kind == CBS_DROPDOWN) {
                EXPECT_EQ(s.field, items[c.selected]) << "the field's text";
            }
            EXPECT_EQ(s.heard, c.heard) << "what the parent heard";
        }
    }
    parent.Detach();
}

TEST_F(DialogTest, AModalFrameBelongsToTheWindowNotItsCaption) {
    qvp::DialogTemplate t = EveryControl();
    ASSERT_TRUE(t.style & DS_MODALFRAME);
    HWND dialog = CreateDialogIndirectParam(nullptr, &t, owner, &PlainDialogProc, 0);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(GetWindowLong(dialog, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
    // Without its caption (a caption theme takes it) the dialog keeps its frame.
    SetWindowLong(dialog, GWL_STYLE, GetWindowLong(dialog, GWL_STYLE) & ~WS_CAPTION);
    SetWindowPos(dialog, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    WINDOWINFO info;
    ASSERT_TRUE(GetWindowInfo(dialog, &info));
    EXPECT_EQ(static_cast<int>(info.cxWindowBorders), GetSystemMetrics(SM_CXDLGFRAME));
    DestroyWindow(dialog);
}

TEST_F(DialogTest, TextExchangeNeverWritesPastTheBufferNorSplitsACharacter) {
    qvp::DialogTemplate t = EveryControl();
    CSettingsDialog dialog(&t);
    ASSERT_TRUE(dialog.CreateIndirect(&t));
    struct Case {
        const char* typed;
        int size;
        const char* expected;
    };
    const Case cases[] = {
        {"abcdef", 4, "abc"},
        {"上证指数", 4, "上"},  // 3 bytes of room: the second character would be split
        {"a上证", 5, "a上"},
        {"a上证", 4, "a上"},
        {"", 4, ""},
    };
    for (const Case& c : cases) {
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        SendDlgItemMessage(dialog.m_hWnd, kName, EM_LIMITTEXT, 0, 0);
        SetDlgItemText(dialog.m_hWnd, kName, c.typed);
        CDataExchange dx(&dialog, TRUE);
        DDX_Text(&dx, kName, buffer, c.size);
        EXPECT_STREQ(buffer, c.expected) << c.typed;
        EXPECT_EQ(buffer[c.size], '#') << "wrote past the buffer for " << c.typed;
    }
    dialog.DestroyWindow();
}

TEST_F(DialogTest, TemplatesAndStringsAreFoundInASecondRegisteredLibrary) {
    auto* program = reinterpret_cast<HINSTANCE>(0x1000);
    auto* extension = reinterpret_cast<HINSTANCE>(0x2000);
    AfxSetInstanceHandle(program);
    qvp::RegisterResourceString(program, 7, "程序");
    qvp::RegisterResourceString(extension, 7, "扩展");
    qvp::RegisterResourceString(extension, 8, "只在扩展");
    qvp::DialogTemplate t = EveryControl();
    t.caption = "扩展对话框";
    qvp::RegisterDialogTemplate(extension, 300, t);

    EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCE(300), RT_DIALOG), nullptr);
    qvp::AddResourceLibrary(extension);
    EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCE(300), RT_DIALOG), extension);
    EXPECT_EQ(AfxLoadString(8), "只在扩展");
    EXPECT_EQ(AfxLoadString(7), "程序") << "the current resource library (the program's) comes first";
    {
        qvp::ResourceScope scope(extension);
        EXPECT_EQ(AfxLoadString(7), "扩展") << "the current resource library comes first";
    }
    char small[4];
    EXPECT_EQ(LoadString(extension, 8, small, sizeof small), 2) << "cut before the split character";

    CDialog dialog(300u);
    ASSERT_TRUE(dialog.Create(300));
    EXPECT_EQ(dialog.GetWindowText(), "扩展对话框");
    dialog.DestroyWindow();

    qvp::UnregisterResources(extension);
    qvp::UnregisterResources(program);
    EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCE(300), RT_DIALOG), nullptr);
    AfxSetInstanceHandle(nullptr);
}

TEST_F(DialogTest, GbkCharacterBoundaries) {
    const std::string text = "a上b证";
    EXPECT_EQ(qvp::GbkNext(text, 0), 1u);
    EXPECT_EQ(qvp::GbkNext(text, 1), 3u);
    EXPECT_EQ(qvp::GbkPrev(text, 3), 1u);
    EXPECT_EQ(qvp::GbkPrev(text, 6), 4u);
    EXPECT_EQ(qvp::GbkFitLength(text, 2), 1u);
    EXPECT_EQ(qvp::GbkFitLength(text, 5), 4u);
}

}  // namespace

namespace {

RECT ModalRect(qvp::HeadlessDriver& driver, const std::function<void()>& run) {
    RECT seen{};
    driver.Script([&] {
        HWND d = qvp::ActiveModalDialog();
        GetWindowRect(d, &seen);
        qvp::AnswerDialog(d, IDOK);
    });
    run();
    driver.ClearScript();
    return seen;
}

}  // namespace

// A dialog is centred over a visible owner, and on the screen when its owner is hidden (the
// frame before it is first shown) or when it has none.
TEST_F(DialogTest, ADialogIsCentredOverAVisibleOwnerElseOnTheScreen) {
    const qvp::DialogTemplate t = EveryControl();
    HWND hidden = CreateWindowEx(0, WC_STATIC, "hidden", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                 nullptr, nullptr);
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    RECT ow;
    GetWindowRect(owner, &ow);
    struct Case {
        const char* what;
        HWND parent;
        POINT centre;
    } cases[] = {
        {"visible owner", owner, {(ow.left + ow.right) / 2, (ow.top + ow.bottom) / 2}},
        {"hidden owner", hidden, {sw / 2, sh / 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSettingsDialog dialog(&t, CWnd::FromHandle(c.parent));
        const RECT r = ModalRect(driver, [&] { dialog.DoModal(); });
        EXPECT_NEAR((r.left + r.right) / 2, c.centre.x, 1);
        EXPECT_NEAR((r.top + r.bottom) / 2, c.centre.y, 1);
    }
    DestroyWindow(hidden);
}

// A dialog made with a wrapper of its parent (FromHandle, for a window without an object of its
// own) lives on past the idle time that frees the wrapper: created later, it still belongs to
// that parent, modeless or modal.
TEST_F(DialogTest, ADialogMadeWithAWrapperOfItsParentIsOwnedByItAfterIdleTime) {
    const qvp::DialogTemplate t = EveryControl();
    ASSERT_EQ(CWnd::FromHandlePermanent(owner), nullptr);
    {
        CSettingsDialog dialog(&t, CWnd::FromHandle(owner));
        CWnd::DeleteTempMap();
        ASSERT_TRUE(dialog.CreateIndirect(&t));
        EXPECT_EQ(::GetWindow(dialog.m_hWnd, GW_OWNER), owner);
        dialog.DestroyWindow();
    }
    CSettingsDialog dialog(&t, CWnd::FromHandle(owner));
    CWnd::DeleteTempMap();
    HWND ownedBy = nullptr;
    driver.Script([&] {
        HWND shown = qvp::ActiveModalDialog();
        ownedBy = ::GetWindow(shown, GW_OWNER);
        qvp::AnswerDialog(shown, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(ownedBy, owner);
}

// A box's text wraps between Chinese characters, a comma never beginning a line, and shows
// whole inside the box. The box wraps at 30 characters of its face: the reason's 31st is a comma.
TEST_F(DialogTest, AMessageBoxWrapsLongChineseText) {
    const std::string head = "无法打开网页地址：\nhttps://example.com/help\n";
    const std::string text = head + "本机没有能打开网页地址的程序，请安装网页浏览器并设为默认程序，然后再试一次。";
    const std::string lines = head + "本机没有能打开网页地址的程序，请安装网页浏览器并设为默认程\n序，然后再试一次。";
    std::vector<COLORREF> shown, expected;
    RECT box_client{}, text_rect{};
    int text_height = 0, character = 0;
    const auto picture = [](HWND w) {
        RECT r;
        GetClientRect(w, &r);
        HDC dc = GetDC(w);
        std::vector<COLORREF> pixels;
        for (int y = 0; y < r.bottom; ++y)
            for (int x = 0; x < r.right; ++x)
                pixels.push_back(GetPixel(dc, x, y));
        ReleaseDC(w, dc);
        return pixels;
    };
    driver.Script([&] {
        HWND box = qvp::ActiveModalDialog();
        HWND label = GetDlgItem(box, 0xFFFF);
        ASSERT_NE(label, nullptr);
        qvp::HeadlessDriver::SavePng(box, "controls_message_box_wrapped.png");
        GetClientRect(box, &box_client);
        GetWindowRect(label, &text_rect);
        MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&text_rect), 2);
        HDC dc = GetDC(label);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessage(label, WM_GETFONT, 0, 0)));
        SIZE one{};
        GetTextExtentPoint32(dc, "汉", 2, &one);
        character = one.cx;
        RECT calc{0, 0, text_rect.right - text_rect.left, 0};
        text_height = DrawText(dc, text.c_str(), -1, &calc, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(dc, old);
        ReleaseDC(label, dc);
        shown = picture(label);
        // The same label with the lines broken by hand.
        SetWindowText(label, lines.c_str());
        UpdateWindow(label);
        expected = picture(label);
        qvp::AnswerDialog(box, IDOK);
    });
    EXPECT_EQ(MessageBox(owner, text.c_str(), "提示", MB_OK | MB_ICONWARNING), IDOK);
    ASSERT_EQ(character, 12) << "the wrap width holds 30 characters of the face";
    EXPECT_TRUE(shown == expected) << "the box shows other lines";
    EXPECT_LE(text_rect.right, box_client.right) << "the text runs past the box";
    EXPECT_LE(text_height, text_rect.bottom - text_rect.top) << "the text is cut at the bottom";
}

// A short text under a long caption: the box is wide enough for the caption and its close box.
TEST_F(DialogTest, AMessageBoxIsWideEnoughForItsCaption) {
    const std::string caption = "行情分析终端的一个很长的标题";
    std::string shown;
    int caption_room = 0, caption_needed = 0;
    driver.Script([&] {
        HWND box = qvp::ActiveModalDialog();
        char text[128] = {};
        GetWindowText(box, text, sizeof text);
        shown = text;
        RECT cr;
        GetClientRect(box, &cr);
        // The strip spans the client's width; the text starts 4 px in and stops 2 px before the close box.
        caption_room = cr.right - GetSystemMetrics(SM_CYCAPTION) - 6;
        HDC dc = GetDC(box);
        LOGFONTA lf{};
        lf.lfHeight = -12;
        lf.lfWeight = FW_BOLD;
        lf.lfCharSet = GB2312_CHARSET;
        std::strcpy(lf.lfFaceName, "\xcb\xce\xcc\xe5");
        HFONT font = CreateFontIndirect(&lf);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE size{};
        GetTextExtentPoint32(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
        caption_needed = size.cx;
        SelectObject(dc, old);
        DeleteObject(font);
        ReleaseDC(box, dc);
        qvp::HeadlessDriver::SavePng(box, "controls_message_box_long_caption.png");
        qvp::AnswerDialog(box, IDOK);
    });
    EXPECT_EQ(MessageBox(owner, "好", caption.c_str(), MB_OK), IDOK);
    EXPECT_EQ(shown, caption);
    EXPECT_GE(caption_room, caption_needed);
}
