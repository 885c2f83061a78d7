// The browser control: a child window that shows web pages. On a GTK display a WebKit view lies
// over the control's window; headless, a stand-in records what was asked of it and lets the test
// driver raise the page's events. UI thread only.
//
// Whatever the owner answers, a page never leaves the web: only http, https and about:blank are
// loaded, downloads, file choosers and permission requests are refused, nothing is cached or kept
// on disk, a TLS error ends the load, and a new window is offered to the owner only when the user
// clicked for it (the control itself never opens one).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/afx/wnd.h"
#include "platform/sys/platform_export.h"

namespace qvp {

// What the page tells its owner; every handler has a do-nothing default.
class QV_PLATFORM_API WebBrowserEvents {
public:
    virtual ~WebBrowserEvents() = default;
    // A navigation of the page (also one the owner started); set cancel to stop it.
    virtual void OnBeforeNavigate2(const std::string&, bool&) {}
    // A link the user clicked asks for a new window; the control opens none itself.
    virtual void OnNewWindow(const std::string&) {}
    virtual void OnNavigateComplete2(const std::string&) {}
    virtual void OnDocumentComplete(const std::string&) {}
    virtual void OnNavigateError(const std::string&, const std::string&) {}
    virtual void OnTitleChange(const std::string&) {}
    virtual void OnStatusTextChange(const std::string&) {}
};

// One load the control was asked for or a page started.
struct QV_PLATFORM_API WebRequest {
    std::string url;
    std::string headers;  // "Name: value\r\n" lines
    std::string post;     // the body of a form post; empty for GET
};

// The proxy every browser control of the process uses; type 0 none, 1 SOCKS4, 2 SOCKS5,
// 3 HTTP. The user and password answer the proxy's authentication and never go into an address.
struct QV_PLATFORM_API WebProxy {
    int type = 0;
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
};
QV_PLATFORM_API void SetWebProxy(const WebProxy& proxy);
QV_PLATFORM_API WebProxy GetWebProxy();

// Whether a page may be loaded from `url`: http and https addresses and about:blank.
QV_PLATFORM_API bool IsWebAddressAllowed(const std::string& url);

class QV_PLATFORM_API CWebBrowser : public CWnd {
public:
    CWebBrowser();
    ~CWebBrowser() override;

    // False when the window or the page engine cannot be made.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // The events go to `events` (borrowed; null: none) until it is replaced or the control ends.
    void SetEvents(WebBrowserEvents* events) { m_events = events; }

    // Starts a load; false when the address is refused (not loaded, logged, and said where the
    // page would show) or the owner cancels. The page is neither read from nor written to a cache.
    bool Navigate(const std::string& url, const std::string& headers = {}, const std::string& post = {});
    std::string GetLocationURL() const;
    std::string GetTitle() const;
    // What the control shows in place of a page it could not load: "无法打开网页", the address and
    // why, one to a line (GBK); empty while a page shows or loads.
    std::string FailureText() const;

    // The engine's side: each goes through the control's rules before the owner sees it.
    bool PageNavigates(const std::string& url, bool main_frame);
    bool PageAsksWindow(const std::string& url, bool user_gesture);
    void PageLoaded(const std::string& url);
    void PageFailed(const std::string& url, const std::string& reason);
    void PageTitle(const std::string& title);
    void PageStatus(const std::string& text);
    // A load the page itself started (a link followed) once the rules let it through.
    void LoadFromPage(const WebRequest& request);

    // The headless stand-in's record of loads (empty on a display), for the test driver.
    std::vector<WebRequest> RecordedLoads() const;
    void ClearRecordedLoads();

    class Engine;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    void PostNcDestroy() override;

private:
    void FollowWindow();
    // The failure shown in place of the page (the engine's view hidden), or none.
    void ShowFailure(const std::string& url, const std::string& reason);
    void ClearFailure();
    void PaintFace();
    void PaintFailure(HDC dc, const RECT& client);

    WebBrowserEvents* m_events = nullptr;
    std::unique_ptr<Engine> m_engine;
    std::string m_location;
    std::string m_title;
    bool m_failed = false;  // a failure shows in place of the page
    std::string m_failedUrl;
    std::string m_failure;
};

// The headless stand-in, for tests: what a control was asked to load, and the page's events
// raised as if the page had sent them. Each answers false for a window that is no browser control.
// FailLoad fails the current load with the reason as the control shows it.
namespace webtest {
QV_PLATFORM_API std::vector<WebRequest> Loads(HWND browser);
QV_PLATFORM_API void ClearLoads(HWND browser);
// The user clicks a link to `url` (target "_blank" when new_window); false when refused or cancelled.
QV_PLATFORM_API bool ClickLink(HWND browser, const std::string& url, bool new_window = false);
// The page's script asks for a new window or a navigation without a click.
QV_PLATFORM_API bool ScriptOpensWindow(HWND browser, const std::string& url);
QV_PLATFORM_API bool SetTitle(HWND browser, const std::string& title);
QV_PLATFORM_API bool SetStatus(HWND browser, const std::string& text);
QV_PLATFORM_API bool FailLoad(HWND browser, const std::string& reason);
}  // namespace webtest

}  // namespace qvp
