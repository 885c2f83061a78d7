// The smaller views of the intraday plug-in against the real feed and the quote peer: the headline
// list, the compact intraday chart, the grid of compact charts in a layout frame, and the past-day
// chart driven as the period chart's day-detail dialog drives it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/news_events.h"
#include "chart/ta_state.h"
#include "chart/ta_window.h"
#include "controls/layout/color_list_box.h"
#include "controls/layout/skin_button.h"
#include "feed/session/messages/data_events.h"
#include "include/qv_param.h"
#include "minute/history_time_view.h"
#include "minute/mini_time_view.h"
#include "minute/tests/minute_view_fixture.h"
#include "minute/xxdl_view.h"
#include "pane/tests/support/layout_harness.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/dialog.h"
#include "platform/sys/profile.h"
#include "util/profile_helpers.h"
#include "util/settings_functions.h"
#include "views/browser/web_dialog.h"

namespace minutetest {
namespace {

// Wraps the names as study parameters, the form in which ChangeParam is told which study to switch
// to.
CQVParamSet Studies(std::initializer_list<const char*> names) {
    CQVParamSet set;
    for (const char* n : names)
        set.Add(new TQVParam<std::string, QVPT_STUDY>(n));
    return set;
}

// Takes a freshly allocated event, which the ref_ptr holds while it is processed; callers do not
// touch it afterwards. The views have handled it when this returns, so tests check them without
// pumping messages.
void Dispatch(CEventBase* event) {
    qvb::ref_ptr<CEventBase> e(event);
    CQVSession::ProcessDataEvent(e);
}

// Addresses an event to a symbol and returns it with its own type, so that the caller can still
// fill in the fields particular to that event.
template <class Event>
Event* For(const CSymbolInfo& symbol, Event* e) {
    e->service_id = symbol.service_id;
    e->symbol_id = symbol.symbol_id;
    return e;
}

// The double click as the window system delivers it to the window.
void DoubleClick(CWnd& window, CPoint point) {
    // Sent rather than posted, so the handler has run when this returns. The point is in client
    // coordinates.
    window.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(point.x, point.y));
}

// The event carries just the market, date and number of a story, not its text. A view that shows
// the story must find the text already stored, which is why the tests let AnswerStory deliver it
// first.
CEventBase* StoryArrived(uint8_t service, uint32_t date, uint32_t number) {
    auto* e = new CNewsStoryRecovryEvent;
    e->service_id = service;
    e->date = date;
    e->sequence = number;
    return e;
}

// The date stays kToday, so what sets this status apart is its new_day flag. It is addressed to
// the pseudo symbol of the market, not to a stock.
CEventBase* NewDay(uint8_t service) {
    auto* e = new CUpdateMarketStatusEvent;
    e->service_id = service;
    e->symbol_id = "^MKTSTAT";
    e->market_date = qvb::xdate(kToday);
    e->new_day = true;
    return e;
}

// ---- the headline list -------------------------------------------------------------------------

class HeadlineList : public MinuteView {
protected:
    // The list of kStock with its two headlines of the day, 09:31:05 (51) then 10:02:00 (52).
    CXXDLView& OpenListed() {
        CXXDLView& view = OpenNamed<CXXDLView>("CXXDLView", 420, 200, true);
        // The symbol is set before the headlines are broadcast, because the view passes over
        // headlines of a symbol other than its own.
        view.ChangeSymbol(nullptr, kStock);
        BroadcastHeadline(kStock, kToday, 51, 93105, "岳衡银行公告");
        BroadcastHeadline(kStock, kToday, 52, 100200, "岳衡银行澄清");
        EXPECT_TRUE(PumpUntil([&] { return view.Entries().size() == 2; })) << view.Entries().size();
        driver_.RunUntilIdle();
        return view;
    }
    // Selects the row first, since the message carries no position and the view goes by the list's
    // selection. The message is handed straight to PreTranslateMessage, where the view catches
    // clicks meant for its child windows.
    void DoubleClickRow(CXXDLView& view, int row) {
        view.List()->SetCurSel(row);
        MSG m{};
        m.hwnd = view.List()->GetSafeHwnd();
        m.message = WM_LBUTTONDBLCLK;
        view.PreTranslateMessage(&m);
    }
};

TEST_F(HeadlineList, ListsTheDaysHeadlinesNewestFirstUnderTheSymbolsCaption) {
    CXXDLView& view = OpenListed();
    EXPECT_EQ(view.GetCaption(), "[岳衡银行]实时资讯");
    EXPECT_EQ(view.MarketStatus().market_date.get_date(), kToday);
    ASSERT_EQ(view.List()->GetCount(), 2);
    // Times are broadcast as hhmmss numbers: 100200 becomes 10:02:00, and 93105, which has lost
    // its leading zero, is padded to 09:31:05. The later headline was sent second and stands
    // first.
    EXPECT_EQ(view.List()->GetText(0), "[10:02:00] 岳衡银行澄清");
    EXPECT_EQ(view.List()->GetText(1), "[09:31:05] 岳衡银行公告");
    // The list fills the client area; the close button sits at the caption's right end.
    CRect list;
    view.List()->GetWindowRect(&list);
    view.ScreenToClient(&list);
    EXPECT_EQ(list, view.GetClientRectangle());
    CRect close;
    view.CloseButton()->GetWindowRect(&close);
    view.ScreenToClient(&close);
    // The button is a square of 16 by 16 pixels, 4 from the caption's right end and 2 below its
    // top.
    EXPECT_EQ(close, CRect(view.GetCaptionRect().right - 20, view.GetCaptionRect().top + 2,
                           view.GetCaptionRect().right - 4, view.GetCaptionRect().top + 18));
    EXPECT_EQ(::GetDlgCtrlID(view.List()->GetSafeHwnd()), int(CXXDLView::kListId));
    Paint(view);
    // As drawn: both rows in the headline colour on the view's background, the newest on top.
    {
        CClientDC dc(view.List());
        const COLORREF back = QV_GetSysColor("ViewBk", 0);
        CRect rows[2];
        for (int i = 0; i < 2; ++i) {
            // LB_GETITEMRECT gives the row in the list's client coordinates, the same that the
            // client DC reads its pixels in.
            ASSERT_NE(view.List()->SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(i),
                                               reinterpret_cast<LPARAM>(&rows[i])),
                      LB_ERR);
            int n = 0;
            // Counts the pixels that match the headline colour exactly. Blended edge pixels of the
            // letters do not count, so the limit of 50 is a low floor that shows text was drawn,
            // not a measure of its size.
            for (int y = rows[i].top; y < rows[i].bottom; ++y)
                for (int x = rows[i].left; x < rows[i].right; ++x)
                    n += dc.GetPixel(x, y) == CXXDLView::kItemColour ? 1 : 0;
            EXPECT_GT(n, 50) << "row " << i;
        }
        EXPECT_LE(rows[0].bottom, rows[1].top);
        // Both samples lie 2 pixels from the right edge, beyond the end of these short texts; the
        // first is below the last row and the second inside the unselected top row.
        EXPECT_EQ(dc.GetPixel(rows[1].right - 2, rows[1].bottom + 4), back) << "the list's ground";
        EXPECT_EQ(dc.GetPixel(rows[0].right - 2, rows[0].top + 1), back) << "an unselected row's ground";
    }
    qvp::HeadlessDriver::SavePng(view.GetSafeHwnd(), "headline_list.png");

