// The DCs of a framework window's painting, client and window areas.
#pragma once

#include "platform/afx/wnd.h"
#include "platform/gfx/gdi.h"
#include "platform/sys/platform_export.h"

// DCs over a window for the duration of a scope.
class QV_PLATFORM_API CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps;

private:
    HWND hwnd_;
};

class QV_PLATFORM_API CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;

private:
    HWND hwnd_;
};

class QV_PLATFORM_API CWindowDC : public CDC {
public:
    explicit CWindowDC(CWnd* wnd);
    ~CWindowDC() override;

private:
    HWND hwnd_;
};
