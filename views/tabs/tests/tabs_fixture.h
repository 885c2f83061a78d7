// Test host of the tabbed page view: two markets and the block tables in a scratch install root,
// a settings store the tests fill with small page lists, a frame and a table view manager whose
// child views keep every parameter set and scroll message they receive.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/event_queue.h"
#include "feed/dm_api.h"
#include "feed/dms_api.h"
#include "feed/tests/dbf_fixture.h"
#include "pane/tests/support/layout_harness.h"
#include "platform/afx/frame_wnd.h"
#include "platform/controls/menu.h"
#include "platform/ui/headless_driver.h"
#include "tests/support/install_tree.h"
#include "tests/support/modal_watch.h"
#include "util/settings_functions.h"
#include "views/tabs/qv_tabs.h"

namespace tabstest {

constexpr uint8_t kShanghai = 0x1B, kShenzhen = 0x1A;

// A child that keeps what the container hands it.
class CParamView : public layouttest::CRecordingView {
public:
    struct Scroll {
        UINT message;
        WPARAM wparam;
        LPARAM lparam;
    };
    void ChangeParam(const CView* sender, const CQVParamSet& params) override {
        sets.push_back(params);
        senders.push_back(sender);
        captions.push_back(GetCaption());
        layouttest::CRecordingView::ChangeParam(sender, params);
    }
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == WM_HSCROLL || message == WM_VSCROLL) {
            scrolls.push_back({message, wparam, lparam});
            return 0;
        }
        return layouttest::CRecordingView::WindowProc(message, wparam, lparam);
    }
    std::vector<CQVParamSet> sets;
    std::vector<const CView*> senders;
    std::vector<std::string> captions;  // the child's caption when each set arrived
    std::vector<Scroll> scrolls;
};

// A view whose window cannot be made.
class CBrokenView : public CQVBaseView {
public:
    int OnCreate(CREATESTRUCT*) override { return -1; }
};

// One parameter key of a page: Type (absent when 0), Service and Section (absent when < 0),
// BlockType and BlockName (absent when empty).
struct ParamKey {
    ParamKey(int t, int sv = -1, int sc = -1, std::string bt = {}, std::string bn = {})
        : type(t), service(sv), section(sc), blockType(std::move(bt)), blockName(std::move(bn)) {}
    int type = 0;
    int service = -1;
    int section = -1;
    std::string blockType;
    std::string blockName;
};

struct PageKey {
    std::string type;
    std::string caption;
    std::string className;
    int isDefault = 0;
    std::vector<ParamKey> params;
};

// Text of a parameter as the tests compare it: "S:1B/48/创业板", "B:行业/B01", "G:name", "?".
std::string Describe(const CQVParam* p);
std::string Describe(const CQVParamSet& set);

class TabsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // PageView/<cls> with its pages and the strip sizes.
    CQVAttrTreeNode* WriteView(const std::string& cls, const std::vector<PageKey>& pages, int tabHeight = 22,
                               int vscrollWidth = 14);
    void ResetSettings() {
        QVS_Init(nullptr);
        store_.RemoveTree("PageView");
        QVS_Init(&store_);
    }
    // A container of that class name over the frame's client area.
    CQVTabs* Make(const std::string& cls = "CQVTabs", int width = 600, int height = 400);
    CParamView* Child(CQVTabs* tabs) const { return dynamic_cast<CParamView*>(tabs->ChildView()); }
    // Clicks the tab and runs the popup menu with the script's steps; the menu as it was shown is
    // described into `shown` (one "id text flags" line per item) and, with a name, saved as PNG.
    // `choose` is the item's position, -1 cancels.
    void OpenPopup(CQVTabs* tabs, int index, int choose, std::vector<std::string>* shown = nullptr,
                   const char* png = nullptr);
    void ClickTab(CQVTabs* tabs, int index);

    qvtest::InstallTree tree_;
    CQVSettings store_;
    qvp::HeadlessDriver driver_;
    // A modal dialog or menu whose script failed, or ran out with it still open, is ended.
    qvtest::ModalWatch watch_{driver_};
    layouttest::CTableViewMan man_;
    CFrameWnd* frame_ = nullptr;  // frees itself with its window
};

}  // namespace tabstest
