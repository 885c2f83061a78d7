// The main frame's view messages as one table of {message, wParam, record} against what the
// layout, its views and the current symbol show afterwards (every record freed: the leak checker
// sees any that is not), and the layout loading with its full-screen end, symbol, observers,
// history and edit modes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "include/qv_message.h"
#include "include/qv_param.h"
#include "platform/controls/dialog.h"
#include "platform/ui/headless_driver.h"
#include "terminal/tests/frame_fixture.h"
#include "util/message_records.h"
#include "util/view_messages.h"

namespace frametest {
namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class FrameMessagesTest : public FrameTest {};

// N is the parameter's type tag and is independent of the C++ type T. One case below relies on
// that: P<std::string, QVPT_SYMBOL>("A") carries the symbol tag over a string, and the frame must
// not take it for a symbol. The result is a bare heap pointer that the caller has to put into a
// record.
template <class T, uint8_t N>
CQVParam* P(T value) {
    return new TQVParam<T, N>(std::move(value));
}

class LayoutObserver : public CQVSession {
public:
    // The test registers the observer itself, but the removal happens here, so a test that stops
    // at a failed ASSERT still leaves no dangling pointer in the session.
    ~LayoutObserver() override { DelClientData(this); }
    void vChangeScheme(const std::string& name) override { schemes.push_back(name); }
    std::vector<std::string> schemes;
};

TEST_F(FrameMessagesTest, EachMessageAgainstItsEffectWithEveryRecordFreed) {
    // M has two views, so a message can be seen arriving at its sender and at another view. N
    // shares no view class with M, which makes a finished layout change plain to see.
    const std::string schemes = Row("M", {"CTestRecordView", "CQVChart"}) + Row("N", {"CQVMinute"});
    WriteLayouts(schemes, "");
    ASSERT_TRUE(Make());
    using Params = std::vector<CQVParam*>;
    // kFirst is the CTestRecordView of the layout. The table holds a mark and not a pointer,
    // because the views are built anew for each case.
    enum Sender { kNone, kFirst };
    struct Case {
        const char* what;
        UINT message;
        WPARAM wparam;
        bool record;  // false: a null lParam
        Sender sender;
        // A function, not a list, so the parameters are allocated only when their case runs and a
        // case that is not reached leaks nothing. It is null where record is false and must not be
        // called there: an empty std::function throws.
        std::function<Params()> params;
        // Compared as a whole, so order and extra calls count. The number after ChangeParam is how
        // many parameters came: an int and a symbol give 2. The last word tells whose message it
        // was as the view sees it: self, other, null, or frame.
        std::vector<std::string> log;  // the views' log
        // An empty current symbol prints as "0:", so "CQVMinute | 0: | N" means one view, no
        // symbol, layout N.
        const char* after;             // "<views> | <current symbol> | <layout>"
    };
    // The lambdas in the table capture these by reference, so they have to outlive the loop. They
    // differ in number and code, so it shows which of two symbols was taken.
    const CSymbolInfo a(1, "A"), b(2, "B");
    const Case cases[] = {
        {"symbol: the first of two", QVRWM_CHANGE_SYMBOL, 0, true, kFirst,
         [&] { return Params{P<std::string, QVPT_LAYOUT>("x"), P<CSymbolInfo, QVPT_SYMBOL>(a),
                             P<CSymbolInfo, QVPT_SYMBOL>(b)}; },
         {"CTestRecordView ChangeSymbol 1:A self", "CQVChart ChangeSymbol 1:A other"},
         "CTestRecordView CQVChart | 1:A | M"},
        {"symbol: none in the set", QVRWM_CHANGE_SYMBOL, 0, true, kFirst,
         [] { return Params{P<int, QVPT_INT>(5)}; }, {}, "CTestRecordView CQVChart | 0: | M"},
        {"symbol: a type-2 parameter of another kind", QVRWM_CHANGE_SYMBOL, 0, true, kFirst,
         [] { return Params{P<std::string, QVPT_SYMBOL>("A")}; }, {}, "CTestRecordView CQVChart | 0: | M"},
        {"symbol: a null sender", QVRWM_CHANGE_SYMBOL, 0, true, kNone,
         [&] { return Params{P<CSymbolInfo, QVPT_SYMBOL>(b)}; },
         {"CTestRecordView ChangeSymbol 2:B null", "CQVChart ChangeSymbol 2:B null"},
         "CTestRecordView CQVChart | 2:B | M"},
        {"symbol: a null record", QVRWM_CHANGE_SYMBOL, 0, false, kNone, nullptr, {},
         "CTestRecordView CQVChart | 0: | M"},
        {"parameters without a symbol", QVRWM_CHANGE_PARAM, 0, true, kFirst,
         [] { return Params{P<int, QVPT_INT>(1)}; },
         {"CTestRecordView ChangeParam 1 self", "CQVChart ChangeParam 1 other"},
         "CTestRecordView CQVChart | 0: | M"},
        {"parameters with a symbol: parameters, then the symbol", QVRWM_CHANGE_PARAM, 0, true, kFirst,
         [&] { return Params{P<int, QVPT_INT>(1), P<CSymbolInfo, QVPT_SYMBOL>(a)}; },
         {"CTestRecordView ChangeParam 2 self", "CQVChart ChangeParam 2 other", "CTestRecordView ChangeSymbol 1:A self",
          "CQVChart ChangeSymbol 1:A other"},
         "CTestRecordView CQVChart | 1:A | M"},
        {"parameters: a null record", QVRWM_CHANGE_PARAM, 0, false, kNone, nullptr, {},
         "CTestRecordView CQVChart | 0: | M"},
        {"view: equal names", QVRWM_CHANGE_VIEW, 0, true, kFirst,
         [] { return Params{P<std::string, QVPT_VIEWCLASS>("CQVChart"), P<std::string, QVPT_VIEWCLASS>("CQVChart")}; },
         {}, "CTestRecordView CQVChart | 0: | M"},
        {"view: three names", QVRWM_CHANGE_VIEW, 0, true, kFirst,
         [] {
             // The first two names alone would be a valid change from CQVChart to CQVMinute. The
             // third makes the whole record invalid, and the frame does nothing instead of using
             // the part that fits.
             return Params{P<std::string, QVPT_VIEWCLASS>("CQVChart"), P<std::string, QVPT_VIEWCLASS>("CQVMinute"),
                           P<std::string, QVPT_VIEWCLASS>("CQVMinute")};
         },
         {}, "CTestRecordView CQVChart | 0: | M"},
        {"view: the second of another type", QVRWM_CHANGE_VIEW, 0, true, kFirst,
         [] { return Params{P<std::string, QVPT_VIEWCLASS>("CQVChart"), P<std::string, QVPT_LAYOUT>("CQVMinute")}; },
         {}, "CTestRecordView CQVChart | 0: | M"},
        {"view: changed", QVRWM_CHANGE_VIEW, 0, true, kFirst,
         [] { return Params{P<std::string, QVPT_VIEWCLASS>("CQVChart"), P<std::string, QVPT_VIEWCLASS>("CQVMinute")}; },
         {"CQVMinute ShowView 1 M", "CQVChart ShowView 0 M", "CQVChart destroyed", "CQVMinute ChangeSymbol 0: null",
          "CQVMinute ShowView 1 M"},
         "CTestRecordView CQVMinute | 0: | M"},
        {"view: a null record", QVRWM_CHANGE_VIEW, 0, false, kNone, nullptr, {}, "CTestRecordView CQVChart | 0: | M"},
        {"layout: no type-7 parameter", QVRWM_CHANGE_LAYOUT, 0, true, kFirst,
         [] { return Params{P<std::string, QVPT_VIEWCLASS>("N")}; }, {}, "CTestRecordView CQVChart | 0: | M"},
        {"layout: an empty name", QVRWM_CHANGE_LAYOUT, 0, true, kFirst,
         [] { return Params{P<std::string, QVPT_LAYOUT>("")}; }, {}, "CTestRecordView CQVChart | 0: | M"},
        {"layout: loaded after the record, and the sender, are gone", QVRWM_CHANGE_LAYOUT, 0, true, kFirst,
         [] { return Params{P<std::string, QVPT_LAYOUT>("N")}; },
         {"CTestRecordView ShowView 0 M", "CTestRecordView destroyed", "CQVChart ShowView 0 M", "CQVChart destroyed",
          "CQVMinute ShowView 1 N"},
         "CQVMinute | 0: | N"},
        {"layout: a null record", QVRWM_CHANGE_LAYOUT, 0, false, kNone, nullptr, {},
         "CTestRecordView CQVChart | 0: | M"},
        {"insert: a null sender frees the record only", QVRWM_INSERT_DELETE_VIEW, 0, true, kNone,
         [] { return Params{P<std::string, QVPT_VIEWCLASS>("CQVMinute"), P<int, QVPT_INT>(0)}; }, {},
         "CTestRecordView CQVChart | 0: | M"},
        {"insert: a row after the sender", QVRWM_INSERT_DELETE_VIEW, 0, true, kFirst,
         [] { return Params{P<std::string, QVPT_VIEWCLASS>("CQVMinute"), P<int, QVPT_INT>(0)}; },
         {"CQVMinute ShowView 1 M"}, "CTestRecordView CQVMinute CQVChart | 0: | M"},
        {"insert: the parameters in the other order", QVRWM_INSERT_DELETE_VIEW, 0, true, kFirst,
         [] { return Params{P<int, QVPT_INT>(0), P<std::string, QVPT_VIEWCLASS>("CQVMinute")}; }, {},
         "CTestRecordView CQVChart | 0: | M"},
        {"insert: three parameters", QVRWM_INSERT_DELETE_VIEW, 0, true, kFirst,
         [] {
             // The class name and the 0 are the pair that inserts a row in an earlier case; one
             // parameter more and nothing is inserted.
             return Params{P<std::string, QVPT_VIEWCLASS>("CQVMinute"), P<int, QVPT_INT>(0), P<int, QVPT_INT>(0)};
         },
         {}, "CTestRecordView CQVChart | 0: | M"},
        {"delete: the sender's cell", QVRWM_INSERT_DELETE_VIEW, 1, true, kFirst, [] { return Params{}; },
         {"CTestRecordView ShowView 0 M", "CTestRecordView destroyed"}, "CQVChart | 0: | M"},
        {"delete: a null record", QVRWM_INSERT_DELETE_VIEW, 1, false, kNone, nullptr, {},
         "CTestRecordView CQVChart | 0: | M"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared before the layouts load, since loading one gives its views the current symbol. A
        // symbol left by the case before would also spoil the "0:" that most cases expect.
        CQVSession::SetCurrentSymbol(CSymbolInfo{});
        // Inserting and removing save the layout: each case starts from the file as written.
        frame->LoadLayout("N");
        // M is left before the file is rewritten, so nothing done to the stored layouts on leaving
        // it can last. LoadAllSchemes then reads the rows again, and loading M builds both views
        // from them.
        WriteLayouts(schemes, "");
        ASSERT_TRUE(Layout().LoadAllSchemes());
        frame->LoadLayout("M");
        driver.RunUntilIdle();
        // A case that began with other views would prove nothing, so the test stops here.
        ASSERT_EQ(Views(), "CTestRecordView CQVChart");
        // The loads above wrote ShowView lines of their own; from here on the log holds only what
        // the message causes.
        ClearLog();
        LPARAM lparam = 0;
        if (c.record) {
            auto record = std::make_unique<tagQVMessageStr>();
            // Looked up for each case: several messages destroy the sender, and the reload has
            // replaced it since.
            record->sender = c.sender == kFirst ? ViewNamed("CTestRecordView") : nullptr;
            for (CQVParam* p : c.params())
                record->params.Add(p);
            // From here on the record is the frame's to free, also when it ignores the message;
            // the test keeps no pointer to it.
            lparam = reinterpret_cast<LPARAM>(record.release());
        }
        // The answer is 0 whether the message took effect or was ignored, so only the log and the
        // state tell the two apart.
        EXPECT_EQ(SendMessage(hwnd, c.message, c.wparam, lparam), 0);
        // Some effects come after SendMessage has returned. A layout change, for one, destroys the
        // view that asked for it, so it is not carried out while the record is still in use.
        driver.RunUntilIdle();
        EXPECT_EQ(Log(), c.log);
        EXPECT_EQ(Views() + " | " + Current() + " | " + LayoutName(), c.after);
    }
}

TEST_F(FrameMessagesTest, KeyboardWizardRecordsAreFreedWhateverTheirWParam) {
    WriteLayouts(Row("M", {"CTestRecordView"}), "");
    ASSERT_TRUE(Make());
    // The next test shows that 0 adds the entry and 1 takes it off. For 2 nothing but the result
    // is checked, yet its record has to be freed like the others.
    for (WPARAM wparam : {0, 1, 2}) {
        auto record = std::make_unique<tagQVKeyWizzardStr>();
        record->code = "600000";
        record->name = "浦发银行";
        record->kind = "股票";
        // The message is made in place and then filled. Freeing the record has to reach three
        // levels down: the record, its message and the parameter in that message.
        record->messages.emplace_back();
        record->messages.back().msg = QVRWM_CHANGE_SYMBOL;
        record->messages.back().message.params.Add(P<CSymbolInfo, QVPT_SYMBOL>(CSymbolInfo(1, "600000")));
        EXPECT_EQ(SendMessage(hwnd, QVRWM_CHANGE_KEYWIZZARD, wparam, reinterpret_cast<LPARAM>(record.release())), 0);
    }
    // A null record is accepted and answered with 0 as well.
    EXPECT_EQ(SendMessage(hwnd, QVRWM_CHANGE_KEYWIZZARD, 0, 0), 0);
}

TEST_F(FrameMessagesTest, KeyboardWizardEntriesReachTheWizardAndComeOffAgain) {
    WriteLayouts(Row("M", {"CTestRecordView"}), "");
    ASSERT_TRUE(Make());
    frame->LoadLayout("M");
    auto send = [&](WPARAM wparam) {
        // Each call builds a new record, because the frame frees the one it is given. Adding and
        // removing therefore match by content, not by pointer.
        auto record = std::make_unique<tagQVKeyWizzardStr>();
        record->code = "QQ9988";
        record->name = "测试条目";
        record->kind = "Own";
        record->messages.emplace_back();
        record->messages.back().msg = QVRWM_CHANGE_SYMBOL;
        record->messages.back().message.params.Add(P<CSymbolInfo, QVPT_SYMBOL>(CSymbolInfo(27, "600000")));
        SendMessage(hwnd, QVRWM_CHANGE_KEYWIZZARD, wparam, reinterpret_cast<LPARAM>(record.release()));
    };
    // Opens the frame's wizard with Q, types the rest of the code and notes what it lists.
    auto listed = [&](int last_key) {
        std::vector<std::string> rows;
        std::string caption;
        // Both scripts are queued before the wizard opens, because OpenRealKeyWizard returns only
        // once its dialog is closed. The opening 'Q' is the first letter of the code, so the five
        // keys here complete QQ9988.
        driver.Script([&] {
            char text[64] = {};
            GetWindowText(qvp::ActiveModalDialog(), text, sizeof text);
            caption = text;
            for (int key : {'Q', '9', '9', '8', '8'})
                driver.Key(key);
        });
        // A step of its own, so the keys of the first script have been handled and the list is
        // narrowed to the whole code before it is read.
        driver.Script([&] {
            HWND list = GetDlgItem(qvp::ActiveModalDialog(), 1010);
            for (int i = 0; i < static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0)); ++i) {
                char row[64] = {};
                SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(row));
                rows.push_back(row);
            }
            // Closes the dialog: Return takes the entry, Escape leaves without one. Without this
            // key the wizard would stay open and the call below would not come back.
            driver.Key(last_key);
        });
        frame->OpenRealKeyWizard('Q');
        // An empty caption would mean that the first script did not run, which an empty list alone
        // would not reveal.
        EXPECT_EQ(caption, "键盘精灵");
        return rows;
    };
    send(0);
    // A row shows the code, two blanks and the name; the kind does not appear. Return picks the
    // row, and the frame is sent the message stored with it.
    EXPECT_EQ(listed(VK_RETURN), std::vector<std::string>{"QQ9988  测试条目"});
    EXPECT_EQ(Current(), "27:600000") << "the chosen entry's message reached the frame";
    send(1);
    // Escape, since with the entry gone there is nothing to choose.
    EXPECT_TRUE(listed(VK_ESCAPE).empty());
}

