// The main program's view manager against the test view libraries: views by class name from
// their library, names with a suffix by their class's entry, the default view for every failure
// of that road and a log line for a name no library makes, singletons kept hidden and reused,
// copies while one is on screen (a copy's name asking for its original), and a kept view that
// dies by another road.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "pane/base_view.h"
#include "platform/afx/frame_wnd.h"
#include "platform/ui/headless_driver.h"
#include "terminal/pane_man.h"
#include "terminal/tests/test_packages.h"
#include "terminal/tests/view_plugin_fixture.h"
#include "tests/support/checkout_paths.h"

namespace {

using viewplugin::CHostFrame;

bool Logged(const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}

class PaneManTest : public ::testing::Test {
protected:
    void TearDown() override {
        man.reset();
        for (auto& frame : frames)
            if (frame->GetSafeHwnd())
                frame->DestroyWindow();
        driver.RunUntilIdle();
    }
    CHostFrame* Frame() {
        frames.push_back(std::make_unique<CHostFrame>());
        EXPECT_TRUE(frames.back()->Create(nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200)));
        return frames.back().get();
    }
    CQVBaseView* Make(const std::string& name, CWnd* parent) {
        return dynamic_cast<CQVBaseView*>(man->CreateView(name, parent, nullptr));
    }
    static bool Shown(CView* view) { return view->GetSafeHwnd() && (view->GetStyle() & WS_VISIBLE); }

    viewplugin::PluginTree plugins;
    viewplugin::ViewSettings settings;
    qvp::HeadlessDriver driver;
    std::vector<std::unique_ptr<CHostFrame>> frames;
    std::unique_ptr<CQVPaneMan> man = std::make_unique<CQVPaneMan>(nullptr);
};

// Asked for by its name, or by a copy's name as a layout saved with a copy on screen holds it,
// the singleton is the same: kept, copied while on screen, reused elsewhere.
TEST_F(PaneManTest, SingletonIsCopiedWhileShownKeptWhenReturnedAndReusedElsewhere) {
    settings.Add("CTestSingleView", "QVTestViews", 1);
    for (const char* asked : {"CTestSingleView", "CTestSingleView__copy"}) {
        SCOPED_TRACE(asked);
        man = std::make_unique<CQVPaneMan>(nullptr);
        CHostFrame* first = Frame();
        CHostFrame* second = Frame();
        man->SetLayoutName("L1");

        CQVBaseView* kept = Make(asked, first);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->GetClassName(), "CTestSingleView");
        EXPECT_EQ(man->GetSingleton("CTestSingleView"), kept);

        CQVBaseView* copy = Make(asked, first);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, kept);
        EXPECT_EQ(copy->GetClassName(), "CTestSingleView__copy");
        EXPECT_EQ(man->GetSingleton("CTestSingleView"), kept) << "the copy never enters the table";
        EXPECT_EQ(man->GetSingletonCount(), 1u);

        plugins.ClearLog();
        const HWND copyWindow = copy->GetSafeHwnd();
        man->DestroyView(copy);
        EXPECT_FALSE(IsWindow(copyWindow));
        EXPECT_EQ(plugins.Log(), (std::vector<std::string>{"CTestSingleView__copy ShowView 0 L1",
                                                            "CTestSingleView__copy destroyed"}));

        kept->SetCaption("content of the first layout");
        plugins.ClearLog();
        man->DestroyView(kept);
        ASSERT_TRUE(IsWindow(kept->GetSafeHwnd())) << "a returned singleton stays alive";
        EXPECT_FALSE(Shown(kept));
        EXPECT_EQ(plugins.Log(), (std::vector<std::string>{"CTestSingleView ShowView 0 L1"}));

        man->SetLayoutName("L2");
        plugins.ClearLog();
        CQVBaseView* again = Make(asked, second);
        EXPECT_EQ(again, kept);
        EXPECT_TRUE(Shown(again));
        EXPECT_EQ(again->GetParent(), second);
        EXPECT_EQ(again->GetCaption(), "content of the first layout");
        EXPECT_EQ(again->GetLayoutName(), "L2");
        EXPECT_EQ(plugins.Log(), (std::vector<std::string>{"CTestSingleView ShowView 1 L2"}));
        first->DestroyWindow();
        second->DestroyWindow();
        driver.RunUntilIdle();
    }
}

