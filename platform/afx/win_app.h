// The application object and its thread: the message loop with idle processing, message
// pre-translation along the window chain, and the program's entry sequence.
#pragma once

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
};

QV_PLATFORM_API CWinApp* AfxGetApp();
QV_PLATFORM_API CWinThread* AfxGetThread();
QV_PLATFORM_API CWnd* AfxGetMainWnd();
// InitInstance, then the loop when it succeeded, then ExitInstance; the exit code.
QV_PLATFORM_API int AfxWinMain();
// Offers a message to the framework's pre-translation of this thread (modal loops use it).
QV_PLATFORM_API BOOL AfxPreTranslateMessage(MSG* msg);