TEST_F(FrameMessagesTest, PostedRecordsArriveAndAreFreed) {
    WriteLayouts(Row("M", {"CTestRecordView"}), "");
    ASSERT_TRUE(Make());
    frame->LoadLayout("M");
    ClearLog();
    CQVBaseView* view = ViewNamed("CTestRecordView");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->SendChangeSymbol(CSymbolInfo(27, "000001")));
    // Equal names are accepted here, hence the true, but the frame ignores them. The log below has
    // no line for the request, and its record has to be freed all the same.
    EXPECT_TRUE(view->SendChangeView("CTestRecordView", "CTestRecordView"));
    driver.RunUntilIdle();
    EXPECT_EQ(Log(), (std::vector<std::string>{"CTestRecordView ChangeSymbol 27:000001 self"}));
    EXPECT_EQ(Current(), "27:000001");
}

TEST_F(FrameMessagesTest, FullScreenHidesTheInformationBarAndALayoutLoadEndsItFirst) {
    WriteLayouts(Row("M", {"CTestRecordView", "CQVChart"}) + Row("N", {"CQVMinute"}), "");
    ASSERT_TRUE(Make());
    CQVInfoStatusBar& infoBar = frame->GetInfoBar();
    // The window found by its id and the frame's own member must be one object, otherwise the
    // style checks below would look at the wrong bar.
    ASSERT_EQ(frame->GetDlgItem(kInfoBarId), &infoBar);
    ASSERT_TRUE(infoBar.GetStyle() & WS_VISIBLE);
    frame->LoadLayout("M");
    driver.RunUntilIdle();
    CQVBaseView* chart = ViewNamed("CQVChart");
    ASSERT_NE(chart, nullptr);
    // Nothing below checks the captions; they appear in the saved picture.
    chart->SetCaption("技术分析 - 全屏");
    ViewNamed("CTestRecordView")->SetCaption("报价");
    chart->SendMessage(WM_COMMAND, ID_QV_CAPTION_ZOOM, 0);
    chart->Invalidate();
    driver.RunUntilIdle();
    EXPECT_TRUE(Layout().IsFullScreen());
    EXPECT_EQ(frame->GetFullScreenView(), chart->GetSafeHwnd());
    EXPECT_FALSE(infoBar.GetStyle() & WS_VISIBLE);
    // The other view is hidden, not destroyed: it can still be found by name.
    EXPECT_FALSE(ViewNamed("CTestRecordView")->GetStyle() & WS_VISIBLE);
    qvp::HeadlessDriver::SavePng(hwnd, "layout_fullscreen.png");

    // Loaded while the chart fills the frame. If the full screen did not end with it, the frame
    // would keep the handle of a destroyed view and the information bar would stay hidden.
    frame->LoadLayout("N");
    driver.RunUntilIdle();
    EXPECT_FALSE(Layout().IsFullScreen());
    EXPECT_EQ(frame->GetFullScreenView(), nullptr);
    EXPECT_TRUE(infoBar.GetStyle() & WS_VISIBLE);
    EXPECT_EQ(Views(), "CQVMinute");
}

