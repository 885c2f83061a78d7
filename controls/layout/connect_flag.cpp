// The connection flag: the library's flag icons, loaded when the window is made.
#include "controls/layout/connect_flag.h"

#include "controls/layout/library_module.h"
#include "platform/afx/resource_scope.h"
#include "platform/afx/wnd_dc.h"
#include "util/auto_dll_resource.h"

// Shows one of the library's icons for the current connection state. OnCreate loads the icons,
// SetConnectStatus stores the state and invalidates an existing window, and OnPaint turns the
// state into an icon.
IMPLEMENT_DYNAMIC(CSConnectFlagWnd, CWnd)

namespace {

// The order is fixed by OnPaint, which takes index 0 for CONNECT_ON and index 1 for CONNECT_OFF.
constexpr unsigned kConnectFlagIcons[4] = {IDI_QVC_CONNECTED, IDI_QVC_DISCONNECTED, IDI_QVC_CONNECTING,
                                           IDI_QVC_NOSERVER};

}  // namespace

CSConnectFlagWnd::CSConnectFlagWnd() = default;

CSConnectFlagWnd::~CSConnectFlagWnd() {
    if (m_hWnd)
        DestroyWindow();
    for (HICON& icon : m_hIcons) {
        if (icon)
            ::DestroyIcon(icon);
        icon = nullptr;
    }
}

void CSConnectFlagWnd::SetConnectStatus(CONNECT_STATUS status) {
    m_nStatus = status;
    // Before the window exists the state is just kept, and the first paint picks it up.
    if (m_hWnd)
        Invalidate(TRUE);
}

BOOL CSConnectFlagWnd::PreCreateWindow(CREATESTRUCT& cs) {
    if (!cs.lpszClass)
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW), ::GetSysColorBrush(COLOR_BTNFACE));
    return CWnd::PreCreateWindow(cs);
}

int CSConnectFlagWnd::OnCreate(CREATESTRUCT* cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    CQVAutoDllResource use(AfxGetResourceHandle(), QVControlsGetModuleHandle());
    for (int i = 0; i < 4; ++i) {
        if (m_hIcons[i])
            ::DestroyIcon(m_hIcons[i]);
        m_hIcons[i] = ::LoadIcon(QVControlsGetModuleHandle(), MAKEINTRESOURCE(kConnectFlagIcons[i]));
    }
    return 0;
}

void CSConnectFlagWnd::OnPaint() {
    // Constructed even when no icon is drawn: it validates the window, and without that WM_PAINT
    // would keep coming.
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    HICON icon = m_nStatus == CONNECT_OFF ? m_hIcons[1] : m_nStatus == CONNECT_ON ? m_hIcons[0] : nullptr;
    if (icon)
        dc.DrawIcon(client.left, client.top + 2, icon);
}
