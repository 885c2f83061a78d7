// The logged-on frame over the simulated market as a user drives it, with keys and clicks run
// through the program's own loop: the exit question over an alert that fires while it waits, F10
// from the board, the board's keys after the keyboard wizard, the quote button's page and tip, a
// layout of the user's own, and the intraday view's news pane.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "clientdata/session/qv_session.h"
#include "controls/grid/sheet_wnd.h"
#include "controls/layout/color_list_box.h"
#include "controls/layout/main_tool_bar.h"
#include "controls/layout/skin_button.h"
#include "minute/qv_minute.h"
#include "minute/xxdl_view.h"
#include "pane/base_view.h"
#include "platform/controls/dialog.h"
#include "platform/controls/afx_common_controls.h"
#include "platform/controls/menu.h"
#include "platform/controls/property_sheet.h"
#include "platform/controls/tool_bar.h"
#include "screener/alert.h"
#include "screener/alert_dlg.h"
#include "screener/screener_api.h"
#include "terminal/tests/logged_on_frame.h"
#include "tests/support/quote_sheet_probe.h"

namespace {

using termtest::Answers;
using termtest::LoggedOnFrameTest;
using termtest::MenuItemId;

// A symbol of the simulated market's Shanghai board, listed on the first layout's first page.
const CSymbolInfo kShown(27, "600009");

// The centre of a window's client area.
POINT Centre(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// A click on a row of a quote sheet, in its code column.
void ClickRow(qvp::HeadlessDriver& driver, CSSheetWnd& sheet, int row) {
    int y = sheet.GetHeaderHeight();
    for (int r = 0; r < row; ++r)
        y += sheet.GetItemHeight(r);
    driver.Click(sheet.m_hWnd, POINT{60, y + sheet.GetItemHeight(row) / 2});
}

// The logged-on frame on its first layout, whose board lists the Shanghai stocks.
class FirstBoardTest : public LoggedOnFrameTest {
protected:
    // The board once it shows quotes, or null.
    static CSSheetWnd* BoardWithQuotes(CMainFrame* frame) {
        bool quoted = false;
        CSSheetWnd* sheet = nullptr;
        WaitFor([&] {
            sheet = qvtest::VisibleSheet(frame->m_hWnd);
            quoted = qvtest::RowShowsLastPrice(frame->m_hWnd, 0);
            return sheet && quoted;
        });
        return quoted ? sheet : nullptr;
    }
    // Logs on and waits for the board's quotes; the alert window the start-up made, or null with
    // the failure said.
    CQVAlertDlg* StartWithTheAlertWindow(CQVTerminalApp& app) {
        CMainFrame* frame = StartLoggedOn(app);
        if (!frame || !BoardWithQuotes(frame)) {
            ADD_FAILURE() << "no logon, or the first layout's board shows no quotes";
            return nullptr;
        }
        CQVAlertDlg* alert = AlertWindow();
        if (!alert)
            ADD_FAILURE() << "the start-up made no alert window";
        return alert;
    }
    // With a message box waiting: arms once, noting the box's text, a price alert of the shown
    // symbol that the next quote breaks (any price above a cent, as a narrow band does while
    // trading); whether the alert has fired and popped the alert window up.
    static bool AlertFiredOverTheBox(CQVAlertDlg* alert, HWND box, std::string& question) {
        if (!alert->Engine().FindPVAlert(kShown)) {
            char text[128] = {};
            GetDlgItemText(box, 0xFFFF, text, sizeof text);
            question = text;
            CQVAlert& engine = alert->Engine();
            engine.Stop();
            engine.AddPVAlert(kShown)->upPrice = 0.01f;
            engine.Start();
        }
        return alert->List().GetItemCount() > 0 && alert->IsWindowVisible();
    }
    // Whether a click at the centre of the control lands on it: nothing covers it there.
    static bool Uncovered(HWND control) {
        POINT p = Centre(control);
        ClientToScreen(control, &p);
        return WindowFromPoint(p) == control;
    }
    // Logs on and clicks the second row of the board, whose keys they then are; the frame, or
    // null when the logon failed or the board shows no quotes.
    CMainFrame* StartOnTheBoard(CQVTerminalApp& app) {
        CMainFrame* frame = StartLoggedOn(app);
        CSSheetWnd* sheet = frame ? BoardWithQuotes(frame) : nullptr;
        if (!sheet)
            return nullptr;
        ClickRow(driver, *sheet, 1);
        RunAsTheProgram();
        return frame;
    }
    // StartOnTheBoard with the symbol the user is then on, one of the Shanghai board; null with
    // the failure said.
    CMainFrame* StartOnASymbol(CQVTerminalApp& app, CSymbolInfo& picked) {
        CMainFrame* frame = StartOnTheBoard(app);
        if (!frame) {
            ADD_FAILURE() << "no logon, or the first layout's board shows no quotes";
            return nullptr;
        }
        CQVSession::GetCurrentSymbol(picked);
        if (picked.service_id != 27) {
            ADD_FAILURE() << "the user is on no symbol of the Shanghai board";
            return nullptr;
        }
        return frame;
    }
};

// While the exit question waits, a price alert fires and the alert window pops up over the frame
// (the shipped settings ask for it on every alert): the question stays above it and keeps the
// activation, so that the user's click on 确定 and Enter are the question's.
TEST_F(FirstBoardTest, TheExitQuestionStaysAboveTheAlertWindowThatPopsUpWhileItWaits) {
    CQVTerminalApp app;
    CQVAlertDlg* alert = StartWithTheAlertWindow(app);
    ASSERT_NE(alert, nullptr);
    CMainFrame* frame = app.Frame();
    ASSERT_FALSE(alert->IsWindowVisible());

    std::string question;
    bool fired = false, active = false, okUncovered = false;
    const uint32_t until = GetTickCount() + 20000;
    std::function<void()> watch = [&] {
        HWND box = qvp::ActiveModalDialog();
        fired = box && AlertFiredOverTheBox(alert, box, question);
        const bool late = static_cast<int32_t>(GetTickCount() - until) >= 0;
        if (box && (fired || late)) {
            active = GetActiveWindow() == box;
            okUncovered = Uncovered(GetDlgItem(box, IDOK));
            driver.RunUntilIdle();
            qvp::HeadlessDriver::SavePng(box, "exit_question_over_alert.png");
            qvp::AnswerDialog(box, IDCANCEL);
            return;
        }
        usleep(2000);
        driver.Script(watch);
    };
    driver.Script(watch);
    SendMessage(frame->m_hWnd, WM_CLOSE, 0, 0);
    driver.ClearScript();
    EXPECT_EQ(question, "确认要退出系统?");
    ASSERT_TRUE(fired) << "no alert fired while the question waited";
    EXPECT_TRUE(active) << "the alert window took the activation from the question";
    EXPECT_TRUE(okUncovered) << "the alert window covers the question's 确定";
    EXPECT_TRUE(::IsWindow(frame->m_hWnd)) << "the question was answered 取消";
    CloseFrame(app);
}

// The screening dialog (the tool bar's 选股) refuses a condition added twice with a message box;
// while that waits the alert window pops up over the frame: the box, the innermost of the two,
// keeps the activation and the keys (Escape answers it), not the dialog under it, which stays up
// with its condition.
TEST_F(FirstBoardTest, TheScreeningDialogsQuestionKeepsTheKeysWhenTheAlertWindowPopsUp) {
    CQVTerminalApp app;
    CQVAlertDlg* alert = StartWithTheAlertWindow(app);
    ASSERT_NE(alert, nullptr);
    CMainFrame* frame = app.Frame();

    std::string caption, question;
    std::vector<std::string> rows;
    bool fired = false, active = false, keys = false, okUncovered = false, answeredByKey = true, dialogUp = false;
    HWND dialog = nullptr, box = nullptr;
    const uint32_t until = GetTickCount() + 20000;
    std::function<void()> watch = [&] {
        box = qvp::ActiveModalDialog();
        fired = AlertFiredOverTheBox(alert, box, question);
        if (!fired && static_cast<int32_t>(GetTickCount() - until) < 0) {
            usleep(2000);
            driver.Script(watch);
            return;
        }
        active = GetActiveWindow() == box;
        keys = GetFocus() && (GetFocus() == box || IsChild(box, GetFocus()));
        okUncovered = Uncovered(GetDlgItem(box, IDOK));
        driver.Key(VK_ESCAPE);
        // Runs only when the key did not reach the box.
        driver.Script([&] {
            if (qvp::ActiveModalDialog() == box) {
                answeredByKey = false;
                qvp::AnswerDialog(box, IDOK);
            }
        });
    };
    driver.Script([&] {
        dialog = qvp::ActiveModalDialog();
        char text[64] = {};
        GetWindowText(dialog, text, sizeof text);
        caption = text;
        HWND formulas = GetDlgItem(dialog, 27000);
        const LRESULT at = SendMessage(formulas, CB_FINDSTRING, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>("KDJ金叉"));
        SendMessage(formulas, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(27000, CBN_SELCHANGE), reinterpret_cast<LPARAM>(formulas));
        for (int n = 0; n < 2; ++n) {
            if (n == 1)
                driver.Script(watch);
            SendMessage(dialog, WM_COMMAND, MAKEWPARAM(27003, BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetDlgItem(dialog, 27003)));
        }
        dialogUp = qvp::ActiveModalDialog() == dialog;
        HWND list = GetDlgItem(dialog, 27024);
        for (int i = 0; i < static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0)); ++i) {
            char row[128] = {};
            SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(row));
            rows.push_back(row);
        }
        qvp::AnswerDialog(dialog, IDOK);
    });
    SendMessage(frame->m_hWnd, WM_COMMAND, 1057, 0);
    driver.ClearScript();
    ASSERT_EQ(caption, "条件选股") << "the tool bar's 选股 opened no screening dialog";
    EXPECT_EQ(question, "公式列表中已经存在该公式！");
    ASSERT_TRUE(fired) << "no alert fired while the question waited";
    EXPECT_TRUE(active) << "the alert window took the activation from the question";
    EXPECT_TRUE(keys) << "the keys are not the question's";
    EXPECT_TRUE(okUncovered) << "the alert window covers the question's 确定";
    EXPECT_TRUE(answeredByKey) << "Escape did not reach the question";
    EXPECT_TRUE(dialogUp) << "the screening dialog ended under its question";
    EXPECT_EQ(rows.size(), 1u);
    CloseFrame(app);
}

