// SystemParametersInfo over fixed values that agree with GetSystemMetrics and the stock fonts.
#include "platform/controls/system_parameters.h"

#include <atomic>
#include <cstddef>
#include <cstring>

#include "platform/ui/window.h"

namespace qvp {

namespace {

// The older layout stops before iPaddedBorderWidth; callers of the system size their structure so.
constexpr UINT kNonClientMetricsOldSize = 340;
// The 340 bytes are 24 for the first six fields, 300 for five fonts of 60 bytes and 16 for the
// other four integers; a field added ahead of iPaddedBorderWidth stops the build here.
static_assert(offsetof(NONCLIENTMETRICS, iPaddedBorderWidth) == kNonClientMetricsOldSize);

// The system's interface face at 9 points, as the stock GUI font.
LOGFONTA SystemInterfaceFont(LONG weight) {
    LOGFONTA lf;
    // A negative height asks for the height of the characters without internal leading: 9 points
    // at 96 dots per inch is 9 * 96 / 72 = 12 pixels.
    lf.lfHeight = -12;
    lf.lfWeight = weight;
    // The charset has to match the encoding of the face name, which is written as bytes so that
    // the source file's own encoding cannot change it.
    lf.lfCharSet = GB2312_CHARSET;
    std::strcpy(lf.lfFaceName, "\xcb\xce\xcc\xe5");  // 宋体
    return lf;
}

NONCLIENTMETRICS CurrentNonClientMetrics() {
    NONCLIENTMETRICS m;
    m.iBorderWidth = GetSystemMetrics(SM_CXBORDER);
    m.iScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
    m.iScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
    m.iCaptionWidth = GetSystemMetrics(SM_CXSIZE);
    m.iCaptionHeight = GetSystemMetrics(SM_CYSIZE);
    m.lfCaptionFont = SystemInterfaceFont(FW_BOLD);
    m.iSmCaptionWidth = GetSystemMetrics(SM_CXSMSIZE);
    m.iSmCaptionHeight = GetSystemMetrics(SM_CYSMSIZE);
    m.lfSmCaptionFont = SystemInterfaceFont(FW_NORMAL);
    m.iMenuWidth = GetSystemMetrics(SM_CXMENUSIZE);
    m.iMenuHeight = GetSystemMetrics(SM_CYMENUSIZE);
    m.lfMenuFont = SystemInterfaceFont(FW_NORMAL);
    m.lfStatusFont = SystemInterfaceFont(FW_NORMAL);
    m.lfMessageFont = SystemInterfaceFont(FW_NORMAL);
    return m;
}

// The user's wheel setting: lines per notch, or WHEEL_PAGESCROLL for a page.
std::atomic<UINT> g_wheel_scroll_lines{3};

}  // namespace

}  // namespace qvp

BOOL SystemParametersInfo(UINT action, UINT ui_param, void* param, UINT) {
    // Handled ahead of the null check because the new value arrives in ui_param; a null param is
    // fine here.
    if (action == SPI_SETWHEELSCROLLLINES) {
        qvp::g_wheel_scroll_lines = ui_param;
        return TRUE;
    }
    if (!param)
        return FALSE;
    switch (action) {
        case SPI_GETWORKAREA: {
            MONITORINFO mi;
            if (!GetMonitorInfo(MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY), &mi))
                return FALSE;
            *static_cast<RECT*>(param) = mi.rcWork;
            return TRUE;
        }
        case SPI_GETNONCLIENTMETRICS: {
            auto* out = static_cast<NONCLIENTMETRICS*>(param);
            // The caller's size bounds the copy below, so only the two known layouts pass and
            // nothing is written for another.
            UINT size = out->cbSize;
            if (size != sizeof(NONCLIENTMETRICS) && size != qvp::kNonClientMetricsOldSize)
                return FALSE;
            NONCLIENTMETRICS m = qvp::CurrentNonClientMetrics();
            // The fresh structure carries the full size; a caller that passed 340 gets 340 back.
            m.cbSize = size;
            std::memcpy(param, &m, size);
            return TRUE;
        }
        case SPI_GETWHEELSCROLLLINES:
            *static_cast<UINT*>(param) = qvp::g_wheel_scroll_lines.load();
            return TRUE;
        case SPI_GETDRAGFULLWINDOWS:
            *static_cast<BOOL*>(param) = TRUE;
            return TRUE;
        default:
            return FALSE;
    }
}