    // A headline of another symbol or date leaves the list as it is.
    BroadcastHeadline(kLateStock, kToday, 53, 103000, "沐川地产公告");
    BroadcastHeadline(kStock, kYesterday, 54, 103000, "岳衡银行旧闻");
    // This one does belong to the list and is sent last, so its arrival marks the moment to look.
    // Had one of the two before it been taken in, the count of three would be reached with another
    // text on top, or be passed.
    BroadcastHeadline(kStock, kToday, 55, 110000, "岳衡银行快讯");
    ASSERT_TRUE(PumpUntil([&] { return view.Entries().size() == 3; }));
    EXPECT_EQ(view.List()->GetText(0), "[11:00:00] 岳衡银行快讯");
}

TEST_F(HeadlineList, AMarketStatusOfAnotherMarketKeepsTheListedDate) {
    CXXDLView& view = OpenListed();
    // Builds a status event that differs between the two calls in its market alone, so the test
    // shows that the view matches by market and not by the pseudo symbol, which is the same for
    // both.
    auto status = [](const CSymbolInfo& market, uint32_t date) {
        auto* e = For(market, new CMarketStatusEvent);
        e->market_date = qvb::xdate(date);
        e->status = 1;
        return e;
    };
    Dispatch(status(CSymbolInfo(kFutures, "^MKTSTAT"), 20240111));
    EXPECT_EQ(view.MarketStatus().market_date.get_date(), kToday);
    Dispatch(status(CSymbolInfo(kMarket, "^MKTSTAT"), 20240111));
    EXPECT_EQ(view.MarketStatus().market_date.get_date(), 20240111u) << "its own market's status";
    // The new date applies to what arrives later; the two headlines already listed stay.
    EXPECT_EQ(view.Entries().size(), 2u) << "nothing is reloaded";
}

