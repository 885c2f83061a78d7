// The browser control's window and its rules; the page engine does the loading.
#include "platform/web/web_browser.h"

#include <cstdio>

#include "platform/controls/controls.h"
#include "platform/gfx/gdi.h"
#include "platform/sys/codepage.h"
#include "platform/sys/thread_annotations.h"
#include "platform/ui/internal/backend.h"
#include "platform/web/internal/web_engine.h"

namespace qvp {

namespace {

// The display's engine loses its place when a parent moves or hides without telling the control;
// this timer has it look again.
constexpr UINT_PTR kFollowTimer = 0x5745;
// In milliseconds: the view can trail a parent that moved silently by about a tenth of a second.
constexpr UINT kFollowMs = 100;

// Set on the UI thread, read by the display engine's authentication answers.
CheckedMutex g_proxy_mutex;
WebProxy g_proxy GUARDED_BY(g_proxy_mutex);

bool StartsWithNoCase(const std::string& s, const char* prefix) {
    size_t n = std::char_traits<char>::length(prefix);
    return s.size() >= n && AsciiLower(s.substr(0, n)) == prefix;
}

void LogRefused(const char* what, const std::string& url) {
    std::fprintf(stderr, "qvp: web: %s refused: %s\n", what, GbkToUtf8(url.substr(0, 200)).c_str());
}

const char kFailureTitle[] = "无法打开网页";
const char kNotAWebAddress[] = "只能打开网页地址（http或https）";

}  // namespace

bool IsWebAddressAllowed(const std::string& url) {
    if (AsciiLower(url) == "about:blank")
        return true;
    for (const char* scheme : {"http://", "https://"}) {
        if (StartsWithNoCase(url, scheme))
            return url.size() > std::char_traits<char>::length(scheme);
    }
    return false;
}

void SetWebProxy(const WebProxy& proxy) {
    {
        // The lock covers the copy alone and is released before the engines are told, so code run
        // by that call can take the mutex itself.
        ScopedLock lock(g_proxy_mutex);
        g_proxy = proxy;
    }
    web::ApplyProxyToWebKit(proxy);
}

WebProxy GetWebProxy() {
    ScopedLock lock(g_proxy_mutex);
    // The returned copy is made before the lock is released, so a caller never sees a half-written
    // proxy.
    return g_proxy;
}

CWebBrowser::CWebBrowser() = default;
// Defined here, where Engine is a complete type; the unique_ptr in the header could not delete it
// there.
CWebBrowser::~CWebBrowser() = default;

// The window comes first because the engine is built around the control. Without a GTK display the
// headless engine steps in, and it needs no follow timer.
BOOL CWebBrowser::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!CWnd::Create(nullptr, "", style | WS_CHILD | WS_CLIPCHILDREN, rect, parent, id))
        return FALSE;
    m_engine = web::CreateWebKitEngine(*this);
    if (m_engine) {
        SetTimer(kFollowTimer, kFollowMs);
    } else {
        m_engine = web::CreateHeadlessEngine(*this);
    }
    // Messages sent while the window was being made found no engine and placed nothing, so the
    // first placing is done here.
    FollowWindow();
    return TRUE;
}

// The address is judged before the owner is asked, so the owner never hears of a refused one. A
// cancel returns before anything changes: a failure already on show stays.
bool CWebBrowser::Navigate(const std::string& url, const std::string& headers, const std::string& post) {
    if (!m_engine)
        return false;
    // The engine asks the rules again when the load starts; asking here keeps a refused
    // address from reaching it at all and answers the caller.
    if (!IsWebAddressAllowed(url)) {
        LogRefused("address", url);
        ShowFailure(url, kNotAWebAddress);
        return false;
    }
    bool cancel = false;
    if (m_events)
        m_events->OnBeforeNavigate2(url, cancel);
    if (cancel)
        return false;
    // Cleared before the load starts, so that a failure the engine reports from within Load is not
    // wiped.
    ClearFailure();
    m_engine->Load(WebRequest{url, headers, post});
    return true;
}

std::string CWebBrowser::GetLocationURL() const {
    return m_location;
}

std::string CWebBrowser::GetTitle() const {
    return m_title;
}

std::string CWebBrowser::FailureText() const {
    return m_failed ? std::string(kFailureTitle) + "\n" + m_failedUrl + "\n" + m_failure : std::string();
}

// The flag is set before FollowWindow, which reads it to hide the engine's page and uncover the
// control's own face.
void CWebBrowser::ShowFailure(const std::string& url, const std::string& reason) {
    m_failed = true;
    m_failedUrl = url;
    m_failure = reason;
    FollowWindow();
    if (m_hWnd)
        Invalidate();
}