// The view shown full screen asks to be replaced by another view type: the successor is shown
// full screen in its place, the frame follows it, and a layout load ends the full screen through
// it (the information bar comes back).
TEST_F(FrameMessagesTest, AViewReplacedWhileShownFullScreenHandsTheFullScreenOn) {
    WriteLayouts(Row("M", {"CTestRecordView", "CQVChart"}) + Row("N", {"CTestRecordView"}), "");
    ASSERT_TRUE(Make());
    CQVInfoStatusBar& infoBar = frame->GetInfoBar();
    frame->LoadLayout("M");
    driver.RunUntilIdle();
    CQVBaseView* chart = ViewNamed("CQVChart");
    ASSERT_NE(chart, nullptr);
    chart->SendMessage(WM_COMMAND, ID_QV_CAPTION_ZOOM, 0);
    driver.RunUntilIdle();
    ASSERT_TRUE(Layout().IsFullScreen());
    // Only posted here. The chart is destroyed during the idle run that follows, so its pointer
    // must not be used after it.
    EXPECT_TRUE(chart->SendChangeView("CQVChart", "CQVMinute"));
    driver.RunUntilIdle();
    CQVBaseView* minute = ViewNamed("CQVMinute");
    ASSERT_NE(minute, nullptr);
    EXPECT_EQ(ViewNamed("CQVChart"), nullptr);
    EXPECT_TRUE(Layout().IsFullScreen());
    // Three places hold the full-screen state: the layout's view pointer, the frame's window
    // handle and the view's own flag. All three have to move to the successor, or ending the full
    // screen later would work on a view that is gone.
    EXPECT_EQ(Layout().GetFullScreenView(), minute);
    EXPECT_EQ(frame->GetFullScreenView(), minute->GetSafeHwnd());
    EXPECT_TRUE(minute->IsFullScreen()) << "its zoom button ends the full screen";
    EXPECT_FALSE(infoBar.GetStyle() & WS_VISIBLE);

    frame->LoadLayout("N");
    driver.RunUntilIdle();
    EXPECT_FALSE(Layout().IsFullScreen());
    EXPECT_EQ(frame->GetFullScreenView(), nullptr);
    EXPECT_TRUE(infoBar.GetStyle() & WS_VISIBLE);
    EXPECT_EQ(Views(), "CTestRecordView");
}

