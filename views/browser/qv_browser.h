// CQVBrowser: the web view. It hosts the browser control over its client area, opens the page a
// view parameter names (GET or a form post of the remembered logon), turns quote links into a
// switch to the symbol's intraday layout and links that ask for a window into web dialogs.
// UI thread only.
#pragma once

#include <string>

#include "pane/base_view.h"
#include "platform/web/web_browser.h"
#include "views/browser/browser_export.h"

constexpr UINT kBrowserControlId = 0xE900;

class QV_BROWSER_API CQVBrowser : public CQVBaseView, public qvp::WebBrowserEvents {
    DECLARE_DYNCREATE(CQVBrowser)
public:
    CQVBrowser();
    ~CQVBrowser() override;

    void OnInitialUpdate() override;
    void ChangeSymbol(const CView* sender, const CSymbolInfo& symbol) override;
    void ChangeParam(const CView* sender, const CQVParamSet& params) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    qvp::CWebBrowser& Browser() { return m_browser; }
    // What the page last said for its status line (the link under the mouse).
    const std::string& StatusText() const { return m_statusText; }

    // The browser's events.
    void OnBeforeNavigate2(const std::string& url, bool& cancel) override;
    void OnNewWindow(const std::string& url) override;
    void OnStatusTextChange(const std::string& text) override;

    int OnCreate(CREATESTRUCT* cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    int OnMouseActivate(CWnd* top, UINT hit, UINT message) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;

private:
    qvp::CWebBrowser m_browser;
    std::string m_statusText;
};