// F10 opens the company texts from the board as from any view, a row clicked first.
TEST_F(FirstBoardTest, F10OnTheBoardOpensTheCompanyTexts) {
    CQVTerminalApp app;
    CMainFrame* frame = StartOnTheBoard(app);
    ASSERT_NE(frame, nullptr) << "no board with quotes after the logon";
    driver.Key(VK_F10);
    EXPECT_TRUE(WaitFor([&] { return LayoutOf(frame) == "系统F10公告"; }))
        << "F10 on the board leaves " << LayoutOf(frame);
    CloseFrame(app);
}

// 行情 opened from the keyboard and closed with Escape gives the keys back to the board: the code
// typed next opens the keyboard wizard with all its digits, and the board has the keys again.
TEST_F(FirstBoardTest, ACodeTypedAfterAMenuClosedWithEscapeOpensTheKeyboardWizard) {
    CQVTerminalApp app;
    CMainFrame* frame = StartOnTheBoard(app);
    ASSERT_NE(frame, nullptr) << "no board with quotes after the logon";
    const HWND keys = GetFocus();
    ASSERT_NE(keys, nullptr);
    std::string opened, wizard, field;
    driver.Script([&] {
        for (HMENU popup : qvp::TrackedPopupMenus()) {
            char text[64] = {};
            GetMenuString(popup, 0, text, sizeof text, MF_BYPOSITION);
            opened = text;
        }
        driver.Key(VK_ESCAPE);
    });
    driver.Script([&] { driver.Key('6'); });
    // The menu bar left holding the keys with no step to end it is ended by taking its capture,
    // so that a fault fails the test instead of holding it.
    static uint32_t giveUpAt;
    giveUpAt = GetTickCount() + 10000;
    const UINT_PTR watchdog = SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR, DWORD) {
        if (static_cast<int32_t>(GetTickCount() - giveUpAt) >= 0 && !qvp::ActiveModalDialog() && GetCapture()) {
            EndMenu();
            ReleaseCapture();
        }
    });
    {
        Answers answers(driver);
        answers.Dialog([&](HWND d) {
            char caption[64] = {};
            GetWindowText(d, caption, sizeof caption);
            wizard = caption;
            for (const char* c = "00009"; *c; ++c)
                driver.Key(static_cast<UINT>(*c));
        });
        answers.Dialog([&](HWND d) {
            char text[64] = {};
            GetDlgItemText(d, 1011, text, sizeof text);
            field = text;
            qvp::AnswerDialog(d, IDCANCEL);
        });
        SendMessage(frame->m_hWnd, WM_SYSCOMMAND, SC_KEYMENU, 'q');
        WaitFor([&] { return answers.Done() && !qvp::ActiveModalDialog(); });
    }
    KillTimer(nullptr, watchdog);
    EXPECT_EQ(opened, "深圳市场") << "Alt+Q opened no 行情";
    EXPECT_EQ(wizard, "键盘精灵") << "the typed code opened no keyboard wizard";
    EXPECT_EQ(field, "600009");
    WaitFor([&] { return GetFocus() == keys; }, 5000);
    EXPECT_EQ(GetFocus(), keys) << "the board lost the keys";
    CloseFrame(app);
}

