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
        EXPECT_EQ(views[i]->GetDlgCtrlID(), 59648 + i) << i;
        EXPECT_EQ(views[i]->GetParent(), frame_) << i;
        EXPECT_TRUE(views[i]->GetStyle() & WS_CHILD);
        EXPECT_TRUE(views[i]->IsWindowVisible()) << i;
    }
    EXPECT_EQ(man_->GetNextChildId(), 59648 + 7);
}

TEST_F(ViewManTest, TheIdAfter0xFFFFIsTheFirstOneAgain) {
    MakeFrame(200, 100);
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
        EXPECT_EQ(static_cast<CQVBaseView*>(object.get())->GetClassName(), "CQVBaseView") << name;
    }
}

TEST_F(ViewManTest, DestroyViewClosesTheWindowAndDeletesTheView) {
    MakeFrame(200, 100);
    const int before = CProbeView::alive;
    CView* view = man_->CreateView("CProbeView", frame_, nullptr);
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
    CQVBaseView::m_pDrawLineView = static_cast<CQVBaseView*>(owner);
    man_->DestroyView(other);
    EXPECT_EQ(CQVBaseView::m_pDrawLineView, owner) << "another view's end changes nothing";
    man_->DestroyView(owner);
    EXPECT_EQ(CQVBaseView::m_pDrawLineView, nullptr);
}

TEST_F(ViewManTest, AViewWhoseWindowFailedIsReturnedAndDeletedByDestroyView) {
    const int before = CProbeView::alive;
    CTestViewMan man;
    CView* orphan = man.CreateView("CProbeView", nullptr, nullptr);  // a child needs a parent
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->GetSafeHwnd(), nullptr);
    EXPECT_EQ(CProbeView::alive, before + 1);
    man.DestroyView(orphan);
    EXPECT_EQ(CProbeView::alive, before) << "deleted: no window would ever free it";
    CView* plain = man.CreateView("CQVBaseView", nullptr, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetSafeHwnd(), nullptr);
    man.DestroyView(plain);  // the leak checker sees it freed
    EXPECT_EQ(man.GetNextChildId(), 0xE902) << "failed attempts take their id too";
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

    host->SetViewMan(nullptr);
    EXPECT_EQ(host->CreateView("CProbeView", nullptr), nullptr) << "no manager";
    host->DestroyView(beside);  // no manager: nothing
    EXPECT_TRUE(IsWindow(beside->GetSafeHwnd()));
}

}  // namespace
}  // namespace viewtest