TEST_F(HeadlineList, ADoubleClickOpensTheStoryOfTheRowWhenItArrives) {
    CXXDLView& view = OpenListed();
    // The first row is the last record: its story is asked for with its number.
    DoubleClickRow(view, 0);
    EXPECT_EQ(view.PendingId(), 52u);
    // Stories of another number, date or market, and one that arrives while the list is hidden,
    // show nothing.
    auto boxes = Boxes([&] {
        // The pending story is kMarket, kToday, 52. These three events miss it in one field at a
        // time, so a comparison that forgot one of the fields would open a box.
        Dispatch(StoryArrived(kMarket, kToday, 51));
        Dispatch(StoryArrived(kMarket, kYesterday, 52));
        Dispatch(StoryArrived(kFutures, kToday, 52));
        view.ShowWindow(SW_HIDE);
        AnswerStory(kMarket, kToday, 52, "本行澄清公告全文");
        // Waits for the event itself to be seen, because the view is expected to show no change
        // that could be waited for. The text is stored from here on, though no box has shown it.
        ASSERT_TRUE(PumpUntil([&] {
            return std::find(seen_.begin(), seen_.end(), QVEV_NEWS_STORY_RECOVERY) != seen_.end();
        }));
    });
    EXPECT_TRUE(boxes.empty());
    // An arrival while hidden does not use up the request, so the next one after the view is shown
    // again can still open the story.
    EXPECT_EQ(view.PendingId(), 52u);
    view.ShowWindow(SW_SHOW);
    // Shown once, captioned with the headline; a second arrival finds nothing pending.
    boxes = Boxes([&] {
        // The first arrival opens the box and clears the pending number. The second then finds 0
        // there, so one box is the right count.
        Dispatch(StoryArrived(kMarket, kToday, 52));
        Dispatch(StoryArrived(kMarket, kToday, 52));
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "本行澄清公告全文");
    EXPECT_EQ(boxes[0].second, "岳衡银行澄清");
    EXPECT_EQ(view.PendingId(), 0u);
    // Now local: a double click shows it at once.
    boxes = Boxes([&] { DoubleClickRow(view, 0); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].second, "岳衡银行澄清");
    // No row selected, or a row past the entries: nothing is asked for.
    view.List()->SetCurSel(-1);
    MSG m{};
    m.hwnd = view.List()->GetSafeHwnd();
    m.message = WM_LBUTTONDBLCLK;
    view.PreTranslateMessage(&m);
    // The number was already 0 before the click, so it would be nonzero here if a request had gone
    // out without a selected row.
    EXPECT_EQ(view.PendingId(), 0u);
}

TEST_F(HeadlineList, AWebStoryOpensAnEightHundredBySixHundredWebDialog) {
    CXXDLView& view = OpenListed();
    // The test compares against this count instead of a fixed one, so web dialogs that happen to
    // be open already do not disturb it.
    const int before = CQVWebDialog::OpenCount();
    auto boxes = Boxes([&] {
        // Row 1 is the older headline, number 51, as the list runs newest first.
        DoubleClickRow(view, 1);
        EXPECT_EQ(view.PendingId(), 51u);
        AnswerStory(kMarket, kToday, 51, "http://news.example/51.html");
        // The pending number returns to 0 once the story has been handled, which makes it the
        // signal to wait for here, where no message box appears.
        ASSERT_TRUE(PumpUntil([&] { return view.PendingId() == 0; }));
    });
    EXPECT_TRUE(boxes.empty()) << "a web address is no message box";
    ASSERT_EQ(CQVWebDialog::OpenCount(), before + 1);
    for (HWND w = ::GetTopWindow(nullptr); w;) {
        // The following window is fetched before this one may be destroyed, since a destroyed
        // handle can no longer lead on to its neighbour.
        HWND next = ::GetWindow(w, GW_HWNDNEXT);
        // FromHandlePermanent gives null for a window without a CWnd object, and dynamic_cast
        // passes null through, so foreign top-level windows are skipped.
        if (dynamic_cast<CQVWebDialog*>(CWnd::FromHandlePermanent(w))) {
            CRect r;
            ::GetWindowRect(w, &r);
            EXPECT_EQ(r.Size(), CSize(800, 600));
            ::DestroyWindow(w);
        }
        w = next;
    }
    // Lets the closing of the dialog finish before the count is compared with the one at the
    // start.
    driver_.RunUntilIdle();
    EXPECT_EQ(CQVWebDialog::OpenCount(), before);
}

TEST_F(HeadlineList, TheCloseButtonAsksTheFrameToRemoveTheView) {
    CXXDLView& view = OpenListed();
    MSG m{};
    m.hwnd = view.CloseButton()->GetSafeHwnd();
    m.message = WM_LBUTTONDOWN;
    view.PreTranslateMessage(&m);
    // The same message on the list must not ask for a removal, so the count below stays 1. It is
    // read after the queue has drained, so a removal that was posted rather than done at once is
    // counted too.
    m.hwnd = view.List()->GetSafeHwnd();
    view.PreTranslateMessage(&m);
    driver_.RunUntilIdle();
    EXPECT_EQ(frame_->removals, 1);
}

// ---- the compact chart -------------------------------------------------------------------------

class CompactIntraday : public MinuteView {
protected:
    // Opens the chart, sets its symbol and answers the quote, then waits for the model to report
    // the quote as loaded. The tests thus start from a settled chart and can put later changes
    // down to their own events.
    CQVMiniTimeView& OpenShowing(const CSymbolInfo& symbol) {
        CQVMiniTimeView& view = OpenNamed<CQVMiniTimeView>("CQVMiniTimeView", 400, 260);
        view.ChangeSymbol(nullptr, symbol);
        AnswerQuote(symbol, kDrawQuote);
        EXPECT_TRUE(PumpUntil([&] { return view.Model().quoteLoaded; })) << "no quote";
        driver_.RunUntilIdle();
        return view;
    }
};

TEST_F(CompactIntraday, ShowsTodaysMinutesWithItsStudyBars) {
    CQVMiniTimeView& view = OpenShowing(kStock);
    EXPECT_EQ(view.Painter().compact, 1);
    EXPECT_EQ(view.Painter().compactTitle, 0);
    EXPECT_EQ(view.Painter().days, 1);
    ASSERT_NE(view.Model().GetDay(0), nullptr);
    // The current day of kStock has five minutes; the reload tests below use the same count to
    // recognise a fresh read.
    EXPECT_EQ(view.Model().GetDay(0)->minutes.size(), 5u);
    EXPECT_EQ(view.GetCaptionRect(), CRect()) << "no caption";
    CRect client;
    view.GetClientRect(&client);
    // Without a caption nothing is taken off, so the chart has the whole client area.
    EXPECT_EQ(view.GetClientRectangle(), client);
}

TEST_F(CompactIntraday, VolSwitchesBetweenTheNonePaneAndTheStudyVol) {
    CQVMiniTimeView& view = OpenShowing(kStock);
    // The chart starts with its study pane shown, which is index 1; index 0 is no lower pane. The
    // steps below depend on this start, since vol acts as a switch.
    ASSERT_EQ(view.Painter().lowerIndex, 1);
    view.ChangeParam(nullptr, Studies({"vol"}));
    EXPECT_EQ(view.Painter().lowerIndex, 0) << "the study pane shown: vol gives none";
    EXPECT_TRUE(view.IsDirty());
    // The name now comes in capitals and with the view itself as the sender. Neither makes a
    // difference: the switch goes back to the study pane.
    view.ChangeParam(&view, Studies({"VOL"}));
    EXPECT_EQ(view.Painter().lowerIndex, 1) << "none shown: the study VOL, whoever sent it";
    ASSERT_TRUE(view.Painter().studyWindow);
    EXPECT_STREQ(view.Painter().studyWindow->GetStudyName(), "VOL");
    // The study was computed again from the model, one bar for each of the five minutes.
    EXPECT_EQ(view.StudyData().GetBaseDataVec().size(), 5u);
    // A study other than vol does not switch the pane off when it is shown; it replaces the study
    // inside it.
    view.ChangeParam(nullptr, Studies({"MACD"}));
    EXPECT_EQ(view.Painter().lowerIndex, 1);
    EXPECT_STREQ(view.Painter().studyWindow->GetStudyName(), "MACD");
}

TEST_F(CompactIntraday, DataEventsOfItsSymbolAndDateReloadOthersDoNot) {
    CQVMiniTimeView& view = OpenShowing(kStock);
    // Brings the view to a state in which both effects can be told apart: painting clears the
    // dirty flag, and emptying the days makes a reload visible, because nothing but a new read
    // fills them again. It has to run before a step that expects no change.
    auto settle = [&] {
        Paint(view);
        ASSERT_FALSE(view.IsDirty());
        view.Model().days.clear();
    };
    // A new day of another market: rescaled and repainted, nothing reloaded.
    settle();
    Dispatch(NewDay(kFutures));
    EXPECT_TRUE(view.IsDirty());
    EXPECT_TRUE(view.Model().days.empty());
    // A minute recovery of an earlier date is ignored; of the market date it reloads.
    settle();
    // The date is what decides here: both recoveries are for the shown symbol, and the earlier one
    // must leave the flag clear and the days empty.
    auto* earlier = For(kStock, new CMinFileRecoveryEvent);
    earlier->date = qvb::xdate(kYesterday);
    Dispatch(earlier);
    EXPECT_FALSE(view.IsDirty());
    EXPECT_TRUE(view.Model().days.empty());
    auto* today = For(kStock, new CMinFileRecoveryEvent);
    today->date = qvb::xdate(kToday);
    Dispatch(today);
    EXPECT_TRUE(view.IsDirty());
    ASSERT_NE(view.Model().GetDay(0), nullptr);
    EXPECT_EQ(view.Model().GetDay(0)->minutes.size(), 5u);
    // New minutes of another symbol change nothing; of its own market's new day they reload.
    settle();
    Dispatch(For(kLateStock, new CNewMinEvent));
    EXPECT_FALSE(view.IsDirty());
    // Here the new day comes from the symbol's own market, so the minutes are read again, unlike
    // the futures market's new day above, which brought just a repaint.
    Dispatch(NewDay(kMarket));
    EXPECT_TRUE(view.IsDirty());
    ASSERT_NE(view.Model().GetDay(0), nullptr);
    EXPECT_EQ(view.Model().GetDay(0)->minutes.size(), 5u);
}

TEST_F(CompactIntraday, ActivationMarksTheTitleAndADoubleClickOpensTheIntradayLayout) {
    CQVMiniTimeView& view = OpenShowing(kStock);
    // Set by hand, since a chart opened on its own has no title; the grid's cells have it from the
    // start.
    view.Painter().compactTitle = 1;
    CQVMiniTimeView& other = OpenNamed<CQVMiniTimeView>("CQVMiniTimeView", 400, 260);
    view.OnActivateView(TRUE, &view, &other);
    EXPECT_EQ(view.Painter().compactSelected, 1);
    // The arguments are the activated and then the deactivated view, so this is the message the
    // chart gets when the other one takes over.
    view.OnActivateView(FALSE, &other, &view);
    EXPECT_EQ(view.Painter().compactSelected, 0);
    // The mark was cleared just before, so a handler that acted on this call would leave a 1
    // behind.
    view.OnActivateView(TRUE, &view, &view);
    EXPECT_EQ(view.Painter().compactSelected, 0) << "the same view on both sides changes nothing";
    DoubleClick(view, CPoint(100, 100));
    driver_.RunUntilIdle();
    // The double click reports two things to the frame, the chart's symbol and the name of the
    // layout to switch to.
    ASSERT_EQ(frame_->symbols.size(), 1u);
    EXPECT_EQ(frame_->symbols[0], kStock);
    EXPECT_EQ(frame_->layouts, std::vector<std::string>{"系统分时图"});
}

// ---- the grid of compact charts ----------------------------------------------------------------

class MultiIntraday : public MinuteView {
protected:
    void SetUp() override {
        MinuteView::SetUp();
        // A fatal failure in the base SetUp ends that function alone, so it has to be asked for
        // here before the fixture's members are used.
        if (HasFatalFailure())
            return;
        // Registers the makers of the cell, the grid and the full chart by name. This and the
        // settings and files below come before the layout is created, because the grid is built
        // from them as its scheme is loaded.
        for (const char* name : {"CQVMiniTimeView.Mul", "CQVMulTimeView", "CQVMinute"})
            man_.Add(name, [this, name] { return make_(name); });
        QV_GetUserConfig().multiViewCols = 2;  // rows
        QV_GetUserConfig().multiViewRows = 2;  // columns
        // Four symbols for the four cells of a two by two grid, in cell order; the tests rely on
        // that order when they pick a cell by index.
        WritePrivateProfileString("CQVMulBaseView", "SYMBOL_LIST", "26:000001,26:000002,26:399001,40:IF0001",
                                  tree_.sys("Guest.ini").c_str());
        // Writes a scheme of one view that fills a splitter of 800 by 560, the size the frame is
        // created with below.
        const auto scheme = [](const char* name, const char* view) {
            return std::string("<Scheme Name=\"") + name +
                   "\"><Splitter Rows=\"1\" Cols=\"1\" L=\"0\" T=\"0\" R=\"800\" B=\"560\"><Grid Row=\"0\" "
                   "Col=\"0\" MinWidth=\"20\" MinHeight=\"20\" FixedWidth=\"0\" FixedHeight=\"0\"><View Name=\"" +
                   view +
                   "\"/></Grid><Heights><Height Row=\"0\" Height=\"560\"/></Heights><Widths><Width Col=\"0\" "
                   "Width=\"800\"/></Widths></Splitter></Scheme>";
        };
        // The second scheme carries the name that a double click in a cell asks for, so the switch
        // has somewhere to go.
        tree_.write(tree_.sys("VSptScheme.xml"), "<?xml version=\"1.0\" encoding=\"utf-8\"?><ViewSplitterScheme_V1>" +
                                                     scheme("grid", "CQVMulTimeView") +
                                                     scheme("系统分时图", "CQVMinute") + "</ViewSplitterScheme_V1>");
        layout_ = std::make_unique<layouttest::CLayoutTestFrame>();
        man_.SetLayoutName("grid");
        ASSERT_TRUE(layout_->CreateWithLayout(man_, 800, 560));
        ASSERT_TRUE(layout_->Layout()->LoadScheme("grid"));
        driver_.RunUntilIdle();
    }
    void TearDown() override {
        // layout_ is null when SetUp returned early, and its window may be gone already, so both
        // are checked before it is destroyed.
        if (layout_ && ::IsWindow(layout_->GetSafeHwnd()))
            layout_->DestroyWindow();
        // Messages still queued for the closing windows run while the frame object exists; it is
        // released only afterwards, and the base fixture is torn down last.
        driver_.RunUntilIdle();
        layout_.reset();
        MinuteView::TearDown();
    }
    template <class View>
    View* Find() {
        // Looks through the views of the current scheme and returns the first of the wanted type.
        // Null is a real answer here: one test uses it to show that the grid's layout has been
        // left.
        std::vector<CView*> views;
        layout_->Layout()->GetCurrentSchemeViews(views);
        for (CView* v : views)
            if (auto* found = dynamic_cast<View*>(v))
                return found;
        return nullptr;
    }
    // A cell whose view is of another type gives a null entry instead of being left out, so the
    // positions still match the grid's cells; callers check for null before use.
    std::vector<CQVMiniTimeView*> Cells(CQVMulTimeView& grid) {
        std::vector<CQVMiniTimeView*> out;
        for (const auto& cell : grid.Cells())
            out.push_back(dynamic_cast<CQVMiniTimeView*>(cell.GetView()));
        return out;
    }

    // Declared before layout_, so it is destroyed after the frame that was created with it.
    layouttest::CFinishingViewMan man_;
    std::unique_ptr<layouttest::CLayoutTestFrame> layout_;
};

TEST_F(MultiIntraday, CellsAreCompactChartsWithTitlesAndTakeEveryParameterInOrder) {
    CQVMulTimeView* grid = Find<CQVMulTimeView>();
    ASSERT_NE(grid, nullptr);
    std::vector<CQVMiniTimeView*> cells = Cells(*grid);
    ASSERT_EQ(cells.size(), 4u);
    const CSymbolInfo shown[] = {kStock, kLateStock, kIndex, kFuture};
    for (size_t k = 0; k < cells.size(); ++k) {
        ASSERT_NE(cells[k], nullptr) << k;
        // The cells are made under a name of their own, apart from the plain compact chart, and
        // have the title row that the plain one lacks.
        EXPECT_EQ(cells[k]->GetClassName(), "CQVMiniTimeView.Mul");
        EXPECT_EQ(cells[k]->Painter().compact, 1);
        EXPECT_EQ(cells[k]->Painter().compactTitle, 1);
        EXPECT_EQ(cells[k]->Model().symbol, shown[k]) << k;
    }
    // Quotes for the title rows.
    AnswerQuote(kStock, kDrawQuote);
    AnswerQuote(kLateStock, kDrawQuote);
    AnswerQuote(kIndex, {{129, 3000.0}, {126, 3001.0}, {125, 3004.0}, {184, 4.0}, {185, 0.13}}, 2);
    AnswerQuote(kFuture, {{129, 100.0}, {126, 100.0}, {125, 103.0}, {184, 3.0}, {185, 3.0}}, 1);
    ASSERT_TRUE(PumpUntil([&] {
        // The quotes are loaded one by one, so the wait goes on until the last cell has its own;
        // the title colours checked below depend on them.
        return std::all_of(cells.begin(), cells.end(), [](CQVMiniTimeView* c) { return c->Model().quoteLoaded; });
    }));
    for (CQVMiniTimeView* c : cells)
        c->vRecvNewMin(c->Model().symbol);
    // One parameter set reaches every cell, in cell order.
    grid->ChangeParam(nullptr, Studies({"vol"}));
    for (CQVMiniTimeView* c : cells)
        EXPECT_EQ(c->Painter().lowerIndex, 0);
    grid->ChangeParam(nullptr, Studies({"MACD"}));
    for (CQVMiniTimeView* c : cells) {
        EXPECT_EQ(c->Painter().lowerIndex, 1);
        EXPECT_STREQ(c->Painter().studyWindow->GetStudyName(), "MACD");
    }
    // The second cell selected, as a click activates it.
    cells[1]->OnActivateView(TRUE, cells[1], cells[0]);
    driver_.RunUntilIdle();
    // The grid with its cells' windows over it, as they lie on the screen.
    CRect base;
    // This rectangle is in screen coordinates; its corner is the origin of the composed picture.
    grid->GetWindowRect(&base);
    Picture picture(base.Width(), base.Height());
    std::vector<CWnd*> windows{grid};
    // The grid comes first and the cells after it, so that the cells' pixels are copied over the
    // area the grid has painted beneath them.
    windows.insert(windows.end(), cells.begin(), cells.end());
    for (CWnd* w : windows) {
        // Invalidating and then updating paints the window at once, so the copy below does not
        // read an older picture.
        w->Invalidate(FALSE);
        w->UpdateWindow();
        CRect r;
        w->GetWindowRect(&r);
        // A window DC starts at the window's outer corner, the same corner GetWindowRect reports,
        // so borders need no correction in the copy.
        HDC source = ::GetWindowDC(w->GetSafeHwnd());
        ::BitBlt(picture.dc.GetSafeHdc(), r.left - base.left, r.top - base.top, r.Width(), r.Height(), source, 0, 0,
                 SRCCOPY);
        ::ReleaseDC(w->GetSafeHwnd(), source);
    }
    // In the picture: the selected cell's name on its blue ground, the others' on the background,
    // and every cell's last price (above its reference) in the rising colour; the stock's and the
    // index's price lines (the second stock has no minutes, the future's four lie under its
    // average line).
    for (size_t k = 0; k < cells.size(); ++k) {
        const CTVChart& chart = cells[k]->Painter();
        CPoint origin(0, 0);
        // The chart's rectangles are in client coordinates, so they are moved by the cell's client
        // origin less the grid's corner. With the origin at 410,300 on the screen and the grid at
        // 10,20 the shift is 400,280.
        cells[k]->ClientToScreen(&origin);
        CRect title = chart.title,
              price(chart.price.left, chart.price.top, chart.price.right, chart.price.bottom);
        title.OffsetRect(origin.x - base.left, origin.y - base.top);
        price.OffsetRect(origin.x - base.left, origin.y - base.top);
        // One comparison covers both directions: the second cell must have the blue ground and the
        // other three must not.
        EXPECT_EQ(picture.Has(title, RGB(0, 0, 0xFF)), k == 1) << "cell " << k << ": the selection's ground";
        EXPECT_TRUE(picture.Has(title, TV_GetColor(8))) << "cell " << k << ": the rising last price";
        // The presence of colour 8 alone would not rule out a figure drawn in the other colour, so
        // colour 9 must be absent from the title.
        EXPECT_FALSE(picture.Has(title, TV_GetColor(9))) << "cell " << k;
        if (k == 0 || k == 2) {
            EXPECT_TRUE(picture.Has(price, TV_GetColor(20))) << "cell " << k << ": no price line";
        }
    }
    picture.Save("multi_intraday.png");
}

TEST_F(MultiIntraday, ADoubleClickInACellSwitchesToTheIntradayLayoutOfItsSymbol) {
    CQVMulTimeView* grid = Find<CQVMulTimeView>();
    ASSERT_NE(grid, nullptr);
    // Index 2 is the index symbol, third in the list written by SetUp.
    CQVMiniTimeView* third = Cells(*grid)[2];
    ASSERT_NE(third, nullptr);
    DoubleClick(*third, CPoint(60, 60));
    driver_.RunUntilIdle();
    // The grid and its cells belong to the layout that was left, so from here on the test asks the
    // frame and the newly found view and no longer uses the earlier pointers.
    EXPECT_EQ(layout_->CurrentSymbol(), kIndex);
    EXPECT_EQ(Find<CQVMulTimeView>(), nullptr) << "the grid's layout was left";
    CQVMinute* full = Find<CQVMinute>();
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->MainModel().symbol, kIndex);
}

