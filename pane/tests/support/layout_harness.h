// Test harness for programs that put views into a layout window: a view manager that makes views
// by class name from a table, a view that records what the layout window hands it, and a frame
// that owns a layout window and applies the view messages to it as the main program does.
// Used by the view framework's tests and by the tests of the view libraries. UI thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "base/symbol_info.h"
#include "pane/base_view.h"
#include "pane/base_view_man.h"
#include "pane/pane_spt_wnd.h"
#include "platform/afx/frame_wnd.h"

namespace layouttest {

// One call the layout window made on a recording view.
struct ViewCall {
    std::string what;           // "ChangeSymbol", "ChangeParam" or "ShowView"
    const CView* sender = nullptr;
    std::string symbol;         // the symbol code of ChangeSymbol
    int paramCount = 0;         // the parameter count of ChangeParam
    bool show = false;          // the flag of ShowView
};

// A base view that logs ChangeSymbol, ChangeParam and ShowView into its own list and, when set,
// into a shared one (to see the order across views).
class CRecordingView : public CQVBaseView {
public:
    CRecordingView() = default;
    void ChangeSymbol(const CView* sender, const CSymbolInfo& symbol) override;
    void ChangeParam(const CView* sender, const CQVParamSet& params) override;
    void ShowView(bool show) override;

    std::vector<ViewCall> calls;
    std::vector<std::pair<const CView*, ViewCall>>* shared = nullptr;  // borrowed
};

// Makes views by class name from a table of factories. "CQVBaseView" and "CRecordingView" are in
// it from the start; an unknown name gives the default view, as the real manager does. A name
// marked singleton yields its live instance again.
class CTableViewMan : public CQVBaseViewMan {
public:
    using Factory = std::function<CQVBaseView*()>;

    explicit CTableViewMan(CFrameWnd* frame = nullptr);
    void SetFrame(CFrameWnd* frame) { frame_ = frame; }
    void Add(const std::string& className, Factory factory, bool singleton = false);

    CView* CreateView(const std::string& className, CWnd* parent, CCreateContext* context) override;
    void DestroyView(CView* view) override;
    int InitView(CView* view) override;

    // Every view made and not yet destroyed, in creation order.
    const std::vector<CView*>& Live() const { return live_; }
    // Views made by CreateView for names not in the table.
    int unknownNames = 0;
    // Every recording view made logs here too, in call order.
    std::vector<std::pair<const CView*, ViewCall>> sharedLog;

private:
    struct Entry {
        Factory factory;
        bool singleton = false;
    };
    std::map<std::string, Entry> table_;
    std::vector<CView*> live_;
    CFrameWnd* frame_;
};

// The table manager finishing each view as the main program's manager does: its description
// (with the layout's name), then ShowView(true).
class CFinishingViewMan : public CTableViewMan {
public:
    CView* CreateView(const std::string& className, CWnd* parent, CCreateContext* context) override;
};

// A frame with a layout window over its client area. It applies the view messages the way the
// main program does and logs the layout window's activation notices.
class CLayoutTestFrame : public CFrameWnd {
public:
    CLayoutTestFrame();
    ~CLayoutTestFrame() override;

    // Creates the frame (w x h client pixels) and the layout window with the given manager.
    bool CreateWithLayout(CTableViewMan& man, int w, int h);
    CQVPaneSptWnd* Layout() { return layout_.get(); }
    const CSymbolInfo& CurrentSymbol() const { return current_; }

    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

    std::vector<const CView*> activeNotices;
    int forwardedKeys = 0;
    std::pair<WPARAM, LPARAM> lastKey;  // of the last WM_KEYDOWN

protected:
    void PostNcDestroy() override {}

private:
    void ApplyViewMessage(UINT message, WPARAM wparam, LPARAM lparam);

    std::unique_ptr<CQVPaneSptWnd> layout_;
    CSymbolInfo current_;
};

// A tree dump of the layout for table-driven tests: "[RxC (r,c)View#id ...]" with nested tables
// in brackets, e.g. "[2x1 (0,0)CQVBaseView#1 (1,0)[1x2 (0,0)A#2 (0,1)B#3]]".
std::string DumpTable(CSSplitter* table);

}  // namespace layouttest