// The keyboard wizard opened on the board and closed with Escape gives the keys back to the
// board: Page Down then pages its rows instead of opening another symbol's intraday chart.
TEST_F(FirstBoardTest, AfterEscapeFromTheKeyboardWizardPageDownPagesTheBoard) {
    CQVTerminalApp app;
    CMainFrame* frame = StartOnTheBoard(app);
    ASSERT_NE(frame, nullptr) << "no board with quotes after the logon";
    const std::string first = LayoutOf(frame);
    std::string wizard;
    {
        Answers answers(driver);
        answers.Dialog([&](HWND d) {
            char caption[64] = {};
            GetWindowText(d, caption, sizeof caption);
            wizard = caption;
            driver.Key('F');
            driver.Key(VK_ESCAPE);
        });
        driver.Key('H');
        WaitFor([&] { return answers.Done() && !qvp::ActiveModalDialog(); });
    }
    EXPECT_EQ(wizard, "键盘精灵");
    driver.Key(VK_NEXT);
    auto paged = [&] {
        int top = 0, bottom = 0;
        CSSheetWnd* shown = qvtest::VisibleSheet(frame->m_hWnd);
        if (shown)
            shown->GetVisibleItems(top, bottom);
        return top > 0;
    };
    WaitFor([&] { return paged() || LayoutOf(frame) != first; });
    EXPECT_EQ(LayoutOf(frame), first) << "Page Down left the board";
    EXPECT_TRUE(paged()) << "Page Down did not page the board";
    CloseFrame(app);
}