// ---- the past-day chart ------------------------------------------------------------------------

class PastDayIntraday : public MinuteView {
protected:
    CQVHistoryTimeView& OpenPastDay() { return OpenNamed<CQVHistoryTimeView>("CQVHistoryTimeView", 800, 480); }
    // The dialog's pair of calls for one day: the status carrying the day, then its quote.
    void ShowDay(CQVHistoryTimeView& view, const CSymbolInfo& symbol, uint32_t date, const Row& quote = kDrawQuote) {
        CMarketStatus status;
        status.market_date = qvb::xdate(date);
        // The status goes first because it turns the view to the day and drops the previous quote;
        // the quote that follows fills that day.
        view.vRecvMarketStatusRecovery(symbol, status);
        // The item list is taken from the quote's own cells, so its order matches the row passed
        // with it.
        std::vector<uint16_t> items;
        for (const Cell& c : quote)
            items.push_back(c.item);
        view.vRecvNewMemory(symbol, Rows(items, {quote}));
    }
};

TEST_F(PastDayIntraday, PagingReplacesTheDaysMinutesHeadlinesAndSignals) {
    CQVHistoryTimeView& view = OpenPastDay();
    // Taken before the first day is shown, so that the comparison at the end covers what paging
    // has registered in between.
    const std::map<std::string, int> registered = RegisteredCounts();
    ShowDay(view, kStock, kToday);  // asks the news module for the day's headlines
    BroadcastHeadline(kStock, kToday, 61, 93105, "岳衡银行公告");
    // The condition also does work: it calls the recovery handler at each try, so the view reads
    // the headlines again until the broadcast one has reached the store.
    ASSERT_TRUE(PumpUntil([&] {
        view.vRecvHeadLineRecovery(kMarket, qvb::xdate(kToday), 0, 0, kStock);
        return view.Model().headlines.size() == 1;
    }));
    CTVData& model = view.Model();
    EXPECT_TRUE(model.quoteLoaded);
    ASSERT_NE(model.GetDay(0), nullptr);
    EXPECT_EQ(model.GetDay(0)->minutes.size(), 5u);
    EXPECT_EQ(model.signals.size(), 2u);
    // The trade days are the ten that end on the chosen day.
    ASSERT_EQ(model.tradeDays.size(), 10u);
    // The list runs backwards in time, with the chosen day first; the loop below also rules out a
    // day listed twice.
    EXPECT_EQ(model.tradeDays.front().get_date(), kToday);
    for (size_t i = 1; i < model.tradeDays.size(); ++i)
        EXPECT_LT(model.tradeDays[i], model.tradeDays[i - 1]);

    // Yesterday climbed from 9.00 to 11.39 over a close of 10.20 the day before.
    const Row yesterday = {{129, 10.20}, {126, 9.00}, {130, 11.39}, {131, 9.00}, {132, 11.40}, {133, 9.00},
                           {446, 48000}, {125, 11.39}, {184, 1.19}, {185, 11.67}};
    ShowDay(view, kStock, kYesterday, yesterday);
    EXPECT_EQ(model.status.market_date.get_date(), kYesterday);
    // The reference comes from the row just passed in, so the figure of the day shown before has
    // been replaced.
    EXPECT_FLOAT_EQ(model.quote.referencePrice, 10.20f);
    ASSERT_NE(model.GetDay(0), nullptr);
    // A complete day has 240 minutes, against the five of the current day, so the count tells
    // whose minutes these are.
    EXPECT_EQ(model.GetDay(0)->minutes.size(), 240u);
    // The earlier day's headline and its two signals must be gone, since they would otherwise be
    // drawn on the wrong day.
    EXPECT_TRUE(model.headlines.empty());
    EXPECT_TRUE(model.signals.empty());
    EXPECT_EQ(model.tradeDays.front().get_date(), kYesterday);
    EXPECT_TRUE(model.registered.empty()) << "the past day's model registers nothing";
    Paint(view);
    // What the window shows: yesterday's climb drawn at its prices, within the price pane.
    const CRect client = view.GetClientRectangle();
    Picture pic(client.Width(), client.Height());
    // Copies the client part of the view's memory DC to the picture's corner, which is why chart
    // coordinates below are lowered by client.left and client.top.
    pic.dc.BitBlt(0, 0, client.Width(), client.Height(), view.GetMemDC(), client.left, client.top, SRCCOPY);
    const CTVChart& chart = view.Painter();
    CRect price(chart.price.left, chart.price.top, chart.price.right, chart.price.bottom);
    price.OffsetRect(-client.left, -client.top);
    // Samples one minute near the start, one in the middle and one near the end of the 240.
    for (int i : {10, 120, 230}) {
        double x = static_cast<int>(chart.price.left);
        // Adds the width i + 1 times, so minute 0 lies one width right of the pane's edge and
        // minute 10 lies eleven. The sum is cut to a whole pixel only when it is used.
        for (int k = 0; k <= i; ++k)
            x += chart.minuteWidth;
        const int y = TVValueToRow(chart.price, model.GetDay(0)->minutes[static_cast<size_t>(i)].price);
        EXPECT_TRUE(y > chart.price.top && y < chart.price.bottom) << "minute " << i;
        // The pixel at the minute's column and its price's row must have exactly the line's
        // colour, which ties the drawing to both scales at once.
        EXPECT_EQ(pic.At(static_cast<int>(x) - client.left, y - client.top), TV_GetColor(20))
            << "minute " << i;
    }
    EXPECT_TRUE(pic.Has(CRect(price.left, price.top, price.left + 40, price.bottom), TV_GetColor(20)))
        << "the morning's prices";
    pic.Save("pastday_intraday.png");
    // What the study series asked for goes with the view.
    view.DestroyWindow();
    driver_.RunUntilIdle();
    // The counts are back to those taken at the start, so the view has left no registration
    // behind.
    EXPECT_EQ(RegisteredCounts(), registered);
}

