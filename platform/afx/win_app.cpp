// The application object and the thread's loop with idle processing (idle runs
// while the queue is empty, and starts again after any message that changes what is shown).
#include "platform/afx/win_app.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

#include "platform/gfx/gdi.h"
#include "platform/afx/resource_scope.h"
#include "platform/afx/wnd.h"
#include "platform/sys/path.h"
#include "platform/sys/profile.h"

// Runs a thread's message loop and the program's start and end, and keeps settings in an INI file.
// AfxWinMain takes the application from g_app, calls InitInstance and then Run, which alternates
// OnIdle with PumpMessage until WM_QUIT arrives. A message passes PreTranslateMessage before it is
// dispatched. The thread object and the idle window list are per thread, while g_app is one for
// the process, so the CWinApp must exist before AfxWinMain is called.
IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)
IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
    ON_COMMAND(ID_APP_EXIT, OnAppExit)
END_MESSAGE_MAP()

namespace {
CWinApp* g_app = nullptr;  // the one application object, set by its constructor
thread_local CWinThread* t_thread = nullptr;
}  // namespace

CWinThread::CWinThread() {
    // The first object made on a thread represents it; a later one does not replace it.
    if (!t_thread)
        t_thread = this;
}

CWinThread::~CWinThread() {
    if (t_thread == this)
        t_thread = nullptr;
}

int CWinThread::ExitInstance() {
    // When the loop ends, the last message fetched is WM_QUIT, whose wParam is the code given to
    // PostQuitMessage.
    return static_cast<int>(m_msgCur.wParam);
}

BOOL CWinThread::PumpMessage() {
    if (!GetMessage(&m_msgCur, nullptr, 0, 0))
        return FALSE;
    if (!PreTranslateMessage(&m_msgCur)) {
        TranslateMessage(&m_msgCur);
        DispatchMessage(&m_msgCur);
    }
    return TRUE;
}

BOOL CWinThread::IsIdleMessage(MSG* msg) {
    // A pointer that did not move, and the caret's and paint's own messages, change nothing.
    if (msg->message == WM_MOUSEMOVE || msg->message == WM_NCMOUSEMOVE) {
        // The kind of message is compared as well as the point, so crossing between client and
        // non-client area counts as a change even at the same position.
        bool same = last_mouse_move_.message == msg->message && last_mouse_move_.pt.x == msg->pt.x &&
                    last_mouse_move_.pt.y == msg->pt.y;
        last_mouse_move_ = *msg;
        return same ? FALSE : TRUE;
    }
    return msg->message != WM_PAINT && msg->message != 0x0118 /* caret blink */;
}

namespace {
thread_local std::vector<HWND> t_idle_update_windows;
}  // namespace

void qvp::AddIdleUpdateWindow(HWND hwnd) {
    if (hwnd && std::find(t_idle_update_windows.begin(), t_idle_update_windows.end(), hwnd) ==
                    t_idle_update_windows.end())
        t_idle_update_windows.push_back(hwnd);
}

void qvp::RemoveIdleUpdateWindow(HWND hwnd) {
    std::erase(t_idle_update_windows, hwnd);
}

// Works in two passes. Count 0 updates command states and returns TRUE to ask for another pass;
// count 1 frees the temporary window and GDI wrappers and returns FALSE. Pointers from
// CWnd::FromHandle may therefore not be kept past idle time.
BOOL CWinThread::OnIdle(LONG count) {
    if (count <= 0) {
        if (m_pMainWnd && m_pMainWnd->m_hWnd && m_pMainWnd->IsWindowVisible()) {
            m_pMainWnd->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
            m_pMainWnd->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE);
        }
        // A copy: an update may close a window and take it off the list.
        const std::vector<HWND> others = t_idle_update_windows;
        for (HWND h : others) {
            // Earlier updates in this pass may have destroyed a window in the copy, and the main
            // window has already had its update above.
            if (!::IsWindow(h) || !::IsWindowVisible(h) || (m_pMainWnd && h == m_pMainWnd->m_hWnd))
                continue;
            ::SendMessage(h, WM_IDLEUPDATECMDUI, TRUE, 0);
            CWnd::FromHandle(h)->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE);
        }
        return TRUE;
    }
    CWnd::DeleteTempMap();
    qvp::DeleteTempGdiWrappers();
    return FALSE;
}