// A board opened from the menu names itself in its title strip as one opened by its short code:
// each way of opening a market section, one after the other, each to another section than the
// board showed before.
TEST_F(FirstBoardTest, ABoardNamesItsSectionHoweverItWasOpened) {
    CQVTerminalApp app;
    CMainFrame* frame = StartLoggedOn(app);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(BoardWithQuotes(frame), nullptr) << "the first layout's board shows no quotes";
    auto board = [&]() -> CQVBaseView* {
        auto* view = ViewOf<CQVBaseView>(frame);
        return view && view->GetClassName() == "CQVBoard" ? view : nullptr;
    };
    const HMENU menu = frame->GetFrameMenu() ? frame->GetFrameMenu()->m_hMenu : nullptr;
    const auto command = [&](std::vector<std::string> path) {
        return [&, path] {
            const UINT id = MenuItemId(menu, path);
            ASSERT_NE(id, 0u) << path.back();
            PostMessage(frame->m_hWnd, WM_COMMAND, id, 0);
        };
    };
    const auto typed = [&](const char* code) {
        return [&, code] {
            Answers answers(driver);
            answers.Dialog([&](HWND) {
                for (const char* c = code + 1; *c; ++c)
                    driver.Key(static_cast<UINT>(*c));
                driver.Key(VK_RETURN);
            });
            driver.Key(static_cast<UINT>(code[0]));
            WaitFor([&] { return answers.Done() && !qvp::ActiveModalDialog(); });
        };
    };
    const struct {
        const char* how;
        std::function<void()> open;
        const char* section;
    } routes[] = {
        {"行情/深圳A股", command({"行情(&Q)", "深圳A股"}), "深圳A股"},
        {"61 in the keyboard wizard", typed("61"), "上证A股"},
        {"行情/创业板", command({"行情(&Q)", "创业板"}), "创业板"},
        {"行情/深圳市场/深圳A股", command({"行情(&Q)", "深圳市场", "深圳A股"}), "深圳A股"},
    };
    for (const auto& route : routes) {
        SCOPED_TRACE(route.how);
        route.open();
        EXPECT_TRUE(WaitFor([&] { return board() && board()->GetCaption() == route.section; }))
            << "the board's title strip says \"" << (board() ? board()->GetCaption() : "(no board)") << "\"";
        if (board() && &route == routes)
            qvp::HeadlessDriver::SavePng(board()->m_hWnd, "board_named_by_menu.png");
    }
    CloseFrame(app);
}

// The code in the first selected row of a sheet, or empty.
std::string SelectedCode(CSSheetWnd& sheet) {
    const int row = sheet.GetSelectedItemCount() > 0 ? sheet.GetSelectedItem(0) : -1;
    return row >= 0 ? sheet.GetItemText(row, 1) : std::string();
}

// The board of the current layout when it lists a section, with a row of quotes, under its name
// in the title strip, the row of `picked` chosen; else null.
CQVBaseView* BoardOfSection(CMainFrame* frame, const std::string& section, const CSymbolInfo& picked) {
    std::vector<CView*> views;
    frame->GetLayoutWindow()->GetCurrentSchemeViews(views);
    for (CView* v : views) {
        auto* view = dynamic_cast<CQVBaseView*>(v);
        if (!view || view->GetClassName() != "CQVBoard" || view->GetCaption() != section)
            continue;
        CSSheetWnd* sheet = qvtest::VisibleSheet(view->m_hWnd);
        if (sheet && qvtest::RowShowsLastPrice(view->m_hWnd, 0) && SelectedCode(*sheet) == picked.symbol_id)
            return view;
    }
    return nullptr;
}

