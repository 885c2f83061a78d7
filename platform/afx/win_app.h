// The application object and its thread: the message loop with idle processing, message
// pre-translation along the window chain, and the program's entry sequence.
#pragma once

#include <string>

#include "platform/afx/cmd_target.h"
#include "platform/ui/window.h"
#include "platform/sys/platform_export.h"

class CWnd;

class QV_PLATFORM_API CWinThread : public CCmdTarget {
    DECLARE_DYNAMIC(CWinThread)
public:
    CWinThread();
    ~CWinThread() override;

    CWnd* m_pMainWnd = nullptr;  // not owned: the frame deletes itself when destroyed
    MSG m_msgCur;

    virtual BOOL InitInstance() { return FALSE; }
    virtual int ExitInstance();
    // The loop: idle processing while the queue is empty, then one message at a time.
    virtual int Run();
    // Windows from the message's up to the main window get their PreTranslateMessage.
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual BOOL OnIdle(LONG count);
    virtual BOOL PumpMessage();
    virtual BOOL IsIdleMessage(MSG* msg);
    CWnd* GetMainWnd() const { return m_pMainWnd; }

private:
    MSG last_mouse_move_;
};

class QV_PLATFORM_API CWinApp : public CWinThread {
    DECLARE_DYNAMIC(CWinApp)
public:
    explicit CWinApp(const char* app_name = nullptr);
    ~CWinApp() override;

    const char* m_pszAppName = nullptr;
    HINSTANCE m_hInstance = nullptr;
    // The program's INI file for the profile calls below: a bare name lies in the program's
    // folder, a path is used as it stands. Null means "<m_pszAppName>.INI".
    const char* m_pszProfileName = nullptr;

    // The application's settings in its INI file; texts are GBK. The reads answer `def` for a
    // missing entry; the writes answer FALSE when the file cannot be written or a name cannot be
    // stored (a line break, '=' in an entry, ']' in a section).
    UINT GetProfileInt(const char* section, const char* entry, int def);
    std::string GetProfileString(const char* section, const char* entry, const char* def = nullptr);
    BOOL WriteProfileInt(const char* section, const char* entry, int value);
    BOOL WriteProfileString(const char* section, const char* entry, const char* value);
    // The file the profile calls use.
    std::string ProfilePath() const;

    // ID_APP_EXIT: the main window is asked to close, as its own close box would (it may still
    // refuse). Without a main window nothing happens.
    void OnAppExit();

    DECLARE_MESSAGE_MAP()
};

namespace qvp {
// Top-level windows beside the main window that take the idle update of command states with it
// (the mini frames of floating bars), on the thread that adds them.
QV_PLATFORM_API void AddIdleUpdateWindow(HWND hwnd);
QV_PLATFORM_API void RemoveIdleUpdateWindow(HWND hwnd);
}  // namespace qvp

QV_PLATFORM_API CWinApp* AfxGetApp();
QV_PLATFORM_API CWinThread* AfxGetThread();
QV_PLATFORM_API CWnd* AfxGetMainWnd();
// InitInstance, then the loop when it succeeded, then ExitInstance; the exit code.
QV_PLATFORM_API int AfxWinMain();
// Offers a message to the framework's pre-translation of this thread (modal loops use it).
QV_PLATFORM_API BOOL AfxPreTranslateMessage(MSG* msg);
