// CQVBrowser: parameters, proxy and the browser's events.
#include "views/browser/qv_browser.h"

#include <cstdio>

#include "platform/sys/profile.h"
#include "util/install_paths.h"
#include "util/logon_info.h"
#include "views/browser/web_address.h"
#include "views/browser/web_dialog.h"

IMPLEMENT_DYNCREATE(CQVBrowser, CQVBaseView)

namespace {

// The system layout that shows a symbol's intraday chart.
const char kIntradayLayout[] = "系统分时图";
const char kFormHeader[] = "Content-Type: application/x-www-form-urlencoded\r\n";
const char kFormHeaderUtf8[] = "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n";

}  // namespace

CQVBrowser::CQVBrowser() {
    m_strClassName = "CQVBrowser";
}

CQVBrowser::~CQVBrowser() = default;

BOOL CQVBrowser::PreCreateWindow(CREATESTRUCT& cs) {
    cs.style |= WS_CLIPCHILDREN;
    return CQVBaseView::PreCreateWindow(cs);
}

int CQVBrowser::OnCreate(CREATESTRUCT* cs) {
    if (CQVBaseView::OnCreate(cs) == -1)
        return -1;
    CRect r;
    GetClientRect(&r);
    if (!m_browser.Create(WS_VISIBLE, r, this, kBrowserControlId))
        return -1;
    m_browser.SetEvents(this);
    return 0;
}

void CQVBrowser::OnSize(UINT type, int cx, int cy) {
    CQVBaseView::OnSize(type, cx, cy);
    if (m_browser.GetSafeHwnd()) {
        const CRect& r = GetClientRectangle();
        m_browser.SetWindowPos(nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

int CQVBrowser::OnMouseActivate(CWnd*, UINT, UINT) {
    return MA_ACTIVATE;
}

BOOL CQVBrowser::OnMouseWheel(UINT, short, CPoint) {
    return TRUE;
}

BOOL CQVBrowser::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_RBUTTONDOWN || msg->message == WM_RBUTTONDBLCLK)
        return TRUE;  // no context menu
    return CQVBaseView::PreTranslateMessage(msg);
}

void CQVBrowser::OnInitialUpdate() {
    CQVBaseView::OnInitialUpdate();
    // The whole proxy, password included, from the logon information (the password from the
    // secret store); it answers the proxy's authentication and never goes into an address.
    _tag_LogonInfo info;
    QV_GetLogonInfo(info);
    qvp::WebProxy proxy;
    if (info.proxyType > 0) {
        proxy.type = info.proxyType;
        proxy.host = info.proxyHost == "#" ? std::string() : info.proxyHost;
        proxy.port = info.proxyPort;
        proxy.user = info.proxyUser == "#" ? std::string() : info.proxyUser;
        proxy.password = info.proxyPassword == "#" ? std::string() : info.proxyPassword;
    }
    qvp::SetWebProxy(proxy);
}

void CQVBrowser::ChangeSymbol(const CView*, const CSymbolInfo&) {}

void CQVBrowser::ChangeParam(const CView*, const CQVParamSet& params) {
    const qvweb::PageRequest page = qvweb::ReadPageParams(params, GetViewId());
    if (page.url.empty() || page.mode == 0 || !m_browser.GetSafeHwnd())
        return;
    m_browser.Navigate("about:blank");
    _tag_LogonInfo logon;
    QV_GetLogonInfo(logon);
    const std::vector<std::string> origins = qvweb::ConfiguredOrigins();
    bool removed = false;
    const std::string url = qvweb::FillLogon(page.url, logon.rememberedUser, origins, &removed);
    static bool loggedPasswordMark = false;
    if (removed && !loggedPasswordMark) {
        loggedPasswordMark = true;
        std::fprintf(stderr, "browser: a password mark in a web address was removed\n");
    }
    if (page.mode == 1) {
        m_browser.Navigate(url);
        return;
    }
    if (!qvweb::IsConfiguredAddress(url, origins)) {
        // The logon goes to the configured web addresses only; another page opens without it.
        std::fprintf(stderr, "browser: logon post to an address that is not configured refused\n");
        m_browser.Navigate(url);
        return;
    }
    const bool utf8 = page.mode == 3;
    m_browser.Navigate(url, utf8 ? kFormHeaderUtf8 : kFormHeader,
                       qvweb::FormBody(logon.rememberedUser, logon.rememberedPassword, page.newUrl, utf8));
}

void CQVBrowser::OnBeforeNavigate2(const std::string& url, bool& cancel) {
    CSymbolInfo symbol;
    switch (qvweb::ParseQuoteLink(url, qvweb::QuoteLinkHost(), symbol)) {
        case qvweb::QuoteLink::Navigate:
            return;
        case qvweb::QuoteLink::Drop:
            cancel = true;
            return;
        case qvweb::QuoteLink::Switch:
            SendChangeLayout(kIntradayLayout);
            SendChangeSymbol(symbol);
            cancel = true;
            return;
    }
}

void CQVBrowser::OnNewWindow(const std::string& url) {
    QV_ShowWebDialog(this, url, 0, "", 800, 600);
}

void CQVBrowser::OnStatusTextChange(const std::string& text) {
    m_statusText = text;
}
