// The view messages: the records each sender posts to the frame, the numbers shared with QVUtil
// and the layout window's registered message, and records that cannot be posted.
#include <gtest/gtest.h>

#include <functional>

#include "pane/pane_messages.h"
#include "pane/tests/view_fixture.h"

namespace viewtest {
namespace {

// A parameter as text for comparison: type id, then the value.
std::string Describe(const CQVParam* p) {
    if (!p)
        return "null";
    // The type id goes in front so that the right value under the wrong type still fails: a view
    // class reads 9:CQVTickView, a layout 7: and its name.
    const std::string type = std::to_string(p->GetType()) + ":";
    switch (p->GetType()) {
        case QVPT_SYMBOL: {
            // GetType decides which template the cast names; each case must pair the id with the
            // value type its parameters are built with, or the cast reads the wrong object.
            const auto& s = static_cast<const TQVParam<CSymbolInfo, QVPT_SYMBOL>*>(p)->m_value;
            return type + std::to_string(s.service_id) + "/" + s.symbol_id;
        }
        case QVPT_INT:
            return type + std::to_string(static_cast<const TQVParam<int, QVPT_INT>*>(p)->m_value);
        case QVPT_LAYOUT:
            return type + static_cast<const TQVParam<std::string, QVPT_LAYOUT>*>(p)->m_value;
        case QVPT_VIEWCLASS:
            return type + static_cast<const TQVParam<std::string, QVPT_VIEWCLASS>*>(p)->m_value;
        case QVPT_STUDY:
            return type + static_cast<const TQVParam<std::string, QVPT_STUDY>*>(p)->m_value;
        default:
            return type + "?";
    }
}

std::vector<std::string> Describe(const CQVParamSet& params) {
    std::vector<std::string> out;
    for (int i = 0; i < params.GetCount(); ++i)
        out.push_back(Describe(params.GetParam(i)));
    return out;
}

class ViewMessagesTest : public ViewHostTest {};

TEST_F(ViewMessagesTest, EachSenderPostsItsRecordToTheFrame) {
    MakeFrame(200, 100);
    CProbeView* view = MakeView(CRect(0, 0, 200, 100));
    // Filled here and lent to one case: the record must carry both parameters, in this order,
    // while the set itself still holds two at the end. 0x12 shows as 18 in the expected text.
    CQVParamSet caller;
    caller.Add(new TQVParam<std::string, QVPT_STUDY>("MACD"));
    caller.Add(new TQVParam<CSymbolInfo, QVPT_SYMBOL>(CSymbolInfo(0x12, "600000")));
    struct Case {
        const char* name;
        std::function<BOOL()> send;
        UINT message;
        WPARAM wparam;
        bool from_view;  // sender is the view, else null
        std::vector<std::string> params;
    } cases[] = {
        {"layout", [&] { return static_cast<BOOL>(view->SendChangeLayout("系统分时图")); }, QVRWM_CHANGE_LAYOUT, 0,
         true, {"7:系统分时图"}},
        {"symbol", [&] { return view->SendChangeSymbol(CSymbolInfo(0x11, "000001")); }, QVRWM_CHANGE_SYMBOL, 0, true,
         {"2:17/000001"}},
        {"param", [&] { return view->SendChangeParam(caller); }, QVRWM_CHANGE_PARAM, 0, true,
         {"5:MACD", "2:18/600000"}},
        {"view", [&] { return view->SendChangeView("CQVChart", "CQVMinute"); }, QVRWM_CHANGE_VIEW, 0, false,
         {"9:CQVChart", "9:CQVMinute"}},
        {"same view twice", [&] { return view->SendChangeView("CQVChart", "CQVChart"); }, QVRWM_CHANGE_VIEW, 0,
         false, {"9:CQVChart", "9:CQVChart"}},
        {"insert", [&] { return view->SendInsertView("CQVTickView", -3); }, QVRWM_INSERT_DELETE_VIEW, 0, true,
         {"9:CQVTickView", "113:-3"}},
        {"remove", [&] { return view->SendRemoveSelf(); }, QVRWM_INSERT_DELETE_VIEW, 1, true, {}},
    };
    for (const Case& c : cases) {
        // Empties what the frame logged before, so the single entry expected after the message
        // loop has run belongs to this case.
        frame_->log.clear();
        EXPECT_TRUE(c.send()) << c.name;
        EXPECT_TRUE(frame_->log.empty()) << c.name << ": posted, not sent";
        driver.RunUntilIdle();
        ASSERT_EQ(frame_->log.size(), 1u) << c.name;
        const LoggedMessage& m = frame_->log[0];
        EXPECT_EQ(m.message, c.message) << c.name;
        // Insert and remove share one message number; wparam tells them apart, 0 for insert and 1
        // for remove.
        EXPECT_EQ(m.wparam, c.wparam) << c.name;
        ASSERT_NE(m.record, nullptr) << c.name;
        // The view change, in its two cases, goes out with a null sender; the other cases name the
        // view.
        EXPECT_EQ(m.record->sender, c.from_view ? static_cast<CView*>(view) : nullptr) << c.name;
        EXPECT_EQ(Describe(m.record->params), c.params) << c.name;
    }
    EXPECT_EQ(caller.GetCount(), 2) << "the caller keeps its set";
}

TEST_F(ViewMessagesTest, ARecordThatCannotBePostedIsFreedAndTheSenderAnswersFalse) {
    // Frames that cannot receive: none, one never created, one whose window is gone. The leak
    // checker of the sanitizer build sees any record left behind.
    MakeFrame(200, 100);
    CProbeView* view = MakeView(CRect(0, 0, 200, 100));
    CFrameWnd never_created;
    CKeptFrame gone;
    // This frame gets a real window first and loses it later. A plain CFrameWnd deletes itself
    // when its window goes, which an object on the stack must not do, hence the other class.
    ASSERT_TRUE(gone.Create(nullptr, "gone", WS_POPUP, CRect(0, 0, 10, 10)));
    CFrameWnd* frames[] = {nullptr, &never_created};
    for (CFrameWnd* frame : frames) {
        view->SetFrameWnd(frame);
        EXPECT_FALSE(view->SendChangeSymbol(CSymbolInfo(0x11, "000001")));
        EXPECT_EQ(view->SendChangeLayout("x"), 0);
        EXPECT_FALSE(view->SendRemoveSelf());
        EXPECT_FALSE(view->PostMessageToMainFrame(WM_KEYDOWN, VK_F1, 0));
        EXPECT_EQ(view->SendMessageToMainFrame(QVRWM_FULLSCREEN, 1, 0), 0);
    }
    // The view takes the frame while its window still exists, so the sender meets a non-null frame
    // object with a dead window, a case apart from the two in the loop.
    view->SetFrameWnd(&gone);
    gone.DestroyWindow();
    EXPECT_FALSE(view->SendInsertView("CQVTickView", 1)) << "a frame whose window is gone";
    // Back on the real frame the queue is run once: an empty log shows that none of the refused
    // sends reached it.
    view->SetFrameWnd(frame_);
    driver.RunUntilIdle();
    EXPECT_TRUE(frame_->log.empty());
}

TEST_F(ViewMessagesTest, MessageNumbersAreTheOnesEveryLibraryRegisters) {
    const std::pair<UINT, const char*> names[] = {
        {QVRWM_FULLSCREEN, "QVRWM_FULLSCREEN"},
        {QVRWM_CHANGE_LAYOUT, "QVRWM_CHANGE_LAYOUT"},
        {QVRWM_CHANGE_SYMBOL, "QVRWM_CHANGE_SYMBOL"},
        {QVRWM_CHANGE_PARAM, "QVRWM_CHANGE_PARAM"},
        {QVRWM_CHANGE_VIEW, "QVRWM_CHANGE_VIEW"},
        {QVRWM_CHANGE_KEYWIZZARD, "QVRWM_CHANGE_KEYWIZZARD"},
        {QVRWM_INSERT_DELETE_VIEW, "QVRWM_INSERT_DELETE_VIEW"},
        {REG_MSG_ACTIVE_SPLITTER_GRID, "REG_MSG_ACTIVE_SPLITTER_GRID"},
    };
    for (auto [number, name] : names) {
        EXPECT_GE(number, 0xC000u) << name;
        // RegisterWindowMessage gives the same number for the same string, so each constant must
        // have been registered under exactly its own name. Numbers start at 0xC000; a failed
        // registration gives 0, which the check above catches.
        EXPECT_EQ(number, RegisterWindowMessage(name)) << name;
    }
    // This one is not registered by name but is a fixed offset from WM_USER: 1024 + 102 = 1126.
    EXPECT_EQ(SWM_VIEWACTIVE, static_cast<UINT>(WM_USER + 102));
}

}  // namespace
}  // namespace viewtest
