// The base view manager: default views for any name, running control ids with their wrap,
// destruction by closing the window, and views without a window.
#include <gtest/gtest.h>

#include "pane/tests/view_fixture.h"

namespace viewtest {
namespace {

class ViewManTest : public ViewHostTest {};

TEST_F(ViewManTest, ViewWindowsTakeRunningControlIdsFrom0xE900) {
    MakeFrame(200, 100);
    std::vector<CView*> views;
    for (int i = 0; i < 7; ++i)
        views.push_back(man_->CreateView("anything", frame_, nullptr));
    for (int i = 0; i < 7; ++i) {
        ASSERT_NE(views[i]->GetSafeHwnd(), nullptr) << i;
        // 59648 is 0xE900. With i from 0 to 6 the last view must hold 59654, which leaves 59655 as
        // the next id to hand out.
        EXPECT_EQ(views[i]->GetDlgCtrlID(), 59648 + i) << i;
        EXPECT_EQ(views[i]->GetParent(), frame_) << i;
        EXPECT_TRUE(views[i]->GetStyle() & WS_CHILD);
        EXPECT_TRUE(views[i]->IsWindowVisible()) << i;
    }
    EXPECT_EQ(man_->GetNextChildId(), 59648 + 7);
}

TEST_F(ViewManTest, TheIdAfter0xFFFFIsTheFirstOneAgain) {
    MakeFrame(200, 100);
    // Starts the counter just below the top, as reaching it from 0xE900 would take 5886 views.
    // Four creations then cross the wrap: two ids are left, and the third view gets 0xE900 again.
    man_->m_nNextChildId = 0xFFFE;
    const int expected[] = {0xFFFE, 0xFFFF, 0xE900, 0xE901};
    for (int id : expected)
        EXPECT_EQ(man_->CreateView("v", frame_, nullptr)->GetDlgCtrlID(), id);
}

TEST_F(ViewManTest, AnyNameGivesAPlainBaseView) {
    MakeFrame(200, 100);
    man_->SetLayoutName("系统分类报价");
    for (const char* name : {"", "CQVChart", "CQVMiniTAView.Mul", "no such view"}) {
        CView* view = man_->CreateView(name, frame_, nullptr);
        ASSERT_NE(view, nullptr) << name;
        // Comparing the runtime class pointers demands exactly CQVBaseView, where IsKindOf would
        // let a derived view pass. It also makes the cast below valid.
        EXPECT_EQ(view->GetRuntimeClass(), RUNTIME_CLASS(CQVBaseView)) << name;
        auto* base = static_cast<CQVBaseView*>(view);
        EXPECT_EQ(base->GetClassName(), "CQVBaseView") << name;
        EXPECT_EQ(base->GetViewMan(), man_.get()) << name << ": InitView ran";
        EXPECT_EQ(base->GetFrameWnd(), frame_) << name;
    }
    EXPECT_EQ(man_->GetLayoutName(), "系统分类报价");
    CQVBaseViewMan copy = *man_;
    EXPECT_EQ(copy.GetLayoutName(), "系统分类报价");
    EXPECT_EQ(copy.GetNextChildId(), man_->GetNextChildId());
}

TEST_F(ViewManTest, TheBaseViewsAreCreatableByClassName) {
    for (const char* name : {"CQVBaseView", "CQVSptBaseView"}) {
        std::unique_ptr<CObject> object(CRuntimeClass::CreateObject(name));
        ASSERT_NE(object, nullptr) << name;
        EXPECT_STREQ(object->GetRuntimeClass()->m_lpszClassName, name);
        EXPECT_TRUE(object->IsKindOf(RUNTIME_CLASS(CQVBaseView))) << name;
        // Runtime class and GetClassName differ for CQVSptBaseView: the first names the class
        // itself, the second still answers CQVBaseView, so GetClassName cannot tell the two apart.
        EXPECT_EQ(static_cast<CQVBaseView*>(object.get())->GetClassName(), "CQVBaseView") << name;
    }
}

TEST_F(ViewManTest, DestroyViewClosesTheWindowAndDeletesTheView) {
    MakeFrame(200, 100);
    const int before = CProbeView::alive;
    CView* view = man_->CreateView("CProbeView", frame_, nullptr);
    // The handle is kept before the view goes: DestroyView deletes the object, so afterwards just
    // the handle and the static count can still be asked.
    const HWND hwnd = view->GetSafeHwnd();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(CProbeView::alive, before + 1);
    man_->DestroyView(view);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(CProbeView::alive, before);
    man_->DestroyView(nullptr);  // nothing
}

TEST_F(ViewManTest, ADestroyedViewNoLongerOwnsLineDrawing) {
    MakeFrame(200, 100);
    CView* owner = man_->CreateView("CProbeView", frame_, nullptr);
    CView* other = man_->CreateView("CProbeView", frame_, nullptr);
    // The pointer is static, shared by the views. Left set after its view is deleted it would
    // dangle, so destroying the owner must clear it while destroying another view must not.
    CQVBaseView::m_pDrawLineView = static_cast<CQVBaseView*>(owner);
    man_->DestroyView(other);
    EXPECT_EQ(CQVBaseView::m_pDrawLineView, owner) << "another view's end changes nothing";
    man_->DestroyView(owner);
    EXPECT_EQ(CQVBaseView::m_pDrawLineView, nullptr);
}

// Counts the views it is told of.
class CCountingWatch final : public CQVViewDeathWatch {
public:
    void OnViewDestroyed(CQVBaseView*) override { ++died; }
    int died = 0;
};

// A view whose window fails while it is being made, and so takes the object along.
class CFailingView : public CQVBaseView {
public:
    int OnCreate(CREATESTRUCT*) override { return -1; }
};

// Watches every view it makes from before its window is made.
class CWatchingViewMan : public CTestViewMan {
public:
    int InitView(CView* view) override {
        // Set ahead of the base InitView, so a view that dies while its window is being made is
        // already counted. The cast needs a view derived from CQVBaseView.
        static_cast<CQVBaseView*>(view)->SetDeathWatch(&watch);
        return CTestViewMan::InitView(view);
    }
    CCountingWatch watch;
};

// Whichever way a view's window fails (refused before it existed, or failed while being made),
// the view is freed exactly once and the caller gets none to hold; the attempts take their ids.
TEST_F(ViewManTest, AViewWhoseWindowFailsIsFreedAndNoneIsReturned) {
    CLogFrame& frame = MakeFrame(200, 100);
    const int before = CProbeView::alive;
    CWatchingViewMan man;
    EXPECT_EQ(man.CreateDefaultView(nullptr, nullptr), nullptr) << "a child needs a parent";
    EXPECT_EQ(man.watch.died, 1);
    EXPECT_EQ(man.CreateView("CProbeView", nullptr, nullptr), nullptr);
    EXPECT_EQ(CProbeView::alive, before);
    EXPECT_EQ(man.watch.died, 2);
    auto* failing = new CFailingView;
    // This view does not come from CreateView, so InitView is called by hand; without it no watch
    // would be set and the death below would go uncounted.
    man.InitView(failing);
    // The window's failure has already deleted the object, so failing must not be used or deleted
    // after this call.
    EXPECT_EQ(man.CreateViewWindow(failing, &frame, nullptr), 0);
    EXPECT_EQ(man.watch.died, 3) << "freed with its window, and only then";
    // Three attempts failed, with 0xE900, 0xE901 and 0xE902 spent on them: a failed window does
    // not give its id back.
    EXPECT_EQ(man.GetNextChildId(), 0xE903);
    CView* made = man.CreateDefaultView(&frame, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<CQVBaseView*>(made)->GetDeathWatch(), &man.watch) << "the manager's watch stays";
    // The view points to a watch that is a member of the local man, so it has to go before man
    // leaves scope.
    man.DestroyView(made);
    EXPECT_EQ(man.watch.died, 4);
}

TEST_F(ViewManTest, ViewsAskTheirManagerForViewsParentedToThemselves) {
    MakeFrame(200, 100);
    CProbeView* host = MakeView(CRect(0, 0, 200, 100));
    CView* child = host->CreateView("CProbeView", nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetParent(), host);
    CView* beside = host->CreateView("CProbeView", frame_);
    EXPECT_EQ(beside->GetParent(), frame_);
    const HWND gone = child->GetSafeHwnd();
    host->DestroyView(child);
    EXPECT_FALSE(IsWindow(gone));

    // Without a manager the host can neither make nor destroy: the first call gives null and the
    // second leaves the window of beside standing.
    host->SetViewMan(nullptr);
    EXPECT_EQ(host->CreateView("CProbeView", nullptr), nullptr) << "no manager";
    host->DestroyView(beside);  // no manager: nothing
    EXPECT_TRUE(IsWindow(beside->GetSafeHwnd()));
}

}  // namespace
}  // namespace viewtest
