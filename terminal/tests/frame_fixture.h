// The main frame over the shipped settings in a throw-away install root, with the test view
// library in its program folder: the chart and recording class names made by that library, small
// layout and history files of the test's own, the current layout's views as text and the
// library's log.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/event_queue.h"
#include "clientdata/session/qv_session.h"
#include "pane/base_view.h"
#include "pane/pane_spt_wnd.h"
#include "platform/afx/cmd_target.h"
#include "terminal/main_frame.h"
#include "terminal/terminal_app.h"
#include "terminal/tests/terminal_root.h"
#include "terminal/tests/view_plugin_fixture.h"
#include "util/library_cache.h"
#include "util/settings_functions.h"

namespace frametest {

// A scheme of one row of views, each in its own cell.
inline std::string Row(const std::string& name, const std::vector<std::string>& views) {
    std::string grids;
    for (size_t i = 0; i < views.size(); ++i)
        grids += "<Grid Row=\"0\" Col=\"" + std::to_string(i) +
                 "\" MinWidth=\"20\" MinHeight=\"20\" FixedWidth=\"0\" FixedHeight=\"0\"><View Name=\"" + views[i] +
                 "\"/></Grid>";
    return "<Scheme Name=\"" + name + "\"><Splitter Rows=\"1\" Cols=\"" + std::to_string(views.size()) +
           "\" L=\"0\" T=\"0\" R=\"800\" B=\"500\">" + grids + "</Splitter></Scheme>";
}

// A frame whose keyboard wizard only records the keys it was opened with.
class CTestFrame : public CMainFrame {
public:
    std::vector<UINT> wizardKeys;
    // The frame's own wizard, as the keys open it.
    void OpenRealKeyWizard(UINT key) { CMainFrame::OpenKeyWizard(key); }

protected:
    void OpenKeyWizard(UINT key) override { wizardKeys.push_back(key); }
};

class CUiState : public CCmdUI {
public:
    void Enable(BOOL on) override { enabled = on != FALSE; }
    void SetCheck(int check) override { checked = check; }
    bool enabled = false;
    int checked = -1;
};

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        QvDestroyEventQueue();
        ASSERT_TRUE(QvInitEventQueue());
        ASSERT_TRUE(app.LoadSettingsLibrary());
        for (const char* name : {"CTestRecordView", "CTestLineView", "CQVChart", "CQVMinute", "CQVMulTAView",
                                 "CQVMulTimeView"})
            UseTestLibrary(name);
        CQVSession::SetCurrentSymbol(CSymbolInfo{});
        CQVSession::ClearSymbolList();
        CQVBaseView::m_pDrawLineView = nullptr;
    }
    void TearDown() override {
        if (frame && ::IsWindow(hwnd))
            DestroyWindow(hwnd);
        driver.RunUntilIdle();
        app.ExitInstance();
        QvDestroyEventQueue();
        termtest::DropQuit();
        CQVSession::SetCurrentSymbol(CSymbolInfo{});
        CQVSession::ClearSymbolList();
    }

    static void UseTestLibrary(const std::string& name) {
        CQVAttrTreeNode* info = QVS_GetKey("Sys", "ViewInfo");
        CQVAttrTreeNode* key = QVS_GetKey(info, name);
        if (!key)
            key = QVS_CreateKey(info, name);
        QVS_SetStringAttr(key, "DllPath", "QVTestViews");
        QVS_SetIntAttr(key, "Singleton", 0);
    }

    // This test's layout file and LayoutHistory.ini, in the program's GBK, before the frame is made.
    void WriteLayouts(const std::string& schemes, const std::string& layoutHistory) {
        qvtest::WriteFile(root.tree.sys("VSptScheme.xml"),
                          "<?xml version=\"1.0\"?><ViewSplitterScheme_V1>" + schemes + "</ViewSplitterScheme_V1>");
        qvtest::WriteFile(root.tree.sys("LayoutHistory.ini"), layoutHistory);
    }

    CTestFrame* Make() {
        frame = new CTestFrame;
        if (!frame->Create(nullptr, "QVTerminal", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 800, 520), nullptr,
                           nullptr, 0, &context))
            return frame = nullptr;
        hwnd = frame->m_hWnd;
        app.m_pMainWnd = frame;
        driver.RunUntilIdle();
        return frame;
    }

    CQVPaneSptWnd& Layout() { return *frame->GetLayoutWindow(); }
    std::string LayoutName() {
        std::string name;
        frame->GetCurrentLayoutName(name);
        return name;
    }
    // The class names of the current layout's views, in cell order.
    std::string Views() {
        std::vector<CView*> views;
        Layout().GetCurrentSchemeViews(views);
        std::string out;
        for (CView* v : views)
            if (auto* base = dynamic_cast<CQVBaseView*>(v))
                out += (out.empty() ? "" : " ") + base->GetClassName();
        return out;
    }
    CQVBaseView* ViewNamed(const std::string& name) {
        std::vector<CView*> views;
        Layout().GetCurrentSchemeViews(views);
        for (CView* v : views)
            if (auto* base = dynamic_cast<CQVBaseView*>(v); base && base->GetClassName() == name)
                return base;
        return nullptr;
    }
    static std::string Current() {
        CSymbolInfo symbol;
        CQVSession::GetCurrentSymbol(symbol);
        return std::to_string(symbol.service_id) + ":" + symbol.symbol_id;
    }
    std::vector<std::string> Log() const { return views.Log(); }
    void ClearLog() const { views.ClearLog(); }
    void SetLine(int chartType, int parallel, int status, int type) const {
        views.SetLine(chartType, parallel, status, type);
    }
    std::pair<int, int> Line() const { return views.Line(); }
    CUiState Ui(UINT id) {
        CUiState ui;
        ui.m_nID = id;
        ui.DoUpdate(frame, TRUE);
        return ui;
    }

    termtest::TerminalRoot root;
    viewplugin::LinkedTestLibraries linked{root.tree};
    viewplugin::TestViewsLog views;
    qvp::HeadlessDriver driver;
    CQVTerminalApp app;
    CCreateContext context;
    CTestFrame* frame = nullptr;  // deletes itself with its window
    HWND hwnd = nullptr;
};

}  // namespace frametest
