// CQVPaneMan: the main program's view manager. Views come from their plug-in libraries by class
// name ("Sys"/"ViewInfo"/<name>: "DllPath", "Singleton"); a name with a suffix ("CQVTickView.
// TradeView") that has no entry of its own takes the entry of the class before the suffix, and
// the library gets the full name, which stays the view's. Views marked singleton are kept hidden
// when handed back and reused, by their full name, and a request for one that is on screen gets
// a "__copy". A name no library is named for, or whose library makes no such view, is logged.
// The manager owns only its singleton table, never the views (a view dies with its window); a
// view destroyed by any path leaves the table at once. UI thread only.
#pragma once

#include <map>
#include <string>

#include "pane/base_view.h"
#include "pane/base_view_man.h"

class CFrameWnd;

class CQVPaneMan : public CQVBaseViewMan, private CQVViewDeathWatch {
public:
    // The frame is borrowed: the views address their messages to it.
    explicit CQVPaneMan(CFrameWnd* frame);
    ~CQVPaneMan() override;
    CQVPaneMan(const CQVPaneMan&) = delete;
    CQVPaneMan& operator=(const CQVPaneMan&) = delete;

    // The view or null (a plug-in view whose window refused to be made is gone). A copy's name
    // asks for the view it copied.
    CView* CreateView(const std::string& className, CWnd* parent, CCreateContext* context) override;
    void DestroyView(CView* view) override;
    int InitView(CView* view) override;

    // The singleton kept for that name, or null.
    CView* GetSingleton(const std::string& className) const;
    size_t GetSingletonCount() const { return m_singletons.size(); }

    // Suffix of the name of a view made while the singleton of that name is on screen.
    static constexpr const char* kCopySuffix = "__copy";

private:
    void OnViewDestroyed(CQVBaseView* view) override;
    // The plug-in's new view for the name, or null; logs why not when the settings are at fault.
    CQVBaseView* MakePluginView(const std::string& className, const std::string& dllPath);

    std::map<std::string, CQVBaseView*> m_singletons;  // case-sensitive names
    CFrameWnd* m_pMainFrame;
};