TEST_F(PastDayIntraday, ThePseudoSymbolOrAnEmptySymbolChangesNothing) {
    CQVHistoryTimeView& view = OpenPastDay();
    ShowDay(view, kStock, kYesterday);
    // Both statuses carry kToday while the view shows kYesterday, so one that was accepted would
    // show up in the date and in the number of minutes.
    for (const CSymbolInfo& s : {CSymbolInfo(kMarket, "^MKTSTAT"), CSymbolInfo(kMarket, "")}) {
        CMarketStatus status;
        status.market_date = qvb::xdate(kToday);
        view.vRecvMarketStatusRecovery(s, status);
        EXPECT_EQ(view.Model().symbol, kStock) << s.symbol_id;
        EXPECT_EQ(view.Model().status.market_date.get_date(), kYesterday) << s.symbol_id;
        ASSERT_NE(view.Model().GetDay(0), nullptr);
        EXPECT_EQ(view.Model().GetDay(0)->minutes.size(), 240u);
    }
}

TEST_F(PastDayIntraday, ADayWithoutItsQuoteStandsEmptyOnTheFixedScale) {
    CQVHistoryTimeView& view = OpenPastDay();
    ShowDay(view, kStock, kYesterday);
    // Confirms a real reference first, so that the fixed one below is known to have replaced it.
    ASSERT_DOUBLE_EQ(view.Painter().reference, 10.00);
    CMarketStatus status;
    status.market_date = qvb::xdate(kTwoDaysAgo);
    // Sends the status without a quote, the first half of what ShowDay does.
    view.vRecvMarketStatusRecovery(kStock, status);
    EXPECT_FALSE(view.Model().quoteLoaded);
    // Without a quote the scale falls back to a reference of 1.0 with a tenth on either side, from
    // 0.9 to 1.1, so there is a range to draw in.
    EXPECT_DOUBLE_EQ(view.Painter().reference, 1.0);
    EXPECT_DOUBLE_EQ(view.Painter().price.maximum, 1.1);
    EXPECT_DOUBLE_EQ(view.Painter().price.minimum, 0.9);
    EXPECT_TRUE(view.IsDirty());
    // Painting must also work for a day without prices, and it clears the dirty flag as usual.
    Paint(view);
    EXPECT_FALSE(view.IsDirty());
}