// Every failure of the plug-in road gives the default view; only a view with a settings key gets
// a view record (its layout name) and, with a singleton key, enters the table.
TEST_F(PaneManTest, DefaultViewForEveryFailureOfThePluginRoad) {
    struct Case {
        const char* what;
        const char* name;
        const char* dll;  // null: no key for the name
        int singleton;
        const char* expectClass;
        const char* expectRecordLayout;
    };
    const std::string absolute = qvtest::TestPluginDir() + "/libQVTestViews.so";
    const Case cases[] = {
        {"no \"ViewInfo\" key at all", "", nullptr, 0, "CQVBaseView", ""},
        {"no key for the name", "CTestRecordView", nullptr, 0, "CQVBaseView", ""},
        {"empty library name", "CTestRecordView", "", 0, "CQVBaseView", "L"},
        {"library that makes no views", "CTestRecordView", "QVTestNoViews", 0, "CQVBaseView", "L"},
        {"library missing", "CTestRecordView", "QVNoSuchViews", 0, "CQVBaseView", "L"},
        {"a path, not a bare name", "CTestRecordView", "../Bin/QVTestViews", 0, "CQVBaseView", "L"},
        {"an absolute path", "CTestRecordView", absolute.c_str(), 0, "CQVBaseView", "L"},
        {"factory answers null", "CTestUnknownView", "QVTestViews", 0, "CQVBaseView", "L"},
        {"singleton key, default view", "CTestUnknownView", "QVTestViews", 1, "CQVBaseView", "L"},
        {"plug-in view", "CTestRecordView", "QVTestViews", 0, "CTestRecordView", "L"},
        {"with the .dll suffix", "CTestRecordView", "QVTestViews.dll", 0, "CTestRecordView", "L"},
    };
    CHostFrame* frame = Frame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        viewplugin::ViewSettings local;
        if (*c.name)
            local.Add("CSomeOtherView", "QVTestViews");
        if (c.dll)
            local.Add(c.name, c.dll, c.singleton);
        man = std::make_unique<CQVPaneMan>(frame);
        man->SetLayoutName("L");
        plugins.ClearLog();
        CQVBaseView* view = Make(*c.name ? c.name : "CTestRecordView", frame);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->GetClassName(), c.expectClass);
        EXPECT_EQ(view->GetViewInfo().strLayoutName, c.expectRecordLayout);
        EXPECT_EQ(view->GetViewInfo().nViewId, -1);
        EXPECT_EQ(view->GetFrameWnd(), frame);
        EXPECT_EQ(view->GetViewMan(), man.get());
        EXPECT_TRUE(Shown(view));
        EXPECT_EQ(man->GetSingleton(c.name), c.singleton ? view : nullptr);
        if (std::string(c.expectClass) == "CTestRecordView") {
            EXPECT_TRUE(Logged(plugins.Log(), "CTestRecordView ShowView 1 L"));
        }
        man->DestroyView(view);
        driver.RunUntilIdle();
    }
    // The library without the export stays loaded.
    const std::string noViews = plugins.tree.path("Bin/libQVTestNoViews.so");
    void* handle = dlopen(noViews.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr);
    if (handle)
        dlclose(handle);
}

// A name with a suffix and no entry of its own takes the entry of the class before the suffix: its
// library gets the full name, which stays the view's name and keys its singleton apart from the
// class's and from other suffixes. An entry of the full name goes first.
TEST_F(PaneManTest, ASuffixedNameTakesItsClassEntryAndKeepsItsFullName) {
    settings.Add("CTestRecordView", "QVTestViews");
    settings.Add("CTestSingleView", "QVTestViews", 1);
    settings.Add("CTestRecordView.Own", "QVTestNoViews");
    CHostFrame* frame = Frame();
    man->SetLayoutName("L");

    CQVBaseView* list = Make("CTestRecordView.TradeView", frame);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetClassName(), "CTestRecordView.TradeView");
    EXPECT_TRUE(Logged(plugins.Log(), "CTestRecordView.TradeView ShowView 1 L")) << "not the library's view";
    EXPECT_EQ(man->GetSingletonCount(), 0u);

    CQVBaseView* own = Make("CTestRecordView.Own", frame);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetClassName(), "CQVBaseView") << "its own entry names a library that makes no views";

    CQVBaseView* a = Make("CTestSingleView.A", frame);
    CQVBaseView* b = Make("CTestSingleView.B", frame);
    CQVBaseView* plain = Make("CTestSingleView", frame);
    ASSERT_TRUE(a && b && plain);
    EXPECT_EQ(a->GetClassName(), "CTestSingleView.A");
    EXPECT_TRUE(a != b && b != plain && a != plain);
    EXPECT_EQ(man->GetSingleton("CTestSingleView.A"), a);
    EXPECT_EQ(man->GetSingleton("CTestSingleView.B"), b);
    EXPECT_EQ(man->GetSingleton("CTestSingleView"), plain);

    CQVBaseView* copy = Make("CTestSingleView.A", frame);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, a);
    EXPECT_EQ(copy->GetClassName(), "CTestSingleView.A__copy");
    EXPECT_EQ(man->GetSingletonCount(), 3u) << "the copy never enters the table";
    man->DestroyView(copy);
    man->DestroyView(a);
    driver.RunUntilIdle();
    ASSERT_TRUE(IsWindow(a->GetSafeHwnd())) << "a returned suffixed singleton stays alive";
    EXPECT_FALSE(Shown(a));
    EXPECT_EQ(Make("CTestSingleView.A", frame), a);
    EXPECT_TRUE(Shown(a));
}