TEST_F(FrameMessagesTest, LoadingALayoutNamesItsViewsGivesThemTheSymbolAndTellsTheObserversAndTheHistory) {
    // Q is listed as a quote layout and the other two are not, which decides below what becomes
    // the home entry and what goes into the history.
    WriteLayouts(Row("Q", {"CTestRecordView"}) + Row("A", {"CQVChart"}) + Row("系统分时图", {"CQVMinute"}),
                 "[QuoteLayout]\r\nLayouts=Q\r\n[BackDefine]\r\nA=<PrevLayout>\r\n系统分时图=<Quote>\r\n");
    ASSERT_TRUE(Make());
    LayoutObserver observer;
    CQVSession::AddClientData(&observer);
    frame->LoadLayout("Q");
    // The quote layout's parameters, kept when it is left.
    auto params = std::make_unique<tagQVMessageStr>();
    // One parameter, sent while Q is shown; it comes back below as the single parameter of the
    // home entry.
    params->params.Add(P<int, QVPT_INT>(7));
    SendMessage(hwnd, QVRWM_CHANGE_PARAM, 0, reinterpret_cast<LPARAM>(params.release()));
    // Set in the session directly, without a message to the frame, so the view in A can only learn
    // of it from the layout load.
    CQVSession::SetCurrentSymbol(CSymbolInfo(27, "000001"));
    ClearLog();

    frame->LoadLayout("A");
    // The old view is hidden and destroyed before the new one is shown, and the symbol follows
    // last, with the frame itself as sender.
    EXPECT_EQ(Log(), (std::vector<std::string>{"CTestRecordView ShowView 0 Q", "CTestRecordView destroyed",
                                               "CQVChart ShowView 1 A", "CQVChart ChangeSymbol 27:000001 frame"}));
    EXPECT_TRUE(Layout().IsEditModel());
    EXPECT_TRUE(Layout().IsTrackMode());
    // Q becomes the home entry and takes no place in the history, so after Q and A the history
    // holds A alone.
    EXPECT_EQ(frame->GetNavigator().GetHome().name, "Q");
    EXPECT_EQ(frame->GetNavigator().GetHome().params.GetCount(), 1);
    ASSERT_EQ(frame->GetNavigator().GetHistory().size(), 1u);
    EXPECT_EQ(frame->GetNavigator().GetHistory()[0].name, "A");

    frame->LoadLayout("系统分时图");
    EXPECT_FALSE(Layout().IsEditModel());
    EXPECT_FALSE(Layout().IsTrackMode());
    // Each load is reported once and in order, the first one included.
    EXPECT_EQ(observer.schemes, (std::vector<std::string>{"Q", "A", "系统分时图"}));
    // System layouts go into the history too, so it now has A and 系统分时图, still without Q.
    EXPECT_EQ(frame->GetNavigator().GetHistory().size(), 2u);
}

}  // namespace
}  // namespace frametest