TEST_F(PastDayIntraday, StudyBarsLeaveTheFundShareOutAndTheSeriesTakesTheDaysQuote) {
    CQVHistoryTimeView& view = OpenPastDay();
    ASSERT_EQ(view.Painter().lowerIndex, 1);
    ShowDay(view, kStock, kTwoDaysAgo);
    const std::vector<TABaseData>& bars = view.StudyData().GetBaseDataVec();
    const TVDayData& day = *view.Model().GetDay(0);
    ASSERT_EQ(bars.size(), day.minutes.size());
    for (size_t i = 0; i < bars.size(); ++i) {
        EXPECT_EQ(bars[i].date.get_date(), kTwoDaysAgo);
        EXPECT_FLOAT_EQ(bars[i].close, day.minutes[i].price);
        // The minutes hold the volume since the start of the day, while a bar holds its own
        // minute's share. Totals of 100 and 250 give bars of 100 and 150; the first minute has
        // none before it and keeps its total.
        EXPECT_FLOAT_EQ(bars[i].volume, day.minutes[i].volume - (i ? day.minutes[i - 1].volume : 0));
        EXPECT_FLOAT_EQ(bars[i].inamt, 0) << "the full view splits the amount; the past day does not";
        EXPECT_FLOAT_EQ(bars[i].outamt, 0);
    }
    // The reference price of the study series is that of the quote passed with the day.
    EXPECT_FLOAT_EQ(view.StudyData().GetMemoryData().refPrice, 10.00f);
    EXPECT_FLOAT_EQ(view.DayRecord().get_reccount(), 1u);
}

