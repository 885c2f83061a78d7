// The connection-status flag: a small window painting the library's "not connected" or
// "connected" icon; the information bar switches it when the market-data connection drops or
// comes back. UI thread only.
#pragma once

#include "controls/controls_export.h"
#include "platform/afx/runtime_class.h"
#include "platform/afx/wnd.h"
#include "platform/gfx/gdi.h"

class QV_CONTROLS_API CSConnectFlagWnd : public CWnd {
    DECLARE_DYNAMIC(CSConnectFlagWnd)
public:
    // Any other state paints nothing.
    enum CONNECT_STATUS : int { CONNECT_OFF = 0, CONNECT_ON = 2 };

    CSConnectFlagWnd();
    ~CSConnectFlagWnd() override;

    // Stores the state and invalidates the window (erasing).
    void SetConnectStatus(CONNECT_STATUS status);
    CONNECT_STATUS GetConnectStatus() const { return m_nStatus; }

protected:
    // Without a class of the caller's, one that erases to the button face: a state that paints
    // nothing must not leave the previous icon standing.
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    int OnCreate(CREATESTRUCT* cs) override;
    void OnPaint() override;

    CONNECT_STATUS m_nStatus = CONNECT_OFF;
    // Icons 5002, 5004, 5003 and 5005 of the library, loaded with the window.
    HICON m_hIcons[4] = {nullptr, nullptr, nullptr, nullptr};
};