int CWinThread::Run() {
    bool idle = true;
    LONG idle_count = 0;
    MSG peek;
    for (;;) {
        // PM_NOREMOVE only looks, so the message stays queued for PumpMessage. With the queue
        // empty OnIdle gets 0, then 1, and then idle is false and PumpMessage blocks in
        // GetMessage.
        while (idle && !PeekMessage(&peek, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(idle_count++))
                idle = false;
        }
        do {
            if (!PumpMessage())
                return ExitInstance();
            if (IsIdleMessage(&m_msgCur)) {
                idle = true;
                idle_count = 0;
            }
        } while (PeekMessage(&peek, nullptr, 0, 0, PM_NOREMOVE));
    }
}

BOOL CWinThread::PreTranslateMessage(MSG* msg) {
    // Without a main window stop is null, and the walk goes on to the topmost parent.
    HWND stop = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
    for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
        if (CWnd* w = CWnd::FromHandlePermanent(h)) {
            if (w->PreTranslateMessage(msg))
                return TRUE;
        }
        if (h == stop)
            return FALSE;
    }
    // Reached when the walk did not meet the main window, as for a separate top-level window. The
    // main window is still offered the message, so its accelerators can work there.
    if (m_pMainWnd && m_pMainWnd->m_hWnd && msg->hwnd != stop && !::IsChild(stop, msg->hwnd)) {
        return m_pMainWnd->PreTranslateMessage(msg);
    }
    return FALSE;
}

CWinApp::CWinApp(const char* app_name) : m_pszAppName(app_name) {
    g_app = this;
    m_hInstance = AfxGetInstanceHandle();
}

CWinApp::~CWinApp() {
    if (g_app == this)
        g_app = nullptr;
}

void CWinApp::OnAppExit() {
    if (m_pMainWnd && m_pMainWnd->GetSafeHwnd())
        m_pMainWnd->SendMessage(WM_CLOSE);
}

std::string CWinApp::ProfilePath() const {
    std::string name = m_pszProfileName && *m_pszProfileName
                           ? m_pszProfileName
                           : std::string(m_pszAppName && *m_pszAppName ? m_pszAppName : "QV") + ".INI";
    // The name is not empty here: with neither name set it is "QV.INI", so front() is valid.
    if (name.front() == '/')
        return name;
    return qvp::ProgramDir() + "/" + name;
}

UINT CWinApp::GetProfileInt(const char* section, const char* entry, int def) {
    // The path is worked out on each call, so a changed m_pszProfileName counts from the next call
    // on.
    return GetPrivateProfileInt(section, entry, def, ProfilePath().c_str());
}

std::string CWinApp::GetProfileString(const char* section, const char* entry, const char* def) {
    const std::string path = ProfilePath();
    // A value longer than the buffer comes back cut to size - 1: grow until it fits.
    for (uint32_t size = 256;; size *= 4) {
        std::string buffer(size, '\0');
        const uint32_t n = GetPrivateProfileString(section, entry, def ? def : "", buffer.data(), size, path.c_str());
        // A result of size - 1 may mean a cut value, so an exact fit is read again: 255 characters
        // in 256 bytes lead to a try with 1024. The size limit of 16777216 bytes ends the loop,
        // and a longer value comes back cut there.
        if (n + 1 < size || size >= (1u << 24)) {
            buffer.resize(n);
            return buffer;
        }
    }
}

BOOL CWinApp::WriteProfileInt(const char* section, const char* entry, int value) {
    const std::string text = std::to_string(value);
    return WritePrivateProfileString(section, entry, text.c_str(), ProfilePath().c_str()) ? TRUE : FALSE;
}

BOOL CWinApp::WriteProfileString(const char* section, const char* entry, const char* value) {
    return WritePrivateProfileString(section, entry, value, ProfilePath().c_str()) ? TRUE : FALSE;
}

CWinApp* AfxGetApp() {
    return g_app;
}

CWinThread* AfxGetThread() {
    // A thread without its own CWinThread gets the application object, which may be null as well.
    return t_thread ? t_thread : g_app;
}

CWnd* AfxGetMainWnd() {
    CWinThread* t = AfxGetThread();
    return t ? t->m_pMainWnd : nullptr;
}

BOOL AfxPreTranslateMessage(MSG* msg) {
    CWinThread* t = AfxGetThread();
    return t ? t->PreTranslateMessage(msg) : FALSE;
}

int AfxWinMain() {
    CWinApp* app = AfxGetApp();
    if (!app)
        return -1;
    int code = -1;
    // Neither the loop nor the program's code may throw out of the entry point.
    try {
        // Run calls ExitInstance itself when it ends, so only a failed start has to call it here.
        // A window that the failed start left behind is destroyed first.
        if (!app->InitInstance()) {
            if (app->m_pMainWnd && app->m_pMainWnd->m_hWnd)
                app->m_pMainWnd->DestroyWindow();
            return app->ExitInstance();
        }
        code = app->Run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "application failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "application failed\n");
    }
    return code;
}