TEST_F(PastDayIntraday, SignalsReloadWithoutRepaintAndMinutesFollowTheQuote) {
    CQVHistoryTimeView& view = OpenPastDay();
    ShowDay(view, kStock, kToday);
    Paint(view);
    ASSERT_FALSE(view.IsDirty());
    CTVData& model = view.Model();
    // One case differs in the date, one in the symbol, and the last matches the shown day in both.
    struct Case {
        const char* what;
        CSymbolInfo symbol;
        uint32_t date;
        size_t signals;
    } cases[] = {{"another date", kStock, kYesterday, 0},
                 {"another symbol", kLateStock, kToday, 0},
                 {"the shown day", kStock, kToday, 2}};
    for (const Case& c : cases) {
        model.signals.clear();
        // The recordset passed in is empty, yet the matching case ends with two signals, so the
        // view reads them from the store and not from this argument. The list was cleared just
        // before, so a count above 0 means a reload.
        view.vRecvSignalRecovery(c.symbol, qvb::xdate(c.date), qvb::recordset());
        EXPECT_EQ(model.signals.size(), c.signals) << c.what;
        EXPECT_FALSE(view.IsDirty()) << c.what;
    }
    // The dialog passes a minute recovery on and the quote after it: the minutes are read again
    // with the quote.
    model.days.clear();
    view.vRecvMinRecovery(kStock, qvb::xdate(kToday));
    std::vector<uint16_t> items;
    for (const Cell& c : kDrawQuote)
        items.push_back(c.item);
    view.vRecvNewMemory(kStock, Rows(items, {kDrawQuote}));
    ASSERT_NE(model.GetDay(0), nullptr);
    EXPECT_EQ(model.GetDay(0)->minutes.size(), 5u);
    // Unlike the signals, the quote asks for a repaint.
    EXPECT_TRUE(view.IsDirty());
}