void CWebBrowser::ClearFailure() {
    // With no failure on show the engine's page is already in its place and need not be placed
    // again.
    if (!m_failed)
        return;
    m_failed = false;
    m_failedUrl.clear();
    m_failure.clear();
    FollowWindow();
}

// The control's own face: a blank page under the engine's (what shows before its first page,
// which the engine draws nothing for, and without an engine, not what the window's place held
// before), with the failure on it when a page could not be loaded.
void CWebBrowser::PaintFace() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    ::FillRect(dc, &client, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    if (m_failed)
        PaintFailure(dc, client);
    ::EndPaint(m_hWnd, &ps);
}

// A plain page of our own, as the desktop opener's box tells it: the title, the address (cut
// with an ellipsis when long) and the reason, wrapped.
void CWebBrowser::PaintFailure(HDC dc, const RECT& client) {
    HFONT font = GetDialogFont();
    LOGFONTA bold{};
    ::GetObject(font, sizeof bold, &bold);
    // The title font is a bold copy of the dialog font. The copy belongs to this method, which
    // deletes it at the end; the dialog font is only borrowed.
    bold.lfWeight = FW_BOLD;
    HFONT title_font = ::CreateFontIndirect(&bold);
    HGDIOBJ old_font = ::SelectObject(dc, title_font);
    ::SetBkMode(dc, TRANSPARENT);
    RECT line{client.left + 16, client.top + 16, client.right - 16, client.bottom - 16};
    // DT_NOPREFIX keeps an ampersand in an address as it is, where DrawText would otherwise
    // underline the next character.
    const UINT one_line = DT_SINGLELINE | DT_NOPREFIX;
    ::SetTextColor(dc, RGB(0x20, 0x20, 0x20));
    const int title_height = ::DrawText(dc, kFailureTitle, -1, &line, one_line);
    // DrawText returns the height it drew, and the next text starts below that. With a title 18
    // high, the top goes from 16 to 16 + 18 + 10 = 44.
    line.top += title_height + 10;
    ::SelectObject(dc, font);
    ::SetTextColor(dc, RGB(0x1A, 0x4B, 0x99));
    const int address_height = ::DrawText(dc, m_failedUrl.c_str(), -1, &line, one_line | DT_END_ELLIPSIS);
    line.top += address_height + 6;
    ::SetTextColor(dc, RGB(0x40, 0x40, 0x40));
    ::DrawText(dc, m_failure.c_str(), -1, &line, DT_WORDBREAK | DT_NOPREFIX);
    ::SelectObject(dc, old_font);
    ::DeleteObject(title_font);
}

// The address rule holds for frames too, but the owner is asked only about the main frame. With no
// owner attached, an allowed address goes ahead.
bool CWebBrowser::PageNavigates(const std::string& url, bool main_frame) {
    if (!IsWebAddressAllowed(url)) {
        LogRefused("address", url);
        return false;
    }
    if (!main_frame)
        return true;  // frames inside the page follow the page
    bool cancel = false;
    if (m_events)
        m_events->OnBeforeNavigate2(url, cancel);
    return !cancel;
}

// The click is checked first, so a script's request is refused whatever its address. True means
// the request passed the rules, not that a window was opened; it is returned even with no owner
// attached.
bool CWebBrowser::PageAsksWindow(const std::string& url, bool user_gesture) {
    if (!user_gesture) {
        LogRefused("window without a click", url);
        return false;
    }
    if (!IsWebAddressAllowed(url)) {
        LogRefused("window address", url);
        return false;
    }
    if (m_events)
        m_events->OnNewWindow(url);
    return true;
}

void CWebBrowser::PageLoaded(const std::string& url) {
    ClearFailure();
    // Stored before the events go out, so a handler that calls GetLocationURL gets the new
    // address.
    m_location = url;
    if (m_events) {
        m_events->OnNavigateComplete2(url);
        m_events->OnDocumentComplete(url);
    }
}

void CWebBrowser::PageFailed(const std::string& url, const std::string& reason) {
    std::fprintf(stderr, "qvp: web: load of %s failed: %s\n", GbkToUtf8(url.substr(0, 200)).c_str(),
                 GbkToUtf8(reason).c_str());
    // The failure is in place before the owner hears of it, so FailureText already answers inside
    // the handler. The location is left alone and still names the last page that loaded.
    ShowFailure(url, reason);
    if (m_events)
        m_events->OnNavigateError(url, reason);
}

void CWebBrowser::PageTitle(const std::string& title) {
    m_title = title;
    if (m_events)
        m_events->OnTitleChange(title);
}

void CWebBrowser::PageStatus(const std::string& text) {
    if (m_events)
        m_events->OnStatusTextChange(text);
}