// Pages opened without a market show the symbol the user is on. The first tool-bar button opens
// the quote table layout, which names none: its board lists the section of that symbol, with the
// symbol's row chosen (it showed no header, no rows and nothing in its title strip), and back on
// the button after the click the pointer finds its tip again. In a layout of the user's own, a
// cell set to a view type shows what that type shows for the symbol; 单元格设置 names no number
// the cell's view lacks; a double click on a layout in 版面管理器 opens it as the frame opens any
// layout, with the symbol. One logged-on frame for all.
TEST_F(FirstBoardTest, PagesOpenedWithoutAMarketShowTheUsersSymbolAndTheirControlsAnswer) {
    CQVTerminalApp app;
    CSymbolInfo picked;
    CMainFrame* frame = StartOnASymbol(app, picked);
    ASSERT_NE(frame, nullptr);
    CSMainToolBar* bar = frame->GetMainToolBar();
    ASSERT_NE(bar, nullptr);
    RECT first{};
    bar->GetItemRect(0, &first);
    const POINT button{(first.left + first.right) / 2, (first.top + first.bottom) / 2};
    driver.Click(bar->m_hWnd, button);
    CQVBaseView* board = nullptr;
    EXPECT_TRUE(WaitFor([&] {
        board = LayoutOf(frame) == "系统行情报价-表" ? BoardOfSection(frame, "上证A股", picked) : nullptr;
        return board != nullptr;
    })) << "the quote button's page shows no quotes of 上证A股 with " << picked.symbol_id << " chosen";
    if (board)
        qvp::HeadlessDriver::SavePng(frame->m_hWnd, "quote_button_page.png");

    HWND layout = frame->GetLayoutWindow()->m_hWnd;
    driver.MoveTo(layout, Centre(layout));
    RunAsTheProgram();
    driver.MoveTo(bar->m_hWnd, button);
    EXPECT_TRUE(WaitFor([&] { return qvp::ToolBarTipText(bar->m_hWnd) == "行情报价"; }, 5000))
        << "the pressed button's tip did not come back";

    const auto command = [&](const std::vector<std::string>& path) { LayoutCommand(frame, path); };
    ASSERT_TRUE(NewLayout(frame, "mine")) << "no new layout";
    Answers answers(driver);

    const struct {
        const char* type;
        std::function<bool()> shows;
    } cells[] = {
        {"行情报价", [&] { return BoardOfSection(frame, "上证A股", picked) != nullptr; }},
        {"分时走势",
         [&] {
             CQVMinute* minute = ViewOf<CQVMinute>(frame);
             return minute && minute->MainModel().GetSymbol() == picked;
         }},
    };
    for (const auto& cell : cells) {
        SCOPED_TRACE(cell.type);
        command({"设置单元格类型", cell.type});
        EXPECT_TRUE(WaitFor(cell.shows)) << "the cell shows nothing of " << picked.symbol_id;
        if (&cell == cells)
            qvp::HeadlessDriver::SavePng(frame->m_hWnd, "new_layout_board_cell.png");
    }

    std::string title;
    answers.Dialog([&](HWND dialog) {
        char text[64] = {};
        GetWindowText(dialog, text, sizeof text);
        title = text;
        qvp::AnswerDialog(dialog, IDCANCEL);
    });
    command({"单元格设置"});
    EXPECT_TRUE(WaitFor([&] { return answers.Done(); }));
    EXPECT_EQ(title, "设置单元格属性") << "a cell set since the layout was made has no number";

    answers.Dialog([&](HWND sheet) {
        HWND page = reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        auto* list = dynamic_cast<CListCtrl*>(CWnd::FromHandlePermanent(GetDlgItem(page, 7009)));
        ASSERT_NE(list, nullptr) << "the manager lists no layouts";
        for (int i = 0; i < list->GetItemCount(); ++i) {
            if (list->GetItemText(i, 0) != "系统分时图")
                continue;
            RECT item{};
            list->GetItemRect(i, &item, LVIR_BOUNDS);
            const POINT at{item.left + 20, (item.top + item.bottom) / 2};
            driver.Click(list->m_hWnd, at);
            driver.Click(list->m_hWnd, at);
            return;
        }
        ADD_FAILURE() << "系统分时图 is not in the manager's list";
    });
    command({"版面管理"});
    EXPECT_TRUE(WaitFor([&] { return LayoutOf(frame) == "系统分时图" && !qvp::ActiveModalDialog(); }))
        << "the double click opened " << LayoutOf(frame);
    EXPECT_TRUE(WaitFor([&] { return cells[1].shows(); })) << "the intraday view shows nothing of " << picked.symbol_id;
    CloseFrame(app);
}

// The intraday view of the shown symbol with its news pane opened by a double click on 【资讯】.
class NewsPaneTest : public LoggedOnFrameTest {
protected:
    // The pane, or null.
    CXXDLView* OpenNewsPane(CMainFrame* frame) {
        ShowIntraday(frame, kShown);
        CQVMinute* minute = nullptr;
        if (!WaitFor([&] {
                minute = ViewOf<CQVMinute>(frame);
                return minute && !minute->Painter().newsLabel.IsRectEmpty();
            }))
            return nullptr;
        const CPoint label = minute->Painter().newsLabel.CenterPoint();
        driver.Click(minute->m_hWnd, label);
        driver.Click(minute->m_hWnd, label);
        CXXDLView* news = nullptr;
        WaitFor([&] {
            news = ViewOf<CXXDLView>(frame);
            return news && news->List() && news->CloseButton();
        });
        return news;
    }
};