TEST_F(PastDayIntraday, ATabClickRebuildsTheStudyAndADoubleClickTogglesTheCursor) {
    CQVHistoryTimeView& view = OpenPastDay();
    ShowDay(view, kStock, kTwoDaysAgo);
    CTVChart& painter = view.Painter();
    // Starts without a lower pane, so that the click has something to change; the new layout and
    // paint bring the tab positions in line with it.
    painter.lowerIndex = 0;
    painter.Layout(painter.whole);
    Paint(view);
    ASSERT_GE(painter.tabRights.size(), 2u);
    // The second tab is the study pane.
    const CPoint tab(painter.tabRights[0] + 5, (painter.tabRow.top + painter.tabRow.bottom) / 2);
    // Emptied so that bars found after the click show that the study was built again, and not
    // merely that its pane was shown.
    view.StudyData().SetBaseDataVec({});
    driver_.Click(view.GetSafeHwnd(), tab);
    driver_.RunUntilIdle();
    EXPECT_EQ(painter.lowerIndex, 1);
    // The day two days ago has three minutes, so the rebuilt series has three bars.
    EXPECT_EQ(view.StudyData().GetBaseDataVec().size(), 3u);
    // The middle of the price pane, well clear of the tabs, where a double click acts on the
    // cursor.
    const CPoint inside((painter.price.left + painter.price.right) / 2, (painter.price.top + painter.price.bottom) / 2);
    DoubleClick(view, inside);
    driver_.RunUntilIdle();
    EXPECT_EQ(painter.cursorActive, 1);
    // The cursor state shared with the studies follows the chart's own flag.
    EXPECT_TRUE(painter.state->cursorShown);
    DoubleClick(view, inside);
    driver_.RunUntilIdle();
    // The same point a second time turns the cursor off, so the double click is a toggle.
    EXPECT_EQ(painter.cursorActive, 0);
}

}  // namespace
}  // namespace minutetest