// Checks no rule and raises no event: the caller must have had true from PageNavigates for this
// address, as ClickLink does.
void CWebBrowser::LoadFromPage(const WebRequest& request) {
    if (!m_engine)
        return;
    ClearFailure();
    m_engine->Load(request);
}

std::vector<WebRequest> CWebBrowser::RecordedLoads() const {
    // An engine that keeps no record returns null from Recorded, which reads as an empty list, as
    // does a control without an engine.
    std::vector<WebRequest>* loads = m_engine ? m_engine->Recorded() : nullptr;
    return loads ? *loads : std::vector<WebRequest>{};
}

void CWebBrowser::ClearRecordedLoads() {
    if (std::vector<WebRequest>* loads = m_engine ? m_engine->Recorded() : nullptr)
        loads->clear();
}

void CWebBrowser::FollowWindow() {
    if (!m_engine || !m_hWnd)
        return;
    HWND top = GetAncestor(m_hWnd, GA_ROOT);
    RECT r{};
    GetClientRect(&r);
    // The rectangle is mapped as two corner points. A borderless control at 4,25 in its top-level
    // window, 392 by 271 in size, turns {0, 0, 392, 271} into {4, 25, 396, 296}.
    MapWindowPoints(m_hWnd, top, reinterpret_cast<POINT*>(&r), 2);
    // A failure is told on the control's own face, the engine's page hidden.
    m_engine->Place(r, IsWindowVisible() != FALSE && !m_failed);
}

BOOL CWebBrowser::OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    switch (message) {
        case WM_TIMER:
            if (wparam == kFollowTimer) {
                FollowWindow();
                *result = 0;
                return TRUE;
            }
            break;
        case WM_WINDOWPOSCHANGED:
        case WM_SHOWWINDOW:
            // The base class handles the message before the place is read again. Returning here
            // keeps it from being handled a second time below.
            CWnd::OnWndMsg(message, wparam, lparam, result);
            FollowWindow();
            return TRUE;
        case WM_ERASEBKGND:
            *result = 1;  // the paint covers all of the window
            return TRUE;
        case WM_PAINT:
            PaintFace();
            *result = 0;
            return TRUE;
        case WM_DESTROY:
            // The timer is stopped while the window handle is still valid. Once the engine is
            // gone, Navigate, LoadFromPage and FollowWindow return early. The base class still
            // gets the message.
            KillTimer(kFollowTimer);
            m_engine.reset();
            break;
        default:
            break;
    }
    return CWnd::OnWndMsg(message, wparam, lparam, result);
}

void CWebBrowser::PostNcDestroy() {
    // Does nothing when WM_DESTROY has already dropped the engine. The control object itself is
    // not deleted, so it can be a plain member of its owner.
    m_engine.reset();
}

namespace webtest {

namespace {
CWebBrowser* BrowserOf(HWND hwnd) {
    // A handle with no permanent object and a window of another class both come out as null here.
    return dynamic_cast<CWebBrowser*>(CWnd::FromHandlePermanent(hwnd));
}
}  // namespace

std::vector<WebRequest> Loads(HWND browser) {
    CWebBrowser* b = BrowserOf(browser);
    return b ? b->RecordedLoads() : std::vector<WebRequest>{};
}

void ClearLoads(HWND browser) {
    if (CWebBrowser* b = BrowserOf(browser))
        b->ClearRecordedLoads();
}

bool ClickLink(HWND browser, const std::string& url, bool new_window) {
    CWebBrowser* b = BrowserOf(browser);
    if (!b)
        return false;
    // A click for a new window ends with the offer to the owner; nothing is loaded in this
    // control.
    if (new_window)
        return b->PageAsksWindow(url, true);
    if (!b->PageNavigates(url, true))
        return false;
    b->LoadFromPage(WebRequest{url, {}, {}});
    return true;
}

bool ScriptOpensWindow(HWND browser, const std::string& url) {
    CWebBrowser* b = BrowserOf(browser);
    return b && b->PageAsksWindow(url, false);
}

bool SetTitle(HWND browser, const std::string& title) {
    CWebBrowser* b = BrowserOf(browser);
    if (b)
        b->PageTitle(title);
    return b != nullptr;
}

bool SetStatus(HWND browser, const std::string& text) {
    CWebBrowser* b = BrowserOf(browser);
    if (b)
        b->PageStatus(text);
    return b != nullptr;
}

bool FailLoad(HWND browser, const std::string& reason) {
    CWebBrowser* b = BrowserOf(browser);
    // The failed address is the control's current location, so it is empty when nothing has loaded
    // yet.
    if (b)
        b->PageFailed(b->GetLocationURL(), reason);
    return b != nullptr;
}

}  // namespace webtest

}  // namespace qvp