TEST_F(NewsPaneTest, ItsCloseButtonRemovesIt) {
    CQVTerminalApp app;
    CMainFrame* frame = StartLoggedOn(app);
    ASSERT_NE(frame, nullptr);
    CXXDLView* news = OpenNewsPane(frame);
    ASSERT_NE(news, nullptr) << "【资讯】 opened no news pane";
    driver.Click(news->List()->m_hWnd, Centre(news->List()->m_hWnd));
    RunAsTheProgram();
    HWND close = news->CloseButton()->m_hWnd;
    driver.Click(close, Centre(close));
    EXPECT_TRUE(WaitFor([&] { return ViewOf<CXXDLView>(frame) == nullptr; }))
        << "the close button left the pane";
    EXPECT_NE(ViewOf<CQVMinute>(frame), nullptr);
    EXPECT_EQ(LayoutOf(frame), "系统分时图");
    CloseFrame(app);
}

// After a click in the pane's list the frame's keys work as after a click in any view.
TEST_F(NewsPaneTest, AfterAClickInItsListTheKeysReachTheFrame) {
    CQVTerminalApp app;
    CMainFrame* frame = StartLoggedOn(app);
    ASSERT_NE(frame, nullptr);
    struct Case {
        const char* what;
        int key;
        std::function<bool()> done;
    };
    std::string wizard;
    const Case cases[] = {
        {"F6", VK_F1 + 5, [&] { return LayoutOf(frame) == "系统分类报价"; }},
        {"F5", VK_F1 + 4,
         [&] { return ViewOf<CQVMinute>(frame) == nullptr && LayoutOf(frame) == "系统分时图"; }},
        {"a typed code", '6', [&] { return wizard == "键盘精灵"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CXXDLView* news = OpenNewsPane(frame);
        ASSERT_NE(news, nullptr) << "【资讯】 opened no news pane";
        driver.Click(news->List()->m_hWnd, Centre(news->List()->m_hWnd));
        RunAsTheProgram();
        wizard.clear();
        Answers answers(driver);
        answers.Dialog([&](HWND d) {
            char caption[64] = {};
            GetWindowText(d, caption, sizeof caption);
            wizard = caption;
            driver.Key(VK_ESCAPE);
        });
        driver.Key(c.key);
        EXPECT_TRUE(WaitFor(c.done, 10000)) << "the key was lost in the list";
        WaitFor([] { return !qvp::ActiveModalDialog(); }, 5000);
    }
    CloseFrame(app);
}

}  // namespace

namespace {

// What a user's keys reach after clicks and boxes: a code typed opens the keyboard wizard.
class KeysTest : public LoggedOnFrameTest {
protected:
    // Types the code as a user does; the caption and field of the keyboard wizard it opened,
    // which is then cancelled; empty when none opened.
    std::pair<std::string, std::string> TypeCode(const std::string& code) {
        std::string caption, field;
        Answers answers(driver, 10000);
        answers.Dialog([&](HWND d) {
            char text[64] = {};
            GetWindowText(d, text, sizeof text);
            caption = text;
            for (size_t i = 1; i < code.size(); ++i)
                driver.Key(static_cast<UINT>(code[i]));
        });
        // Once the wizard has taken the rest of the code.
        answers.Dialog([&](HWND d) {
            char text[64] = {};
            GetDlgItemText(d, 1011, text, sizeof text);
            field = text;
            qvp::AnswerDialog(d, IDCANCEL);
        });
        driver.Key(static_cast<UINT>(code[0]));
        WaitFor([&] { return answers.Done() && !qvp::ActiveModalDialog(); }, 10000);
        return {caption, field};
    }
};

// The company texts opened with F10 from the shown symbol's daily chart: the texts on the left,
// the symbol's news on the right.
class CompanyTextsTest : public KeysTest {
protected:
    // The texts' reading pane, or null.
    HWND OpenFromTheDailyChart(CMainFrame* frame) {
        ShowLayout(frame, "系统技术分析", kShown);
        RunAsTheProgram();
        if (!WaitFor([&] {
                CQVBaseView* chart = ViewNamed(frame, "CQVChart");
                return chart && chart->IsWindowVisible() && IsChild(frame->m_hWnd, GetFocus());
            }))
            return nullptr;
        driver.Key(VK_F10);
        // Shown where a click at its middle lands on it.
        HWND text = nullptr;
        const bool shown = WaitFor([&] {
            CQVBaseView* texts = ViewNamed(frame, "CQVF10View");
            text = texts ? GetDlgItem(texts->m_hWnd, 12345) : nullptr;
            POINT middle = text ? Centre(text) : POINT{};
            if (text)
                ClientToScreen(text, &middle);
            return text && IsWindowVisible(text) && WindowFromPoint(middle) == text;
        });
        return shown ? text : nullptr;
    }
};

// A click in the text, which takes the keys to read it, leaves the frame's keys working as a
// click anywhere in a view does: a typed code, F6 and Escape.
TEST_F(CompanyTextsTest, AfterAClickInTheTextTheKeysReachTheFrame) {
    CQVTerminalApp app;
    CMainFrame* frame = StartLoggedOn(app);
    ASSERT_NE(frame, nullptr);
    struct Case {
        const char* what;
        std::function<bool()> keys;
    };
    const Case cases[] = {
        {"600009",
         [&] { return TypeCode("600009") == std::make_pair(std::string("键盘精灵"), std::string("600009")); }},
        {"F6",
         [&] {
             driver.Key(VK_F1 + 5);
             return WaitFor([&] { return LayoutOf(frame) == "系统分类报价"; }, 10000);
         }},
        {"Escape",
         [&] {
             driver.Key(VK_ESCAPE);
             return WaitFor([&] { return LayoutOf(frame) == "系统技术分析"; }, 10000);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND text = OpenFromTheDailyChart(frame);
        ASSERT_NE(text, nullptr) << "F10 from the daily chart showed no company texts";
        // Each click elsewhere: two at one place are a double click.
        POINT at = Centre(text);
        at.x += static_cast<LONG>(20 * (&c - cases));
        driver.Click(text, at);
        RunAsTheProgram();
        EXPECT_EQ(GetFocus(), text) << "the click left the text without the keys";
        EXPECT_TRUE(c.keys()) << "the key was lost in the text";
    }
    // The text's own keys stay its own: it copies what it shows.
    HWND text = OpenFromTheDailyChart(frame);
    ASSERT_NE(text, nullptr);
    driver.Click(text, POINT{Centre(text).x - 20, Centre(text).y});
    RunAsTheProgram();
    // Through the loop one step at a time, as a hand is slower than it.
    driver.KeyDown(VK_CONTROL);
    RunAsTheProgram();
    driver.Key('A');
    driver.Key('C');
    RunAsTheProgram();
    driver.KeyUp(VK_CONTROL);
    RunAsTheProgram();
    std::string shown(static_cast<size_t>(GetWindowTextLength(text)) + 1, '\0');
    shown.resize(static_cast<size_t>(GetWindowText(text, shown.data(), static_cast<int>(shown.size()))));
    std::string copied;
    if (OpenClipboard(nullptr)) {
        if (auto block = static_cast<HGLOBAL>(GetClipboardData(CF_TEXT))) {
            copied = static_cast<const char*>(GlobalLock(block));
            GlobalUnlock(block);
        }
        CloseClipboard();
    }
    EXPECT_FALSE(copied.empty());
    EXPECT_EQ(copied, shown);
    CloseFrame(app);
}

// The intraday chart of the shown symbol, with its context menu and the frame's drawing bar.
class ChartBoxesTest : public KeysTest {
protected:
    // Right-clicks the chart and chooses the item of its context menu when it opens (the
    // driver's next step).
    void Choose(CQVMinute* minute, const std::string& item) {
        driver.Script([this, minute, item] {
            const std::vector<HMENU> menus = qvp::TrackedPopupMenus();
            if (menus.empty())
                return;
            // The pointer off the menu, which opened under it: the keys choose.
            driver.MoveTo(minute->m_hWnd, POINT{2, 2});
            for (int i = 0, downs = 0; i < GetMenuItemCount(menus.back()); ++i) {
                char text[64] = {};
                if (GetMenuString(menus.back(), static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION) == 0)
                    continue;  // a separator, which the keys pass over
                ++downs;
                if (text != item)
                    continue;
                while (downs-- > 0)
                    driver.Key(VK_DOWN);
                break;
            }
            driver.Key(VK_RETURN);
        });
        driver.Click(minute->m_hWnd, Centre(minute->m_hWnd), qvp::MouseButton::Right);
    }
    // Logs on and shows the intraday chart of the shown symbol; the chart once it has the keys,
    // or null.
    CQVMinute* LogOnToTheChart(CQVTerminalApp& app, CMainFrame*& frame) {
        frame = StartLoggedOn(app);
        if (!frame)
            return nullptr;
        ShowIntraday(frame, kShown);
        CQVMinute* minute = nullptr;
        const bool keys = WaitFor([&] {
            minute = ViewOf<CQVMinute>(frame);
            return minute && GetFocus() == minute->m_hWnd;
        });
        return keys ? minute : nullptr;
    }
    static std::string TextOf(HWND window) {
        char text[64] = {};
        GetWindowText(window, text, sizeof text);
        return text;
    }
};

// 设置条件预警 in the chart's context menu opens the alert dialog of a window the user never sees
// until an alert fires: closed with Escape or 确定, with or without the drawing bar floating over
// the frame, the chart has the keys back.
TEST_F(ChartBoxesTest, AfterTheAlertDialogClosesTheChartHasTheKeys) {
    CQVTerminalApp app;
    CMainFrame* frame = nullptr;
    CQVMinute* minute = LogOnToTheChart(app, frame);
    ASSERT_NE(minute, nullptr) << "no intraday chart had the keys";
    CToolBar& bar = frame->GetDrawLineBar();
    const auto escape = [&](HWND) { driver.Key(VK_ESCAPE); };
    const auto ok = [&](HWND d) { driver.Click(GetDlgItem(d, IDOK), Centre(GetDlgItem(d, IDOK))); };
    const struct {
        const char* what;
        bool withBar;
        std::function<void(HWND)> close;
    } cases[] = {
        {"closed with Escape", false, escape},
        {"closed with 确定", false, ok},
        {"the drawing bar open, closed with Escape", true, escape},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.withBar && !bar.IsWindowVisible()) {
            SendMessage(frame->m_hWnd, WM_COMMAND, ID_SHOW_DRAWLINE_BAR, 0);
            ASSERT_TRUE(WaitFor([&] { return bar.IsWindowVisible() != FALSE; }, 5000)) << "no drawing bar";
        }
        std::string caption;
        Choose(minute, "设置条件预警");  // its step first: the menu opens before the dialog
        {
            Answers answers(driver, 10000);
            answers.Dialog([&](HWND d) {
                caption = TextOf(d);
                c.close(d);
            });
            WaitFor([&] { return answers.Done() && !qvp::ActiveModalDialog(); }, 10000);
        }
        EXPECT_EQ(caption, "修改价量条件预警") << "the context menu opened no alert dialog";
        EXPECT_TRUE(WaitFor([&] { return GetActiveWindow() == frame->m_hWnd && GetFocus() == minute->m_hWnd; }, 5000))
            << "the chart has not the keys: the active window is " << GetActiveWindow() << ", not the frame "
            << frame->m_hWnd;
        EXPECT_EQ(TypeCode("600009").second, "600009") << "the typed code opened no keyboard wizard";
    }
    frame->ShowControlBar(&bar, FALSE, FALSE);
    CloseFrame(app);
}

// While the alert dialog is up the frame holds still, though the dialog's owner is the alert
// window, which stays hidden: 设置条件预警 chosen again from the chart opens no second dialog over
// the first, and once the dialog is gone the frame has the keys again.
TEST_F(ChartBoxesTest, TheAlertDialogOpensOnceWhileItIsUp) {
    CQVTerminalApp app;
    CMainFrame* frame = nullptr;
    CQVMinute* minute = LogOnToTheChart(app, frame);
    ASSERT_NE(minute, nullptr) << "no intraday chart had the keys";
    const std::string caption = "修改价量条件预警";
    const auto shown = [&caption] {
        std::vector<HWND> up;
        for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT))
            if (IsWindowVisible(w) && TextOf(w) == caption)
                up.push_back(w);
        return up;
    };
    std::string first;
    bool frameHeld = false;
    size_t boxes = 0;
    Choose(minute, "设置条件预警");  // its step first: the menu opens before the dialog
    {
        Answers answers(driver, 10000);
        answers.Dialog([&](HWND d) {
            first = TextOf(d);
            frameHeld = !IsWindowEnabled(frame->m_hWnd);
            // The user right-clicks the chart again and chooses the item once more.
            Choose(minute, "设置条件预警");
        });
        answers.Dialog([&](HWND) {
            const std::vector<HWND> up = shown();
            boxes = up.size();
            for (HWND d : up)
                qvp::AnswerDialog(d, IDCANCEL);
        });
        EXPECT_TRUE(WaitFor([&] { return answers.Done() && !qvp::ActiveModalDialog(); }, 10000))
            << "the dialog did not close";
    }
    EXPECT_EQ(first, caption) << "the context menu opened no alert dialog";
    EXPECT_TRUE(frameHeld) << "the frame took clicks while the dialog was up";
    EXPECT_EQ(boxes, 1u) << "alert dialogs stacked";
    EXPECT_TRUE(IsWindowEnabled(frame->m_hWnd));
    EXPECT_TRUE(WaitFor([&] { return GetActiveWindow() == frame->m_hWnd && GetFocus() == minute->m_hWnd; }, 5000))
        << "the chart has not the keys";
    CloseFrame(app);
}

}  // namespace