// A name no library makes shows the default view or the library's plain one, and says so in the
// log; the default view's own name and a view a library makes are not logged.
TEST_F(PaneManTest, ANameNoLibraryMakesIsLogged) {
    qvtermtest::LogWarnings(plugins.tree);
    settings.Add("CTestRecordView", "QVTestViews");
    settings.Add("CTestPlainView", "QVTestViews");
    CHostFrame* frame = Frame();
    struct Case {
        const char* name;
        const char* expectClass;
        const char* line;  // null: nothing logged
    };
    const Case cases[] = {
        {"CNoSuchView", "CQVBaseView", "view [CNoSuchView]: no library makes it"},
        {"CTestPlainView", "CTestPlainView", "view [CTestPlainView]: library [QVTestViews] does not make it"},
        {"CQVBaseView", "CQVBaseView", nullptr},
        {"CTestRecordView.Mul", "CTestRecordView.Mul", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = qvtermtest::MainLog(plugins.tree).size();
        CQVBaseView* view = Make(c.name, frame);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->GetClassName(), c.expectClass);
        const std::string logged = qvtermtest::MainLog(plugins.tree).substr(before);
        if (c.line) {
            EXPECT_NE(logged.find(c.line), std::string::npos) << logged;
        } else {
            EXPECT_EQ(logged.find("view ["), std::string::npos) << logged;
        }
    }
}

TEST_F(PaneManTest, AViewWhoseWindowRefusesIsNotHandedOut) {
    settings.Add("CTestRefusingView", "QVTestViews", 1);
    CHostFrame* frame = Frame();
    EXPECT_EQ(man->CreateView("CTestRefusingView", frame, nullptr), nullptr);
    EXPECT_EQ(man->GetSingletonCount(), 0u);
}

TEST_F(PaneManTest, SingletonNamesAreMatchedWithRegardToCase) {
    settings.Add("CTestSingleView", "QVTestViews", 1);
    settings.Add("ctestsingleview", "QVTestViews", 1);
    CHostFrame* frame = Frame();
    CQVBaseView* upper = Make("CTestSingleView", frame);
    CQVBaseView* lower = Make("ctestsingleview", frame);
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(lower, nullptr);
    EXPECT_NE(upper, lower);
    EXPECT_EQ(upper->GetClassName(), "CTestSingleView") << "not a copy";
    EXPECT_EQ(man->GetSingleton("CTestSingleView"), upper);
    EXPECT_EQ(man->GetSingleton("ctestsingleview"), lower);
    EXPECT_EQ(man->GetSingletonCount(), 2u);
}

// A kept view that dies with its parent window leaves the table: the next request makes a new
// view instead of handing out the freed one (AddressSanitizer sees any use of it).
TEST_F(PaneManTest, SingletonDestroyedWithItsParentIsNeverHandedOut) {
    settings.Add("CTestSingleView", "QVTestViews", 1);
    for (bool returnedFirst : {false, true}) {
        SCOPED_TRACE(returnedFirst ? "kept hidden" : "on screen");
        CHostFrame* parent = Frame();
        CQVBaseView* view = Make("CTestSingleView", parent);
        ASSERT_NE(view, nullptr);
        if (returnedFirst)
            man->DestroyView(view);
        plugins.ClearLog();
        parent->DestroyWindow();
        driver.RunUntilIdle();
        EXPECT_EQ(plugins.Log(), (std::vector<std::string>{"CTestSingleView destroyed"}));
        EXPECT_EQ(man->GetSingleton("CTestSingleView"), nullptr);
        EXPECT_EQ(man->GetSingletonCount(), 0u);

        CHostFrame* other = Frame();
        CQVBaseView* fresh = Make("CTestSingleView", other);
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(fresh->GetClassName(), "CTestSingleView") << "a new view, not a copy";
        EXPECT_EQ(fresh->GetParent(), other);
        EXPECT_EQ(man->GetSingleton("CTestSingleView"), fresh);
        other->DestroyWindow();
        driver.RunUntilIdle();
    }
}

TEST_F(PaneManTest, KeptViewsOutliveTheManagerSafely) {
    settings.Add("CTestSingleView", "QVTestViews", 1);
    CHostFrame* parent = Frame();
    CQVBaseView* view = Make("CTestSingleView", parent);
    ASSERT_NE(view, nullptr);
    man->DestroyView(view);
    EXPECT_NE(view->GetDeathWatch(), nullptr);
    man.reset();
    EXPECT_EQ(view->GetDeathWatch(), nullptr);
    plugins.ClearLog();
    parent->DestroyWindow();
    driver.RunUntilIdle();
    EXPECT_EQ(plugins.Log(), (std::vector<std::string>{"CTestSingleView destroyed"}));
}

}  // namespace
